// The socket against soketi, an independent Pusher-protocol server, with pusher-js and the pusher
// server SDK as the other party (tests/core/realtime/soketi, installed by scripts/install-deps.sh).

#include "core/AppLog.h"
#include "core/realtime/RealtimeSocket.h"
#include "support/EndWithParent.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <QWebSocket>
#include <memory>

using json = nlohmann::ordered_json;

namespace {

const QString appId = QStringLiteral("kestrava");
const QString appKey = QStringLiteral("kestrava-key");
const QString appSecret = QStringLiteral("kestrava-secret");
/// soketi's idle limit, shortened from its fixed 120 s by start-soketi.js.
constexpr int idleLimitMs = 4000;

// Binding without a port makes the system pick one. The probe releases it on return, so the number
// is an observation and not a reservation: use it soon.
quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// UDP ports are numbered separately from TCP ones, so a free TCP port says nothing about this one.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

/// What a Pusher server expects for a private channel: HMAC-SHA256 over "socket_id:channel".
QCoro::Task<json> signChannel(QString socketId, QString channel)
{
    // Public channels need no signature and get an empty object.
    json answer = json::object();
    if (channel.startsWith(QLatin1String("private-"))) {
        const QByteArray signature =
            QMessageAuthenticationCode::hash((socketId + u':' + channel).toUtf8(),
                                             appSecret.toUtf8(), QCryptographicHash::Sha256)
                .toHex();
        // The form is the key, a colon, then the signature in lowercase hex. The secret itself
        // goes only into the hash.
        answer["auth"] = (appKey + u':' + QString::fromLatin1(signature)).toStdString();
    }
    co_return answer;
}

/// A node process that answers with one JSON object per line.
class NodeProcess
{
public:
    // True means that the process runs, not that its script is ready: callers still wait for a
    // line of output or an open port.
    bool start(const QStringList &arguments, const QProcessEnvironment &environment = {})
    {
        // Script names such as "peer.js" are relative, so node has to run in this directory to
        // find them.
        process.setWorkingDirectory(QStringLiteral(KESTRAVA_SOKETI_DIR));
        // Without an environment of its own, the process inherits the test's.
        if (!environment.isEmpty())
            process.setProcessEnvironment(environment);
        endWithParent(process);
        process.start(QStandardPaths::findExecutable(QStringLiteral("node")), arguments);
        return process.waitForStarted(10000);
    }

    // Stops the process in steps: end of input, a polite termination with 5 s to act on it, then a
    // kill. The last wait collects the killed process before QProcess is destroyed.
    ~NodeProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.closeWriteChannel();
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }

    void send(const QJsonObject &command)
    {
        // Compact JSON holds no line breaks, so the newline marks the end of exactly one command.
        process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }

    /// Waits for a line holding `key` and returns it.
    std::optional<QJsonObject> waitFor(const QString &key, int timeoutMs = 20000)
    {
        // Lines without the key are consumed on the way and survive only in `output`. Replies must
        // therefore be awaited in the order they arrive: a line passed over by one call is not
        // found by the next.
        std::optional<QJsonObject> found;
        (void)QTest::qWaitFor(
            [&] {
                // A line that has arrived in part stays in the buffer until the rest of it is
                // there.
                while (process.canReadLine()) {
                    const QByteArray line = process.readLine();
                    output += line;
                    // Text that is not a JSON object parses to an empty one, so ordinary log
                    // output is skipped.
                    const QJsonObject object = QJsonDocument::fromJson(line).object();
                    if (object.contains(key)) {
                        found = object;
                        return true;
                    }
                }
                // An exited process ends the wait early; the caller gets an empty result and can
                // show `output` at once instead of sitting out the timeout.
                return process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return found;
    }

    QProcess process;
    QByteArray output;
};

} // namespace

// Both tests share one soketi process, started in initTestCase() and stopped when this object's
// member is destroyed. Each test opens its own connections to it.
class RealtimeSoketiTest : public QObject
{
    Q_OBJECT

    NodeProcess soketi;
    quint16 port = 0;

