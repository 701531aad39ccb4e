// The signed-in session against the real desk, with the real desktop shell reporting to a
// notification server of the test's own on a private session bus (run under dbus-run-session):
// the push connection lives from sign-in to sign-out whatever the screens do, the tray tells what
// the chat knows, and a chat history that cannot be opened is named as such.
#include "DeskFixture.h"
#include "app/ChatTrayFeed.h"
#include "app/StoreFailure.h"
#include "core/Tasks.h"
#include "features/auth/SessionFlow.h"
#include "features/auth/presentation/AuthController.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/presentation/ChatScreenController.h"
#include "features/chat/realtime/ChatRealtime.h"
#include "features/chat/realtime/ChatRealtimeSession.h"
#include "features/chat/store/ChatDatabase.h"
#include "platform/DesktopShell.h"
#include "support/Await.h"
#include "support/ClientRig.h"
#include "support/LogWatch.h"
#include "support/NotificationRecorder.h"
#include "support/StoreJobs.h"

#include <QCoroFuture>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using Json = nlohmann::ordered_json;

namespace {

// Gives empty text for a JSON value that is not a string, such as null or a number, where a plain
// get<std::string>() would throw in the middle of a test.
QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

/// A terminal made at the desk with its key where the client reads it, and the client's real
/// services over a chat store at `storePath`; nothing is shown on screen.
struct SignedInRig
{
    explicit SignedInRig(const QString &storePath = {})
        : rig(desk.apiUrl(), 0.1)
    {
        // Without a path of the test's own the store lives in a temporary folder that goes away
        // with the rig. A test passes a path when it has prepared a fault there.
        const QString path = storePath.isEmpty() ? storeFolder.filePath("chat.sqlite") : storePath;
        // Registered before anything asks the container for the store, so that the client's
        // services get this one. The path is captured by value because the factory can run after
        // the constructor, and its local variable, are gone.
        rig.container.provide<ChatDatabase>(
            [path](AppContainer &) { return std::make_unique<ChatDatabase>(path); });
        const Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 1"}});
        terminalId = text(made["terminal"]["id"]);
        // The write has to be finished before signIn() starts the client, which takes its key from
        // this file.
        await(rig.config().writeTerminal(TerminalFile{"K-1", "Касса 1", {}, text(made["token"])}));
    }

    // Asked of the container on each call instead of being kept: tests invalidate the flow, and a
    // stored reference would still point at the old one.
    SessionFlow &flow() { return rig.container.get<SessionFlow>(); }
    ChatRealtimeSession &realtime() { return rig.container.get<ChatRealtimeSession>(); }
    // The count comes from the desk, so it shows the connections the server sees, not what the
    // client believes about itself.
    size_t sockets() { return desk.admin("GET", "/admin/realtime/sockets").size(); }

    /// Starts the session and waits until its push connection is subscribed to the terminal.
    bool signIn()
    {
        rig.container.get<AuthController>().start();
        // Sign-in is awaited in two steps of up to 10 seconds each, and false tells the test that
        // one of them ran out.
        if (!QTest::qWaitFor([&] { return flow().session().has_value(); }, 10000))
            return false;
        // Having a session does not yet mean that the push connection is subscribed. A test that
        // sent a reply in between could miss it on that connection, so the desk is asked for its
        // sockets again and again until one lists this terminal's channel.
        return QTest::qWaitFor(
            [&] {
                for (const Json &socket : desk.admin("GET", "/admin/realtime/sockets")) {
                    for (const Json &channel : socket["channels"]) {
                        if (text(channel) == ChatRealtime::terminalChannel(terminalId))
                            return true;
                    }
                }
                return false;
            },
            10000);
    }

    // Sends a reply as the support side would. The author's name matters: the notification test
    // expects it as the summary.
    Json answer(const QString &body)
    {
        return desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(terminalId),
                          Json{{"body", body.toStdString()}, {"author_name", "Ирина"}});
    }

    QStringList storedBodies()
    {
        QStringList bodies;
        // A message without a body becomes an empty entry, so the list keeps one entry for each
        // stored message, in the feed's order.
        for (const LocalMessage &m :
             jobs(rig.container.get<ChatDatabase>()).messagesInFeedOrder().result())
            bodies << m.body.value_or(QString());
        return bodies;
    }

