#pragma once

#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QObject>
#include <QString>

/// Stands for the vendor's API in the fleet benchmark: it signs private channels as the server
/// does (HMAC-SHA256 over "socket_id:channel" with the push app's secret), answers the
/// registers' catch-up syncs with the messages stored for them since their cursor, and notes
/// when each request came, in ms since the epoch.
class FleetApi : public QObject
{
    Q_OBJECT

public:
    FleetApi(QString appKey, QString appSecret, QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return _port; }

    /// Stores a message for the terminal and answers its sequence number.
    int addMessage(const QString &terminal);
    /// Every message stored so far, per terminal.
    const QHash<QString, QList<int>> &messages() const { return _messages; }

    /// When each channel authorisation and each catch-up sync came.
    const QList<qint64> &authorisations() const { return _authorisations; }
    const QList<qint64> &syncs() const { return _syncs; }

private:
    QHttpServer _server;
    QString _key;
    QString _secret;
    quint16 _port = 0;
    int _lastSeq = 0;
    QHash<QString, QList<int>> _messages;
    QList<qint64> _authorisations;
    QList<qint64> _syncs;
};
