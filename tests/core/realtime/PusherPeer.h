#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWebSocketServer>
#include <functional>
#include <optional>

class QWebSocket;

/// The server end of the push protocol, scripted by a test: it listens on 127.0.0.1, greets each
/// connection with "pusher:connection_established", records every frame the client sends, and on
/// request confirms subscriptions, answers pings, sends frames, closes or cuts connections.
class PusherPeer : public QObject
{
    Q_OBJECT

public:
    explicit PusherPeer(QObject *parent = nullptr);
    ~PusherPeer() override;

    bool listen(quint16 port = 0);
    QUrl url() const;

    /// Socket ids handed out: "{n}.{n}" for the n-th connection, or this one for every connection.
    std::optional<QString> fixedSocketId;
    /// The "activity_timeout" announced in the greeting (seconds), absent when not set.
    std::optional<int> activityTimeout;
    /// Sent as the greeting in place of the usual one.
    std::optional<QString> greeting;
    bool confirmSubscriptions = true;
    bool answerPings = true;
    /// Called with each new connection's index once it has been greeted.
    std::function<void(int index)> greeted;

    int connectionCount() const { return int(_connections.size()); }
    /// Frames received on connection `index` (0-based), in order.
    QStringList frames(int index) const { return _frames.value(index); }
    bool isOpen(int index) const;
    /// The close code the client sent when it closed connection `index` itself.
    std::optional<int> clientCloseCode(int index) const { return _closeCodes.value(index); }

    void send(int index, const QString &frame);
    void confirm(int index, const QString &channel);
    void close(int index, int code);
    /// Cuts the TCP connection without a close handshake.
    void abort(int index);
    QString socketIdFor(int index) const;

signals:
    void frameReceived(int index, const QString &frame);

private:
    void accept();

    QWebSocketServer _server;
    QList<QWebSocket *> _connections;
    QList<QStringList> _frames;
    QList<std::optional<int>> _closeCodes;
};
