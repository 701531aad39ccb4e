/*
 * Runs the realtime endpoint on sockets that arrive through takeUpgrade(): the WebSocket server
 * completes the handshake, accept() wraps the result in a PusherConnection and greets or refuses
 * it. Open connections are not listed anywhere; they are the hub's child objects and are found by
 * findChildren(), so a connection must have the hub as parent to receive anything. publish() is
 * the common exit for desk events from the event bus and for relayed client events.
 */
#include "realtime/RealtimeHub.h"

#include "core/Crypto.h"
#include "realtime/PusherConnection.h"
#include "service/EventBus.h"
#include "service/SettingsService.h"

#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

RealtimeHub::RealtimeHub(SettingsService &settings, EventBus &events, int activityTimeoutSeconds,
                         QObject *parent)
    : QObject(parent)
    , _settings(settings)
    , _activityTimeout(activityTimeoutSeconds)
    , _server(QStringLiteral("kestrava_desk"), QWebSocketServer::NonSecureMode)
{
    connect(&_server, &QWebSocketServer::newConnection, this, &RealtimeHub::accept);
    connect(&events, &EventBus::published, this,
            [this](const QString &channel, const QString &event, const Json &data) {
                publish(channel, event, data);
            });
}

// The path setting is read for each request, so a change applies to the next upgrade. With "/ws"
// as the path, "/ws/app/abc" matches.
bool RealtimeHub::isUpgrade(const HttpRequest &head) const
{
    const QString prefix = _settings.text("realtime_path") + QStringLiteral("/app/");
    return head.method == "GET" && head.path.startsWith(prefix) &&
           head.header("upgrade").toLower().contains("websocket");
}

void RealtimeHub::takeUpgrade(QTcpSocket *socket)
{
    // Takes the socket from its previous parent, whose deletion would otherwise destroy it.
    socket->setParent(this);
    // The server reads a handshake that is already buffered at once. Over TLS the socket is a
    // QSslSocket past its handshake: read and written as any socket, so the server's own
    // non-secure mode serves WSS as well.
    _server.handleConnection(socket);
}

void RealtimeHub::accept()
{
    // Drains the queue, since several connections may be pending by the time the slot runs.
    while (QWebSocket *socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        // Dropped before a PusherConnection exists, so these sockets never show up in sockets()
        // and get no greeting; they have to be freed here.
        if (_dropEveryConnection) {
            ++_churnDrops;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const QUrl url = socket->requestUrl();
        // The key is the last path segment: "/ws/app/abc" gives "abc".
        const QString key = url.path().section(QLatin1Char('/'), -1);
        const QString protocol = QUrlQuery(url).queryItemValue(QStringLiteral("protocol"));
        // Made even for a client about to be refused, because it carries the error frame and the
        // close code, and frees itself on disconnection.
        auto *connection = new PusherConnection(socket, *this);
        if (key != _settings.text("realtime_key")) {
            // The error goes out before the close, as send() drops frames once the socket is no
            // longer connected.
            connection->sendError(4001, QStringLiteral("App key %1 not in this cluster").arg(key));
            connection->close(4001, QStringLiteral("Unknown app key"));
        } else if (!protocol.isEmpty() && protocol != QLatin1String("7")) {
            connection->sendError(4007, QStringLiteral("Unsupported protocol version"));
            connection->close(4007, QStringLiteral("Unsupported protocol version"));
        } else {
            Json established;
            established["socket_id"] = connection->socketId().toStdString();
            established["activity_timeout"] = _activityTimeout;
            Json frame;
            frame["event"] = "pusher:connection_established";
            // The greeting's data is JSON text inside the frame, not a nested object.
            frame["data"] = established.dump();
            connection->send(frame);
        }
    }
}

void RealtimeHub::publish(const QString &channel, const QString &event, const Json &data,
                          const QString &exceptSocketId)
{
    Json frame;
    frame["event"] = event.toStdString();
    frame["channel"] = channel.toStdString();
    // Events from the desk carry their data as JSON text, as Pusher servers send it; a relayed
    // client event keeps the object its sender wrote.
    frame["data"] = exceptSocketId.isEmpty() ? Json(data.dump()) : data;
    for (PusherConnection *connection : findChildren<PusherConnection *>()) {
        // With no exception given, the empty id equals no real socket id, so every subscriber is
        // served.
        if (connection->isSubscribed(channel) && connection->socketId() != exceptSocketId)
            connection->send(frame);
    }
}

// For key "k", socket "1.2" and channel "private-a" the signed text is "1.2:private-a" and the
// expected value is "k:" followed by the hex digest. Binding the socket id makes a signature
// useless on another connection.
bool RealtimeHub::authorised(const QString &socketId, const QString &channel,
                             const QString &auth) const
{
    const QString expected =
        _settings.text("realtime_key") + QLatin1Char(':') +
        Crypto::hmacSha256Hex(_settings.text("realtime_secret").toUtf8(),
                              (socketId + QLatin1Char(':') + channel).toUtf8());
    return Crypto::equalConstantTime(auth.toUtf8(), expected.toUtf8());
}

// An empty id selects every connection; an unknown one gives an empty list, so the callers below
// answer 0.
QList<PusherConnection *> RealtimeHub::connections(const QString &socketId) const
{
    QList<PusherConnection *> list;
    for (PusherConnection *connection : findChildren<PusherConnection *>()) {
        if (socketId.isEmpty() || connection->socketId() == socketId)
            list.append(connection);
    }
    return list;
}

RealtimeHub::Json RealtimeHub::sockets() const
{
    Json list = Json::array();
    for (const PusherConnection *connection : connections({}))
        list.push_back(connection->view());
    return list;
}

int RealtimeHub::drop(const QString &socketId)
{
    const auto list = connections(socketId);
    for (PusherConnection *connection : list)
        connection->drop();
    return int(list.size());
}

// When closing, the same code and message serve as the close code and reason.
int RealtimeHub::sendError(const QString &socketId, int code, const QString &message, bool close)
{
    const auto list = connections(socketId);
    for (PusherConnection *connection : list) {
        connection->sendError(code, message);
        if (close)
            connection->close(code, message);
    }
    return int(list.size());
}

int RealtimeHub::ping(const QString &socketId)
{
    const auto list = connections(socketId);
    for (PusherConnection *connection : list)
        connection->ping();
    return int(list.size());
}

int RealtimeHub::sendPadding(const QString &socketId, qint64 bytes)
{
    Json frame;
    frame["event"] = "pusher:padding";
    frame["data"] = "";
    // The frame with empty data takes 36 bytes, so 100 bytes need a fill of 64; below 36 nothing
    // is sent. Each "x" is one byte and needs no escaping, which keeps the size exact.
    const qint64 fill = bytes - qint64(frame.dump().size());
    if (fill < 0)
        return 0;
    frame["data"] = std::string(size_t(fill), 'x');
    const auto list = connections(socketId);
    for (PusherConnection *connection : list)
        connection->send(frame);
    return int(list.size());
}
