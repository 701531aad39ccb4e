#include "http/HttpServer.h"

#include "http/HttpConnection.h"

#include <QTcpSocket>

HttpServer::HttpServer(HttpHandler &handler, QObject *parent)
    : QObject(parent)
    , _handler(handler)
{
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection())
            new HttpConnection(socket, _handler, this);
    });
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return _server.listen(address, port);
}
