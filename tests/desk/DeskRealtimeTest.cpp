/*
 * Drives the desk's realtime endpoint with a raw WebSocket client and checks the frames that come
 * back. Each test gets its own desk and a terminal made through the admin interface, whose token
 * the HTTP client then carries. For a private channel a test reads the socket id from the
 * greeting, has the desk sign it with the channel name over HTTP, and sends that signature in the
 * subscribe frame. Admin requests then cause events, which land in the client's list of received
 * frames. That list grows only while the event loop runs, so every wait has to spin it.
 */
#include "DeskFixture.h"
#include "DeskHttp.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using Json = nlohmann::ordered_json;

namespace {

/// A raw protocol-7 client: collects every frame it gets.
class Frames : public QObject
{
public:
    explicit Frames(const QUrl &url)
    {
        // Connected before open(), so the greeting cannot be missed. Parsing is told not to throw:
        // text that is not JSON is stored as a discarded value, which is why waitFor() checks
        // is_object() before it looks up a key.
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            received.push_back(Json::parse(text.toStdString(), nullptr, false));
        });
        socket.open(url);
    }

    /// The first frame (from `from` on) with this event, waiting for it a few seconds.
    Json waitFor(const std::string &event, size_t from = 0)
    {
        // Each pass rescans from the start mark, so a frame that arrived before the call is found
        // too. To wait for a new one, pass the size of the list as it was before the trigger.
        for (int waited = 0; waited < 5000; waited += 10) {
            for (size_t i = from; i < received.size(); ++i) {
                if (received[i].is_object() && received[i]["event"] == event)
                    return received[i];
            }
            // Runs the event loop, where the socket's handler appends frames. A plain sleep here
            // would leave the list unchanged.
            QTest::qWait(10);
        }
        // A null JSON value means the time ran out; tests check it with is_null().
        return nullptr;
    }

    // Counts what has arrived so far and does not wait, so callers retry it or let the loop run
    // first.
    size_t count(const std::string &event) const
    {
        return size_t(std::count_if(received.begin(), received.end(),
                                    [&](const Json &frame) { return frame["event"] == event; }));
    }

    void send(const Json &frame) { socket.sendTextMessage(QString::fromStdString(frame.dump())); }

    QString socketId()
    {
        // Waiting for the greeting also waits for the handshake. The frame stays in the list, so
        // later calls return the same id at once.
        const Json established = waitFor("pusher:connection_established");
        // The data field is a string that holds JSON, so it takes a second parse.
        const Json data = Json::parse(established["data"].get<std::string>());
        return text(data["socket_id"]);
    }

    // False covers both a refusal and five seconds of silence.
    bool subscribe(const QString &channel, const std::string &auth = {})
    {
        Json data{{"channel", channel.toStdString()}};
        // An empty signature is left out of the frame altogether, as for the public "settings"
        // channel.
        if (!auth.empty())
            data["auth"] = auth;
        // Taken before sending, so that answers to earlier attempts on this socket are not read as
        // the answer to this one.
        const size_t from = received.size();
        send(Json{{"event", "pusher:subscribe"}, {"data", data}});
        for (int waited = 0; waited < 5000; waited += 10) {
            for (size_t i = from; i < received.size(); ++i) {
                if (received[i]["event"] == "pusher_internal:subscription_succeeded" &&
                    received[i]["channel"] == channel.toStdString())
                    return true;
                // The error is not matched to a channel: any error after the mark counts as a
                // refusal. Run one subscription at a time on a socket.
                if (received[i]["event"] == "pusher:error")
                    return false;
            }
            QTest::qWait(10);
        }
        return false;
    }

    QWebSocket socket;
    std::vector<Json> received;
};

} // namespace

/// The realtime endpoint as the client's socket sees it.
class DeskRealtimeTest : public QObject
{
    Q_OBJECT

private:
    static constexpr const char *key = "test-key";
    std::unique_ptr<DeskFixture> _desk;
    std::unique_ptr<DeskHttp> _http;
    QString _terminalId;

    QUrl endpoint(const QString &appKey = QString::fromLatin1(key)) const
    {
        QString url = _desk->baseUrl();
        url.replace("http://", "ws://");
        return QUrl(url + "/ws/app/" + appKey + "?protocol=7&client=kestrava-help&version=1");
    }

    std::string authorise(const QString &socketId, const QString &channel, int *status = nullptr)
    {
        const auto answer =
            _http->post("/broadcasting/auth", Json{{"socket_id", socketId.toStdString()},
                                                   {"channel_name", channel.toStdString()}});
        if (status)
            *status = answer.status;
        // An answer without a signature gives an empty string, which subscribe() would then omit.
        // Pass status to tell a refusal from other failures.
        return answer.body.is_object() && answer.body.contains("auth")
                   ? answer.body["auth"].get<std::string>()
                   : std::string();
    }

