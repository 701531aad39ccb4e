#pragma once

#include "SoketiServer.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

/// Triggers events through one push server's HTTP API, as the vendor's API does when support
/// writes: each request signed with the app's secret (HMAC-SHA256 over the method, the path and
/// the sorted query with the body's MD5).
class PushTrigger : public QObject
{
    Q_OBJECT

public:
    PushTrigger(quint16 port, SoketiServer::App app, QObject *parent = nullptr);

    void trigger(const QString &channel, const QString &event, const QJsonObject &data);
    int pending() const { return _pending; }
    int failed() const { return _failed; }

private:
    QNetworkAccessManager _network;
    quint16 _port;
    SoketiServer::App _app;
    int _pending = 0;
    int _failed = 0;
};