    // The order of these members matters. The desk comes first because the rig takes its address
    // while being constructed. Members are destroyed in reverse, so the client's services are gone
    // before the store's folder is removed and before the desk is.
    DeskFixture desk;
    QTemporaryDir storeFolder;
    ClientRig rig;
    QString terminalId;
};

} // namespace

class SessionTest : public QObject
{
    Q_OBJECT

    NotificationRecorder recorder;

private slots:
    void initTestCase()
    {
        AppLog::init();
        // A skip raised in initTestCase leaves out every test of the class, not just this
        // function. The check sees only that a bus address is set; that the bus is private is up
        // to whoever starts the test.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a private session bus (dbus-run-session)");
        // The recorder has to be on the bus before the shell is initialised, so that the shell
        // finds a notification server there and reports itself ready.
        QVERIFY(recorder.start(false));
        // No window and no tray offscreen: every reply is a notification.
        QCoro::waitFor(DesktopShell::instance().init());
        QVERIFY(DesktopShell::instance().notificationsReady());
    }

    // The shell is one object for the whole process, so its unread count would carry over from one
    // test to the next, and the test that expects exactly 1 would depend on the order of running.
    void init() { DesktopShell::instance().setUnreadReplies(0); }

    void replyWithoutChatScreenIsStoredAndNotified()
    {
        SignedInRig signedIn;
        QVERIFY(signedIn.signIn());
        // Nothing of the chat's screen exists: no controller was ever asked for.
        QVERIFY(!signedIn.rig.container.peek<ChatScreenController>());
        // Taken after sign-in, so that notifications from earlier tests or from signing in do not
        // count towards this reply.
        const qsizetype before = recorder.calls().size();

        signedIn.answer(QStringLiteral("Перезагрузите кассу"));
        QTRY_VERIFY_WITH_TIMEOUT(
            signedIn.storedBodies().contains(QStringLiteral("Перезагрузите кассу")), 10000);
        // Exactly one more than before: a reply that is both pushed and fetched must not be
        // announced twice.
        QTRY_COMPARE(recorder.calls().size(), before + 1);
        QCOMPARE(recorder.calls().last().summary, QStringLiteral("Ирина"));
        QCOMPARE(recorder.calls().last().body, QStringLiteral("Перезагрузите кассу"));
        QCOMPARE(DesktopShell::instance().trayStatus().unreadReplies, 1);
        // Storing and announcing the reply must not have made the controller either. peek only
        // looks for it, where get would create it and defeat the check.
        QVERIFY(!signedIn.rig.container.peek<ChatScreenController>());
    }

