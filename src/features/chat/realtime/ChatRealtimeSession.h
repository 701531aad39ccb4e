#pragma once

#include "core/realtime/RealtimeStatus.h"
#include "features/auth/domain/Session.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <memory>
#include <optional>

class ChatRealtime;
class ChatRealtimeRegistry;

/// The push connection of the signed-in session, held from sign-in to sign-out whether or not the
/// chat is on screen, so replies are stored and shown while the window sits in the tray. Opening
/// the session it already holds (a refresh that keeps the key and realtime address) keeps the same
/// bridge and socket; closing disposes it. The chat screen reads its state and speaks to support
/// through it, whichever bridge it holds at the moment.
class ChatRealtimeSession : public QObject
{
    Q_OBJECT

public:
    /// `registry` must outlive this object (the container creates it first).
    explicit ChatRealtimeSession(ChatRealtimeRegistry &registry, QObject *parent = nullptr);
    ~ChatRealtimeSession() override;

    /// Holds the bridge of `session`, replacing one of another session.
    void open(const Session &session);
    /// Lets the bridge go: its connection closes for good.
    void close();

    /// The bridge held now, if any.
    ChatRealtime *bridge() const { return _bridge.get(); }
    /// The connection's status; offline while no session is held.
    RealtimeStatus status() const;
    /// The held connection's status changed, or the bridge came or went.
    Q_SIGNAL void statusChanged(RealtimeStatus status);

    /// Support is typing now; false while no session is held.
    bool supportTyping() const;
    Q_SIGNAL void supportTypingChanged(bool typing);

    /// Follows the channel of ticket `ticketId` ("" for none), on this bridge and on the bridges
    /// held later.
    void follow(const QString &ticketId);
    /// The ticket followed, once one was asked for.
    const std::optional<QString> &followedTicketId() const { return _followed; }
    /// The cashier is typing: the bridge tells support, at most once every three seconds.
    void whisperTyping();

signals:
    /// Another bridge (or none) is held now.
    void bridgeChanged(ChatRealtime *bridge);

private:
    void release();

    ChatRealtimeRegistry &_registry;
    std::shared_ptr<ChatRealtime> _bridge;
    QList<QMetaObject::Connection> _wires;
    std::optional<QString> _followed;
};
