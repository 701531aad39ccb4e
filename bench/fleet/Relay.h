#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

/// A TCP relay on 127.0.0.1 in front of the push server, standing for one register's own
/// network: `blink` cuts every connection through it and turns new ones away for a while, as a
/// cable pulled and plugged in again does.
class Relay : public QObject
{
    Q_OBJECT

public:
    Relay(quint16 target, QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return _port; }
    /// Cuts every connection and refuses new ones for `ms`; `back` is called when it listens
    /// again.
    void blink(int ms, std::function<void()> back);

private:
    void accept();

    QTcpServer _server;
    quint16 _target;
    quint16 _port = 0;
    QList<QPointer<QTcpSocket>> _sockets;
};
