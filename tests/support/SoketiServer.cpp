/*
 * Runs a soketi server under node on loopback ports and waits until it accepts connections. Each
 * `start()` ends a running process, writes a fresh configuration from `app` and `extra` and
 * launches node with it, so changes to those settings take effect at the next start. The ports are
 * chosen once and kept, which lets a restarted server come back at the same `endpoint()`.
 */
#include "SoketiServer.h"

#include "EndWithParent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

namespace {

// Listening without a port number lets the system choose one; the probe closes on return, leaving
// the port for the server to bind.
quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// UDP has a port space of its own, so a free TCP port would say nothing about this one.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

const QString directory = QStringLiteral(KESTRAVA_SOKETI_DIR);

} // namespace

SoketiServer::SoketiServer() = default;

SoketiServer::~SoketiServer()
{
    kill();
    if (!_configPath.isEmpty())
        QFile::remove(_configPath);
}

// An empty answer means that both the package and node were found; otherwise the text tells what
// to install.
QString SoketiServer::missing()
{
    if (!QFileInfo::exists(directory + QStringLiteral("/node_modules/@soketi/soketi/package.json")))
        return QStringLiteral("soketi is not installed: run scripts/install-deps.sh");
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed: run scripts/install-deps.sh");
    return {};
}

bool SoketiServer::writeConfig()
{
    // Only the first call picks ports. Later ones reuse them, so clients can reconnect to the
    // address they already have.
    if (_port == 0) {
        _port = freeTcpPort();
        _metricsPort = freeTcpPort();
        _clusterPort = freeUdpPort();
    }
    const QJsonObject application{{"id", app.id},
                                  {"key", app.key},
                                  {"secret", app.secret},
                                  {"maxConnections", app.maxConnections},
                                  {"enableClientMessages", true},
                                  {"enabled", app.enabled},
                                  {"maxBackendEventsPerSecond", -1},
                                  {"maxClientEventsPerSecond", -1},
                                  {"maxReadRequestsPerSecond", -1},
                                  {"webhooks", QJsonArray()}};
    // Everything on loopback; cluster discovery talks to itself only.
    QJsonObject config{{"host", "127.0.0.1"},
                       {"port", _port},
                       {"metrics.host", "127.0.0.1"},
                       {"metrics.port", _metricsPort},
                       {"cluster.address", "127.0.0.1"},
                       {"cluster.hostname", "127.0.0.1"},
                       {"cluster.port", _clusterPort},
                       {"cluster.unicast", QStringLiteral("127.0.0.1:%1").arg(_clusterPort)},
                       {"appManager.array.apps", QJsonArray{application}}};
    // Inserted last, so an entry of `extra` replaces a default with the same key. Overriding
    // "port" this way would not change `_port`, which `endpoint()` and the start-up probe use.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        config.insert(it.key(), it.value());
    // The port in the name keeps the files of servers running side by side apart.
    _configPath = QDir::temp().filePath(QStringLiteral("soketi-%1.json").arg(_port));
    QFile file(_configPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(config).toJson());
    return true;
}

bool SoketiServer::start(int timeoutMs)
{
    // The old process has to release the ports before the new one binds them.
    kill();
    if (!writeConfig())
        return false;
    _process = std::make_unique<QProcess>();
    // The script name passed to node below is relative and resolves against this folder.
    _process->setWorkingDirectory(directory);
    _process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // At zero or below the variable is not set here, and the child keeps whatever the test's
    // environment holds.
    if (idleLimitMs > 0)
        environment.insert(QStringLiteral("KESTRAVA_SOKETI_IDLE_MS"), QString::number(idleLimitMs));
    _process->setProcessEnvironment(environment);
    endWithParent(*_process);
    _process->start(QStandardPaths::findExecutable(QStringLiteral("node")),
                    {QStringLiteral("start-soketi.js"), _configPath});
    if (!_process->waitForStarted(10000))
        return false;
    return QTest::qWaitFor(
               [&] {
                   // A dead process also ends the wait, so a failed launch does not use up the
                   // time-out; the `running()` check after the wait turns that case into false.
                   if (!running())
                       return true;
                   // Being started is not enough: the server is ready once its port accepts a TCP
                   // connection.
                   QTcpSocket probe;
                   probe.connectToHost(QHostAddress::LocalHost, _port);
                   return probe.waitForConnected(200);
               },
               timeoutMs) &&
           running();
}

bool SoketiServer::stop(int timeoutMs)
{
    if (!running())
        return true;
    _process->terminate();
    // The event loop runs meanwhile: the clients see the shutdown as it happens.
    return QTest::qWaitFor([&] { return !running(); }, timeoutMs);
}

void SoketiServer::kill()
{
    if (!running())
        return;
    // Collects what the process has printed so far, since `start()` replaces the process object
    // and its unread output.
    _output += _process->readAll();
    _process->kill();
    _process->waitForFinished(5000);
}

bool SoketiServer::running() const
{
    // A process still starting counts as running, so `stop()` and `kill()` act on it too.
    return _process && _process->state() != QProcess::NotRunning;
}

QUrl SoketiServer::endpoint() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/app/%2?protocol=7&client=kestrava-help&version=1")
                    .arg(_port)
                    .arg(app.key));
}

QString SoketiServer::sign(const QString &socketId, const QString &channel) const
{
    // The Pusher channel signature: for socket "1.2" and channel "private-a" the text
    // "1.2:private-a" is hashed with the secret, and the result is the key, a colon and 64 hex
    // digits.
    const QByteArray signature =
        QMessageAuthenticationCode::hash((socketId + u':' + channel).toUtf8(), app.secret.toUtf8(),
                                         QCryptographicHash::Sha256)
            .toHex();
    return app.key + u':' + QString::fromLatin1(signature);
}

QByteArray SoketiServer::output() const
{
    // Reading drains the process buffer, so the pieces are gathered in `_output` and each call
    // returns the whole text, including that of earlier runs collected there.
    if (_process)
        _output += _process->readAll();
    return _output;
}
