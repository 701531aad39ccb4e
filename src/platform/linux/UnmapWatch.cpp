/*
 * Tracks windows leaving the screen by filtering the X events that Qt receives. `listenTo` has the
 * server report a window's structure events, `nativeEventFilter` records each unmapped or
 * destroyed window in `_gone`, and `await` sets which ones still count in `_pending`. `allGone` is
 * emitted when that set runs empty.
 */
#include "platform/linux/UnmapWatch.h"

#include <QCoreApplication>
#include <cstdlib>

UnmapWatch::UnmapWatch(xcb_connection_t *connection)
    : _connection(connection)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

UnmapWatch::~UnmapWatch()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

xcb_window_t UnmapWatch::topLevelOf(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_window_t current = window;
    // Climbs one parent at a time until the next one is the root. The bound ends the walk after 16
    // steps, and a failed query returns the last window reached.
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
        if (!tree)
            return current;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return current;
        current = parent;
    }
    return current;
}

bool UnmapWatch::isShown(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    // A window that no longer exists shows nothing.
    if (!attributes)
        return false;
    const bool shown = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    return shown;
}

void UnmapWatch::listenTo(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        _connection, xcb_get_window_attributes(_connection, window), nullptr);
    if (!attributes)
        return;
    // Each client has its own event mask on a window: adding ours leaves the manager's alone.
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    free(attributes);
    xcb_change_window_attributes(_connection, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(_connection);
}

void UnmapWatch::await(const std::set<xcb_window_t> &windows)
{
    _pending.clear();
    for (const xcb_window_t window : windows) {
        // A window may leave between `listenTo` and this call; its event has then passed already,
        // so waiting for it would never end.
        if (!_gone.count(window))
            _pending.insert(window);
    }
    // Emitted before `await` returns, so a caller that connects afterwards must look at `done()`
    // first.
    if (_pending.empty())
        emit allGone();
}

bool UnmapWatch::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    xcb_window_t window = XCB_WINDOW_NONE;
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    switch (event->response_type & 0x7f) {
    case XCB_UNMAP_NOTIFY:
        window = static_cast<const xcb_unmap_notify_event_t *>(message)->window;
        break;
    case XCB_DESTROY_NOTIFY:
        window = static_cast<const xcb_destroy_notify_event_t *>(message)->window;
        break;
    default:
        return false;
    }
    _gone.insert(window);
    // `erase` gives 0 for a window not waited for, so a later event for the same window does not
    // emit again.
    if (_pending.erase(window) && _pending.empty())
        emit allGone();
    // Qt has its own business with these events.
    return false;
}
