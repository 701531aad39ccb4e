/*
 * Throws from a queued slot, a timer's function and an event handler, then checks that the event
 * loop still delivers a call and that the log file names the exception. The log is started once
 * before the rows run, since logText reads it back from disk. The program has its own main because
 * the guard under test is the application object itself.
 */
#include "app/GuardedApplication.h"
#include "core/AppLog.h"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace {

/// A receiver whose slot and event handler throw, and whose other slot counts its calls.
class Thrower : public QObject
{
    Q_OBJECT

public:
    int handled = 0;

public slots:
    void boom() { throw std::runtime_error("слот упал"); }
    void fine() { ++handled; }

protected:
    bool event(QEvent *event) override
    {
        // Only the User event throws. The rest must reach QObject::event, which also carries out
        // queued calls; without it boom and fine would not run.
        if (event->type() == QEvent::User)
            throw std::logic_error("обработчик события упал");
        return QObject::event(event);
    }
};

// No log path or an unreadable file gives empty text, so the check fails with an empty log
// printed.
QString logText()
{
    QFile file(AppLog::path().value_or(QString()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

/// An exception that escapes a slot or an event handler is logged as "uncaught" and the event
/// loop goes on, instead of ending the program.
class GuardedApplicationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }

    void throwsAreLoggedAndTheLoopGoesOn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("queued slot") << "queued"
                                     << "слот упал";
        QTest::newRow("timer's function") << "timer"
                                          << "функция таймера упала";
        QTest::newRow("event handler") << "event"
                                       << "обработчик события упал";
    }
    void throwsAreLoggedAndTheLoopGoesOn()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        Thrower thrower;
        // Each way leaves the throw to the event loop; a direct call would throw into the test
        // itself. The posted event belongs to Qt, which deletes it.
        if (how == "queued")
            QMetaObject::invokeMethod(&thrower, "boom", Qt::QueuedConnection);
        else if (how == "timer")
            QTimer::singleShot(0, &thrower,
                               [] { throw std::runtime_error("функция таймера упала"); });
        else
            QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // Posted events of equal priority reach one receiver in order, so after the queued slot or
        // the event handler this call runs only if the loop outlived the throw.
        QMetaObject::invokeMethod(&thrower, "fine", Qt::QueuedConnection);
        QTRY_COMPARE(thrower.handled, 1);
        QVERIFY2(logText().contains(" ERROR [uncaught] " + text + "\n"), qPrintable(logText()));
    }
};

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    GuardedApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guardedapplication.moc"
