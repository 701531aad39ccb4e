/*
 * Checks how long a lost connection waits before it is tried again, first as plain arithmetic on
 * ReconnectBackoff, then through a RealtimeSocket working against loopback servers. The socket is
 * given three callables: the address to connect to, a channel authoriser, and the jitter draw,
 * which is fixed here so that delays can be compared to the millisecond. A time scale shortens the
 * real waits, while reconnectScheduled reports the unscaled delays that the tests compare. The
 * socket runs into the same kind of loss several times, and the recorded delays show how it was
 * classed.
 */
#include "core/AppLog.h"
#include "core/realtime/PusherPeer.h"
#include "core/realtime/RealtimeSocket.h"
#include "core/realtime/ReconnectBackoff.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using json = nlohmann::ordered_json;
using namespace std::chrono;

namespace {

// The port is read while the probe still listens, since serverPort() is 0 afterwards; the probe's
// destructor then closes the listener, so a connection to the returned port is refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

/// Answers every request with "503 Service Unavailable", as a proxy with no server behind it.
class Unavailable : public QTcpServer
{
public:
    Unavailable()
    {
        listen(QHostAddress::LocalHost);
        QObject::connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // The first bytes of a request are enough to trigger the answer; the head is
                    // discarded without being parsed.
                    socket->readAll();
                    socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                  "Connection: close\r\n\r\n");
                    // Closes once the written answer has gone out; abort() would discard what is
                    // still buffered.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/app/k").arg(serverPort())); }
};

} // namespace

