#include "platform/GlobalShortcut.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <optional>
#include <qguiapplication_platform.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Key symbols of the X protocol (X11/keysymdef.h) that the combinations use.
constexpr xcb_keysym_t symF1 = 0xffbe;
constexpr xcb_keysym_t symAltLeft = 0xffe9;
constexpr xcb_keysym_t symSuperLeft = 0xffeb;
constexpr xcb_keysym_t symNumLock = 0xff7f;
// XF86Switch_VT_1 … XF86Switch_VT_12: the server's own console switch.
constexpr xcb_keysym_t symFirstConsole = 0x1008fe01;
constexpr xcb_keysym_t symLastConsole = 0x1008fe0c;

std::optional<xcb_keysym_t> keysymOf(Qt::Key key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return symF1 + xcb_keysym_t(key - Qt::Key_F1);
    // Letters grab by their lower-case symbol, as the keyboard map lists them first.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return xcb_keysym_t('0' + (key - Qt::Key_0));
    return std::nullopt;
}

/// Every key code whose map holds `symbol`.
std::vector<xcb_keycode_t> keycodesOf(xcb_connection_t *connection, xcb_keysym_t symbol)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::vector<xcb_keycode_t> codes;
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)),
        nullptr);
    if (!reply)
        return codes;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        for (int i = 0; i < perCode; ++i) {
            if (symbols[code * perCode + i] == symbol) {
                codes.push_back(xcb_keycode_t(setup->min_keycode + code));
                break;
            }
        }
    }
    free(reply);
    return codes;
}

/// Whether the keyboard map gives `code` a console switch (Ctrl+Alt+F1…F12 in every standard
/// map): the server then acts on Ctrl+Alt with that key itself and never sends the press.
bool switchesConsoles(xcb_connection_t *connection, xcb_keycode_t code)
{
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, code, 1), nullptr);
    if (!reply)
        return false;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(reply);
    bool found = false;
    for (int i = 0; i < reply->keysyms_per_keycode; ++i)
        found = found || (symbols[i] >= symFirstConsole && symbols[i] <= symLastConsole);
    free(reply);
    return found;
}

/// The modifier bit the key with `symbol` sets (Alt, Super and Num Lock move between Mod1–Mod5
/// from one keyboard map to the next); 0 when no modifier holds it.
uint16_t modifierMaskOf(xcb_connection_t *connection, xcb_keysym_t symbol)
{
    const std::vector<xcb_keycode_t> codes = keycodesOf(connection, symbol);
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (!reply)
        return 0;
    const xcb_keycode_t *map = xcb_get_modifier_mapping_keycodes(reply);
    uint16_t mask = 0;
    for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
        for (int i = 0; i < reply->keycodes_per_modifier; ++i) {
            const xcb_keycode_t code = map[modifier * reply->keycodes_per_modifier + i];
            if (code && std::find(codes.begin(), codes.end(), code) != codes.end()) {
                mask = uint16_t(1u << modifier);
                break;
            }
        }
    }
    free(reply);
    return mask;
}

} // namespace

/// The grab itself: the key code and modifier bits on the root window, in the four variants of
/// Caps Lock and Num Lock, and a filter that sees the presses the X server then sends us.
class GlobalShortcut::Native : public QAbstractNativeEventFilter
{
public:
    explicit Native(GlobalShortcut *owner)
        : _owner(owner)
    {}
    ~Native() override { ungrab(); }

    QString grab(QKeyCombination keys)
    {
        ungrab();
        auto *x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        _connection = x11 ? x11->connection() : nullptr;
        if (!_connection)
            return QStringLiteral("клавиши для всей системы есть только в сеансе X11");
        const std::optional<xcb_keysym_t> symbol = keysymOf(keys.key());
        const std::vector<xcb_keycode_t> codes =
            symbol ? keycodesOf(_connection, *symbol) : std::vector<xcb_keycode_t>{};
        if (codes.empty())
            return QStringLiteral("такой клавиши нет на этой клавиатуре");
        _code = codes.front();
        const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
        const Qt::KeyboardModifiers consoleKeys = Qt::ControlModifier | Qt::AltModifier;
        if ((modifiers & consoleKeys) == consoleKeys && switchesConsoles(_connection, _code))
            return QStringLiteral("занято системой: переключает консоли");
        _modifiers = 0;
        if (modifiers.testFlag(Qt::ShiftModifier))
            _modifiers |= XCB_MOD_MASK_SHIFT;
        if (modifiers.testFlag(Qt::ControlModifier))
            _modifiers |= XCB_MOD_MASK_CONTROL;
        if (modifiers.testFlag(Qt::AltModifier)) {
            const uint16_t alt = modifierMaskOf(_connection, symAltLeft);
            _modifiers |= alt ? alt : uint16_t(XCB_MOD_MASK_1);
        }
        if (modifiers.testFlag(Qt::MetaModifier)) {
            const uint16_t super = modifierMaskOf(_connection, symSuperLeft);
            _modifiers |= super ? super : uint16_t(XCB_MOD_MASK_4);
        }
        const uint16_t numLock = modifierMaskOf(_connection, symNumLock);
        _ignored = uint16_t(XCB_MOD_MASK_LOCK | numLock);
        _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;

        // Caps Lock and Num Lock are modifiers too: the combination is grabbed with each of them
        // on and off, or it would stop working the moment a cashier types digits on the keypad.
        const uint16_t extras[] = {0, XCB_MOD_MASK_LOCK, numLock,
                                   uint16_t(XCB_MOD_MASK_LOCK | numLock)};
        std::vector<xcb_void_cookie_t> cookies;
        for (const uint16_t extra : extras) {
            const uint16_t mask = uint16_t(_modifiers | extra);
            if (std::find(_grabbed.begin(), _grabbed.end(), mask) != _grabbed.end())
                continue;
            cookies.push_back(xcb_grab_key_checked(_connection, 1, _root, mask, _code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            _grabbed.push_back(mask);
        }
        bool refused = false;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t *error = xcb_request_check(_connection, cookie)) {
                refused = true;
                free(error);
            }
        }
        if (refused) {
            ungrab();
            return QStringLiteral("занято другой программой");
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
        return {};
    }

    void ungrab()
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
        if (_connection && !_grabbed.empty()) {
            for (const uint16_t mask : _grabbed)
                xcb_ungrab_key(_connection, _code, _root, mask);
            xcb_flush(_connection);
        }
        _grabbed.clear();
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto *press = static_cast<const xcb_key_press_event_t *>(message);
        if (press->detail != _code || press->event != _root ||
            (press->state & ~_ignored & 0xff) != _modifiers)
            return false;
        emit _owner->activated();
        return true;
    }

private:
    GlobalShortcut *_owner;
    xcb_connection_t *_connection = nullptr;
    xcb_window_t _root = 0;
    xcb_keycode_t _code = 0;
    uint16_t _modifiers = 0;
    uint16_t _ignored = 0;
    std::vector<uint16_t> _grabbed;
};

GlobalShortcut::GlobalShortcut(QObject *parent)
    : QObject(parent)
    , _native(std::make_unique<Native>(this))
{}

GlobalShortcut::~GlobalShortcut() = default;

bool GlobalShortcut::grab(QKeyCombination keys)
{
    _keys = keys;
    _failure = _native->grab(keys);
    _grabbed = _failure.isEmpty();
    return _grabbed;
}

void GlobalShortcut::release()
{
    _native->ungrab();
    _grabbed = false;
}