    /// Whether process `pid` runs (a zombie, gone but not yet reaped, does not).
    static bool running(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // Covers pid 0, which toLongLong() gives for unreadable text, and a process already gone,
        // whose stat file no longer exists.
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // "pid (name) state …": the name may hold spaces, the state follows its last ')'.
        const qsizetype nameEnd = line.lastIndexOf(')');
        // In "42 (a b) S 1" the last ')' is at index 7, so the state letter is at 9 and the line
        // must be longer than 9.
        return nameEnd > 0 && line.size() > nameEnd + 2 && line[nameEnd + 2] != 'Z';
    }

private slots:
    void init()
    {
        // The one-second activity time-out lets handshakeAndPings() see the desk's own ping within
        // its wait.
        _desk = std::make_unique<DeskFixture>(QStringList{
            "--realtime-key", key, "--realtime-secret", "test-secret", "--activity-timeout", "1"});
        const Json made = _desk->admin("POST", "/admin/terminals");
        _http = std::make_unique<DeskHttp>(_desk->baseUrl());
        _http->setBearer(QByteArray::fromStdString(made["token"].get<std::string>()));
        _terminalId = text(made["terminal"]["id"]);
    }

    void cleanup()
    {
        // The HTTP client goes before the desk it talks to.
        _http.reset();
        _desk.reset();
    }

    void handshakeAndPings()
    {
        Frames client(endpoint());
        const Json established = client.waitFor("pusher:connection_established");
        QVERIFY(established["data"].is_string());
        const Json data = Json::parse(established["data"].get<std::string>());
        QVERIFY(text(data["socket_id"]).contains('.'));
        QCOMPARE(data["activity_timeout"].get<int>(), 1);

        client.send(Json{{"event", "pusher:ping"}, {"data", Json::object()}});
        QVERIFY(!client.waitFor("pusher:pong").is_null());
        // Quiet for the activity time-out: the desk pings and counts the pong.
        const Json ping = client.waitFor("pusher:ping");
        QVERIFY(!ping.is_null());
        client.send(Json{{"event", "pusher:pong"}, {"data", Json::object()}});
        // Each retry asks the desk again, since the pong is counted in another process some time
        // after it is sent.
        QTRY_COMPARE(_desk->admin("GET", "/admin/realtime/sockets")[0]["pongs"].get<int>(), 1);

        client.send(Json{{"event", "nonsense"}});
        client.socket.sendTextMessage("not json");
        // One error for the unknown event and one for the text that is not JSON; the second shows
        // that the first did not close the socket.
        QTRY_COMPARE(client.count("pusher:error"), size_t(2));
    }

    void privateChannelsNeedTheirOwnSignature()
    {
        Frames client(endpoint());
        const QString socketId = client.socketId();
        const QString channel = "private-terminal." + _terminalId;

        QVERIFY(!client.subscribe(channel, "test-key:0000"));
        QVERIFY(!client.subscribe(channel));
        const std::string auth = authorise(socketId, channel);
        QVERIFY(QString::fromStdString(auth).startsWith("test-key:"));
        QVERIFY(client.subscribe(channel, auth));
        // A signature for one socket does not open the channel for another.
        Frames other(endpoint());
        // The id is not needed, but the wait is: the socket must be connected before subscribe()
        // sends.
        other.socketId();
        QVERIFY(!other.subscribe(channel, auth));

        int status = 0;
        // The token belongs to another terminal than the channel, so signing itself is refused.
        authorise(socketId, "private-terminal.trm_999", &status);
        QCOMPARE(status, 403);
        QVERIFY(client.subscribe("settings"));
    }

    void chatEventsReachTheTerminalOnce()
    {
        Frames client(endpoint());
        const QString socketId = client.socketId();
        const QString terminalChannel = "private-terminal." + _terminalId;
        QVERIFY(client.subscribe(terminalChannel, authorise(socketId, terminalChannel)));
        QVERIFY(client.subscribe("settings"));

        const auto posted =
            _http->post("/messages", Json{{"client_message_id", "c-1"}, {"body", "Привет"}});
        const QString ticketId = text(posted.body["data"]["ticket"]["id"]);
        const QString ticketChannel = "private-ticket." + ticketId;
        QVERIFY(client.subscribe(ticketChannel, authorise(socketId, ticketChannel)));

        _desk->admin("POST", "/admin/terminals/" + _terminalId + "/messages",
                     Json{{"body", "Здравствуйте"}});
        // The first such frame is the terminal's own message, posted before the agent's, hence the
        // body compared below.
        const Json created = client.waitFor("Kestrava\\Events\\MessageCreated");
        QCOMPARE(text(created["channel"]), terminalChannel);
        const Json payload = Json::parse(created["data"].get<std::string>());
        QCOMPARE(text(payload["message"]["body"]), QStringLiteral("Привет"));
        QCOMPARE(text(payload["ticket"]["id"]), ticketId);
        QVERIFY(!client.waitFor("Kestrava\\Events\\TicketCreated").is_null());

        _desk->admin("PATCH", "/admin/settings", Json{{"offhours_notice", "Ночью не отвечаем"}});
        const Json settings = client.waitFor("Kestrava\\Events\\SettingsChanged");
        QCOMPARE(text(settings["channel"]), QStringLiteral("settings"));
        _desk->admin("POST", "/admin/terminals/" + _terminalId + "/revoke");
        QVERIFY(!client.waitFor("Kestrava\\Events\\TerminalUnpaired").is_null());

        // Gives a duplicate time to arrive before counting. The socket is on both the terminal and
        // the ticket channel, yet two messages must make two events, not four.
        QTest::qWait(100);
        QCOMPARE(client.count("Kestrava\\Events\\MessageCreated"), size_t(2));
        QCOMPARE(client.count("Kestrava\\Events\\TicketCreated"), size_t(1));
    }

