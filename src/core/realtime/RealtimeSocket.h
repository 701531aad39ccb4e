#pragma once

#include "core/realtime/RealtimeEvent.h"
#include "core/realtime/RealtimeStatus.h"
#include "core/realtime/ReconnectBackoff.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class QWebSocket;

/// Keeps one WebSocket connection to the push service (Pusher channels protocol 7): learns the
/// socket id, subscribes the channels its owner wants, answers pings, checks that the server is
/// still there after a silence, reconnects with back-off and jitter, and hands application events
/// to its owner. It knows nothing of chat; its owner supplies the endpoint and the channel
/// authorization and interprets the events.
///
/// It tells how a connection was lost: a drop (an error, the stream cut without a close frame, a
/// silence) may be this register's own network, while a close frame from the server or several
/// attempts turned away (connection refused, an HTTP error to the upgrade) mean the server itself
/// went away, for every register at once. The second kind spreads the reconnect attempts widely
/// (`ReconnectBackoff`).
class RealtimeSocket : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RealtimeStatus status READ status NOTIFY statusChanged)

public:
    /// Yields the endpoint to open for a new connection; may throw, which counts as a failed
    /// attempt.
    using ConnectFunction = std::function<QUrl()>;
    /// Yields the extra members of the subscribe frame for (socket id, channel name); for a
    /// private channel that is the signature the owner obtained from the server.
    using AuthorizeFunction =
        std::function<QCoro::Task<nlohmann::ordered_json>(QString socketId, QString channel)>;
    /// A uniform random integer from 0 to bound − 1 (bound is at least 1).
    using RandomSource = std::function<qint64(qint64 bound)>;

    RealtimeSocket(ConnectFunction connectFunction, AuthorizeFunction authorizeFunction,
                   RandomSource random = {}, QObject *parent = nullptr);
    ~RealtimeSocket() override;

    /// Opens a connection unless one exists or the socket is disposed; cancels a pending
    /// reconnect.
    void connect();
    /// Closes the connection; nothing reconnects until the next `connect()`.
    void disconnect();
    void subscribe(const QString &channel);
    void unsubscribe(const QString &channel);
    /// Sends "client-typing" with `data` on `channel`, only once its subscription is confirmed.
    void whisper(const QString &channel, const nlohmann::ordered_json &data);
    /// Final shutdown: closes the connection and emits nothing more.
    void dispose();

    RealtimeStatus status() const { return _status; }
    /// The socket id of the current connection, once the server has told it.
    const std::optional<QString> &socketId() const { return _socketId; }
    const QStringList &wantedChannels() const { return _wantedChannels; }
    const QSet<QString> &confirmedChannels() const { return _confirmedChannels; }
    /// Whether the last connection was lost the way a whole fleet loses it: the server closed it
    /// itself, or turned `refusalsForServerWide` attempts away since. Kept once connected again,
    /// so that the owner can spread what it does after the reconnection as widely.
    bool serverWideLoss() const { return _serverWide; }

    /// How widely reconnects are spread after a server-wide loss (45 s unless changed; zero
    /// spreads them like a drop).
    void setServerWideSpread(std::chrono::milliseconds spread)
    {
        _backoff.serverWideSpread = spread;
    }
    /// Multiplies every timer of the socket (reconnect, activity, pong); tests shrink time with it.
    void setTimeScale(double scale) { _timeScale = scale; }

    static constexpr std::chrono::seconds defaultActivityTimeout{120};
    static constexpr std::chrono::seconds pongTimeout{30};
    /// The largest message (and frame) taken from the server.
    static constexpr quint64 longestMessage = 1024 * 1024;
    /// Attempts turned away in a row before the loss counts as server-wide: a blink of a few
    /// seconds sees at most two attempts.
    static constexpr int refusalsForServerWide = 3;

signals:
    void statusChanged(RealtimeStatus status);
    void eventReceived(const RealtimeEvent &event);
    /// The server confirmed a subscription: from now on the channel's events arrive.
    void channelConfirmed(const QString &channel);
    /// A reconnect was scheduled after `delay` (before the time scale is applied).
    void reconnectScheduled(std::chrono::milliseconds delay);

private:
    void setStatus(RealtimeStatus status);
    void handleFrame(const QString &text);
    void handleConnectionEstablished(const nlohmann::ordered_json &data);
    enum class Loss
    {
        /// Cut, failed or silent: perhaps this register's own network.
        dropped,
        /// The attempt reached the server and was turned away.
        refused,
        /// The server sent a close frame.
        closedByServer,
    };
    void handleDrop() { handleLoss(Loss::dropped); }
    void handleLoss(Loss loss);
    void handleDisconnected(QWebSocket *channel);
    void tearDown();
    void scheduleReconnect();
    void subscribeOne(const QString &channel);
    QCoro::Task<> authorizeAndSubscribe(QString channel, QString socketId, quint64 connection);
    void send(const nlohmann::ordered_json &frame);
    void sendUnsubscribe(const QString &channel);
    void restartActivityTimer();
    void sendActivityPing();
    void startTimer(QTimer &timer, std::chrono::milliseconds delay);

    ConnectFunction _connect;
    AuthorizeFunction _authorize;
    RandomSource _random;
    ReconnectBackoff _backoff;
    double _timeScale = 1.0;

    QStringList _wantedChannels;
    QSet<QString> _confirmedChannels;
    QPointer<QWebSocket> _channel;
    QTimer _reconnectTimer;
    QTimer _activityTimer;
    QTimer _pongTimer;
    std::chrono::milliseconds _activityTimeout = defaultActivityTimeout;
    std::optional<QString> _socketId;
    /// Counts connections, so that an authorization answer for an earlier one is recognised even
    /// if the server happens to hand out the same socket id again.
    quint64 _connection = 0;
    int _attempt = 0;
    /// Attempts turned away since the last established connection.
    int _refusals = 0;
    bool _serverWide = false;
    bool _disposed = false;
    /// Set at the end of `dispose()`: no signal reaches the owner any more.
    bool _closed = false;
    RealtimeStatus _status = RealtimeStatus::offline;
};
