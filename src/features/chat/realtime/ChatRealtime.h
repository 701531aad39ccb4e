#pragma once

#include "core/realtime/RealtimeSocket.h"
#include "features/auth/domain/Session.h"
#include "features/chat/realtime/ChatRealtimeHooks.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

/// How a `ChatRealtime` is set up; the defaults are those of the running application.
struct ChatRealtimeOptions
{
    /// Now, for the typing whisper limit. Monotonic, so that setting the computer's clock back
    /// cannot silence the cashier's typing notices.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// The server's address (an API base works too: only scheme, host and port are used);
    /// empty means the build's server address.
    QUrl serverBase;
    /// Multiplies the socket's timers, the typing indicator's four seconds and the pause before
    /// the catch-up after a reconnection.
    double timeScale = 1.0;
    /// The longest pause between a reconnection and its catch-up, each pause drawn at random up
    /// to it, after this register's own connection broke: short, so that a blink of its network
    /// is caught up within seconds.
    std::chrono::milliseconds catchUpSpread{3'000};
    /// The same after a server-wide loss (the server closed the socket itself or turned several
    /// attempts away): every register of the fleet catches up then, and the server's API must
    /// not get their syncs in one second.
    std::chrono::milliseconds serverWideCatchUpSpread{90'000};
    /// The socket's jitter and the catch-up pause; empty means an ordinary random generator.
    RealtimeSocket::RandomSource random;
    /// Empty means the steady clock.
    Clock clock;
};

/// Connects one signed-in terminal's chat to the push service. For its session it keeps a
/// `RealtimeSocket` subscribed to the terminal's channel, the public "settings" channel and,
/// while the chat has an open ticket, that ticket's channel. Pushed chat events go into the store,
/// settings changes and unpairing make the sign-in re-read the session, replies from support reach
/// the desktop, and support's typing notices raise `supportTyping` for four seconds (a reply ends
/// them at once). Each time the terminal's channel is confirmed it catches up with the server, as
/// it does when the application becomes active again.
class ChatRealtime : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RealtimeStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool supportTyping READ supportTyping NOTIFY supportTypingChanged)

public:
    using Clock = ChatRealtimeOptions::Clock;
    using Options = ChatRealtimeOptions;

    static constexpr std::chrono::seconds typingTimeout{4};
    static constexpr std::chrono::seconds whisperInterval{3};

    /// Subscribes the terminal and settings channels and connects at once.
    ChatRealtime(Session session, ChatRealtimeHooks hooks, Options options = {},
                 QObject *parent = nullptr);
    ~ChatRealtime() override;

    const Session &session() const { return _session; }
    /// The socket's current status.
    RealtimeStatus status() const { return _socket.status(); }
    bool supportTyping() const { return _typing; }
    /// The ticket channel followed now, if any.
    const std::optional<QString> &ticketChannel() const { return _ticketChannel; }
    /// The connection itself, for the diagnostics screen and tests.
    RealtimeSocket &socket() { return _socket; }

    static QString terminalChannel(const QString &terminalId);
    static QString ticketChannelOf(const QString &ticketId);
    static inline const QString settingsChannel = QStringLiteral("settings");

public slots:
    /// Follows the open ticket's channel; none (or an empty id) follows no ticket.
    void watchTicket(const std::optional<QString> &ticketId);
    /// The same for the chat screen's plain text id ("" for none).
    void follow(const QString &ticketId);
    /// The cashier is typing: tells support, at most once every three seconds, on the followed
    /// ticket's channel.
    void whisperTyping();
    /// Connects again when not connected (even after the server refused us) and brings the store
    /// up to date: sync, then the outbox. Failures are ignored; the next catch-up retries.
    void catchUp();
    /// Final shutdown: nothing is received, sent or signalled afterwards.
    void dispose();

signals:
    void statusChanged(RealtimeStatus status);
    void supportTypingChanged(bool typing);

private:
    QCoro::Task<nlohmann::ordered_json> authorize(QString socketId, QString channel);
    /// Decodes a pushed event and hands it to what it concerns: the typing notice, the session,
    /// the store and the desktop.
    void onEvent(const RealtimeEvent &event);
    QCoro::Task<> applyToStore(Pushed::Event event);
    QCoro::Task<> storeAndNotify(Pushed::MessageCreated created);
    QCoro::Task<> refreshSession();
    QCoro::Task<> syncAndFlush();
    QCoro::Task<> flushOutbox();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onStatusChanged(RealtimeStatus status);
    void onChannelConfirmed(const QString &channel);
    void setTyping(bool typing);

    Session _session;
    ChatRealtimeHooks _hooks;
    Options _options;
    RealtimeSocket _socket;
    QTimer _typingTimer;
    /// Catches up after a reconnection, once its random pause is over.
    QTimer _catchUpTimer;
    RealtimeSocket::RandomSource _random;
    /// The connection was lost since the terminal channel was last confirmed: events may have
    /// been missed.
    bool _missedEvents = false;
    /// The terminal channel has been confirmed once: later confirmations follow a reconnection.
    bool _everConfirmed = false;
    bool _typing = false;
    bool _disposed = false;
    /// None until the first notice, which therefore goes out at once.
    std::optional<std::chrono::steady_clock::time_point> _lastWhisper;
    std::optional<QString> _ticketChannel;
    QMetaObject::Connection _eventConnection;
    QMetaObject::Connection _lifecycleConnection;
};
