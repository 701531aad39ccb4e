#include "DeskFixture.h"
#include "FaultVerdict.h"
#include "core/AppLog.h"
#include "core/RequestError.h"
#include "features/auth/data/AuthRepository.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/api/ServerObjects.h"
#include "support/Await.h"
#include "support/ClientRig.h"
#include "support/StoreJobs.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using Json = nlohmann::ordered_json;
Q_DECLARE_METATYPE(Json)

namespace {

using DeskJson::text;

} // namespace

/// The calls besides the chat's history and outbox (sign-in, pairing, the version check, read
/// receipts, quick messages, channel authorisation) under the faults that give each a distinct
/// outcome, against the real desk, on the application's real services. Each row ends in the
/// error kind the caller acts on, and the terminal's key, the pairing request, the stored history
/// and the outbox are all still there afterwards; once the fault is gone the call succeeds.
class FaultEndpointsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeskFixture> desk;
    std::unique_ptr<ClientRig> rig;
    QString token;
    Session session;
    std::optional<QString> quickMessages;

    void call(const QString &operation)
    {
        ApiClient &api = rig->api();
        AuthRepository &auth = rig->container.get<AuthRepository>();
        ChatRepository &chat = rig->container.get<ChatRepository>();
        if (operation == u"me") {
            await(auth.me());
        } else if (operation == u"pairing") {
            await(auth.registerPairing(await(auth.pairing())));
        } else if (operation == u"pairing poll") {
            await(auth.poll(await(auth.pairing())));
        } else if (operation == u"ping") {
            await(api.get(QStringLiteral("/ping")));
        } else if (operation == u"receipts") {
            await(chat.markRead());
        } else if (operation == u"quick messages") {
            await(chat.syncQuickMessages());
            quickMessages =
                jobs(chat.database()).getSync(QStringLiteral("quick_messages")).result();
            QVERIFY(quickMessages.has_value());
        } else if (operation == u"channel auth") {
            const Json body{{"socket_id", "1.2"},
                            {"channel_name", "private-terminal." + session.id.toStdString()}};
            await(api.post(QStringLiteral("/broadcasting/auth"), body));
        }
    }

private slots:
    void initTestCase() { AppLog::init(); }
    void init()
    {
        desk = std::make_unique<DeskFixture>();
        rig = std::make_unique<ClientRig>(desk->apiUrl(), 0.02);
        const Json made = desk->admin("POST", "/admin/terminals", Json{{"name", "Касса 1"}});
        token = text(made["token"]);
        await(rig->config().writeTerminal(TerminalFile{"K-1", {}, {}, token}));
        session = await(rig->container.get<AuthRepository>().me());
        ChatRepository &chat = rig->container.get<ChatRepository>();
        await(chat.bindTo(session.id));
        desk->admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(session.id),
                    Json{{"body", "Здравствуйте"}});
        await(chat.sync());
        await(chat.syncQuickMessages());
        quickMessages = jobs(chat.database()).getSync(QStringLiteral("quick_messages")).result();
        QVERIFY(quickMessages.has_value());
        // A pairing request on disk, as a register waiting for its code would have.
        AuthRepository &auth = rig->container.get<AuthRepository>();
        await(auth.registerPairing(await(auth.pairing())));
    }
    void cleanup()
    {
        rig.reset();
        desk.reset();
        forgetTerminal();
    }

    void faults_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QString>("expected");
        const auto with = [](Json fault, const char *method, const char *path) {
            fault["method"] = method;
            fault["path"] = path;
            return fault;
        };
        const Json drop{{"drop", true}, {"count", 2}};
        const Json notJson{{"body", "<html>502 Bad Gateway</html>"}};
        const Json slow{{"delay_ms", 3000}, {"count", 2}};

        struct Endpoint
        {
            const char *operation;
            const char *method;
            const char *path;
        };
        for (const Endpoint &endpoint :
             {Endpoint{"me", "GET", "/me"}, Endpoint{"pairing", "POST", "/pairing"},
              Endpoint{"pairing poll", "GET", "/pairing/*"}, Endpoint{"ping", "GET", "/ping"},
              Endpoint{"receipts", "POST", "/messages/read"},
              Endpoint{"channel auth", "POST", "/api/v1/broadcasting/auth"}}) {
            const auto row = [&](const char *what, const Json &fault, const char *expected) {
                QTest::addRow("%s %s", endpoint.operation, what)
                    << QString::fromLatin1(endpoint.operation)
                    << with(fault, endpoint.method, endpoint.path) << QString::fromLatin1(expected);
            };
            row("403", Json{{"status", 403}}, "auth");
            row("422", Json{{"status", 422}}, "validation");
            row("503", Json{{"status", 503}}, "server");
            row("dropped", drop, "network");
            row("no answer in time", slow, "network");
            row("not JSON", notJson, "unknown");
        }
        // Answers of the wrong shape, where the caller reads one.
        const Json shapeless{{"body", R"({"data":{"id":[]}})"}};
        QTest::newRow("me wrong shape")
            << "me" << with(shapeless, "GET", "/me") << "ответ /me без id терминала";
        // Quick messages never fail their caller: the stored list stays in force.
        QTest::newRow("quick messages 503")
            << "quick messages" << with(Json{{"status", 503}}, "GET", "/quick-messages") << "ok";
        QTest::newRow("quick messages dropped")
            << "quick messages" << with(drop, "GET", "/quick-messages") << "ok";
        QTest::newRow("quick messages wrong shape")
            << "quick messages"
            << with(Json{{"body", R"({"data":[{"code":1}]})"}}, "GET", "/quick-messages") << "ok";
    }
    void faults()
    {
        QFETCH(QString, operation);
        QFETCH(Json, fault);
        QFETCH(QString, expected);
        // Armed for a few requests: the session's own background calls (its realtime channel's
        // authorisation) may take one before the call under test.
        fault["count"] = std::max(fault.value("count", 1), 5);
        desk->admin("POST", "/admin/faults", fault);
        QCOMPARE(verdictOf([&] { call(operation); }), expected);
        desk->admin("DELETE", "/admin/faults");

        // Nothing of the register's state went: key, pairing request, history, quick messages.
        QVERIFY(QFileInfo::exists(rig->terminalPath()));
        QVERIFY(QFileInfo::exists(rig->pairingPath()));
        ChatDatabase &database = rig->container.get<ChatRepository>().database();
        QCOMPARE(jobs(database).messagesInFeedOrder().result().size(), size_t(1));
        QCOMPARE(jobs(database).getSync(QStringLiteral("quick_messages")).result(), quickMessages);
        QCOMPARE(verdictOf([&] { call(operation); }), QStringLiteral("ok"));
    }

    /// A server that takes the connection and never answers: the call ends with a network error
    /// after the (shortened) time-out, and nothing is left waiting.
    void silentServer()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = silent.nextPendingConnection())
                held << socket;
        });
        ClientRig other(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(silent.serverPort())),
                        0.02);
        QCOMPARE(verdictOf([&] { await(other.api().get(QStringLiteral("/ping"))); }),
                 QStringLiteral("network"));
        QVERIFY(!held.isEmpty());
    }
};

QTEST_GUILESS_MAIN(FaultEndpointsTest)
#include "tst_fault_endpoints.moc"
