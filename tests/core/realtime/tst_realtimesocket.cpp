/*
 * Drives a RealtimeSocket against a scripted PusherPeer in the same process and compares exact
 * frames, status changes, reconnect delays and log lines. Each test gets a new peer and socket
 * from init(), with socket time running a hundred times faster. Authorization passes through
 * authorize(), which records each call and can hold the answer back, so tests can interleave it
 * with drops and unsubscribes. To show that nothing was sent or delivered, tests use an ordered
 * marker, such as a ping or a sentinel event, in place of a bare timeout where they can.
 */
#include "core/AppLog.h"
#include "core/realtime/PusherFrame.h"
#include "core/realtime/PusherPeer.h"
#include "core/realtime/RealtimeSocket.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <stdexcept>

using json = nlohmann::ordered_json;
using namespace std::chrono;

// QCOMPARE finds this by argument lookup and prints the names when statuses differ. Qt Test frees
// the result, so it must be a fresh copy from qstrdup. The table is indexed by the enum's value: a
// status added or moved there needs the same change here.
char *toString(RealtimeStatus status)
{
    static const char *const names[] = {"offline", "connecting", "connected"};
    return qstrdup(names[int(status)]);
}

namespace {

/// Holds one authorization answer back until the test releases it.
class Gate : public QObject
{
    Q_OBJECT
signals:
    void released(bool granted);
};

struct AuthorizeCall
{
    QString socketId;
    QString channel;
    // Shared with the waiting coroutine, so the gate outlives whichever of the two lets go first.
    std::shared_ptr<Gate> gate;
};

QString authFor(const QString &socketId, const QString &channel)
{
    return QStringLiteral("test-key:%1:%2").arg(socketId, channel);
}

QStringList logLines()
{
    // A log without a path, or one that cannot be opened, counts as having no lines.
    QFile file(AppLog::path().value_or(QString()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

/// The "[ws] …" part of every log line written since `from` lines.
QStringList wsLines(qsizetype from)
{
    QStringList result;
    const QStringList lines = logLines();
    for (qsizetype i = from; i < lines.size(); ++i) {
        // The match begins at the space after the level. Searching for a space from six characters
        // before it finds the one in front of the level, be it four letters long, as in INFO, or
        // five; cutting after that drops what precedes the level.
        const qsizetype at = lines[i].indexOf(QLatin1String(" [ws] "));
        if (at >= 0)
            result << lines[i].mid(lines[i].indexOf(u' ', at - 6) + 1);
    }
    return result;
}

} // namespace

class RealtimeSocketTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PusherPeer> peer;
    std::unique_ptr<RealtimeSocket> socket;
    QUrl target;
    QList<AuthorizeCall> authorizeCalls;
    /// When set, authorization answers wait for `Gate::released`.
    bool gated = false;
    QList<RealtimeEvent> events;
    QList<RealtimeStatus> statuses;
    QList<milliseconds> delays;

    // The arguments are taken by value because the coroutine may be suspended long after the
    // caller's strings are gone.
    QCoro::Task<json> authorize(QString socketId, QString channel)
    {
        auto gate = std::make_shared<Gate>();
        // Recorded before any waiting, so a test can see a call whose answer is still held back
        // and release it through its gate.
        authorizeCalls.append({socketId, channel, gate});
        if (gated) {
            const bool granted = co_await qCoro(gate.get(), &Gate::released);
            // A refusal surfaces as an exception from the awaited task, the way a failed request
            // would.
            if (!granted)
                throw std::runtime_error("отказано");
        }
        json answer = json::object();
        if (channel.startsWith(QLatin1String("private-")))
            answer["auth"] = authFor(socketId, channel).toStdString();
        co_return answer;
    }

    void makeSocket()
    {
        // The address is read anew whenever the socket asks for it, not copied in here.
        socket = std::make_unique<RealtimeSocket>(
            [this] { return target; },
            [this](QString socketId, QString channel) { return authorize(socketId, channel); },
            [](qint64) { return qint64(0); });
        // A second lasts 10 ms: the first reconnect comes after 10 ms, a ping after 1.2 s of
        // silence, and the server has 300 ms to answer it even on a busy machine.
        socket->setTimeScale(0.01);
        connect(socket.get(), &RealtimeSocket::eventReceived, this,
                [this](const RealtimeEvent &event) { events.append(event); });
        connect(socket.get(), &RealtimeSocket::statusChanged, this,
                [this](RealtimeStatus status) { statuses.append(status); });
        connect(socket.get(), &RealtimeSocket::reconnectScheduled, this,
                [this](milliseconds delay) { delays.append(delay); });
    }

    /// Connects and waits until the connection is established.
    bool connectToPeer()
    {
        socket->connect();
        // Waiting runs the event loop, which the peer needs too: client and server live in this
        // one thread.
        return QTest::qWaitFor([&] { return socket->status() == RealtimeStatus::connected; });
    }

    /// Everything but pongs that the client sent on `index` before its answer to one more ping:
    /// frames that were going to be sent have been sent by then.
    QStringList framesAfterBarrier(int index)
    {
        const QString pong = QStringLiteral("{\"event\":\"pusher:pong\",\"data\":{}}");
        // Pongs already received are counted first, so that only an additional one ends the wait.
        const qsizetype pongs = peer->frames(index).count(pong);
        peer->send(index, "{\"event\":\"pusher:ping\"}");
        // Without a pong, the returned text matches no expected frame and is not empty either, so
        // callers fail in both kinds of check.
        if (!QTest::qWaitFor([&] { return peer->frames(index).count(pong) > pongs; }))
            return {QStringLiteral("pong lost")};
        QStringList frames = peer->frames(index);
        // Earlier pongs go too. What is left keeps its positions from call to call, and tests can
        // use mid() to skip the frames they have already checked.
        frames.removeAll(pong);
        return frames;
    }

    static QString subscribeFrame(const QString &channel, const QString &socketId = {})
    {
        if (!channel.startsWith(QLatin1String("private-")))
            return QStringLiteral("{\"event\":\"pusher:subscribe\",\"data\":{\"channel\":\"%1\"}}")
                .arg(channel);
        // Both values are put in by one call, so a percent sign in the first could not be taken
        // for a marker of the second.
        return QStringLiteral(
                   "{\"event\":\"pusher:subscribe\",\"data\":{\"channel\":\"%1\",\"auth\":\"%2\"}}")
            .arg(channel, authFor(socketId, channel));
    }

private slots:
    void initTestCase() { AppLog::init(); }

    // The peer must listen before its address is read, since the system assigns the port only
    // then.
    void init()
    {
        peer = std::make_unique<PusherPeer>();
        QVERIFY(peer->listen());
        target = peer->url();
        authorizeCalls.clear();
        gated = false;
        events.clear();
        statuses.clear();
        delays.clear();
        makeSocket();
    }

    void cleanup()
    {
        // The client goes first; otherwise it would see its server vanish and could begin to
        // reconnect during the cleanup.
        socket.reset();
        peer.reset();
    }

    void subscribesAndSendsFramesInWireOrder()
    {
        // From here the test itself decides when a channel is confirmed.
        peer->confirmSubscriptions = false;
        socket->subscribe("private-terminal.7");
        // The signature covers the socket id, which exists only after the greeting, so no
        // authorization can be asked for yet.
        QVERIFY(authorizeCalls.isEmpty());

        QVERIFY(connectToPeer());
        QCOMPARE(statuses, (QList{RealtimeStatus::connecting, RealtimeStatus::connected}));
        QCOMPARE(socket->socketId(), std::optional<QString>("1.1"));
        socket->subscribe("settings");
        socket->subscribe("private-ticket.3");
        // The public channel waits its turn behind the private ones: frames leave in the order of
        // the subscribe calls although two of the three need an authorization answer.
        QCOMPARE(framesAfterBarrier(0), (QStringList{subscribeFrame("private-terminal.7", "1.1"),
                                                     subscribeFrame("settings"),
                                                     subscribeFrame("private-ticket.3", "1.1")}));

        // Nothing goes out on channels the server has not confirmed yet.
        json typing = json::object();
        typing["name"] = "Касса 1";
        socket->whisper("private-ticket.3", typing);
        socket->unsubscribe("settings");
        // Still the three subscribe frames: neither the whisper nor the unsubscribe went out.
        QCOMPARE(framesAfterBarrier(0).size(), 3);
        QCOMPARE(socket->wantedChannels(), (QStringList{"private-terminal.7", "private-ticket.3"}));
        // Its confirmation, arriving after it was given up, is answered with an unsubscribe.
        peer->confirm(0, "settings");
        // Skips the three subscribe frames. The unsubscribe was held back until there was a
        // subscription on the server to end.
        QCOMPARE(
            framesAfterBarrier(0).mid(3),
            QStringList{"{\"event\":\"pusher:unsubscribe\",\"data\":{\"channel\":\"settings\"}}"});
        QVERIFY(!socket->confirmedChannels().contains("settings"));

        peer->confirm(0, "private-ticket.3");
        QTRY_VERIFY(socket->confirmedChannels().contains("private-ticket.3"));
        socket->whisper("private-ticket.3", typing);
        socket->unsubscribe("private-ticket.3");
        // The channel is given up by now, so this second whisper must leave no frame.
        socket->whisper("private-ticket.3", typing);
        // Skips four frames: three subscribes and the late unsubscribe. What follows is one
        // whisper and one unsubscribe, in the order of the calls.
        QCOMPARE(
            framesAfterBarrier(0).mid(4),
            (QStringList{
                "{\"event\":\"client-typing\",\"channel\":\"private-ticket.3\",\"data\":{\"name\":"
                "\"Касса 1\"}}",
                "{\"event\":\"pusher:unsubscribe\",\"data\":{\"channel\":\"private-ticket.3\"}}"}));

        // The pong that the barrier asked for has the exact wire form too.
        QCOMPARE(peer->frames(0).constLast(), "{\"event\":\"pusher:pong\",\"data\":{}}");
    }

    void incomingFrames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("event"); // empty: the frame is ignored
        QTest::addColumn<QString>("data");

        // The backslashes pass through two layers of escaping: four in the source are two on the
        // wire and one in the parsed name, whose last part is expected. The data is JSON inside a
        // JSON string and is parsed a second time.
        QTest::newRow("backslash path, data as text")
            << "{\"event\":\"App\\\\Events\\\\MessageCreated\",\"channel\":\"private-terminal.7\","
               "\"data\":\"{\\\"message\\\":{\\\"id\\\":5}}\"}"
            << "MessageCreated"
            << "{\"message\":{\"id\":5}}";
        // The members are deliberately out of alphabetical order, so a container that sorts its
        // keys would fail here.
        QTest::newRow("data as object keeps its member order")
            << "{\"event\":\"TicketCreated\",\"channel\":\"c\",\"data\":{\"b\":1,\"a\":{\"z\":2,"
               "\"y\":3}}}"
            << "TicketCreated"
            << "{\"b\":1,\"a\":{\"z\":2,\"y\":3}}";
        QTest::newRow("client event stays whole")
            << "{\"event\":\"client-typing\",\"channel\":\"private-ticket.3\",\"data\":{\"name\":"
               "\"Агент\"}}"
            << "client-typing"
            << "{\"name\":\"Агент\"}";
        // The shortening to the last part of a path does not apply to names that begin with
        // "client-".
        QTest::newRow("client event with backslash stays whole")
            << "{\"event\":\"client-a\\\\b\",\"channel\":\"c\",\"data\":{}}"
            << "client-a\\b"
            << "{}";
        // This row and the next three agree that missing data does not drop the event: it is
        // delivered with an empty object.
        QTest::newRow("data absent") << "{\"event\":\"E\",\"channel\":\"c\"}"
                                     << "E"
                                     << "{}";
        QTest::newRow("data null") << "{\"event\":\"E\",\"channel\":\"c\",\"data\":null}"
                                   << "E"
                                   << "{}";
        QTest::newRow("data empty text") << "{\"event\":\"E\",\"channel\":\"c\",\"data\":\"\"}"
                                         << "E"
                                         << "{}";
        QTest::newRow("data text null") << "{\"event\":\"E\",\"channel\":\"c\",\"data\":\"null\"}"
                                        << "E"
                                        << "{}";

        // From here to the nesting rows each frame has one defect and must be dropped without
        // ending the connection.
        QTest::newRow("not JSON") << "{\"event\":\"E\",\"channel\":"
                                  << ""
                                  << "";
        QTest::newRow("not an object") << "[\"E\",\"c\"]"
                                       << ""
                                       << "";
        QTest::newRow("event not text") << "{\"event\":5,\"channel\":\"c\",\"data\":{}}"
                                        << ""
                                        << "";
        QTest::newRow("no channel") << "{\"event\":\"E\",\"data\":{}}"
                                    << ""
                                    << "";
        QTest::newRow("channel not text") << "{\"event\":\"E\",\"channel\":7,\"data\":{}}"
                                          << ""
                                          << "";
        QTest::newRow("data a number") << "{\"event\":\"E\",\"channel\":\"c\",\"data\":5}"
                                       << ""
                                       << "";
        QTest::newRow("data text not JSON")
            << "{\"event\":\"E\",\"channel\":\"c\",\"data\":\"{oops\"}"
            << ""
            << "";
        QTest::newRow("data text a list") << "{\"event\":\"E\",\"channel\":\"c\",\"data\":\"[1]\"}"
                                          << ""
                                          << "";
        // Nesting is bounded on the whole frame, before anything is built from it: a value a few
        // hundred thousand levels deep would overflow the stack wherever it is copied.
        const auto nested = [](int levels) {
            return QString(levels, u'[') + QString(levels, u']');
        };
        // The 62 lists sit inside the data object and the frame object: 62 + 2 = 64 levels, which
        // still passes. The next row's 63 lists make 65.
        QTest::newRow("nested to the bound")
            << "{\"event\":\"E\",\"channel\":\"c\",\"data\":{\"a\":" + nested(62) + "}}"
            << "E"
            << "{\"a\":" + nested(62) + "}";
        QTest::newRow("nested one level beyond the bound")
            << "{\"event\":\"E\",\"channel\":\"c\",\"data\":{\"a\":" + nested(63) + "}}"
            << ""
            << "";
        QTest::newRow("nested 200,000 levels")
            << "{\"event\":\"E\",\"channel\":\"c\",\"data\":{\"a\":" + nested(200'000) + "}}"
            << ""
            << "";
        // The brackets are inside a string here, so the frame itself is one level deep and the
        // depth shows only in the text it carries.
        QTest::newRow("nested 200,000 levels inside a data text")
            << "{\"event\":\"E\",\"channel\":\"c\",\"data\":\"" + nested(200'000) + "\"}"
            << ""
            << "";
        // This name and the internal one below are protocol messages. A channel and well-formed
        // data do not turn them into application events.
        QTest::newRow("unknown pusher event")
            << "{\"event\":\"pusher:whatever\",\"channel\":\"c\",\"data\":{}}"
            << ""
            << "";
        QTest::newRow("internal pusher event")
            << "{\"event\":\"pusher_internal:member_added\",\"channel\":\"c\",\"data\":{}}"
            << ""
            << "";
    }
    void incomingFrames()
    {
        QFETCH(QString, frame);
        QFETCH(QString, event);
        QFETCH(QString, data);

        QVERIFY(connectToPeer());
        peer->send(0, frame);
        // Frames arrive in order, so once this one is delivered the frame under test has been
        // handled, and an empty list proves that it was ignored.
        peer->send(0, "{\"event\":\"sentinel\",\"channel\":\"c\",\"data\":{}}");
        QTRY_VERIFY(!events.isEmpty() && events.constLast().event == u"sentinel");
        events.removeLast();
        if (event.isEmpty()) {
            QVERIFY(events.isEmpty());
        } else {
            QCOMPARE(events.size(), 1);
            QCOMPARE(events[0].event, event);
            // Compared as text, so the order of members counts as well as their values.
            QCOMPARE(QString::fromStdString(events[0].data.dump()), data);
        }
        QCOMPARE(socket->status(), RealtimeStatus::connected);
        QCOMPARE(peer->connectionCount(), 1);
    }

    void tooDeepAFrameIsDroppedWithOneLine()
    {
        QVERIFY(connectToPeer());
        // Counted after connecting, which leaves the connection's own log lines out of the
        // comparison.
        const qsizetype from = logLines().size();
        peer->send(0, "{\"event\":\"E\",\"channel\":\"c\",\"data\":{\"a\":" +
                          QString(100'000, u'[') + QString(100'000, u']') + "}}");
        peer->send(0, "{\"event\":\"sentinel\",\"channel\":\"c\",\"data\":{}}");
        // The count would pass one if the deep frame were delivered too.
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(events[0].event, QStringLiteral("sentinel"));
        QCOMPARE(wsLines(from), QStringList{QStringLiteral(
                                    "WARN [ws] кадр отброшен: вложенность глубже 64 уровней")});
    }

    void greetingWithObjectData()
    {
        // Other members of the greeting's data are not used.
        peer->greeting = "{\"event\":\"pusher:connection_established\",\"data\":{\"socket_id\":\"9."
                         "9\",\"extra\":[1]}}";
        socket->subscribe("private-terminal.7");
        QVERIFY(connectToPeer());
        QCOMPARE(socket->socketId(), std::optional<QString>("9.9"));
        // value(0) yields a default string while no frame has arrived, so the check can be
        // repeated until one does.
        QTRY_COMPARE(peer->frames(0).value(0), subscribeFrame("private-terminal.7", "9.9"));
    }

    // An error whose code lies in 4000 to 4099 ends the connection for good. The rows cover both
    // edges, their outside neighbours, and payloads without a numeric code.
    void pusherErrorStopsOnlyInRange_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("stops");
        QTest::newRow("4001") << "{\"code\":4001,\"message\":\"App disabled\"}" << true;
        QTest::newRow("4000") << "{\"code\":4000}" << true;
        // The whole payload is JSON text here and must be unpacked before the code can be read.
        QTest::newRow("4099 as text") << "\"{\\\"code\\\":4099}\"" << true;
        QTest::newRow("4100") << "{\"code\":4100}" << false;
        QTest::newRow("3999") << "{\"code\":3999}" << false;
        QTest::newRow("4201") << "{\"code\":4201}" << false;
        QTest::newRow("no code") << "{\"message\":\"?\"}" << false;
        QTest::newRow("code as text") << "{\"code\":\"4001\"}" << false;
    }
    void pusherErrorStopsOnlyInRange()
    {
        QFETCH(QString, data);
        QFETCH(bool, stops);
        QVERIFY(connectToPeer());
        // The payload is inserted as raw JSON, so a row can supply either an object or a quoted
        // string.
        peer->send(0, QStringLiteral("{\"event\":\"pusher:error\",\"data\":%1}").arg(data));
        if (stops) {
            QTRY_COMPARE(socket->status(), RealtimeStatus::offline);
            QTRY_VERIFY(!peer->isOpen(0));
        } else {
            // The returned frames do not matter; the round trip shows that the client has handled
            // the error before its state is checked.
            framesAfterBarrier(0);
        }
        QTest::qWait(100); // a reconnect would come after 10–12.5 ms here
        QCOMPARE(socket->status(), stops ? RealtimeStatus::offline : RealtimeStatus::connected);
        QCOMPARE(peer->connectionCount(), 1);
        // Not even a scheduled attempt is allowed, which the connection count alone would not
        // reveal if the delay were long.
        QVERIFY(delays.isEmpty());
    }

    // The range that stops the client is the same as for error events, but codes outside it lead
    // to a reconnect here, because the connection is already gone.
    void closeCodeStopsOnlyInRange_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("stops");
        QTest::newRow("4000") << 4000 << true;
        QTest::newRow("4099") << 4099 << true;
        QTest::newRow("4100") << 4100 << false;
        QTest::newRow("4201 idle") << 4201 << false;
        QTest::newRow("1000 normal") << 1000 << false;
        QTest::newRow("1001 going away") << 1001 << false;
    }
    void closeCodeStopsOnlyInRange()
    {
        QFETCH(int, code);
        QFETCH(bool, stops);
        QVERIFY(connectToPeer());
        peer->close(0, code);
        if (stops) {
            QTRY_COMPARE(socket->status(), RealtimeStatus::offline);
            QTest::qWait(100);
            QCOMPARE(socket->status(), RealtimeStatus::offline);
            QCOMPARE(peer->connectionCount(), 1);
            QVERIFY(delays.isEmpty());
        } else {
            // The new connection is awaited before the status. The status still reads connected
            // from the first one until the close is noticed, so checking it first could succeed
            // too early.
            QTRY_COMPARE(peer->connectionCount(), 2);
            QTRY_COMPARE(socket->status(), RealtimeStatus::connected);
            QCOMPARE(delays.size(), 1);
            // The server closed it itself: every register it served is reconnecting now.
            QVERIFY(socket->serverWideLoss());
        }
    }

    void dropReconnectsAndResubscribesEveryWantedChannel()
    {
        // Taken before connecting, so that the log comparison at the end covers the whole course,
        // first attempt included.
        const qsizetype logStart = logLines().size();
        socket->subscribe("private-terminal.7");
        socket->subscribe("settings");
        QVERIFY(connectToPeer());
        QTRY_COMPARE(socket->confirmedChannels().size(), 2);

        // The second connection gets no confirmations, so a confirmed channel found there could
        // only be left over from the first.
        peer->confirmSubscriptions = false;
        statuses.clear();
        peer->abort(0);
        QTRY_COMPARE(peer->connectionCount(), 2);
        QTRY_COMPARE(socket->status(), RealtimeStatus::connected);
        QCOMPARE(statuses, (QList{RealtimeStatus::offline, RealtimeStatus::connecting,
                                  RealtimeStatus::connected}));
        QCOMPARE(peer->connectionCount(), 2);
        QCOMPARE(socket->socketId(), std::optional<QString>("2.2"));
        // Both channels are subscribed again in their first order, and the private one is
        // authorized anew: its signature carries the id "2.2".
        QCOMPARE(framesAfterBarrier(1), (QStringList{subscribeFrame("private-terminal.7", "2.2"),
                                                     subscribeFrame("settings")}));

        // Confirmations of the old connection do not count on the new one.
        QVERIFY(socket->confirmedChannels().isEmpty());
        socket->whisper("private-terminal.7", json::object());
        QCOMPARE(framesAfterBarrier(1).size(), 2);

        // The attempt number goes on counting after a drop, and a connection that succeeds writes
        // no line of its own.
        QCOMPARE(wsLines(logStart),
                 (QStringList{"INFO [ws] подключение, попытка 1", "WARN [ws] соединение оборвалось",
                              "INFO [ws] подключение, попытка 2"}));
    }

    // An answer belongs to the connection it was requested on. The second row gives both
    // connections the same socket id, so comparing ids is not enough to recognise a stale answer.
    void staleAuthorizationIsDiscarded_data()
    {
        QTest::addColumn<bool>("sameSocketId");
        QTest::newRow("new socket id") << false;
        QTest::newRow("server repeats the socket id") << true;
    }
    void staleAuthorizationIsDiscarded()
    {
        QFETCH(bool, sameSocketId);
        if (sameSocketId)
            peer->fixedSocketId = "7.7";
        gated = true;
        socket->subscribe("private-ticket.3");
        QVERIFY(connectToPeer());
        QTRY_COMPARE(authorizeCalls.size(), 1);

        peer->abort(0);
        QTRY_COMPARE(peer->connectionCount(), 2);
        // Two answers are now pending for one channel: one from the lost connection and one from
        // the current.
        QTRY_COMPARE(authorizeCalls.size(), 2);
        const QString newId = peer->socketIdFor(1);
        QCOMPARE(authorizeCalls[1].socketId, newId);

        // The old answer comes first and is a granted one, yet nothing may be sent. With a
        // repeated id its frame would look exactly like the right one, so it can only be told
        // apart at this moment.
        emit authorizeCalls[0].gate->released(true);
        QVERIFY(framesAfterBarrier(1).isEmpty());
        emit authorizeCalls[1].gate->released(true);
        QCOMPARE(framesAfterBarrier(1), QStringList{subscribeFrame("private-ticket.3", newId)});
    }

    // Covers two ways for an authorization to come to nothing: a refusal, and a grant for a
    // channel given up while the answer was pending.
    void failedOrUnwantedAuthorizationSendsNothing()
    {
        gated = true;
        socket->subscribe("private-ticket.3");
        socket->subscribe("private-ticket.4");
        QVERIFY(connectToPeer());
        QTRY_COMPARE(authorizeCalls.size(), 2);
        // Calls are recorded in the order of the subscriptions, so index 0 is "private-ticket.3"
        // and index 1 "private-ticket.4".
        emit authorizeCalls[0].gate->released(false);
        socket->unsubscribe("private-ticket.4");
        emit authorizeCalls[1].gate->released(true);
        QVERIFY(framesAfterBarrier(0).isEmpty());
        QCOMPARE(socket->status(), RealtimeStatus::connected);

        // The next connection tries the failed channel again.
        peer->abort(0);
        // Three calls and not four: the channel given up is not authorized again.
        QTRY_COMPARE(authorizeCalls.size(), 3);
        QCOMPARE(authorizeCalls[2].channel, "private-ticket.3");
        emit authorizeCalls[2].gate->released(true);
        QTRY_COMPARE(peer->frames(1).value(0), subscribeFrame("private-ticket.3", "2.2"));
    }

    void failingConnectFunctionRetries()
    {
        const qsizetype logStart = logLines().size();
        int calls = 0;
        // Replaces the socket from init(). The handlers connected there belonged to the old one,
        // so this test watches the status with a spy of its own.
        socket = std::make_unique<RealtimeSocket>(
            [&]() -> QUrl {
                if (++calls == 1)
                    throw std::runtime_error("нет адреса");
                // The second attempt returns an address with a scheme that WebSockets do not use.
                // It has to fail like the exception did, and be retried.
                if (calls == 2)
                    return QUrl("http://127.0.0.1/");
                return peer->url();
            },
            [this](QString socketId, QString channel) { return authorize(socketId, channel); });
        socket->setTimeScale(0.01);
        QSignalSpy statusSpy(socket.get(), &RealtimeSocket::statusChanged);
        socket->connect();
        // The status changes within connect() itself, before the event loop runs and although the
        // first attempt fails.
        QCOMPARE(socket->status(), RealtimeStatus::connecting);
        QTRY_COMPARE(socket->status(), RealtimeStatus::connected);
        QCOMPARE(calls, 3);
        QCOMPARE(statusSpy.size(), 2); // connecting throughout, then connected
        // The connect function refers to the local counter, so the socket is destroyed while that
        // still exists. The log is read afterwards and shows that destruction adds no line.
        socket.reset();
        QCOMPARE(wsLines(logStart),
                 (QStringList{"INFO [ws] подключение, попытка 1",
                              "WARN [ws] не подключились: нет адреса",
                              "INFO [ws] подключение, попытка 2",
                              "WARN [ws] не подключились: недопустимый адрес http://127.0.0.1/",
                              "INFO [ws] подключение, попытка 3"}));
    }

    void activityTimeoutAnnounced_data()
    {
        QTest::addColumn<QByteArray>("greeting"); // the connection_established payload
        QTest::addColumn<qint64>("expectedMs");
        QTest::newRow("20 s") << QByteArray(R"({"activity_timeout":20})") << qint64(20'000);
        QTest::newRow("none") << QByteArray("{}") << qint64(120'000);
        QTest::newRow("text") << QByteArray(R"({"activity_timeout":"20"})") << qint64(120'000);
        // Zero counts as no announcement and yields the default. It is not raised to the
        // one-second minimum as the tiny value in the next row is.
        QTest::newRow("zero") << QByteArray(R"({"activity_timeout":0})") << qint64(120'000);
        // A ping loop and an overflowing timer before the server's figure was bounded.
        QTest::newRow("a microsecond")
            << QByteArray(R"({"activity_timeout":0.000001})") << qint64(1'000);
        // Too large a figure, here and in the next row, is cut to the default of 120 s: a server
        // can shorten the wait but not lengthen it.
        QTest::newRow("beyond any timer")
            << QByteArray(R"({"activity_timeout":1e300})") << qint64(120'000);
        QTest::newRow("longer than ours")
            << QByteArray(R"({"activity_timeout":600})") << qint64(120'000);
    }
    // Calls the conversion directly, without a connection, so the results are unscaled
    // milliseconds.
    void activityTimeoutAnnounced()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(qint64, expectedMs);
        const json data = json::parse(greeting.toStdString());
        QCOMPARE(pusherActivityTimeout(data, RealtimeSocket::defaultActivityTimeout).count(),
                 expectedMs);
    }

    void pingsAfterSilence_data()
    {
        QTest::addColumn<int>("announced"); // 0: none
        QTest::addColumn<int>("expectedSeconds");
        QTest::newRow("server's activity timeout") << 20 << 20;
        QTest::newRow("none announced: 120 s") << 0 << 120;
    }
    void pingsAfterSilence()
    {
        QFETCH(int, announced);
        QFETCH(int, expectedSeconds);
        // Zero leaves the peer's option unset, and the greeting then has no "activity_timeout"
        // member at all.
        if (announced)
            peer->activityTimeout = announced;
        socket->setTimeScale(0.01);
        QElapsedTimer clock;
        QList<qint64> pings;
        // Connected before the client is, so that no ping can slip by unrecorded.
        connect(peer.get(), &PusherPeer::frameReceived, this, [&](int, const QString &frame) {
            if (frame.contains(u"pusher:ping"))
                pings.append(clock.elapsed());
        });
        QVERIFY(connectToPeer());
        // Started once the greeting is in, which is also when the silence begins.
        clock.start();
        // A second ping shows that the first was answered and that the wait began again.
        QTRY_VERIFY_WITH_TIMEOUT(pings.size() >= 2, 10000);
        // Timers may fire a little early (coarse timers); never a lot.
        QVERIFY2(pings[0] >= expectedSeconds * 10 * 9 / 10, qPrintable(QString::number(pings[0])));
        // No channel was requested, so the ping is the first frame the client sends at all.
        QCOMPARE(peer->frames(0).first(), "{\"event\":\"pusher:ping\",\"data\":{}}");
        QCOMPARE(socket->status(), RealtimeStatus::connected);
        QCOMPARE(peer->connectionCount(), 1);
        QVERIFY(delays.isEmpty());
    }

    void missingPongIsADrop()
    {
        const qsizetype logStart = logLines().size();
        peer->activityTimeout = 10;
        peer->answerPings = false;
        socket->setTimeScale(0.01);
        QVERIFY(connectToPeer());
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE(peer->connectionCount(), 2);
        // 10 s of silence, a ping, then 30 s without an answer.
        QVERIFY2(clock.elapsed() >= 40 * 10 * 9 / 10, qPrintable(QString::number(clock.elapsed())));
        // One ping is enough: it is not repeated while its answer is outstanding.
        QCOMPARE(peer->frames(0), QStringList{"{\"event\":\"pusher:ping\",\"data\":{}}"});
        QVERIFY(!peer->isOpen(0));
        QTRY_COMPARE(socket->status(), RealtimeStatus::connected);
        // Takes only the second line, after that of the first attempt. The lines of the reconnect
        // follow and are not under test.
        QCOMPARE(wsLines(logStart).mid(1, 1), QStringList{"WARN [ws] соединение оборвалось"});
    }

    void answerOfAnyKindCountsAsPong()
    {
        peer->activityTimeout = 10;
        peer->answerPings = false;
        socket->setTimeScale(0.01);
        // The peer answers each ping with an ordinary event, so any sign of life has to stop the
        // wait for a pong.
        connect(peer.get(), &PusherPeer::frameReceived, this, [this](int, const QString &frame) {
            if (frame.contains(u"pusher:ping"))
                peer->send(0, "{\"event\":\"E\",\"channel\":\"c\",\"data\":{}}");
        });
        QVERIFY(connectToPeer());
        // Each event answers a ping, so three of them mean that the connection outlived at least
        // two waits that would have ended in a drop.
        QTRY_VERIFY_WITH_TIMEOUT(events.size() >= 3, 10000);
        QCOMPARE(peer->connectionCount(), 1);
    }

    // disconnect() leaves the socket usable, while dispose() is final: after it neither connect()
    // nor subscribe() has an effect.
    void disconnectAndDispose()
    {
        QVERIFY(connectToPeer());
        socket->disconnect();
        QCOMPARE(socket->status(), RealtimeStatus::offline);
        // The client closes with a proper handshake and the normal code. A cut connection would
        // leave this entry empty.
        QTRY_COMPARE(peer->clientCloseCode(0), std::optional<int>(1000));
        // Well beyond the 10 ms or so of a first reconnect at this scale, so an unwanted one would
        // have shown up.
        QTest::qWait(50);
        QCOMPARE(peer->connectionCount(), 1);

        QVERIFY(connectToPeer());
        QCOMPARE(peer->connectionCount(), 2);
        statuses.clear();
        socket->dispose();
        // The change is reported before dispose() returns; no event loop has run in between.
        QCOMPARE(statuses, QList{RealtimeStatus::offline});
        QTRY_VERIFY(!peer->isOpen(1));
        socket->connect();
        socket->subscribe("settings");
        QTest::qWait(50);
        // Still the single entry from dispose(): the later calls did not even move the status to
        // connecting.
        QCOMPARE(statuses, QList{RealtimeStatus::offline});
        QCOMPARE(peer->connectionCount(), 2);
    }
};

QTEST_GUILESS_MAIN(RealtimeSocketTest)
#include "tst_realtimesocket.moc"
