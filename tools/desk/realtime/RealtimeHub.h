#pragma once

#include "http/HttpRequest.h"

#include <QObject>
#include <QWebSocketServer>
#include <nlohmann/json.hpp>

class EventBus;
class PusherConnection;
class SettingsService;
class QTcpSocket;

/// The realtime endpoint: a Pusher-protocol-7 WebSocket service at
/// "{realtime path}/app/{key}" on the desk's own port. It keeps the connections, checks
/// private-channel signatures, relays client events and delivers the desk's events.
class RealtimeHub : public QObject
{
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    RealtimeHub(SettingsService &settings, EventBus &events, int activityTimeoutSeconds,
                QObject *parent = nullptr);

    /// Whether a connection's first request asks for a WebSocket on the realtime path.
    bool isUpgrade(const HttpRequest &head) const;
    /// Takes such a socket over, its handshake still unread.
    void takeUpgrade(QTcpSocket *socket);

    /// Sends an event to every connection subscribed to the channel, except `exceptSocketId`.
    void publish(const QString &channel, const QString &event, const Json &data,
                 const QString &exceptSocketId = {});
    /// Whether `auth` ("key:signature") authorises `socketId` for `channel`.
    bool authorised(const QString &socketId, const QString &channel, const QString &auth) const;
    int activityTimeoutSeconds() const { return _activityTimeout; }

    Json sockets() const;
    /// Drops connections (one or all) without a closing handshake; answers how many.
    int drop(const QString &socketId);
    int sendError(const QString &socketId, int code, const QString &message, bool close);
    int ping(const QString &socketId);
    /// Sends an ignorable "pusher:padding" frame of exactly `bytes` bytes (at least 40), to see
    /// how a client treats large messages; answers to how many connections.
    int sendPadding(const QString &socketId, qint64 bytes);

    /// Churn: every new connection completes its handshake and is dropped at once, without a
    /// greeting (open connections stay).
    void setDropEveryConnection(bool drop) { _dropEveryConnection = drop; }
    bool dropsEveryConnection() const { return _dropEveryConnection; }
    /// Churn: every channel authorisation is answered with 403.
    void setRefuseAuthorisation(bool refuse) { _refuseAuthorisation = refuse; }
    bool refusesAuthorisation() const { return _refuseAuthorisation; }
    /// Connections dropped by `setDropEveryConnection` so far.
    int churnDrops() const { return _churnDrops; }

private:
    void accept();
    QList<PusherConnection *> connections(const QString &socketId) const;

    SettingsService &_settings;
    int _activityTimeout;
    QWebSocketServer _server;
    bool _dropEveryConnection = false;
    bool _refuseAuthorisation = false;
    int _churnDrops = 0;
};
