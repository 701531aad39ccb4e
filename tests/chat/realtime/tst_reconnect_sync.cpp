#include "DeskFixture.h"
#include "core/AppLog.h"
#include "features/auth/data/AuthRepository.h"
#include "features/chat/realtime/ChatRealtime.h"
#include "features/chat/store/ChatDatabase.h"
#include "support/Await.h"
#include "support/ClientRig.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

using DeskJson::text;

} // namespace

/// What the realtime bridge does after its connection comes back: events sent while it was down
/// never arrive, so the store catches up with the server on its own.
class ReconnectSyncTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }

    void aMessageWrittenWhileTheSocketWasDownArrivesAfterTheReconnect()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), 1.0);
        const Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 1"}});
        const QString terminalId = text(made["terminal"]["id"]);
        await(rig.config().writeTerminal(TerminalFile{"K-1", {}, {}, text(made["token"])}));
        const Session session = await(rig.container.get<AuthRepository>().me());

        ChatRealtime::Options options;
        options.serverBase = QUrl(desk.baseUrl());
        // Reconnects after 0.2 s; the pause before the catch-up is drawn at its shortest.
        options.timeScale = 0.2;
        options.random = [](qint64) { return qint64(0); };
        ChatRealtime bridge(rig.container, session, options);
        const QString channel = ChatRealtime::terminalChannel(terminalId);
        QTRY_VERIFY(bridge.socket().confirmedChannels().contains(channel));

        // The first connection is the chat's own start, which syncs by itself.
        desk.admin("DELETE", "/admin/requests");
        QTest::qWait(300);
        QVERIFY(desk.admin("GET", "/admin/requests?path=/api/v1/messages").empty());

        const QString before = bridge.socket().socketId().value();
        desk.admin("POST", "/admin/realtime/drop", Json{{"socket_id", before.toStdString()}});
        const Json written =
            desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(terminalId),
                       Json{{"body", "Пока вас не было"}});
        const QString id = text(written["message"]["id"]);

        ChatDatabase &database = rig.container.get<ChatDatabase>();
        QTRY_VERIFY(database.hasMessage(id).result());
        QVERIFY(bridge.socket().socketId() != before);
    }
};

QTEST_MAIN(ReconnectSyncTest)
#include "tst_reconnect_sync.moc"
