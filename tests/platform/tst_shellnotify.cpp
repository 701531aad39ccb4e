// The desktop shell against a notification server on a private session bus (run under
// dbus-run-session): what a reply shows, what a click does, and what closing the window does.
// Offscreen there is no tray, so these are the shell's notification-only paths; the tray and
// lifting the window are proven by the end-to-end test under a window manager.
#include "platform/DesktopShell.h"
#include "support/NotificationRecorder.h"

#include <QCloseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

class ShellNotifyTest : public QObject
{
    Q_OBJECT

private:
    NotificationRecorder recorder;
    std::unique_ptr<DesktopShell> shell;
    std::unique_ptr<QWindow> window;

    /// Sends a reply through the shell and waits until the server answered (or the shell chose
    /// to show nothing).
    void reply(const QString &body, const QString &title)
    {
        QCoro::waitFor(shell->notify(body, title));
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a private session bus (dbus-run-session)");
        QVERIFY(recorder.start(true));
    }

    void init()
    {
        shell = std::make_unique<DesktopShell>();
        QCoro::waitFor(shell->init());
        window = std::make_unique<QWindow>();
        shell->attachWindow(window.get());
    }

    void cleanup()
    {
        shell.reset();
        window.reset();
    }

    void startsWithNotificationsOnly()
    {
        QVERIFY(shell->notificationsReady());
        QVERIFY(!shell->trayReady()); // no tray offscreen
        QCOMPARE(window->title(), QStringLiteral("Kestrava Help"));
        QCOMPARE(window->minimumSize(), QSize(1024, 720));
        QCOMPARE(window->size(), QSize(1024, 720));
    }

    void replyWhileLookingShowsNothing()
    {
        window->show();
        window->requestActivate();
        QTRY_VERIFY(window->isActive());
        const qsizetype before = recorder.calls().size();
        reply(QStringLiteral("Видите меня?"), QStringLiteral("Анна"));
        QCOMPARE(recorder.calls().size(), before);
        QCOMPARE(shell->trayStatus().unreadReplies, 0);
    }

    void replyWhileHiddenIsNotifiedAndClickShowsWindow()
    {
        window->hide();
        const qsizetype before = recorder.calls().size();
        reply(QStringLiteral("Проверьте <b>кассу</b> & принтер"), QStringLiteral("Анна"));
        QTRY_COMPARE(recorder.calls().size(), before + 1);
        const NotificationRecorder::Call call = recorder.calls().last();
        QCOMPARE(call.appName, QStringLiteral("Kestrava Help"));
        QCOMPARE(call.summary, QStringLiteral("Анна"));
        // The server reads markup: support's text must arrive as text.
        QCOMPARE(call.body, QStringLiteral("Проверьте &lt;b&gt;кассу&lt;/b&gt; &amp; принтер"));
        QVERIFY(call.actions.contains(QStringLiteral("default")));
        QCOMPARE(shell->trayStatus().unreadReplies, 1);
        QVERIFY(shell->trayTooltip().endsWith(QStringLiteral(" · 1 новый ответ")));

        QSignalSpy opened(shell.get(), &DesktopShell::openChatRequests);
        recorder.click(call.id + 1000); // another program's notification
        recorder.click(call.id);
        QTRY_COMPARE(opened.size(), 1);
        QTRY_VERIFY(window->isVisible());
        QTRY_VERIFY(window->isActive());
        QCOMPARE(shell->trayStatus().unreadReplies, 0);
        QTest::qWait(50);
        QCOMPARE(opened.size(), 1);
    }

    void closingWithoutTrayMinimisesAndGivesNoHint()
    {
        window->show();
        const qsizetype before = recorder.calls().size();
        QCloseEvent close;
        QCoreApplication::sendEvent(window.get(), &close);
        QVERIFY(!close.isAccepted());
        QVERIFY(window->windowStates().testFlag(Qt::WindowMinimized));
        QVERIFY(!shell->trayHintShown()); // the hint points at a tray icon there is none of
        QCOMPARE(recorder.calls().size(), before);
    }

    // Fifty answers pushed within a second are one notification that says how many; the next
    // reply after the burst has its own again.
    void aBurstOfRepliesIsOneNotification()
    {
        window->hide();
        const qsizetype before = recorder.calls().size();
        for (int i = 1; i <= 50; ++i)
            reply(QStringLiteral("Ответ %1").arg(i), QStringLiteral("Анна"));
        QTRY_COMPARE(recorder.calls().size(), before + 1);
        QCOMPARE(recorder.calls().last().summary, QStringLiteral("Поддержка Kestrava"));
        QCOMPARE(recorder.calls().last().body, QStringLiteral("Новых сообщений: 50"));
        QCOMPARE(shell->trayStatus().unreadReplies, 50);

        reply(QStringLiteral("Ещё один"), QStringLiteral("Анна"));
        QTRY_COMPARE(recorder.calls().size(), before + 2);
        QCOMPARE(recorder.calls().last().summary, QStringLiteral("Анна"));
        QCOMPARE(recorder.calls().last().body, QStringLiteral("Ещё один"));
        QVERIFY(shell->trayTooltip().endsWith(QStringLiteral(" · 51 новый ответ")));
    }
};

QTEST_MAIN(ShellNotifyTest)
#include "tst_shellnotify.moc"
