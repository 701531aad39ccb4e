// What soketi, an independent Pusher-protocol server, sends while it shuts down, refuses or drops
// its connections, and how the socket ends each time: connected again or offline, and never
// sooner than its back-off.

#include "SoketiServer.h"
#include "core/AppLog.h"
#include "core/realtime/RealtimeSocket.h"
#include "core/realtime/ReconnectBackoff.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <memory>

using json = nlohmann::ordered_json;
using namespace std::chrono;

namespace {

/// Every realtime second lasts 50 ms here.
constexpr double timeScale = 0.05;
const QString channel = QStringLiteral("private-terminal.7");

/// A socket on soketi's endpoint with the private channel signed by the test, the least jitter
/// drawn and every random bound it asked for, its statuses and reconnect delays in time order.
struct Watched
{
    explicit Watched(const SoketiServer &soketi)
        : socket([&soketi] { return soketi.endpoint(); },
                 [&soketi](QString socketId, QString name) -> QCoro::Task<json> {
                     json answer = json::object();
                     answer["auth"] = soketi.sign(socketId, name).toStdString();
                     co_return answer;
                 },
                 [this](qint64 bound) {
                     bounds.append(bound);
                     return qint64(0);
                 })
    {
        clock.start();
        socket.setTimeScale(timeScale);
        QObject::connect(&socket, &RealtimeSocket::statusChanged, [this](RealtimeStatus status) {
            events.append({clock.elapsed(), status, {}});
        });
        QObject::connect(&socket, &RealtimeSocket::reconnectScheduled, [this](milliseconds delay) {
            events.append({clock.elapsed(), std::nullopt, delay});
        });
        socket.subscribe(channel);
    }

    bool subscribed() const
    {
        return socket.status() == RealtimeStatus::connected &&
               socket.confirmedChannels().contains(channel);
    }

    /// Empty when every attempt waited at least its delay, and every delay was at least the base
    /// of its attempt; else what went wrong.
    QString tooSoon() const
    {
        ReconnectBackoff backoff;
        int attempt = 0;
        std::optional<std::pair<qint64, milliseconds>> pending;
        for (const Event &event : events) {
            if (event.delay) {
                if (*event.delay < backoff.base(attempt))
                    return QStringLiteral("attempt %1 waits %2 ms")
                        .arg(attempt + 1)
                        .arg(event.delay->count());
                ++attempt;
                pending = {event.at, *event.delay};
            } else if (event.status == RealtimeStatus::connecting && pending) {
                const qint64 waited = event.at - pending->first;
                const qint64 due = qint64(double(pending->second.count()) * timeScale);
                if (waited < due)
                    return QStringLiteral("came after %1 ms of %2").arg(waited).arg(due);
                pending.reset();
            } else if (event.status == RealtimeStatus::connected) {
                attempt = 0;
            }
        }
        return {};
    }

    struct Event
    {
        qint64 at;
        std::optional<RealtimeStatus> status;
        std::optional<milliseconds> delay;
    };

    QElapsedTimer clock;
    QList<qint64> bounds;
    QList<Event> events;
    RealtimeSocket socket;
};

} // namespace

class SoketiClosesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppLog::init();
        const QString missing = SoketiServer::missing();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void endsAsTheServerSays_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<qint64>("firstBound");
        QTest::addColumn<bool>("connectedAtEnd");
        // soketi stopped tells each connection 4200 and closes it, then turns new ones away the
        // same way for its grace period, then refuses them until it is back: the whole fleet
        // is reconnecting, so the first attempt is spread over 45 s.
        QTest::newRow("shutting down, then back") << "shutdown" << 45000LL << true;
        // Killed, the connections are cut without a word: perhaps the register's own network,
        // a quarter of jitter; the refusals that follow widen it.
        QTest::newRow("dropping: killed, then back") << "killed" << 250LL << true;
        // An app that is turned off: 4003, the range that ends reconnecting.
        QTest::newRow("refusing: app disabled") << "disabled" << 0LL << false;
        // Over its connection quota: 4100, try again later; in once a place is free.
        QTest::newRow("refusing: over quota, then room") << "quota" << 45000LL << true;
    }
    void endsAsTheServerSays()
    {
        QFETCH(QString, server);
        QFETCH(qint64, firstBound);
        QFETCH(bool, connectedAtEnd);
        // Qt says so when the socket writes to a connection that is already gone.
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("QSocketNotifier|QIODevice::write")));

        SoketiServer soketi;
        soketi.app.enabled = server != u"disabled";
        std::unique_ptr<RealtimeSocket> first;
        if (server == u"quota") {
            soketi.app.maxConnections = 1;
            QVERIFY2(soketi.start(), soketi.output().constData());
            first = std::make_unique<RealtimeSocket>(
                [&soketi] { return soketi.endpoint(); },
                [](QString, QString) -> QCoro::Task<json> { co_return json::object(); });
            first->connect();
            QTRY_COMPARE_WITH_TIMEOUT(first->status(), RealtimeStatus::connected, 20000);
        } else {
            QVERIFY2(soketi.start(), soketi.output().constData());
        }

        Watched watched(soketi);
        watched.socket.connect();
        if (server == u"shutdown" || server == u"killed") {
            QTRY_VERIFY_WITH_TIMEOUT(watched.subscribed(), 20000);
            if (server == u"shutdown")
                QVERIFY(soketi.stop());
            else
                soketi.kill();
            QTRY_VERIFY_WITH_TIMEOUT(!watched.bounds.isEmpty(), 20000);
            QVERIFY2(soketi.start(), soketi.output().constData());
        } else if (server == u"quota") {
            QTRY_VERIFY_WITH_TIMEOUT(!watched.bounds.isEmpty(), 20000);
            first->dispose();
        }

        if (connectedAtEnd) {
            QTRY_VERIFY_WITH_TIMEOUT(watched.subscribed(), 60000);
            QCOMPARE(watched.bounds.value(0), firstBound);
        } else {
            // A reconnect is scheduled as the connection goes, or never.
            QTRY_COMPARE_WITH_TIMEOUT(watched.socket.status(), RealtimeStatus::offline, 20000);
            QVERIFY(watched.bounds.isEmpty());
        }
        const QString tooSoon = watched.tooSoon();
        QVERIFY2(tooSoon.isEmpty(), qPrintable(tooSoon));
    }
};

QTEST_GUILESS_MAIN(SoketiClosesTest)
#include "tst_soketi_closes.moc"
