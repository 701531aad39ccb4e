/*
 * Accepts loopback WebSocket clients and keeps three parallel lists for them: sockets, received
 * frames and close codes, where a connection's position is its index. Accepting a client fills all
 * three before its handlers are connected, then sends the greeting and calls the test's hook.
 * Disconnecting removes nothing, so an index stays valid for the peer's lifetime and a
 * reconnecting client gets the next one.
 */
#include "core/realtime/PusherPeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

PusherPeer::PusherPeer(QObject *parent)
    : QObject(parent)
    , _server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode)
{
    connect(&_server, &QWebSocketServer::newConnection, this, &PusherPeer::accept);
}

PusherPeer::~PusherPeer()
{
    // The connections outlive the lists their handlers write to.
    for (QWebSocket *socket : std::as_const(_connections))
        socket->disconnect(this);
}

bool PusherPeer::listen(quint16 port)
{
    // Port 0 lets the system choose a free port, which url() reads back, so url() is useful only
    // after this succeeds.
    return _server.listen(QHostAddress::LocalHost, port);
}

QUrl PusherPeer::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/app/test-key?protocol=7&client=kestrava-help")
                    .arg(_server.serverPort()));
}

bool PusherPeer::isOpen(int index) const
{
    // A connection that has not arrived yet counts as not open. The sending and closing methods
    // index directly and need one that exists.
    return index < _connections.size() && _connections[index]->isValid();
}

QString PusherPeer::socketIdFor(int index) const
{
    // Both markers take the same number: index 1 gives "2.2".
    return fixedSocketId.value_or(QStringLiteral("%1.%1").arg(index + 1));
}

void PusherPeer::send(int index, const QString &frame)
{
    _connections[index]->sendTextMessage(frame);
}

void PusherPeer::confirm(int index, const QString &channel)
{
    const QJsonObject frame{
        {"event", "pusher_internal:subscription_succeeded"}, {"channel", channel}, {"data", "{}"}};
    send(index, QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void PusherPeer::close(int index, int code)
{
    _connections[index]->close(QWebSocketProtocol::CloseCode(code), QStringLiteral("bye"));
}

void PusherPeer::abort(int index)
{
    _connections[index]->abort();
}

void PusherPeer::accept()
{
    // One signal may stand for several waiting clients, so the queue is drained.
    while (QWebSocket *socket = _server.nextPendingConnection()) {
        const int index = int(_connections.size());
        socket->setParent(this);
        _connections.append(socket);
        _frames.append(QStringList());
        _closeCodes.append(std::nullopt);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, index](const QString &text) {
            _frames[index].append(text);
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString event = frame.value("event").toString();
            if (event == u"pusher:subscribe" && confirmSubscriptions)
                confirm(index, frame.value("data").toObject().value("channel").toString());
            if (event == u"pusher:ping" && answerPings)
                send(index, QStringLiteral(R"({"event":"pusher:pong","data":{}})"));
            // Emitted after the automatic answers, so frames a listener sends follow them on the
            // wire.
            emit frameReceived(index, text);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, index, socket] {
            // Read as an int at once: codes 4000 and up lie outside Qt's CloseCode enum, and
            // holding one in an object of that type is undefined behaviour.
            const int code = socket->closeCode();
            // This code means that no close frame arrived; the entry then stays empty, as the
            // client stated no code.
            if (code != QWebSocketProtocol::CloseCodeAbnormalDisconnection)
                _closeCodes[index] = code;
        });
        if (greeting) {
            send(index, *greeting);
        } else {
            QJsonObject data{{"socket_id", socketIdFor(index)}};
            if (activityTimeout)
                data.insert("activity_timeout", *activityTimeout);
            const QJsonObject established{
                {"event", "pusher:connection_established"},
                {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
            send(index,
                 QString::fromUtf8(QJsonDocument(established).toJson(QJsonDocument::Compact)));
        }
        if (greeted)
            greeted(index);
    }
}
