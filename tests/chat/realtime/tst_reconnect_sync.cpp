#include "DeskFixture.h"
#include "app/SessionWiring.h"
#include "core/AppLog.h"
#include "features/auth/data/AuthRepository.h"
#include "features/chat/realtime/ChatRealtime.h"
#include "features/chat/store/ChatDatabase.h"
#include "support/Await.h"
#include "support/ClientRig.h"
#include "support/StoreJobs.h"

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

    void aMessageWrittenWhileTheSocketWasDownArrivesAfterTheReconnect()
    {
        Register cashRegister;
        ChatRealtime bridge(cashRegister.session, cashRegister.hooks(), cashRegister.options);
        const QString channel = ChatRealtime::terminalChannel(cashRegister.terminalId);
        QTRY_VERIFY(bridge.socket().confirmedChannels().contains(channel));
        // The first confirmation's own catch-up, once.
        QTRY_COMPARE(cashRegister.syncs(), size_t(1));

        const QString before = bridge.socket().socketId().value();
        cashRegister.desk.admin("POST", "/admin/realtime/drop",
                                Json{{"socket_id", before.toStdString()}});
        const QString id = cashRegister.write("Пока вас не было");

        ChatDatabase &database = cashRegister.rig.container.get<ChatDatabase>();
        QTRY_VERIFY(jobs(database).hasMessage(id).result());
        QVERIFY(bridge.socket().socketId() != before);
        QTRY_COMPARE(cashRegister.syncs(), size_t(2));
    }
};

QTEST_MAIN(ReconnectSyncTest)
#include "tst_reconnect_sync.moc"
