#pragma once

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <memory>

// Small loopback peers for the network tests: the place a redirect points to, and a proxy.

/// Where a followed redirect would send the request: counts every connection and byte.
class Recorder
{
public:
    Recorder()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { received += socket->readAll(); });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

    int connections = 0;
    QByteArray received;

private:
    QTcpServer _server;
};

/// A forwarding HTTP proxy on loopback, enough for plain http: it records each request line (an
/// absolute address), passes the request on in origin form to the loopback port its host name is
/// routed to, and relays both ways until either side closes. CONNECT opens such a relay as a
/// tunnel.
class PlainProxy
{
public:
    explicit PlainProxy(QHash<QString, quint16> routes)
        : _routes(std::move(routes))
    {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *client = _server.nextPendingConnection())
                serve(client);
        });
    }
    quint16 port() const { return _server.serverPort(); }

    QStringList requestLines;

private:
    void serve(QTcpSocket *client)
    {
        auto head = std::make_shared<QByteArray>();
        auto upstream = std::make_shared<QPointer<QTcpSocket>>();
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, head, upstream] {
            if (*upstream) {
                (*upstream)->write(client->readAll());
                return;
            }
            head->append(client->readAll());
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype lineEnd = head->indexOf("\r\n");
            const QList<QByteArray> line = head->left(lineEnd).split(' ');
            requestLines << QString::fromLatin1(head->left(lineEnd));
            const bool tunnel = line.value(0) == "CONNECT";
            const QUrl target(QString::fromLatin1(tunnel ? "//" + line.value(1) : line.value(1)));
            auto *next = new QTcpSocket(client);
            *upstream = next;
            next->connectToHost(QHostAddress::LocalHost, _routes.value(target.host()));
            if (tunnel) {
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                next->write(head->mid(end + 4));
            } else {
                const QByteArray path =
                    target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
                next->write(line.value(0) + ' ' + path + ' ' + line.value(2) + head->mid(lineEnd));
            }
            QObject::connect(next, &QTcpSocket::readyRead, client,
                             [client, next] { client->write(next->readAll()); });
            QObject::connect(next, &QTcpSocket::disconnected, client,
                             [client] { client->disconnectFromHost(); });
        });
        QObject::connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
            if (*upstream)
                (*upstream)->disconnectFromHost();
            client->deleteLater();
        });
    }

    QHash<QString, quint16> _routes;
    QTcpServer _server;
};
