// The one-copy lock against lock files left behind by earlier copies.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// A lock file as a copy with this process id and program name leaves it (QLockFile's layout).
void leaveLock(const QString &folder, qint64 pid, const QString &program)
{
    QFile file(folder + QStringLiteral("/kestrava-help.lock"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(pid) + '\n' + program.toUtf8() + '\n' +
               QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::bootUniqueId() + '\n');
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void lockNamingThisProcessIsTakenOver()
    {
        // "Выйти" leaves its lock; a later start may get the same process id back (Wine restarts
        // its ids with its server, containers with their namespace) and must not take the lock
        // for a live copy of its own.
        QTemporaryDir folder;
        leaveLock(folder.path(), QCoreApplication::applicationPid(),
                  QCoreApplication::applicationName());
        QVERIFY(SingleInstance::claim(folder.path()) != nullptr);
    }

    void lockOfAnotherLiveProgramIsKept()
    {
        QTemporaryDir folder;
        QProcess other;
        other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(other.waitForStarted());
        leaveLock(folder.path(), other.processId(), QStringLiteral("sleep"));
        QVERIFY(SingleInstance::claim(folder.path()) == nullptr);
        other.kill();
        other.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
