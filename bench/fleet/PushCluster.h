#pragma once

#include "SoketiServer.h"

#include <QProcess>
#include <QString>
#include <array>
#include <memory>

/// The realtime service as a vendor runs it on several machines, all on loopback: two soketi
/// nodes that share one Redis (soketi's Redis adapter passes every event to the other node's
/// clients), behind HAProxy, which spreads new connections over the nodes it finds alive.
class PushCluster
{
public:
    PushCluster();
    ~PushCluster();
    PushCluster(const PushCluster &) = delete;
    PushCluster &operator=(const PushCluster &) = delete;

    /// Empty when redis-server, haproxy, node and soketi are installed, else what is missing.
    static QString missing();

    /// Starts Redis, both nodes and the proxy, and waits until each accepts connections.
    bool start(int timeoutMs = 60000);
    SoketiServer &node(int index) { return _nodes.at(size_t(index)); }
    /// Where the clients connect: the proxy.
    quint16 port() const { return _proxyPort; }
    /// What the proxy and Redis printed so far (for a failure).
    QByteArray output() const;

private:
    bool startRedis(int timeoutMs);
    bool startProxy(int timeoutMs);

    std::array<SoketiServer, 2> _nodes;
    std::unique_ptr<QProcess> _redis;
    std::unique_ptr<QProcess> _proxy;
    quint16 _redisPort = 0;
    quint16 _proxyPort = 0;
    QString _proxyConfig;
};
