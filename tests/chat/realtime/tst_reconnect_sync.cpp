#include "DeskFixture.h"
#include "app/SessionWiring.h"
#include "core/AppLog.h"
#include "features/auth/data/AuthRepository.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/realtime/ChatRealtime.h"
#include "features/chat/store/ChatDatabase.h"
#include "support/Await.h"
#include "support/ClientRig.h"
#include "support/StoreJobs.h"

#include <QSignalSpy>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

using DeskJson::text;

} // namespace

/// What the realtime bridge does once its terminal channel is confirmed: events sent before that
/// (while the connection was down, or while the first subscription was on its way) never arrive,
/// so the store catches up with the server on its own.
class ReconnectSyncTest : public QObject
{
    Q_OBJECT

    struct Register
    {
        Register()
            : rig(desk.apiUrl(), 1.0)
        {
            const Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 1"}});
            terminalId = text(made["terminal"]["id"]);
            await(rig.config().writeTerminal(TerminalFile{"K-1", {}, {}, text(made["token"])}));
            session = await(rig.container.get<AuthRepository>().me());
            // Reconnects after 0.2 s; the pause before the catch-up is drawn at its shortest.
            options.serverBase = QUrl(desk.baseUrl());
            options.timeScale = 0.2;
            options.random = [](qint64) { return qint64(0); };
        }

        QString write(const char *body)
        {
            const Json written =
                desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(terminalId),
                           Json{{"body", body}});
            return text(written["message"]["id"]);
        }

        /// The application's own hooks, without the desktop's notices.
        ChatRealtimeHooks hooks()
        {
            ChatRealtimeHooks hooks = SessionWiring::realtimeHooks(rig.container);
            hooks.notify = nullptr;
            return hooks;
        }

        /// How many syncs reached the desk: each reads the ticket list once.
        size_t syncs() { return desk.admin("GET", "/admin/requests?path=/api/v1/tickets").size(); }

        DeskFixture desk;
        ClientRig rig;
        QString terminalId;
        Session session;
        ChatRealtime::Options options;
    };

