#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <memory>

/// soketi, an independent Pusher-protocol server (npm, pinned in tests/core/realtime/soketi and
/// installed by scripts/install-deps.sh), as a child process on 127.0.0.1. Its port is chosen at
/// the first start and kept, so that a restart comes back where the clients look for it.
class SoketiServer
{
public:
    struct App
    {
        QString id = QStringLiteral("kestrava");
        QString key = QStringLiteral("kestrava-key");
        QString secret = QStringLiteral("kestrava-secret");
        bool enabled = true;
        /// −1: no limit.
        int maxConnections = -1;
    };

    SoketiServer();
    ~SoketiServer();
    SoketiServer(const SoketiServer &) = delete;
    SoketiServer &operator=(const SoketiServer &) = delete;

    /// Empty when node and soketi's npm packages are installed, else what is missing.
    static QString missing();

    App app;
    /// Shortens soketi's idle limit (fixed at 120 s in its code) to this many ms; 0 keeps it.
    int idleLimitMs = 0;
    /// More members of its configuration (its Redis adapter, for one).
    QJsonObject extra;

    /// Starts it and waits until it accepts connections.
    bool start(int timeoutMs = 60000);
    /// Stops it the way an operator does (SIGTERM): soketi tells every connection "4200" and
    /// closes it, turns new ones away the same way and exits after its grace period (3 s).
    bool stop(int timeoutMs = 30000);
    /// Ends it at once (SIGKILL): its connections are cut without a close frame.
    void kill();
    bool running() const;

    quint16 port() const { return _port; }
    /// The WebSocket endpoint of the app, as the client builds it.
    QUrl endpoint() const;
    /// "key:signature" that authorises `socketId` on a private channel.
    QString sign(const QString &socketId, const QString &channel) const;
    /// What it printed so far.
    QByteArray output() const;

private:
    bool writeConfig();

    std::unique_ptr<QProcess> _process;
    QString _configPath;
    quint16 _port = 0;
    quint16 _metricsPort = 0;
    quint16 _clusterPort = 0;
    mutable QByteArray _output;
};
