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
    release();
}

void ChatRealtimeSession::open(const Session &session)
{
    std::shared_ptr<ChatRealtime> bridge = _registry.connectionFor(session);
    if (bridge == _bridge)
        return;
    const bool wasTyping = supportTyping();
    release();
    _bridge = std::move(bridge);
    AppLog::info(QStringLiteral("ws"),
                 QStringLiteral("связь с поддержкой открыта для терминала %1").arg(session.id));
    _wires << connect(_bridge.get(), &ChatRealtime::statusChanged, this,
                      &ChatRealtimeSession::statusChanged);
    _wires << connect(_bridge.get(), &ChatRealtime::supportTypingChanged, this,
                      &ChatRealtimeSession::supportTypingChanged);
    // The ticket may have been chosen before this bridge existed.
    if (_followed)
        _bridge->follow(*_followed);
    emit bridgeChanged(_bridge.get());
    emit statusChanged(status());
    if (supportTyping() != wasTyping)
        emit supportTypingChanged(supportTyping());
}

void ChatRealtimeSession::close()
{
    if (!_bridge)
        return;
    const bool wasTyping = supportTyping();
    release();
    _bridge.reset();
    AppLog::info(QStringLiteral("ws"), QStringLiteral("связь с поддержкой закрыта"));
    emit bridgeChanged(nullptr);
    emit statusChanged(RealtimeStatus::offline);
    if (wasTyping)
        emit supportTypingChanged(false);
}

RealtimeStatus ChatRealtimeSession::status() const
{
    return _bridge ? _bridge->status() : RealtimeStatus::offline;
}

bool ChatRealtimeSession::supportTyping() const
{
    return _bridge && _bridge->supportTyping();
}

void ChatRealtimeSession::follow(const QString &ticketId)
{
    _followed = ticketId;
    if (_bridge)
        _bridge->follow(ticketId);
}

void ChatRealtimeSession::whisperTyping()
{
    if (_bridge)
        _bridge->whisperTyping();
}

void ChatRealtimeSession::release()
{
    for (const QMetaObject::Connection &wire : std::as_const(_wires))
        QObject::disconnect(wire);
    _wires.clear();
}
