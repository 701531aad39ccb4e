#include "platform/WindowWithdrawal.h"

#include "platform/linux/UnmapWatch.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <chrono>
#include <qguiapplication_platform.h>

namespace {

/// Only a window manager that hangs can take this long; the picture is not taken then.
constexpr std::chrono::seconds patience{3};

} // namespace

namespace WindowWithdrawal {

QCoro::Task<bool> takeOffScreen(QList<QWindow *> windows)
{
    QList<QPointer<QWindow>> shown;
    for (QWindow *window : windows) {
        if (window && window->isVisible())
            shown.append(window);
    }
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        // Wayland: the compositor takes a hidden surface off in its next frame, and the portal's
        // picture comes from a later one.
        for (const QPointer<QWindow> &window : shown)
            window->hide();
        co_return true;
    }

    UnmapWatch watch(connection);
    std::set<xcb_window_t> tops;
    for (const QPointer<QWindow> &window : shown) {
        const xcb_window_t top = UnmapWatch::topLevelOf(connection, xcb_window_t(window->winId()));
        watch.listenTo(top);
        tops.insert(top);
    }
    for (const QPointer<QWindow> &window : shown) {
        if (window)
            window->hide();
    }
    xcb_flush(connection);
    // The windows hidden above are unmapped by the server in order; the frames go when the window
    // manager has read that. Whatever still shows after this round trip is waited for.
    std::set<xcb_window_t> waiting;
    for (const xcb_window_t top : tops) {
        if (UnmapWatch::isShown(connection, top))
            waiting.insert(top);
    }
    watch.await(waiting);
    if (!watch.done())
        co_await qCoro(&watch, &UnmapWatch::allGone, patience);
    // A last look at the server: a manager that never answered leaves its frame on the screen.
    for (const xcb_window_t top : tops) {
        if (UnmapWatch::isShown(connection, top))
            co_return false;
    }
    co_return true;
}

void putBack() {}

} // namespace WindowWithdrawal