    void typingIsRelayedToTheOthers()
    {
        const auto posted =
            _http->post("/messages", Json{{"client_message_id", "c-1"}, {"body", "Привет"}});
        const QString ticketChannel = "private-ticket." + text(posted.body["data"]["ticket"]["id"]);
        Frames cashier(endpoint());
        Frames support(endpoint());
        // socketId() runs while the arguments are built, so the connection is up before the
        // subscribe frame goes out.
        QVERIFY(cashier.subscribe(ticketChannel, authorise(cashier.socketId(), ticketChannel)));
        QVERIFY(support.subscribe(ticketChannel, authorise(support.socketId(), ticketChannel)));

        cashier.send(Json{{"event", "client-typing"},
                          {"channel", ticketChannel.toStdString()},
                          {"data", {{"name", "Касса 1"}}}});
        const Json relayed = support.waitFor("client-typing");
        QCOMPARE(text(relayed["data"]["name"]), QStringLiteral("Касса 1"));

        const size_t before = cashier.received.size();
        _desk->admin("POST", "/admin/terminals/" + _terminalId + "/typing");
        const Json agentTyping = cashier.waitFor("client-typing", before);
        // Typing sent by the desk carries its data as a JSON string, while the relayed frame above
        // kept the object the cashier sent.
        QCOMPARE(text(Json::parse(agentTyping["data"].get<std::string>())["name"]),
                 QStringLiteral("Анна"));
        // The one frame is the agent's: the cashier's own typing was not echoed back.
        QCOMPARE(cashier.count("client-typing"), size_t(1));

        cashier.send(Json{{"event", "client-typing"}, {"channel", "settings"}, {"data", {}}});
        QVERIFY(!cashier.waitFor("pusher:error").is_null());
    }

    void adminFaults()
    {
        Frames wrongKey(endpoint("nope"));
        const Json refused = wrongKey.waitFor("pusher:error");
        QCOMPARE(refused["data"]["code"].get<int>(), 4001);
        QTRY_COMPARE(wrongKey.socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(int(wrongKey.socket.closeCode()), 4001);

        Frames client(endpoint());
        const QString socketId = client.socketId();
        _desk->admin("POST", "/admin/realtime/error",
                     Json{{"code", 4009}, {"socket_id", socketId.toStdString()}});
        QCOMPARE(client.waitFor("pusher:error")["data"]["code"].get<int>(), 4009);

        QSignalSpy closed(&client.socket, &QWebSocket::disconnected);
        // Exactly one socket: the wrong-key one is already closed, and the error pushed to this
        // client did not disconnect it.
        QCOMPARE(_desk->admin("POST", "/admin/realtime/drop")["sockets"].get<int>(), 1);
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(_desk->admin("GET", "/admin/realtime/sockets").size(), 0u);
    }

    void stopsThroughItsEventLoopWhenAsked()
    {
        // Asked to stop while a client holds a subscribed channel, the desk tears itself down
        // and leaves with exit code 0 instead of dying by the signal: only then does the
        // sanitizer build check it for leaks.
        Frames client(endpoint());
        const QString channel = "private-terminal." + _terminalId;
        QVERIFY(client.subscribe(channel, authorise(client.socketId(), channel)));
        // A spy records only signals emitted after it is made, so it must exist before the stop.
        QSignalSpy closed(&client.socket, &QWebSocket::disconnected);
        QVERIFY(_desk->stop());
        QTRY_COMPARE(closed.count(), 1);
    }

    void aDeskGoesWithTheTestThatStartedIt()
    {
#ifndef __linux__
        QSKIP("the fixture ties the desk to its test on Linux only");
#endif
        // A test that dies without stopping its desk (a sanitizer's abort, a crash) must not
        // leave it running, holding its port, for good.
        QProcess holder;
        // Sends the holder's error output to this test's own, leaving its standard output with
        // nothing but what it prints there, the process id.
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QStringLiteral(KESTRAVA_DESK_HOLDER), QStringList());
        QVERIFY(holder.waitForReadyRead(20000));
        const qint64 desk = holder.readLine().trimmed().toLongLong();
        // Without this check a desk that never started would pass the last one.
        QVERIFY(running(desk));
        // On Linux this is SIGKILL, so no destructor in the holder gets to stop the desk.
        holder.kill();
        QVERIFY(holder.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!running(desk), 10000);
    }
};

QTEST_GUILESS_MAIN(DeskRealtimeTest)
#include "DeskRealtimeTest.moc"
