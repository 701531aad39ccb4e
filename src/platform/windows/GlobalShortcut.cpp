/*
 * Registers one system-wide key combination at a time and emits `activated` when it is pressed.
 * `grab` translates Qt's key and modifiers into Win32 values and hands them to a `HotKey` held by
 * `Native`; its lifetime is that of the grab. When this fails, `_failure` holds the reason.
 */
#include "platform/GlobalShortcut.h"

#include "platform/windows/win32/HotKey.h"

#include <optional>

namespace {

// Virtual-key codes of the Win32 keyboard (winuser.h).
constexpr unsigned keyF1 = 0x70;

std::optional<unsigned> virtualKeyOf(Qt::Key key)
{
    // Both ranges run without gaps, so the offset carries over: F5 is 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return keyF1 + unsigned(key - Qt::Key_F1);
    // Win32 codes for letters and digits equal their ASCII characters, capitals for letters.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return unsigned('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return unsigned('0' + (key - Qt::Key_0));
    return std::nullopt;
}

} // namespace

class GlobalShortcut::Native
{
public:
    std::unique_ptr<kestrava::win32::HotKey> key;
};

GlobalShortcut::GlobalShortcut(QObject *parent)
    : QObject(parent)
    , _native(std::make_unique<Native>())
{}

GlobalShortcut::~GlobalShortcut() = default;

bool GlobalShortcut::grab(QKeyCombination keys)
{
    // Drops the earlier combination first, so a failed grab leaves none held and `_grabbed` false.
    release();
    _keys = keys;
    const std::optional<unsigned> virtualKey = virtualKeyOf(keys.key());
    if (!virtualKey) {
        _failure = QStringLiteral("такой клавиши нет на этой клавиатуре");
        return false;
    }
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    unsigned bits = 0;
    if (modifiers.testFlag(Qt::AltModifier))
        bits |= kestrava::win32::hotKeyAlt;
    if (modifiers.testFlag(Qt::ControlModifier))
        bits |= kestrava::win32::hotKeyControl;
    if (modifiers.testFlag(Qt::ShiftModifier))
        bits |= kestrava::win32::hotKeyShift;
    if (modifiers.testFlag(Qt::MetaModifier))
        bits |= kestrava::win32::hotKeyWin;
    // The press comes as a window message on this thread, so `activated` is emitted on it.
    _native->key =
        std::make_unique<kestrava::win32::HotKey>(bits, *virtualKey, [this] { emit activated(); });
    if (_native->key->registered()) {
        _failure.clear();
        _grabbed = true;
        return true;
    }
    // 1409: ERROR_HOTKEY_ALREADY_REGISTERED.
    _failure = _native->key->error() == 1409
                   ? QStringLiteral("занято другой программой")
                   : QStringLiteral("система не дала (ошибка %1)").arg(_native->key->error());
    // The error code must be read before this, because the object that holds it goes here.
    _native->key.reset();
    return false;
}

void GlobalShortcut::release()
{
    _native->key.reset();
    _grabbed = false;
}
