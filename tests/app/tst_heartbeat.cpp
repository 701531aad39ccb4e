/*
 * Checks the log line that sums up drawn frames and named counters, and the delay between two such
 * lines. The tests feed the sums by hand, from many threads or through a real window, and then
 * read the written line back from a log watch. The sums belong to the whole process, so a pulse
 * before each test empties them.
 */
#include "app/Heartbeat.h"
#include "core/AppLog.h"
#include "support/LogWatch.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <thread>

using namespace std::chrono;

class HeartbeatTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }

    // Qt Test runs this before each test function and data row. It comes before the test makes its
    // LogWatch, whose first line has to be the test's own.
    void init() { Heartbeat::pulse(); }

    void pulseReportsAndClearsCounters()
    {
        LogWatch log;
        for (int i = 0; i < 3; ++i)
            Heartbeat::count("корень");
        // count returns the running total of that name since the last pulse, so a name counted for
        // the first time gives 1.
        QCOMPARE(Heartbeat::count("другой"), 1);
        Heartbeat::reportFrame(milliseconds(16));
        Heartbeat::reportFrame(milliseconds(150));
        // Of 16, 150 and 100.999 ms the line has to call two slow and name 150 as the worst.
        Heartbeat::reportFrame(microseconds(100'999));
        Heartbeat::pulse();
        // The second pulse finds nothing new: the frame figures are back at zero and the list of
        // counters is gone, along with its semicolon.
        Heartbeat::pulse();
        const QStringList lines = log.lines();
        QCOMPARE(lines.value(0),
                 "INFO [pulse] кадров 3, медленных 2, худший 150 мс; корень 3, другой 1");
        QCOMPARE(lines.value(1), "INFO [pulse] кадров 0, медленных 0, худший 0 мс");
    }

    void pulseSchedule_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("delay");
        QTest::newRow("start") << 0 << 5;
        QTest::newRow("just under ten minutes") << 599 << 5;
        // The boundary belongs to the slower schedule: at 599 seconds the next pulse is 5 seconds
        // away, at 600 it is 300.
        QTest::newRow("ten minutes") << 600 << 300;
        QTest::newRow("an hour") << 3600 << 300;
    }
    void pulseSchedule()
    {
        QFETCH(int, age);
        QFETCH(int, delay);
        QCOMPARE(Heartbeat::pulseDelay(seconds(age)), seconds(delay));
    }

    // Counts come from worker threads while they write lines of their own: not one is lost.
    void countsFromManyThreadsAreAllKept()
    {
        LogWatch log;
        constexpr int threads = 8;
        constexpr int perThread = 400;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([t] {
                for (int i = 0; i < perThread; ++i) {
                    Heartbeat::count(QStringLiteral("общий"));
                    Heartbeat::count(QStringLiteral("поток %1").arg(t));
                    AppLog::info("ui", QStringLiteral("поток %1 строка %2").arg(t).arg(i));
                }
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        Heartbeat::pulse();
        // Eight threads write 400 lines each, which fill indexes 0 to 3199, so the pulse is the
        // line at index 3200. All workers are joined before it is written, or their lines could
        // follow it.
        const QString pulse = log.lines().value(threads * perThread);
        QVERIFY2(pulse.contains(QStringLiteral("; общий %1, ").arg(threads * perThread)),
                 qPrintable(pulse));
        for (int t = 0; t < threads; ++t)
            QVERIFY2(pulse.contains(QStringLiteral("поток %1 %2").arg(t).arg(perThread)),
                     qPrintable(pulse));
    }

    // Started with a window soon after the log opened, the schedule writes its first pulse five
    // seconds later, counting the frames the window drew meanwhile.
    void firstPulseCountsTheWindowsFrames()
    {
        LogWatch log;
        QQuickWindow window;
        window.resize(200, 100);
        // Started before the window is shown, so that its very first frames fall into the first
        // pulse.
        Heartbeat::start(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.update();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("INFO [pulse] кадров "), 20000);
        const QString pulse = log.lines().filter("[pulse]").value(0);
        QVERIFY2(!pulse.startsWith("INFO [pulse] кадров 0,"), qPrintable(pulse));
    }
};

QTEST_MAIN(HeartbeatTest)
#include "tst_heartbeat.moc"
