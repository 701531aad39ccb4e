#include "app/AfterFirstScreen.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

/// A shown window with something to draw, and a way to wait for its next frame.
struct Glass
{
    Glass()
    {
        window.resize(200, 100);
        window.setColor(Qt::white);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    bool nextFrame()
    {
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        window.update();
        return frames.wait(TestTime::scaled(2000));
    }
    QQuickWindow window;
};

} // namespace

class AfterFirstScreenTest : public QObject
{
    Q_OBJECT

private slots:
    // The splash is only a wait: its frames do not count. The first frame after a real screen
    // was chosen runs the work, once.
    void runsAfterTheFirstFrameOfARealScreen()
    {
        Glass glass;
        int runs = 0;
        AfterFirstScreen later(&glass.window, std::chrono::minutes(1), [&] { ++runs; });
        later.screenChosen(false);
        QVERIFY(glass.nextFrame());
        QVERIFY(glass.nextFrame());
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);

        later.screenChosen(true);
        QCOMPARE(runs, 0); // not before that screen is drawn
        QVERIFY(glass.nextFrame());
        QTRY_COMPARE(runs, 1);

        later.screenChosen(true);
        QVERIFY(glass.nextFrame());
        QVERIFY(glass.nextFrame());
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
        QVERIFY(later.done());
    }

    // A splash that stays up (a slow server) holds the work back until the deadline only, and
    // the deadline does not run it a second time when a screen came first.
    void theDeadlineBoundsTheWait()
    {
        Glass glass;
        int runs = 0;
        AfterFirstScreen later(&glass.window, std::chrono::milliseconds(300), [&] { ++runs; });
        later.screenChosen(false);
        QVERIFY(glass.nextFrame());
        QTest::qWait(100);
        QCOMPARE(runs, 0);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 2000);
        later.screenChosen(true);
        QVERIFY(glass.nextFrame());
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);

        int early = 0;
        AfterFirstScreen first(&glass.window, std::chrono::milliseconds(300), [&] { ++early; });
        first.screenChosen(true);
        QVERIFY(glass.nextFrame());
        QTRY_COMPARE(early, 1);
        QTest::qWait(500);
        QCOMPARE(early, 1);
    }
};

QTEST_MAIN(AfterFirstScreenTest)
#include "tst_afterfirstscreen.moc"
