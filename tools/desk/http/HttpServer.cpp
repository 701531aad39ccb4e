#include "http/HttpServer.h"

#include "http/HttpConnection.h"

#include <QSslServer>
#include <QTcpSocket>

HttpServer::HttpServer(HttpHandler &handler, std::optional<QSslConfiguration> tls, QObject *parent)
    : QObject(parent)
    , _handler(handler)
{
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(*tls);
        _server = std::move(server);
    } else {
        _server = std::make_unique<QTcpServer>();
    }
    // A TLS connection becomes pending only after its handshake, so this is the one signal that
    // means "ready to read" for both kinds.
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = _server->nextPendingConnection())
            new HttpConnection(socket, _handler, this);
    });
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return _server->listen(address, port);
}
