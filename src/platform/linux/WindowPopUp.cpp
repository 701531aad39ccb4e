#include "platform/WindowPopUp.h"

#include <QGuiApplication>
#include <QTimer>
#include <QVariant>
#include <QWindow>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace {

// While the window is mapped it must not take input: window managers give focus to new windows,
// and Qt marks a window that refuses focus with an input hint of false and a user time of 0,
// which the managers honour. The flag is dropped again once the manager has placed it, so that a
// click still focuses the window.
constexpr int keepUnfocusableMs = 500;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

/// Asks the window manager to put the window on top as a pager would (_NET_RESTACK_WINDOW with
/// source 2). Some managers treat a plain raise from a program without focus as focus theft and
/// ignore it, but carry out a pager's request; neither moves the focus.
void restackOnTop(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_atom_t restack = atom(connection, "_NET_RESTACK_WINDOW");
    if (restack == XCB_ATOM_NONE)
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = restack;
    event.data.data32[0] = 2;               // source: a pager
    event.data.data32[1] = XCB_WINDOW_NONE; // no sibling
    event.data.data32[2] = XCB_STACK_MODE_ABOVE;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

} // namespace

bool popUpWithoutFocus(QWindow *window)
{
    if (!window)
        return false;
    const bool hadFlag = window->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
    if (!window->isVisible() || window->windowStates().testFlag(Qt::WindowMinimized)) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        window->setProperty("_q_showWithoutActivating", QVariant(true));
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
    }
    window->raise();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        restackOnTop(window);
    if (!hadFlag) {
        QTimer::singleShot(keepUnfocusableMs, window, [window] {
            window->setProperty("_q_showWithoutActivating", QVariant(false));
            window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        });
    }
    return true;
}

void bringToFront(QWindow *window)
{
    if (!window)
        return;
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

void requestAttention(QWindow *window)
{
    // Zero keeps the urgency hint until the window is activated.
    if (window && !window->isActive())
        window->alert(0);
}
