#pragma once

#include "http/HttpHandler.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <memory>
#include <optional>

/// The HTTP/1.1 front of the desk: API, storage and WebSocket upgrades share one port. Given a
/// TLS configuration, the port speaks HTTPS and WSS only: a connection is handed on once its
/// handshake is done.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(HttpHandler &handler, std::optional<QSslConfiguration> tls = std::nullopt,
                        QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return _server->serverPort(); }
    QString errorString() const { return _server->errorString(); }

private:
    HttpHandler &_handler;
    std::unique_ptr<QTcpServer> _server;
};
