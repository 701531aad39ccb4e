/*
 * Lends out shared bridges and tracks them only through weak pointers, so the callers' handles
 * alone decide how long a bridge lives. Releasing the last handle runs a custom deleter that drops
 * the map entry, disposes the bridge and has the event loop delete it later.
 */
#include "features/chat/realtime/ChatRealtimeRegistry.h"

#include <QPointer>

ChatRealtimeRegistry::ChatRealtimeRegistry(AppContainer &container, ChatRealtime::Options options,
                                           QObject *parent)
    : QObject(parent)
    , _container(container)
    , _options(std::move(options))
{}

ChatRealtimeRegistry::~ChatRealtimeRegistry()
{
    for (auto &[session, bridge] : _bridges) {
        if (const auto held = bridge.lock())
            held->dispose();
    }
}

std::shared_ptr<ChatRealtime> ChatRealtimeRegistry::connectionFor(const Session &session)
{
    if (auto held = _bridges[session].lock())
        return held;
    // Handles can outlive the registry, so the deleter reaches it through a guarded pointer.
    const QPointer<ChatRealtimeRegistry> registry(this);
    std::shared_ptr<ChatRealtime> bridge(
        new ChatRealtime(_container, session, _options), [registry, session](ChatRealtime *gone) {
            if (registry) {
                // The entry goes before dispose(), so a demand raised during it gets a fresh
                // bridge; expired() spares an entry already refilled.
                const auto it = registry->_bridges.find(session);
                if (it != registry->_bridges.end() && it->second.expired())
                    registry->_bridges.erase(it);
            }
            gone->dispose();
            // The last handle may be dropped inside one of the bridge's own signals.
            gone->deleteLater();
        });
    _bridges[session] = bridge;
    return bridge;
}

ChatRealtime *ChatRealtimeRegistry::peek(const Session &session) const
{
    // find() rather than [] keeps a lookup from adding an empty entry.
    const auto it = _bridges.find(session);
    if (it == _bridges.end())
        return nullptr;
    return it->second.lock().get();
}

int ChatRealtimeRegistry::liveCount() const
{
    return int(std::count_if(_bridges.begin(), _bridges.end(),
                             [](const auto &entry) { return !entry.second.expired(); }));
}