private slots:
    void initTestCase() { AppLog::init(); }

    void aMessageWrittenBeforeTheFirstSubscriptionArrives()
    {
        Register cashRegister;
        // The channel's authorisation takes a while; support answers meanwhile, on a channel the
        // register does not follow yet.
        cashRegister.desk.admin("POST", "/admin/faults",
                                Json{{"path", "/broadcasting/auth"}, {"delay_ms", 500}});
        ChatRealtime bridge(cashRegister.session, cashRegister.hooks(), cashRegister.options);
        const QString id = cashRegister.write("Пока вы подключались");
        const QString channel = ChatRealtime::terminalChannel(cashRegister.terminalId);
        QTRY_VERIFY(bridge.socket().confirmedChannels().contains(channel));

        ChatDatabase &database = cashRegister.rig.container.get<ChatDatabase>();
        QTRY_VERIFY(jobs(database).hasMessage(id).result());
        QTRY_COMPARE(cashRegister.syncs(), size_t(1));
    }

    void aMessageWrittenWhileTheSocketWasDownArrivesAfterTheReconnect_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<QList<qint64>>("bounds");
        // The random bounds asked for: the reconnect jitter, then the catch-up pause (+1, as the
        // pause may be the spread itself).
        QTest::newRow("the connection cut") << "cut" << QList<qint64>{250, 3001};
        // Attempts cut before the greeting count on: 1, 2, 4 … s, each with a quarter on top.
        QTest::newRow("a blink: cut, and the attempts cut for a while")
            << "blink" << QList<qint64>{250, 500, 1000, 3001};
        QTest::newRow("closed by the server shutting down")
            << "shutdown" << QList<qint64>{45000, 90001};
    }
    void aMessageWrittenWhileTheSocketWasDownArrivesAfterTheReconnect()
    {
        QFETCH(QString, loss);
        QFETCH(QList<qint64>, bounds);
        Register cashRegister;
        QList<qint64> asked;
        cashRegister.options.random = [&asked](qint64 bound) {
            asked.append(bound);
            return qint64(0);
        };
        ChatRealtime bridge(cashRegister.session, cashRegister.hooks(), cashRegister.options);
        const QString channel = ChatRealtime::terminalChannel(cashRegister.terminalId);
        QTRY_VERIFY(bridge.socket().confirmedChannels().contains(channel));
        // The first confirmation's own catch-up, once.
        QTRY_COMPARE(cashRegister.syncs(), size_t(1));
        QVERIFY(asked.isEmpty());

        const QString before = bridge.socket().socketId().value();
        const Json socket{{"socket_id", before.toStdString()}};
        if (loss == u"shutdown") {
            // What soketi sends every connection when it is stopped.
            cashRegister.desk.admin("POST", "/admin/realtime/error",
                                    Json{{"socket_id", before.toStdString()},
                                         {"code", 4200},
                                         {"message", "Server closed. Please reconnect shortly."},
                                         {"close", true}});
        } else if (loss == u"blink") {
            cashRegister.desk.admin("POST", "/admin/realtime/churn",
                                    Json{{"drop_connections", true}});
            QSignalSpy scheduled(&bridge.socket(), &RealtimeSocket::reconnectScheduled);
            cashRegister.desk.admin("POST", "/admin/realtime/drop", socket);
            QTRY_VERIFY(scheduled.size() >= 3);
            cashRegister.desk.admin("POST", "/admin/realtime/churn",
                                    Json{{"drop_connections", false}});
        } else {
            cashRegister.desk.admin("POST", "/admin/realtime/drop", socket);
        }
        const QString id = cashRegister.write("Пока вас не было");

        ChatDatabase &database = cashRegister.rig.container.get<ChatDatabase>();
        QTRY_VERIFY(jobs(database).hasMessage(id).result());
        QVERIFY(bridge.socket().socketId() != before);
        QTRY_COMPARE(cashRegister.syncs(), size_t(2));
        if (loss == u"blink") {
            // The desk may have cut one more attempt before it was told to stop.
            QVERIFY(asked.size() >= bounds.size());
            QCOMPARE(asked.constLast(), bounds.constLast());
            asked = asked.mid(0, bounds.size() - 1) << asked.constLast();
        }
        QCOMPARE(asked, bounds);
    }

    void aWaitingMessageGoesAsSoonAsTheSocketIsBack()
    {
        Register cashRegister;
        // Reconnects at once; the catch-up after the fleet-wide loss waits its longest turn.
        cashRegister.options.random = [](qint64 bound) {
            return bound > 45000 ? bound - 1 : qint64(0);
        };
        ChatRealtime bridge(cashRegister.session, cashRegister.hooks(), cashRegister.options);
        QTRY_COMPARE(cashRegister.syncs(), size_t(1));

        // The message cannot go now and waits in the outbox.
        cashRegister.desk.admin(
            "POST", "/admin/faults",
            Json{{"method", "POST"}, {"path", "/messages"}, {"status", 503}, {"count", 1}});
        await(cashRegister.rig.container.get<ChatRepository>().send("Ждёт связи"));
        const auto delivered = [&] {
            const Json messages = cashRegister.desk.admin(
                "GET", QStringLiteral("/admin/terminals/%1/messages").arg(cashRegister.terminalId));
            return messages.dump().find("Ждёт связи") != std::string::npos;
        };
        QVERIFY(!delivered());

        cashRegister.desk.admin(
            "POST", "/admin/realtime/error",
            Json{{"code", 4200}, {"message", "Server closed."}, {"close", true}});
        // Long before the catch-up's pause of 18 s is over.
        QTRY_VERIFY_WITH_TIMEOUT(delivered(), 10000);
        QCOMPARE(cashRegister.syncs(), size_t(1));
    }
};

QTEST_MAIN(ReconnectSyncTest)
#include "tst_reconnect_sync.moc"
