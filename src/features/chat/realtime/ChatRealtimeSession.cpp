/*
 * Keeps one shared bridge handle and relays that bridge's status as its own signal. A change of
 * bridge cuts the old status link first, then swaps the handle, then announces the bridge before
 * its status.
 */
#include "features/chat/realtime/ChatRealtimeSession.h"

#include "core/AppLog.h"
#include "features/chat/realtime/ChatRealtime.h"
#include "features/chat/realtime/ChatRealtimeRegistry.h"

ChatRealtimeSession::ChatRealtimeSession(ChatRealtimeRegistry &registry, QObject *parent)
    : QObject(parent)
    , _registry(registry)
{}

ChatRealtimeSession::~ChatRealtimeSession()
{
    // _bridge is released after this body but before QObject drops its connections, so a status
    // from a closing bridge could otherwise reach a half-destroyed object.
    QObject::disconnect(_statusWire);
}

void ChatRealtimeSession::open(const Session &session)
{
    std::shared_ptr<ChatRealtime> bridge = _registry.connectionFor(session);
    if (bridge == _bridge)
        return;
    // Assigning _bridge may release the last handle to the old bridge and dispose it; any parting
    // status from it must not be relayed.
    QObject::disconnect(_statusWire);
    _bridge = std::move(bridge);
    AppLog::info(QStringLiteral("ws"),
                 QStringLiteral("связь с поддержкой открыта для терминала %1").arg(session.id));
    _statusWire = connect(_bridge.get(), &ChatRealtime::statusChanged, this,
                          &ChatRealtimeSession::statusChanged);
    emit bridgeChanged(_bridge.get());
    emit statusChanged(status());
}

void ChatRealtimeSession::close()
{
    if (!_bridge)
        return;
    QObject::disconnect(_statusWire);
    _bridge.reset();
    AppLog::info(QStringLiteral("ws"), QStringLiteral("связь с поддержкой закрыта"));
    emit bridgeChanged(nullptr);
    emit statusChanged(RealtimeStatus::offline);
}

RealtimeStatus ChatRealtimeSession::status() const
{
    return _bridge ? _bridge->status() : RealtimeStatus::offline;
}
