#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <nlohmann/json.hpp>

class QWebSocket;
class RealtimeHub;

/// One WebSocket client of the realtime endpoint: its socket id, its channels, and the frames
/// of protocol 7 it sends and answers.
class PusherConnection : public QObject
{
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    PusherConnection(QWebSocket *socket, RealtimeHub &hub);

    const QString &socketId() const { return _socketId; }
    bool isSubscribed(const QString &channel) const { return _channels.contains(channel); }
    void send(const Json &frame);
    /// Sends `pusher:error`; without a code the member is left out.
    void sendError(std::optional<int> code, const QString &message);
    void ping();
    void close(int code, const QString &reason);
    void drop();
    Json view() const;

private:
    void onText(const QString &text);
    void onSubscribe(const Json &data);
    void onUnsubscribe(const Json &data);
    void onClientEvent(const Json &frame);
    void touch();

    QWebSocket *_socket;
    RealtimeHub &_hub;
    QString _socketId;
    QSet<QString> _channels;
    QTimer _activity;
    QTimer _pongWait;
    QDateTime _connectedAt;
    QDateTime _lastActivity;
    int _pongs = 0;
};
