/*
 * Runs a small push service on loopback whose processes must start in one order: Redis, then the
 * two nodes pointed at its port, then the proxy, whose configuration names both nodes' ports.
 * Redis and the proxy count as up once they accept a TCP connection. The destructor stops them
 * from the front, proxy first and Redis last, and removes the proxy's configuration file.
 */
#include "PushCluster.h"

#include "EndWithParent.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

quint16 freeTcpPort()
{
    // No port is given, so the system picks a free one. The probe closes on return, which leaves
    // the port to the process about to start.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

bool accepts(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

// Asks first and kills after 5 s, so one process can block the caller for up to 10 s. One that was
// never created or has already ended is skipped.
void stopProcess(std::unique_ptr<QProcess> &process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

bool startAndWait(QProcess &process, const QString &program, const QStringList &arguments,
                  quint16 port, int timeoutMs)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    endWithParent(process);
    process.start(QStandardPaths::findExecutable(program), arguments);
    if (!process.waitForStarted(10000))
        return false;
    // The wait also ends when the process dies, so a bad start is reported without sitting out
    // timeoutMs. The state is read again because the wait succeeds in both cases.
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning || accepts(port); },
                           timeoutMs) &&
           process.state() == QProcess::Running;
}

} // namespace

PushCluster::PushCluster() = default;

PushCluster::~PushCluster()
{
    stopProcess(_proxy);
    for (SoketiServer &node : _nodes)
        node.kill();
    stopProcess(_redis);
    if (!_proxyConfig.isEmpty())
        QFile::remove(_proxyConfig);
}

QString PushCluster::missing()
{
    for (const char *program : {"redis-server", "haproxy"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty() &&
            QStandardPaths::findExecutable(QString::fromLatin1(program),
                                           {QStringLiteral("/usr/sbin")})
                .isEmpty())
            return QStringLiteral("%1 is not installed: run scripts/install-deps.sh")
                .arg(QString::fromLatin1(program));
    }
    return SoketiServer::missing();
}

bool PushCluster::start(int timeoutMs)
{
    // A false return leaves what already runs in place until the destructor stops it. Each of the
    // four starts is given the whole timeoutMs; they do not share it.
    if (!startRedis(timeoutMs))
        return false;
    for (SoketiServer &node : _nodes) {
        node.extra.insert(QStringLiteral("adapter.driver"), QStringLiteral("redis"));
        node.extra.insert(QStringLiteral("database.redis.host"), QStringLiteral("127.0.0.1"));
        node.extra.insert(QStringLiteral("database.redis.port"), int(_redisPort));
        if (!node.start(timeoutMs))
            return false;
    }
    return startProxy(timeoutMs);
}

bool PushCluster::startRedis(int timeoutMs)
{
    _redisPort = freeTcpPort();
    _redis = std::make_unique<QProcess>();
    // Nothing is kept on disk: the nodes only pass events through it.
    return startAndWait(*_redis, QStringLiteral("redis-server"),
                        {QStringLiteral("--port"), QString::number(_redisPort),
                         QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--save"), QString(), QStringLiteral("--appendonly"),
                         QStringLiteral("no"), QStringLiteral("--dir"), QDir::tempPath()},
                        _redisPort, timeoutMs);
}

bool PushCluster::startProxy(int timeoutMs)
{
    _proxyPort = freeTcpPort();
    // Two descriptors a connection, within this machine's limit of 20,000. Plain TCP, so the
    // WebSocket passes untouched. A node found dead (two failed checks, half a
    // second apart) gets no new connections; an attempt that still fails to reach it is sent to
    // the other node instead of being turned away.
    const QString config =
        QStringLiteral("global\n"
                       "    maxconn 9000\n"
                       "defaults\n"
                       "    mode tcp\n"
                       "    timeout connect 2s\n"
                       "    timeout client 1h\n"
                       "    timeout server 1h\n"
                       "    retries 3\n"
                       "    option redispatch\n"
                       "frontend push\n"
                       "    bind 127.0.0.1:%1\n"
                       "    default_backend nodes\n"
                       "backend nodes\n"
                       "    balance roundrobin\n"
                       "    server a 127.0.0.1:%2 check inter 500 fall 2 rise 2\n"
                       "    server b 127.0.0.1:%3 check inter 500 fall 2 rise 2\n")
            .arg(_proxyPort)
            .arg(_nodes[0].port())
            .arg(_nodes[1].port());
    // The port in the name, as in haproxy-40001.cfg, keeps clusters running side by side apart.
    // The path is stored before the file is opened, so the destructor also cleans up after a
    // failed start.
    _proxyConfig = QDir::temp().filePath(QStringLiteral("haproxy-%1.cfg").arg(_proxyPort));
    QFile file(_proxyConfig);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(config.toUtf8());
    file.close();
    QString program = QStandardPaths::findExecutable(QStringLiteral("haproxy"));
    // An ordinary user's PATH often lacks /usr/sbin.
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("haproxy"), {"/usr/sbin"});
    _proxy = std::make_unique<QProcess>();
    // With -db haproxy stays in the foreground. In the background its first process would exit,
    // and startAndWait would take that for a failed start.
    return startAndWait(*_proxy, program,
                        {QStringLiteral("-db"), QStringLiteral("-f"), _proxyConfig}, _proxyPort,
                        timeoutMs);
}

QByteArray PushCluster::output() const
{
    // Reading drains the buffers, so each call returns only what was printed since the last one,
    // standard error included because startAndWait merges the channels.
    QByteArray all;
    if (_redis)
        all += _redis->readAll();
    if (_proxy)
        all += _proxy->readAll();
    return all;
}
