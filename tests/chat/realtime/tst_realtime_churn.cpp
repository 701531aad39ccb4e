#include "DeskFixture.h"
#include "app/SessionWiring.h"
#include "features/auth/data/AuthRepository.h"
#include "features/auth/domain/Session.h"
#include "features/chat/realtime/ChatRealtime.h"
#include "support/Await.h"
#include "support/ClientRig.h"
#include "support/LogWatch.h"

#include <QSignalSpy>
#include <QTest>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

using DeskJson::text;

/// A signed-in register against a fresh desk and its chat's realtime bridge, with every
/// realtime delay a thousandth of its real length and no jitter.
struct Churn
{
    Churn()
        : rig(desk.apiUrl(), 1.0)
    {
        const Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 1"}});
        const QString token = text(made["token"]);
        await(rig.config().writeTerminal(TerminalFile{"K-1", {}, {}, token}));
        session = await(rig.container.get<AuthRepository>().me());
        ChatRealtime::Options options;
        options.serverBase = QUrl(desk.baseUrl());
        options.timeScale = 0.001;
        options.random = [](qint64) { return qint64(0); };
        ChatRealtimeHooks hooks = SessionWiring::realtimeHooks(rig.container);
        hooks.notify = nullptr;
        bridge = std::make_unique<ChatRealtime>(session, hooks, options);
    }

    /// POST /broadcasting/auth requests so far.
    int authorisations()
    {
        return int(desk.admin("GET", "/admin/requests?path=/api/v1/broadcasting/auth").size());
    }
    /// Pongs the desk received on its (one) connection.
    int pongs()
    {
        const Json sockets = desk.admin("GET", "/admin/realtime/sockets");
        return sockets.size() == 1 ? sockets[0]["pongs"].get<int>() : -1;
    }
    std::optional<QString> socketId() const { return bridge->socket().socketId(); }
    bool subscribed() const
    {
        const QSet<QString> confirmed = bridge->socket().confirmedChannels();
        return bridge->status() == RealtimeStatus::connected &&
               confirmed.contains(QStringLiteral("settings")) &&
               confirmed.contains(QStringLiteral("private-terminal.") + session.id);
    }
    Json churn(const Json &modes) { return desk.admin("POST", "/admin/realtime/churn", modes); }

    DeskFixture desk;
    ClientRig rig;
    Session session;
    std::unique_ptr<ChatRealtime> bridge;
};

} // namespace

/// The realtime connection under a hostile or failing server: messages at and over the size
/// limit, a server that drops every connection, one that refuses every channel authorisation.
class RealtimeChurnTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }

    void messageSizeLimit_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at the limit") << qint64(RealtimeSocket::longestMessage) << true;
        QTest::newRow("one byte over") << qint64(RealtimeSocket::longestMessage + 1) << false;
    }

    void messageSizeLimit()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, accepted);
        Churn churn;
        QTRY_VERIFY(churn.subscribed());
        const QString before = churn.socketId().value();
        QSignalSpy statuses(churn.bridge.get(), &ChatRealtime::statusChanged);
        LogWatch log;

        churn.desk.admin("POST", "/admin/realtime/padding", Json{{"bytes", bytes}});
        // A ping after the big frame: its pong shows whether the connection held.
        churn.desk.admin("POST", "/admin/realtime/ping", Json::object());
        const QString refused =
            QStringLiteral("WARN [ws] сообщение сервера больше %1 байт отклонено, "
                           "соединение закрыто")
                .arg(RealtimeSocket::longestMessage);
        if (accepted) {
            QTRY_COMPARE(churn.pongs(), 1);
            QCOMPARE(churn.socketId(), std::optional(before));
            QCOMPARE(statuses.size(), 0);
            QCOMPARE(log.count(refused), 0);
        } else {
            QTRY_COMPARE(log.count(refused), 1);
            // The client comes back on a new connection with its channels.
            QTRY_VERIFY(churn.subscribed() && churn.socketId() != before);
            QCOMPARE(statuses.first().first().value<RealtimeStatus>(), RealtimeStatus::offline);
        }
    }

    void aServerThatDropsEveryConnection()
    {
        Churn churn;
        QTRY_VERIFY(churn.subscribed());
        QSignalSpy scheduled(&churn.bridge->socket(), &RealtimeSocket::reconnectScheduled);
        QSignalSpy statuses(churn.bridge.get(), &ChatRealtime::statusChanged);
        churn.churn(Json{{"drop_connections", true}});
        churn.desk.admin("POST", "/admin/realtime/drop", Json::object());

        // Eight attempts take 1+2+4+…+60 s at full scale: a quarter of a second here.
        QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 9, 20000);
        churn.bridge->socket().disconnect();
        const Json after = churn.churn(Json{{"drop_connections", false}});
        const qint64 bases[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
        for (int i = 0; i < 9; ++i)
            QCOMPARE(scheduled.at(i).first().value<std::chrono::milliseconds>().count(), bases[i]);
        // One connection per scheduled attempt, not more: nothing retries outside the back-off.
        const int dropped = after["dropped"].get<int>();
        QVERIFY2(dropped >= 8 && dropped <= scheduled.size(), qPrintable(QString::number(dropped)));
        for (const QList<QVariant> &status : statuses)
            QVERIFY(status.first().value<RealtimeStatus>() != RealtimeStatus::connected);

        // The server recovers: the client connects again and follows its channels.
        churn.bridge->socket().connect();
        QTRY_VERIFY(churn.subscribed());
    }

    void aServerThatRefusesEveryAuthorisation()
    {
        Churn churn;
        QTRY_VERIFY(churn.subscribed());
        churn.churn(Json{{"refuse_auth", true}});
        churn.desk.admin("DELETE", "/admin/requests");
        QSignalSpy scheduled(&churn.bridge->socket(), &RealtimeSocket::reconnectScheduled);

        // Three dropped connections: each new one asks once for the private channel, and the
        // public channel still follows.
        for (int round = 1; round <= 3; ++round) {
            const QString before = churn.socketId().value_or(QString());
            churn.desk.admin("POST", "/admin/realtime/drop", Json::object());
            QTRY_VERIFY(
                churn.bridge->status() == RealtimeStatus::connected && churn.socketId() != before &&
                churn.bridge->socket().confirmedChannels().contains(QStringLiteral("settings")));
            QTRY_COMPARE(churn.authorisations(), round);
        }
        // A long quiet stretch (over a minute at full scale) brings no further request.
        QTest::qWait(200);
        QCOMPARE(churn.authorisations(), 3);
        QCOMPARE(scheduled.size(), 3);
        QVERIFY(!churn.bridge->socket().confirmedChannels().contains(
            QStringLiteral("private-terminal.") + churn.session.id));
        // Still signed in: a refused channel is not a refused key.
        QCOMPARE(churn.bridge->status(), RealtimeStatus::connected);

        churn.churn(Json{{"refuse_auth", false}});
        churn.desk.admin("POST", "/admin/realtime/drop", Json::object());
        QTRY_VERIFY(churn.subscribed());
    }
};

QTEST_MAIN(RealtimeChurnTest)
#include "tst_realtime_churn.moc"
