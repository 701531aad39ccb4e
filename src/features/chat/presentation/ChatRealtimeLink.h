#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class ChatController;
class ChatRealtime;
class ChatRealtimeSession;

/// Joins the chat controller to the push connection of the signed-in session, whichever bridge
/// that is at the moment: connection status and support typing flow in, the ticket to follow and
/// the cashier's typing flow out. It only watches; the session holds the bridge.
class ChatRealtimeLink : public QObject
{
    Q_OBJECT

public:
    explicit ChatRealtimeLink(QObject *parent = nullptr);
    ~ChatRealtimeLink() override;

    /// Follows the bridges `session` holds on behalf of `controller` (either null: no link).
    void attach(ChatRealtimeSession *session, ChatController *controller);

private:
    void join(ChatRealtime *bridge);
    void release();

    QPointer<ChatRealtimeSession> _session;
    QPointer<ChatController> _controller;
    QPointer<ChatRealtime> _bridge;
    QList<QMetaObject::Connection> _wires;
    QMetaObject::Connection _sessionWatch;
};
