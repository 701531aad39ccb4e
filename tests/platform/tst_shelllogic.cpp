// The desktop shell's decisions, texts and readings of the system, as tables: the same logic
// serves both platforms.
#include "platform/AgentStatus.h"
#include "platform/NoticeBurst.h"
#include "platform/NotifyPlan.h"
#include "platform/OsInfo.h"
#include "platform/OsVersion.h"
#include "platform/TrayStatus.h"

#include <QTest>

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row.
// QFETCH finds a column by name and type, so renaming or retyping a column means changing both
// slots. Values are streamed in the order the columns were added.
class ShellLogicTest : public QObject
{
    Q_OBJECT

private slots:
    // The first four columns are the inputs, the last two the expected plan. The rows follow one
    // rule: being away means not visible and focused at once; then lift follows tray, and
    // notification follows notifications.
    void notifyPlan_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("lift");
        QTest::addColumn<bool>("notification");
        QTest::newRow("visible and focused: nothing")
            << true << true << true << true << false << false;
        QTest::newRow("visible without focus") << true << true << true << false << true << true;
        QTest::newRow("hidden in the tray") << true << true << false << false << true << true;
        // The two outcomes are independent: losing notifications leaves the lift in place, and in
        // the next row losing the tray leaves the notification.
        QTest::newRow("notifications unavailable: lift only")
            << true << false << false << false << true << false;
        QTest::newRow("no tray: notification only")
            << false << true << false << false << false << true;
        QTest::newRow("neither came up: nothing")
            << false << false << false << false << false << false;
        // Focus alone does not silence anything. With visible false and focused true, both the
        // lift and the notification are still expected.
        QTest::newRow("focused but hidden counts as away")
            << true << true << false << true << true << true;
    }

    void notifyPlan()
    {
        QFETCH(bool, tray);
        QFETCH(bool, notifications);
        QFETCH(bool, visible);
        QFETCH(bool, focused);
        QFETCH(bool, lift);
        QFETCH(bool, notification);
        const NotifyPlan expected{lift, notification};
        QCOMPARE(planNotify(tray, notifications, visible, focused), expected);
    }

    // add() answers true just for the notice that opens a burst, which is the cue to lift the
    // window. Later ones answer false until take() empties the burst and the next add() opens a
    // new one.
    void burstLiftsOnceAndCountsItsReplies()
    {
        NoticeBurst burst;
        QVERIFY(!burst.pending());
        QVERIFY(
            burst.add({QStringLiteral("support"), QStringLiteral("Анна"), QStringLiteral("а")}));
        // A burst of one keeps the sender's own title and text; the general wording is for
        // several.
        const ShellNotice single = burst.take();
        QCOMPARE(single.title, QStringLiteral("Анна"));
        QCOMPARE(single.body, QStringLiteral("а"));

        QVERIFY(
            burst.add({QStringLiteral("support"), QStringLiteral("Анна"), QStringLiteral("1")}));
        // Another sender joins the open burst instead of starting one, so this still answers
        // false.
        QVERIFY(
            !burst.add({QStringLiteral("support"), QStringLiteral("Олег"), QStringLiteral("2")}));
        QVERIFY(
            !burst.add({QStringLiteral("support"), QStringLiteral("Анна"), QStringLiteral("3")}));
        // The opening notice counts too: one true and two false answers make 3. The count is read
        // before take(), which leaves nothing pending.
        QCOMPARE(burst.count(), 3);
        const ShellNotice many = burst.take();
        QCOMPARE(many.title, QStringLiteral("Поддержка Kestrava"));
        QCOMPARE(many.body, QStringLiteral("Новых сообщений: 3"));
        QCOMPARE(many.tag, QStringLiteral("support"));
        QVERIFY(!burst.pending());
        // The next reply begins a burst of its own, and lifts the window again.
        QVERIFY(
            burst.add({QStringLiteral("support"), QStringLiteral("Анна"), QStringLiteral("4")}));
    }

    // The caller owns the flag, and takeTrayHint() sets it through a reference when the hint is
    // granted. The first argument is the tray, the second the notifications; both must be there.
    void trayHintOncePerProcess()
    {
        bool shown = false;
        QVERIFY(!takeTrayHint(true, false, shown)); // before notifications came up
        // A refusal must leave the flag unset, or a call made too early would use up the hint
        // before it could be shown.
        QVERIFY(!shown);
        QVERIFY(!takeTrayHint(false, true, shown)); // no tray icon to point at
        QVERIFY(takeTrayHint(true, true, shown));
        QVERIFY(shown);
        QVERIFY(!takeTrayHint(true, true, shown));
        QVERIFY(!takeTrayHint(true, true, shown));
    }

    // Russian has three plural forms, chosen by the last digit: 1 and 21 take the first, 2 and 22
    // the second, 5 the third. Numbers whose last two digits are 11 to 14 take the third whatever
    // their last digit.
    void tooltip_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("Kestrava Help — поддержка");
        QTest::newRow("calm") << 0 << 0 << false << base;
        QTest::newRow("1 reply") << 1 << 0 << false << base + " · 1 новый ответ";
        QTest::newRow("2 replies") << 2 << 0 << false << base + " · 2 новых ответа";
        QTest::newRow("5 replies") << 5 << 0 << false << base + " · 5 новых ответов";
        QTest::newRow("11 replies") << 11 << 0 << false << base + " · 11 новых ответов";
        QTest::newRow("21 replies") << 21 << 0 << false << base + " · 21 новый ответ";
        QTest::newRow("22 replies") << 22 << 0 << false << base + " · 22 новых ответа";
        // The exception looks at the last two digits, not the whole number: 112 leaves 12, so it
        // takes the third form although it ends in 2.
        QTest::newRow("112 replies") << 112 << 0 << false << base + " · 112 новых ответов";
        QTest::newRow("1 waiting") << 0 << 1 << false << base + " · 1 сообщение ждёт отправки";
        // The verb changes along with the noun: singular for 1, plural for 3 and 14.
        QTest::newRow("3 waiting") << 0 << 3 << false << base + " · 3 сообщения ждут отправки";
        QTest::newRow("14 waiting") << 0 << 14 << false << base + " · 14 сообщений ждут отправки";
        QTest::newRow("offline") << 0 << 0 << true << base + " · нет связи";
        // The parts keep a fixed order of unread, waiting, offline. A zero count adds neither text
        // nor separator, as the rows above show.
        QTest::newRow("all three")
            << 2 << 1 << true << base + " · 2 новых ответа · 1 сообщение ждёт отправки · нет связи";
    }

    void tooltip()
    {
        QFETCH(int, unread);
        QFETCH(int, waiting);
        QFETCH(bool, offline);
        QFETCH(QString, expected);
        QCOMPARE(trayTooltip(TrayStatus{unread, waiting, offline}), expected);
    }

    // One system text feeds three readings: the build number, whether toasts are supported, and
    // the line shown to people.
    void operatingSystem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("build"); // -1: none
        QTest::addColumn<bool>("toasts");
        QTest::addColumn<QString>("description");
        // The name in the text still says 10, so the build decides: 22631 is at least 22000 and
        // the description says 11, keeping the edition "Pro".
        QTest::newRow("Windows 10 Pro at 22631 is Windows 11")
            << R"("Windows 10 Pro" 10.0 (Build 22631))" << 22631 << true
            << "Windows 11 Pro · сборка 22631";
        QTest::newRow("Windows 10 Pro at 19045")
            << R"("Windows 10 Pro" 10.0 (Build 19045))" << 19045 << true
            << "Windows 10 Pro · сборка 19045";
        // 10240 is the lowest build expected to have toasts; 9600 in the next row has none.
        QTest::newRow("first Windows 10 build has toasts")
            << R"("Windows 10 Enterprise" 10.0 (Build 10240))" << 10240 << true
            << "Windows 10 Enterprise · сборка 10240";
        QTest::newRow("Windows 8.1 has none") << R"("Windows 8.1 Pro" 6.3 (Build 9600))" << 9600
                                              << false << "Windows 8.1 Pro · сборка 9600";
        // The lower edge of Windows 11: 22000 is already renamed, while 19045 above stays 10.
        QTest::newRow("Windows 11 from build 22000")
            << R"("Windows 10 Home" 10.0 (Build 22000))" << 22000 << true
            << "Windows 11 Home · сборка 22000";
        // The name must be found without relying on quotes, and the 10.0 after it still has to be
        // dropped.
        QTest::newRow("without quotes") << "Windows 10 Pro 10.0 (Build 19045)" << 19045 << true
                                        << "Windows 10 Pro · сборка 19045";
        // With no build to go by, the text comes back as it was, quotes included, and toasts count
        // as unsupported.
        QTest::newRow("no build: unchanged")
            << R"("Windows 10 Pro" 10.0)" << -1 << false << R"("Windows 10 Pro" 10.0)";
        // A text without a build can still be reshaped: the comma before the kernel becomes the
        // separator.
        QTest::newRow("this platform")
            << "Debian GNU/Linux 12 (bookworm), ядро 6.1.0-18-amd64" << -1 << false
            << "Debian GNU/Linux 12 (bookworm) · ядро 6.1.0-18-amd64";
    }

    void operatingSystem()
    {
        QFETCH(QString, text);
        QFETCH(int, build);
        QFETCH(bool, toasts);
        QFETCH(QString, description);
        // windowsBuild() returns an optional; value_or(-1) turns an empty one into the -1 the
        // table uses for no build.
        QCOMPARE(platform::windowsBuild(text).value_or(-1), build);
        QCOMPARE(platform::windowsToastsSupported(text), toasts);
        QCOMPARE(platform::describeOperatingSystem(text), description);
    }

    // The text comes from the machine running the test, so just its shape can be checked, not
    // exact words.
    void runningSystemIsDescribed()
    {
        const QString text = platform::systemVersionText();
        QVERIFY(!text.startsWith(platform::platformName() + ' '));
        QVERIFY(platform::describeOperatingSystem(text).contains(QStringLiteral(" · ")));
    }

    void serviceQuery_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("status");
        // The head stops right after the STATE label, and rows append the state itself. The TYPE
        // line above it holds a 10, so a loose search for the digit 1 would match there first.
        const QString head = "\r\nSERVICE_NAME: Mesh Agent \r\n        TYPE               : 10  "
                             "WIN32_OWN_PROCESS  \r\n        STATE              : ";
        QTest::newRow("running") << head + "4  RUNNING \r\n" << agent::running;
        QTest::newRow("stopped") << head + "1  STOPPED \r\n" << agent::stopped;
        // A service on its way up is neither running nor stopped, and is reported as missing.
        QTest::newRow("start pending") << head + "2  START_PENDING \r\n" << agent::missing;
        QTest::newRow("no such service")
            << "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\nThe specified "
               "service does not exist as an installed service.\r\n"
            << agent::missing;
    }

    void serviceQuery()
    {
        QFETCH(QString, output);
        QFETCH(QString, status);
        QCOMPARE(agent::statusFromServiceQuery(output), status);
    }

    void systemdUnit_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("status");
        QTest::newRow("running") << "LoadState=loaded\nActiveState=active\n" << agent::running;
        QTest::newRow("stopped") << "LoadState=loaded\nActiveState=inactive\n" << agent::stopped;
        // The two properties arrive in the opposite order here, so parsing must not depend on
        // their order. A failed unit counts as stopped.
        QTest::newRow("failed") << "ActiveState=failed\nLoadState=loaded\n" << agent::stopped;
        QTest::newRow("activating") << "LoadState=loaded\nActiveState=activating\n"
                                    << agent::missing;
        // ActiveState alone would read as stopped; LoadState=not-found has to win over it.
        QTest::newRow("no unit") << "LoadState=not-found\nActiveState=inactive\n" << agent::missing;
        QTest::newRow("nothing") << "" << agent::missing;
    }

    void systemdUnit()
    {
        QFETCH(QString, output);
        QFETCH(QString, status);
        QCOMPARE(agent::statusFromSystemdUnit(output), status);
    }

    void probeAnswersOneOfFour()
    {
        // Whatever this machine has, the probe answers one of its four texts and never throws.
        const QString status = QCoro::waitFor(agent::meshAgentStatus());
        // Neither parser table expects unknown, but the probe itself may answer it.
        const QStringList four{agent::running, agent::stopped, agent::missing, agent::unknown};
        QVERIFY2(four.contains(status), qPrintable(status));
    }
};

// QCoro::waitFor() spins an event loop, which needs the QCoreApplication this macro creates.
QTEST_GUILESS_MAIN(ShellLogicTest)
#include "tst_shelllogic.moc"