    QUrl endpoint() const
    {
        return QUrl(
            QStringLiteral("ws://127.0.0.1:%1/app/%2?protocol=7&client=kestrava-help&version=1")
                .arg(port)
                .arg(appKey));
    }

    std::unique_ptr<RealtimeSocket> makeSocket()
    {
        auto socket = std::make_unique<RealtimeSocket>([this] { return endpoint(); }, signChannel);
        return socket;
    }

private slots:
    void initTestCase()
    {
        AppLog::init();
        const QString dir = QStringLiteral(KESTRAVA_SOKETI_DIR);
        QVERIFY2(QFileInfo::exists(dir + "/node_modules/@soketi/soketi/package.json"),
                 "soketi is not installed: run scripts/install-deps.sh");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty(),
                 "node is not installed: run scripts/install-deps.sh");

        // Everything on loopback, on free ports; cluster discovery talks to itself only.
        port = freeTcpPort();
        const quint16 clusterPort = freeUdpPort();
        const QJsonObject app{{"id", appId},
                              {"key", appKey},
                              {"secret", appSecret},
                              {"maxConnections", -1},
                              {"enableClientMessages", true},
                              {"enabled", true},
                              {"maxBackendEventsPerSecond", -1},
                              {"maxClientEventsPerSecond", -1},
                              {"maxReadRequestsPerSecond", -1},
                              {"webhooks", QJsonArray()}};
        const QJsonObject config{
            {"host", "127.0.0.1"},
            {"port", port},
            {"metrics.host", "127.0.0.1"},
            {"metrics.port", freeTcpPort()},
            {"cluster.address", "127.0.0.1"},
            {"cluster.hostname", "127.0.0.1"},
            {"cluster.port", clusterPort},
            {"cluster.unicast", QStringLiteral("127.0.0.1:%1").arg(clusterPort)},
            {"appManager.array.apps", QJsonArray{app}}};
        const QString configPath = QDir::temp().filePath("soketi.json");
        QFile file(configPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
        // Closed before the process starts, so that the whole configuration is on disk when soketi
        // reads it.
        file.close();

        // A process environment replaces the inherited one entirely, so the idle limit is added to
        // a copy of the system's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KESTRAVA_SOKETI_IDLE_MS", QString::number(idleLimitMs));
        // With error output merged in, the failure message below can show why soketi did not
        // start.
        soketi.process.setProcessChannelMode(QProcess::MergedChannels);
        QVERIFY(soketi.start({"start-soketi.js", configPath}, environment));
        // Polls until the port accepts a connection, giving each try 200 ms. An exited process
        // also ends the wait, which is why the check below asks for the process state as well as
        // the result.
        const bool listening = QTest::qWaitFor(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(200) ||
                       soketi.process.state() == QProcess::NotRunning;
            },
            60000);
        QVERIFY2(listening && soketi.process.state() == QProcess::Running,
                 soketi.process.readAll().constData());
    }

    void subscribesReceivesAndWhispers()
    {
        NodeProcess peer;
        QVERIFY(
            peer.start({"peer.js", "127.0.0.1", QString::number(port), appId, appKey, appSecret}));
        QVERIFY2(peer.waitFor("connected"), peer.output.constData());
        peer.send({{"cmd", "subscribe"}, {"channel", "private-ticket.3"}});

        auto socket = makeSocket();
        QList<RealtimeEvent> events;
        connect(socket.get(), &RealtimeSocket::eventReceived,
                [&](const RealtimeEvent &event) { events.append(event); });
        // Channels requested before connecting are remembered and subscribed once the connection
        // stands.
        socket->subscribe("private-terminal.7");
        socket->subscribe("settings");
        socket->subscribe("private-ticket.3");
        socket->connect();
        // Both sides must be subscribed before anything is triggered: an event published earlier
        // would not reach them, and the waits below would time out.
        QTRY_COMPARE_WITH_TIMEOUT(socket->confirmedChannels().size(), 3, 10000);
        QVERIFY2(peer.waitFor("subscribed"), peer.output.constData());

        // An event sent through soketi's HTTP API with the server SDK; soketi delivers its data
        // as JSON text.
        const QJsonObject message{{"id", 5}, {"body", "Здравствуйте"}, {"author_kind", "support"}};
        peer.send({{"cmd", "trigger"},
                   {"channel", "private-terminal.7"},
                   {"event", "App\\Events\\MessageCreated"},
                   {"data", QJsonObject{{"message", message}}}});
        QVERIFY2(peer.waitFor("triggered"), peer.output.constData());
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 10000);
        // The class path arrives shortened to its last part: "App\Events\MessageCreated" becomes
        // "MessageCreated".
        QCOMPARE(events[0].event, "MessageCreated");
        // The members were written as id, body, author_kind, but QJsonObject sorts its keys, so
        // they come back in alphabetical order.
        QCOMPARE(events[0].data.dump(),
                 "{\"message\":{\"author_kind\":\"support\",\"body\":\"Здравствуйте\",\"id\":5}}");

