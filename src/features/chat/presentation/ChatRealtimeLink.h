#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class AppContainer;
class ChatController;
class ChatRealtime;
struct Session;

/// Keeps the realtime bridge of the signed-in session alive for as long as the chat screen shows,
/// and joins it to the chat controller: connection status and support typing flow in, the ticket
/// to follow and the cashier's typing flow out. A session refresh that keeps the same connection
/// keeps the same bridge; signing out, or the screen going, lets it close.
class ChatRealtimeLink : public QObject
{
    Q_OBJECT

public:
    explicit ChatRealtimeLink(QObject *parent = nullptr);
    ~ChatRealtimeLink() override;

    /// Joins `controller` to the bridge of the application's signed-in session (none: offline).
    void attach(AppContainer *container, ChatController *controller);
    /// The bridge held now (tests and diagnostics).
    ChatRealtime *bridge() const { return _bridge.get(); }

private:
    void follow(const std::optional<Session> &session);
    void release();

    QPointer<AppContainer> _container;
    QPointer<ChatController> _controller;
    std::shared_ptr<ChatRealtime> _bridge;
    QList<QMetaObject::Connection> _wires;
    QMetaObject::Connection _authWatch;
};