/// When a lost connection is tried again: the rule itself, and which losses the socket counts as
/// the register's own (a quarter of jitter) or as the whole fleet's (spread over 45 s).
class ReconnectBackoffTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }

    void rule_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<bool>("serverWide");
        QTest::addColumn<qint64>("spread");
        QTest::addColumn<qint64>("maxDelay");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<qint64>("bound");
        // The register's own loss: 1, 2, 4 … 32 s, then 60 s, each with up to a quarter on top.
        QTest::newRow("own, 1st") << 0 << false << 45000LL << 60000LL << 1000LL << 250LL;
        // Attempts count from zero: attempt 2 gives 1000 × 2² = 4000 ms, and a quarter of that is
        // 1000.
        QTest::newRow("own, 3rd") << 2 << false << 45000LL << 60000LL << 4000LL << 1000LL;
        QTest::newRow("own, 6th") << 5 << false << 45000LL << 60000LL << 32000LL << 8000LL;
        // Doubling would give 64 s, so the ceiling of 60 s takes over, and the quarter is taken
        // from the capped value: 15 s.
        QTest::newRow("own, 7th") << 6 << false << 45000LL << 60000LL << 60000LL << 15000LL;
        QTest::newRow("own, 40th") << 39 << false << 45000LL << 60000LL << 60000LL << 15000LL;
        // A negative attempt is treated as the first one.
        QTest::newRow("below zero") << -1 << false << 45000LL << 60000LL << 1000LL << 250LL;
        // Server-wide: spread over 45 s, and never past the longest delay of the own rule.
        QTest::newRow("fleet, 1st") << 0 << true << 45000LL << 60000LL << 1000LL << 45000LL;
        QTest::newRow("fleet, 5th") << 4 << true << 45000LL << 60000LL << 16000LL << 45000LL;
        // The full spread no longer fits: the longest own delay is 60 + 15 = 75 s, which leaves 75
        // − 32 = 43 s.
        QTest::newRow("fleet, 6th") << 5 << true << 45000LL << 60000LL << 32000LL << 43000LL;
        QTest::newRow("fleet, 7th") << 6 << true << 45000LL << 60000LL << 60000LL << 15000LL;
        QTest::newRow("fleet, no spread") << 0 << true << 0LL << 60000LL << 1000LL << 250LL;
        // The larger of the spread and the quarter counts: 8000 ms over 1000.
        QTest::newRow("fleet, spread under a quarter")
            << 5 << true << 1000LL << 60000LL << 32000LL << 8000LL;
        // The limit follows maxDelay: 10000 + 2500 − 4000 = 8500 ms, less than the 45 s spread.
        QTest::newRow("fleet, ceiling of 10 s")
            << 2 << true << 45000LL << 10000LL << 4000LL << 8500LL;
        QTest::newRow("fleet, at a ceiling of 10 s")
            << 6 << true << 45000LL << 10000LL << 10000LL << 2500LL;
    }
    void rule()
    {
        QFETCH(int, attempt);
        QFETCH(bool, serverWide);
        QFETCH(qint64, spread);
        QFETCH(qint64, maxDelay);
        QFETCH(qint64, base);
        QFETCH(qint64, bound);
        ReconnectBackoff backoff;
        backoff.serverWideSpread = milliseconds(spread);
        backoff.maxDelay = milliseconds(maxDelay);
        QCOMPARE(backoff.base(attempt).count(), base);
        QCOMPARE(backoff.jitterBound(attempt, serverWide).count(), bound);
        // Whatever the draw, no delay outlasts the longest one of the own rule.
        QVERIFY(base + bound <= maxDelay + maxDelay / 4);
    }

    void lossDecidesTheSpread_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<QList<qint64>>("delays");
        QTest::addColumn<bool>("serverWide");
        // Delays with the most jitter drawn: base + bound − 1.
        QTest::newRow("cut before the greeting")
            << "cut" << QList<qint64>{1249, 2499, 4999, 9999} << false;
        // Server-wide from the first loss: 1000 + 45000 − 1 = 45999, then the base doubles under
        // the same spread.
        QTest::newRow("closed by a server shutting down (4200)")
            << "shutdown" << QList<qint64>{45999, 46999, 48999, 52999} << true;
        // The first two refusals still count as the register's own (1249, 2499); from the third
        // the loss is server-wide: 4000 + 45000 − 1 = 48999.
        QTest::newRow("refused: nothing listens")
            << "refused" << QList<qint64>{1249, 2499, 48999, 52999} << true;
        QTest::newRow("refused: 503 to the upgrade")
            << "503" << QList<qint64>{1249, 2499, 48999, 52999} << true;
    }
    void lossDecidesTheSpread()
    {
        QFETCH(QString, loss);
        QFETCH(QList<qint64>, delays);
        QFETCH(bool, serverWide);

        PusherPeer peer;
        QVERIFY(peer.listen());
        Unavailable unavailable;
        QUrl target = peer.url();
        if (loss == u"cut") {
            // Not the event that establishes a Pusher connection, so the socket is still waiting
            // for that one when the peer aborts.
            peer.greeting = QStringLiteral("{\"event\":\"pusher_internal:hello\"}");
            peer.greeted = [&peer](int index) { peer.abort(index); };
        } else if (loss == u"shutdown") {
            // What soketi sends to a connection while it shuts down.
            peer.greeting = QStringLiteral(
                "{\"event\":\"pusher:error\",\"data\":{\"code\":4200,\"message\":\"Server is "
                "closing. Please reconnect shortly.\"}}");
            peer.greeted = [&peer](int index) { peer.close(index, 4200); };
        } else if (loss == u"refused") {
            target = QUrl(QStringLiteral("ws://127.0.0.1:%1/app/k").arg(closedPort()));
        } else {
            target = unavailable.url();
        }

        // The address is captured by reference, so assigning target later redirects the following
        // attempts. The draw is bound − 1, the largest value below the bound.
        RealtimeSocket socket([&] { return target; },
                              [](QString, QString) -> QCoro::Task<json> { co_return json(); },
                              [](qint64 bound) { return bound - 1; });
        // Even 52999 ms shrinks to about 5 ms of real time.
        socket.setTimeScale(0.0001);
        // Watches before connect(), so that the first delay is recorded too.
        QSignalSpy scheduled(&socket, &RealtimeSocket::reconnectScheduled);
        socket.connect();
        QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= delays.size(), 20000);

        // The server comes back.
        socket.setTimeScale(0.01);
        // Both hooks have to go, or the peer would keep cutting or closing the connections it is
        // now meant to hold.
        peer.greeting.reset();
        peer.greeted = {};
        target = peer.url();
        QTRY_COMPARE_WITH_TIMEOUT(socket.status(), RealtimeStatus::connected, 20000);
        QList<qint64> seen;
        // Attempts may go on between two polls of the wait above, so the spy can hold more delays
        // than the row lists; just the leading ones are compared.
        for (qsizetype i = 0; i < delays.size(); ++i)
            seen << scheduled.at(i).first().value<milliseconds>().count();
        QCOMPARE(seen, delays);
        // Kept once connected again, for the owner's catch-up to read.
        QCOMPARE(socket.serverWideLoss(), serverWide);

        // A cut of the new connection is a new outage, the register's own again.
        scheduled.clear();
        // Connections are indexed from zero, so the last index is the one that has just been
        // established.
        peer.abort(peer.connectionCount() - 1);
        QTRY_COMPARE(scheduled.size(), 1);
        // The attempt count and the loss class both start afresh after a successful connection:
        // 1000 + 250 − 1.
        QCOMPARE(scheduled.at(0).first().value<milliseconds>().count(), 1249);
        QVERIFY(!socket.serverWideLoss());
        QTRY_COMPARE(socket.status(), RealtimeStatus::connected);
    }

    void latestDelaysStayWithinTheCeiling_data()
    {
        QTest::addColumn<bool>("most");
        QTest::newRow("least jitter") << false;
        QTest::newRow("most jitter") << true;
    }
    void latestDelaysStayWithinTheCeiling()
    {
        QFETCH(bool, most);
        const QUrl target(QStringLiteral("ws://127.0.0.1:%1/app/k").arg(closedPort()));
        RealtimeSocket socket([&] { return target; },
                              [](QString, QString) -> QCoro::Task<json> { co_return json(); },
                              [most](qint64 bound) { return most ? bound - 1 : 0; });
        socket.setTimeScale(0.0001);
        QSignalSpy scheduled(&socket, &RealtimeSocket::reconnectScheduled);
        socket.connect();
        QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 10, 20000);
        socket.disconnect();
        // Indices 0 to 5 are the doubling steps from 1 to 32 s; index 6 is the first delay with
        // the 60 s base.
        for (qsizetype i = 6; i < scheduled.size(); ++i) {
            const milliseconds delay = scheduled.at(i).first().value<milliseconds>();
            // The least draw gives exactly 60 s, the most 60000 + 15000 − 1 = 74999 ms, hence the
            // open upper end.
            QVERIFY2(delay >= 60s && delay < 75s, qPrintable(QString::number(delay.count())));
        }
    }
};

QTEST_GUILESS_MAIN(ReconnectBackoffTest)
#include "tst_reconnect_backoff.moc"
