/*
 * Checks the application core: the version texts made from a product version, the life cycle of
 * objects held by the container, and the logging of a detached task that fails. The container
 * cases use two small QObject types whose destructors append to one shared list, so destruction
 * order can be compared as text. The last case needs a running event loop, because its task fails
 * only after a timer has fired.
 */
#include "core/AppConfig.h"
#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "core/Tasks.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <qcorotimer.h>
#include <stdexcept>

namespace {

// Outlives the single test, and every destroyed Clock or Repository adds to it, so a test that
// compares the list has to clear it first.
std::vector<QString> events;

class Clock : public QObject
{
    Q_OBJECT
public:
    ~Clock() override { events.push_back("~Clock"); }
};

// Holds a reference to its Clock, so the Clock has to be destroyed after it. That dependency is
// what makes the disposal order matter.
class Repository : public QObject
{
    Q_OBJECT
public:
    explicit Repository(Clock &clock)
        : clock(clock)
    {}
    ~Repository() override { events.push_back("~Repository"); }
    Clock &clock;
};

} // namespace

class AppCoreTest : public QObject
{
    Q_OBJECT

private slots:
    void versionTexts_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("withBuild");
        QTest::addColumn<QString>("full");
        QTest::newRow("with build") << "1.4.2+57"
                                    << "1.4.2+57"
                                    << "1.4.2 (57)";
        QTest::newRow("without build") << "1.4.2"
                                       << "1.4.2"
                                       << "1.4.2";
        // A plus with nothing after it counts as no build: the plus is dropped and no empty
        // brackets appear.
        QTest::newRow("empty build") << "1.4.2+"
                                     << "1.4.2"
                                     << "1.4.2";
    }
    void versionTexts()
    {
        QFETCH(QString, product);
        QFETCH(QString, withBuild);
        QFETCH(QString, full);
        AppConfig::setFromProductVersion(product);
        QCOMPARE(AppConfig::versionWithBuild(), withBuild);
        QCOMPARE(AppConfig::fullVersion(), full);
        QVERIFY(!AppConfig::serverUrl().endsWith('/'));
    }

    void containerCreatesLazilyOnceAndDisposesNewestFirst()
    {
        events.clear();
        int created = 0;
        AppContainer container;
        container.provide<Clock>([&](AppContainer &) {
            ++created;
            return std::make_unique<Clock>();
        });
        // Asks the container for the Clock while the Repository is still being made, so the Clock
        // is finished first and is the older of the two.
        container.provide<Repository>(
            [](AppContainer &c) { return std::make_unique<Repository>(c.get<Clock>()); });

        // Providing a factory builds nothing, and peek looks without creating.
        QVERIFY(!container.peek<Repository>());
        Repository &repo = container.get<Repository>();
        QCOMPARE(&repo.clock, &container.get<Clock>());
        QCOMPARE(&container.get<Repository>(), &repo);
        QCOMPARE(created, 1);

        container.dispose();
        QCOMPARE(events, (std::vector<QString>{"~Repository", "~Clock"}));
        QVERIFY(!container.peek<Clock>());
    }

    void invalidateRecreatesOnNextUse()
    {
        AppContainer container;
        int created = 0;
        container.provide<Clock>([&](AppContainer &) {
            ++created;
            return std::make_unique<Clock>();
        });
        QObject *first = &container.get<Clock>();
        QByteArray recreated;
        connect(&container, &AppContainer::recreated, this,
                [&](const QByteArray &name) { recreated = name; });
        container.invalidate<Clock>();
        QCOMPARE(recreated, QByteArray(Clock::staticMetaObject.className()));
        // Invalidating drops the object without building a new one; the next get runs the factory
        // a second time.
        QVERIFY(!container.peek<Clock>());
        container.get<Clock>();
        QCOMPARE(created, 2);
        Q_UNUSED(first);
    }

    void missingProviderIsAnError()
    {
        AppContainer container;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, container.get<Clock>());
    }

    void detachedTaskFailureIsLoggedAsUncaught()
    {
        AppLog::init();
        bool reached = false;
        // The flag is a parameter, not a capture: the lambda object is gone after this statement,
        // while the coroutine frame keeps its own copy of the reference.
        startDetached(
            [](bool &reached) -> QCoro::Task<> {
                QTimer timer;
                timer.start(1);
                // Suspends here, so the exception is thrown from the event loop, when
                // startDetached has already returned.
                co_await timer;
                reached = true;
                throw std::runtime_error("сломалось");
            }(reached),
            "проверка");
        // Spins the event loop so the timer can fire. The task does not suspend between setting
        // the flag and throwing, so the throw is over once the flag is seen.
        QTRY_VERIFY(reached);
        QFile log(*AppLog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains("ERROR [uncaught] проверка: сломалось"));
    }
};

QTEST_GUILESS_MAIN(AppCoreTest)
#include "tst_appcore.moc"