    void refreshKeepingTheKeyKeepsTheConnection()
    {
        SignedInRig signedIn;
        QVERIFY(signedIn.signIn());
        // A QPointer turns null when its object is deleted. Should the bridge be replaced, the
        // later comparison fails even if the new one happens to lie at the same address.
        const QPointer<ChatRealtime> bridge = signedIn.realtime().bridge();
        QVERIFY(bridge);
        const QString socketId =
            text(signedIn.desk.admin("GET", "/admin/realtime/sockets")[0].at("socket_id"));
        QVERIFY(!socketId.isEmpty());
        // Watched only from here on, so the count of 1 below stands for the refresh caused by the
        // settings change and not for the sign-in.
        QSignalSpy refreshed(&signedIn.flow(), &SessionFlow::sessionRefreshed);

        // A settings change makes the session read again.
        signedIn.desk.admin("PATCH", "/admin/settings",
                            Json{{"offhours_notice", "Сегодня до 18:00"}});
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.flow().session()->offhoursNotice,
                                  QStringLiteral("Сегодня до 18:00"), 10000);
        QCOMPARE(refreshed.size(), 1);
        QCOMPARE(signedIn.realtime().bridge(), bridge.data());
        const Json sockets = signedIn.desk.admin("GET", "/admin/realtime/sockets");
        QCOMPARE(sockets.size(), size_t(1));
        // The bridge being the same object is not enough, since it could have reconnected inside.
        // The desk's socket id shows that the connection itself was never replaced.
        QCOMPARE(text(sockets[0].at("socket_id")), socketId);
    }

    void endingTheSessionClosesTheConnection_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("reason");
        // The reason travels as an int and is turned back into the enum where the signal's
        // argument is compared.
        QTest::newRow("key revoked (401)") << "revoke" << int(SessionFlow::SignOut::unpaired);
        QTest::newRow("terminal disabled") << "disable" << int(SessionFlow::SignOut::disabled);
        QTest::newRow("client outdated") << "outdated" << int(SessionFlow::SignOut::outdated);
    }

    void endingTheSessionClosesTheConnection()
    {
        QFETCH(QString, ending);
        QFETCH(int, reason);
        SignedInRig signedIn;
        QVERIFY(signedIn.signIn());
        QSignalSpy signedOut(&signedIn.flow(), &SessionFlow::signedOut);
        if (ending == u"revoke") {
            signedIn.desk.admin(
                "POST", QStringLiteral("/admin/terminals/%1/revoke").arg(signedIn.terminalId));
        } else if (ending == u"disable") {
            signedIn.desk.admin(
                "POST", QStringLiteral("/admin/terminals/%1/disable").arg(signedIn.terminalId));
        } else {
            // The minimum is set far above any version the client could have, so its next request
            // finds it outdated.
            signedIn.desk.admin("PATCH", "/admin/settings", Json{{"min_version", "999.0.0"}});
        }
        // The next request tells the client.
        startDetached(signedIn.flow().refreshSession(), QStringLiteral("проверка"));
        // The refresh is started without waiting for its result, because in all three endings the
        // outcome is read from this signal. Exactly one signal may come, whatever else the ending
        // sets off.
        QTRY_COMPARE_WITH_TIMEOUT(signedOut.size(), 1, 10000);
        QCOMPARE(signedOut.first().first().value<SessionFlow::SignOut>(),
                 SessionFlow::SignOut(reason));
        QVERIFY(!signedIn.realtime().bridge());
        // The client's bridge is already gone when the signal is seen, but the desk learns of the
        // closed socket a little later, hence the wait here and none above.
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.sockets(), size_t(0), 10000);
        // A connection closed by signing out is not a lost one, so the tray must not call it
        // offline.
        QVERIFY(!DesktopShell::instance().trayStatus().offline);
    }

    void trayTellsWaitingMessagesAndLostConnection()
    {
        SignedInRig signedIn;
        QVERIFY(signedIn.signIn());
        DesktopShell &shell = DesktopShell::instance();
        // Waits for the connected state first, so that the later change to offline can only come
        // from the error sent below.
        QTRY_VERIFY(!shell.trayStatus().offline);

        // Sending is refused for now: the message waits in the outbox.
        signedIn.desk.admin(
            "POST", "/admin/faults",
            Json{{"method", "POST"}, {"path", "/messages"}, {"status", 503}, {"count", 1000}});
        // The refusal covers 1000 requests, enough that the client's own retries do not use it up
        // before the fault is deleted. Sending still completes, because the message is put in the
        // outbox.
        await(signedIn.rig.container.get<ChatRepository>().send(QStringLiteral("Касса зависла")));
        QTRY_COMPARE_WITH_TIMEOUT(shell.trayStatus().waitingMessages, 1, 10000);
        QVERIFY(shell.trayTooltip().contains(QStringLiteral("1 сообщение ждёт отправки")));

        // The server shuts the connection for good: the chat's banner and the tray say so.
        signedIn.desk.admin("POST", "/admin/realtime/error",
                            Json{{"code", 4001}, {"message", "Приложение отключено"}});
        QTRY_VERIFY_WITH_TIMEOUT(shell.trayStatus().offline, 10000);
        // The lost connection is named at the end, after the waiting message, so the tooltip
        // carries both at once.
        QVERIFY(shell.trayTooltip().endsWith(QStringLiteral(" · нет связи")));

        // Delivered at last: nothing waits any more.
        signedIn.desk.admin("DELETE", "/admin/faults");
        // Flushing by hand saves waiting for the client's next retry. The push connection is still
        // shut at this point, which shows that sending does not depend on it.
        await(signedIn.rig.container.get<ChatRepository>().flushQueue());
        QTRY_COMPARE_WITH_TIMEOUT(shell.trayStatus().waitingMessages, 0, 10000);

        // Signing out clears what the tray said of the chat.
        signedIn.rig.container.invalidate<AuthController>();
        // Dropping the flow ends the session from the client's side, with no word from the server.
        // The tray has been offline since the error above, so a false value here means it was
        // really reset.
        signedIn.rig.container.invalidate<SessionFlow>();
        QVERIFY(!shell.trayStatus().offline);
    }

    void storeFailureReasons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("busy") << SQLITE_BUSY << "файл истории занят другой программой";
        QTest::newRow("locked table") << SQLITE_LOCKED << "файл истории занят другой программой";
        // An extended code holds its primary code in the low byte: SQLITE_READONLY_DBMOVED is
        // 1032, or 4 * 256 + 8, and 8 is SQLITE_READONLY. The reason has to be chosen by that
        // byte, or this row would fall through to the store's own words.
        QTest::newRow("read-only (extended code)")
            << SQLITE_READONLY_DBMOVED << "файл истории доступен только для чтения";
        QTest::newRow("disk full") << SQLITE_FULL << "на диске не осталось места";
        QTest::newRow("cannot open") << SQLITE_CANTOPEN << "папка истории недоступна";
        QTest::newRow("damaged: the store's own words") << SQLITE_CORRUPT << "свой текст";
    }

    void storeFailureReasons()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        // The second argument is the store's own message. It comes back unchanged for a code
        // without a fixed reason, here SQLITE_CORRUPT, and is ignored in the other rows.
        QCOMPARE(storeFailureReason(code, QStringLiteral("свой текст")), reason);
    }

    void storeThatCannotOpenIsNamed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder is a file") << "file-parent"
                                          << "папка истории недоступна";
        QTest::newRow("locked by another program") << "locked"
                                                   << "файл истории занят другой программой";
        QTest::newRow("damaged file") << "garbage"
                                      << "Файл истории чата повреждён";
    }

    // Signing in succeeds at the server, but the store does not open: the cashier is not told
    // the server is unreachable, the log names the store, and a retry signs in once it opens.
    void storeThatCannotOpenIsNamed()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QString path = folder.filePath("chat.sqlite");
        sqlite3 *lock = nullptr;
        if (fault == u"file-parent") {
            // A plain file stands where the store's folder should be, so no database can be
            // created below it.
            QFile blocker(folder.filePath("not-a-folder"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            path = folder.filePath("not-a-folder/chat.sqlite");
        } else if (fault == u"garbage") {
            QFile garbage(path);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            // The file exists and can be read, but does not begin with SQLite's header, so it is
            // refused as a database. It is closed at the end of this block, before the client
            // opens the same path.
            garbage.write(QByteArray(8192, '\x5a'));
        } else {
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &lock), SQLITE_OK);
            // The table is committed on its own, then the exclusive transaction is left open on
            // purpose. It keeps other connections out for as long as `lock` lives; closing that
            // handle later rolls it back and frees the file.
            QCOMPARE(sqlite3_exec(lock,
                                  "CREATE TABLE t(x); BEGIN EXCLUSIVE; INSERT INTO t VALUES(1)",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }

        // Made only once the fault is in place, so that the client meets it at its first attempt
        // to open the store.
        SignedInRig signedIn(path);
        LogWatch log;
        AuthController &auth = signedIn.rig.container.get<AuthController>();
        auth.start();
        QTRY_COMPARE_WITH_TIMEOUT(auth.status(), AuthController::Status::Failed, 15000);
        QVERIFY(auth.storeFailed());
        QVERIFY2(auth.storeFailure().contains(reason), qPrintable(auth.storeFailure()));
        QVERIFY2(log.contains(QStringLiteral("ERROR [auth] история чата на этом компьютере не "
                                             "открылась")),
                 qPrintable(log.lines().join('\n')));
        // The server did answer, so the log must not blame the request for the session.
        QVERIFY(!log.contains(QStringLiteral("/me не удался")));
        // Without a store there is nowhere to keep replies, so no push connection may be open
        // either.
        QCOMPARE(signedIn.sockets(), size_t(0));

        // Once the store opens (the lock let go, the damaged file put aside), a retry signs in.
        if (lock)
            sqlite3_close(lock);
        // The blocking file is still there, so a retry could not succeed and this case ends here.
        if (fault == u"file-parent")
            return;
        // Both are dropped so that the next get builds new ones and signs in from the start. The
        // `auth` reference must not be used after this, which is why the new controller gets a
        // name of its own.
        signedIn.rig.container.invalidate<AuthController>();
        signedIn.rig.container.invalidate<SessionFlow>();
        AuthController &again = signedIn.rig.container.get<AuthController>();
        again.start();
        QTRY_COMPARE_WITH_TIMEOUT(again.variant(), AuthController::Variant::SignedIn, 15000);
        QVERIFY(!again.storeFailed());
    }
};

QTEST_MAIN(SessionTest)
#include "tst_session.moc"
