/*
 * Keeps the push connection of one session and relays its state to listeners of this object.
 * Opening and closing share one teardown, which silences the old bridge first, so the callers
 * announce the new status and the end of typing themselves. The followed ticket is stored here
 * rather than in the bridge, which is how it survives a replacement.
 */
#include "features/chat/realtime/ChatRealtimeSession.h"

#include "core/AppLog.h"

ChatRealtimeSession::ChatRealtimeSession(ChatRealtimeHooks hooks, ChatRealtime::Options options,
                                         QObject *parent)
    : QObject(parent)
    , _hooks(std::move(hooks))
    , _options(std::move(options))
{}

ChatRealtimeSession::~ChatRealtimeSession()
{
    // The bridge is a child: it goes with this object, disposed by its own destructor.
    if (_bridge)
        _bridge->disconnect(this);
}

void ChatRealtimeSession::open(const Session &session)
{
    // Sessions compare by terminal, key and realtime address only.
    if (_bridge && _bridge->session() == session)
        return;
    // Read before release(): afterwards supportTyping() answers false, and listeners would not
    // hear that the old bridge's typing ended.
    const bool wasTyping = supportTyping();
    release();
    _bridge = new ChatRealtime(session, _hooks, _options, this);
    AppLog::info(QStringLiteral("ws"),
                 QStringLiteral("связь с поддержкой открыта для терминала %1").arg(session.id));
    connect(_bridge, &ChatRealtime::statusChanged, this, &ChatRealtimeSession::statusChanged);
    connect(_bridge, &ChatRealtime::supportTypingChanged, this,
            &ChatRealtimeSession::supportTypingChanged);
    _bridge->follow(_followedTicket);
    // Announced by hand, since anything the bridge emitted in its constructor came before the
    // connections above.
    emit statusChanged(status());
    if (wasTyping)
        emit supportTypingChanged(false);
}

void ChatRealtimeSession::close()
{
    if (!_bridge)
        return;
    const bool wasTyping = supportTyping();
    release();
    AppLog::info(QStringLiteral("ws"), QStringLiteral("связь с поддержкой закрыта"));
    emit statusChanged(RealtimeStatus::offline);
    if (wasTyping)
        emit supportTypingChanged(false);
}

void ChatRealtimeSession::release()
{
    if (!_bridge)
        return;
    // The member is cleared first, so code that calls back in during dispose() finds no bridge;
    // signals are cut before disposal, so its closing is not relayed.
    ChatRealtime *gone = _bridge;
    _bridge.clear();
    gone->disconnect(this);
    gone->dispose();
    gone->deleteLater();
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
    _followedTicket = ticketId;
    if (_bridge)
        _bridge->follow(ticketId);
}

void ChatRealtimeSession::whisperTyping()
{
    if (_bridge)
        _bridge->whisperTyping();
}
