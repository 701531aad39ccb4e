#pragma once

#include "core/realtime/RealtimeStatus.h"
#include "features/auth/domain/Session.h"

#include <QMetaObject>
#include <QObject>
#include <memory>

class ChatRealtime;
class ChatRealtimeRegistry;

/// The push connection of the signed-in session, held from sign-in to sign-out whether or not the
/// chat is on screen, so replies are stored and shown while the window sits in the tray. Opening
/// the session it already holds (a refresh that keeps the key and realtime address) keeps the same
/// bridge and socket; closing disposes it.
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

signals:
    /// Another bridge (or none) is held now.
    void bridgeChanged(ChatRealtime *bridge);
    /// The held connection's status changed, or the bridge came or went.
    void statusChanged(RealtimeStatus status);

private:
    ChatRealtimeRegistry &_registry;
    std::shared_ptr<ChatRealtime> _bridge;
    QMetaObject::Connection _statusWire;
};