        json typing = json::object();
        typing["name"] = "Касса 1";
        socket->whisper("private-ticket.3", typing);
        // The whisper is read at the other client, which shows that soketi accepted the private
        // channel's signature and passed the event on.
        const auto whisper = peer.waitFor("event");
        QVERIFY2(whisper, peer.output.constData());
        QCOMPARE(whisper->value("event").toString(), "client-typing");
        QCOMPARE(whisper->value("channel").toString(), "private-ticket.3");
        QCOMPARE(whisper->value("data").toObject(), (QJsonObject{{"name", "Касса 1"}}));

        // Leaving a channel means soketi stops sending its events.
        socket->unsubscribe("private-terminal.7");
        // The event on the abandoned channel is triggered first. When the later one on "settings"
        // has arrived and is number two in the list, the first was not delivered ahead of it.
        peer.send({{"cmd", "trigger"},
                   {"channel", "private-terminal.7"},
                   {"event", "App\\Events\\MessageRead"},
                   {"data", QJsonObject{}}});
        peer.send({{"cmd", "trigger"},
                   {"channel", "settings"},
                   {"event", "App\\Events\\SettingsChanged"},
                   {"data", QJsonObject{}}});
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 10000);
        QCOMPARE(events[1].event, "SettingsChanged");
        // The two triggers are separate requests, so a late arrival of the unwanted event gets a
        // little time to show itself.
        QTest::qWait(200);
        QCOMPARE(events.size(), 2);
    }

    void outlastsTheIdleLimit()
    {
        // A client that never speaks is closed once the idle limit has passed ...
        QWebSocket silent;
        std::optional<int> silentCloseCode;
        // An int at once: soketi's 4201 lies outside Qt's CloseCode enum.
        connect(&silent, &QWebSocket::disconnected,
                [&] { silentCloseCode = int(silent.closeCode()); });
        silent.open(endpoint());

        // ... while the socket, which pings after soketi's announced 30 s of silence (here
        // scaled to 0.9 s), stays on the one connection.
        auto socket = makeSocket();
        // Only the client's timers are scaled. The server's 4 s limit runs in real time, so a ping
        // every 0.9 s of silence leaves ample room.
        socket->setTimeScale(0.03);
        QList<RealtimeStatus> statuses;
        connect(socket.get(), &RealtimeSocket::statusChanged,
                [&](RealtimeStatus status) { statuses.append(status); });
        socket->connect();
        QTRY_COMPARE_WITH_TIMEOUT(socket->status(), RealtimeStatus::connected, 10000);
        // Kept for comparison at the end: a new connection would bring a new id even if the final
        // status were the same.
        const auto socketId = socket->socketId();

        // 4000 * 5 / 2 is 10,000 ms, two and a half idle limits: the silent client is closed by
        // then, and so would this socket be if its pings did not count.
        QTest::qWait(idleLimitMs * 5 / 2);
        QCOMPARE(silentCloseCode, std::optional<int>(4201));
        // The exact list rules out a brief drop and reconnect, which a look at the final status
        // would miss.
        QCOMPARE(statuses, (QList{RealtimeStatus::connecting, RealtimeStatus::connected}));
        QCOMPARE(socket->socketId(), socketId);
    }
};

QTEST_GUILESS_MAIN(RealtimeSoketiTest)
#include "tst_realtime_soketi.moc"
