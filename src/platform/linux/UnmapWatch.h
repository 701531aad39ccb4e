#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <set>
#include <xcb/xcb.h>

/// Waits for the X server to report top-level windows unmapped or destroyed: our own windows and
/// the frames a window manager put around them.
class UnmapWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit UnmapWatch(xcb_connection_t *connection);
    ~UnmapWatch() override;

    /// The top-level window that holds `window` on the screen: the window manager's frame
    /// around it, or the window itself when nothing framed it.
    static xcb_window_t topLevelOf(xcb_connection_t *connection, xcb_window_t window);
    /// Whether the server shows `window` now (a round trip).
    static bool isShown(xcb_connection_t *connection, xcb_window_t window);

    /// Starts listening to `window`'s structure (our own windows are listened to already).
    void listenTo(xcb_window_t window);
    /// From now on `allGone` comes when the last of `windows` has left the screen.
    void await(const std::set<xcb_window_t> &windows);
    bool done() const { return _pending.empty(); }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

signals:
    void allGone();

private:
    xcb_connection_t *_connection;
    std::set<xcb_window_t> _pending;
    std::set<xcb_window_t> _gone;
};
