#pragma once

#include "http/HttpHandler.h"

#include <QHostAddress>
#include <QTcpServer>

/// The HTTP/1.1 front of the desk: API, storage and WebSocket upgrades share one port.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(HttpHandler &handler, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return _server.serverPort(); }
    QString errorString() const { return _server.errorString(); }

private:
    HttpHandler &_handler;
    QTcpServer _server;
};
