/*
 * Pairs each accepted client with its own connection to the target port and copies bytes both
 * ways; when one side closes, the other is closed too. An outage closes the listener and the
 * pairs, then listens again on the same port.
 */
#include "Relay.h"

#include <QTcpSocket>
#include <QTimer>

Relay::Relay(quint16 target, QObject *parent)
    : QObject(parent)
    , _target(target)
{
    QObject::connect(&_server, &QTcpServer::newConnection, this, &Relay::accept);
}

bool Relay::listen()
{
    if (!_server.listen(QHostAddress::LocalHost, _port))
        return false;
    // Port 0 lets the system choose the first time; keeping the result makes later calls reuse
    // that port.
    _port = _server.serverPort();
    return true;
}

void Relay::accept()
{
    while (QTcpSocket *client = _server.nextPendingConnection()) {
        auto *upstream = new QTcpSocket(this);
        client->setParent(this);
        _sockets << client << upstream;
        QObject::connect(client, &QTcpSocket::readyRead, upstream,
                         [client, upstream] { upstream->write(client->readAll()); });
        QObject::connect(upstream, &QTcpSocket::readyRead, client,
                         [client, upstream] { client->write(upstream->readAll()); });
        QObject::connect(upstream, &QTcpSocket::connected, client,
                         [client, upstream] { upstream->write(client->readAll()); });
        for (auto [one, other] : {std::pair{client, upstream}, std::pair{upstream, client}}) {
            QObject::connect(one, &QTcpSocket::disconnected, other, [one, other] {
                other->disconnectFromHost();
                one->deleteLater();
            });
        }
        upstream->connectToHost(QHostAddress::LocalHost, _target);
    }
}

void Relay::blink(int ms, std::function<void()> back)
{
    // The listener closes first, so a client that reconnects at once is refused.
    _server.close();
    for (const QPointer<QTcpSocket> &socket : std::as_const(_sockets)) {
        if (socket)
            socket->abort();
    }
    _sockets.clear();
    // If listening again fails, back is not called.
    QTimer::singleShot(ms, this, [this, back = std::move(back)] {
        if (listen() && back)
            back();
    });
}
