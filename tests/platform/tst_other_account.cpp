#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Two local accounts that exist only as numbers: setpriv needs no entry in the user database.
constexpr uint cashier = 54321;
constexpr uint other = 54322;

} // namespace

/// The client run by one local account while another account of the same computer got there
/// first: the shared temporary folder holds a folder or a lock of that other account's. CI runs
/// as root, which can act as both through setpriv; elsewhere the test is skipped.
class OtherAccountTest : public QObject
{
    Q_OBJECT

    QString shared;
    QString cashierHome;
    std::unique_ptr<QProcess> holder;

    /// Runs the probe as `uid` with a plain session of that account: its own home, the shared
    /// temporary folder, no runtime folder. Answers what it printed.
    QString probe(uint uid, const QStringList &arguments, const QString &home)
    {
        QProcess process;
        process.setProgram(QStringLiteral("setpriv"));
        process.setArguments(
            QStringList{QStringLiteral("--reuid=%1").arg(uid),
                        QStringLiteral("--regid=%1").arg(uid), QStringLiteral("--clear-groups"),
                        QStringLiteral("--"), QStringLiteral("env"), QStringLiteral("-i"),
                        QStringLiteral("HOME=") + home, QStringLiteral("TMPDIR=") + shared,
                        QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                        QStringLiteral(KESTRAVA_PROBE)} +
            arguments);
        process.start();
        if (!process.waitForFinished(30'000))
            return QStringLiteral("timed out");
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    /// A home of `uid`'s own.
    QString homeOf(uint uid)
    {
        const QString home = QDir::temp().filePath(QStringLiteral("home-%1").arg(uid));
        QDir().mkpath(home);
        if (::chown(QFile::encodeName(home).constData(), uid, uid) != 0 ||
            ::chmod(QFile::encodeName(home).constData(), 0700) != 0)
            return {};
        return home;
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("acting as two other local accounts needs root (setpriv); CI runs as root");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv (util-linux) is not installed");
        // The probe and the library must be reachable by the two accounts.
        QVERIFY2(QFileInfo(QStringLiteral(KESTRAVA_PROBE)).isExecutable(), KESTRAVA_PROBE);
        // A shared temporary folder like /tmp: everyone may create, nobody may remove others'.
        shared = QDir::temp().filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        // Every folder above the probe and the shared one must be passable by them.
        for (const QString &below : {QDir::tempPath(), QStringLiteral(KESTRAVA_PROBE)}) {
            for (QDir up(QFileInfo(below).absolutePath()); !up.isRoot(); up.cdUp()) {
                struct stat folder;
                if (::stat(QFile::encodeName(up.absolutePath()).constData(), &folder) != 0 ||
                    !(folder.st_mode & S_IXOTH))
                    QSKIP(qPrintable(up.absolutePath() + " cannot be passed by other accounts"));
            }
        }
        cashierHome = homeOf(cashier);
        QVERIFY(!cashierHome.isEmpty());
    }

    void cleanup()
    {
        if (holder) {
            holder->kill();
            holder->waitForFinished();
            holder.reset();
        }
    }

    void aLockOfAnotherAccountIsNotARunningCopy()
    {
        // Without a runtime folder Qt names one in the shared folder; the other account made it
        // first, so it is refused, and the client used to fall back to the shared folder itself,
        // where the other account holds a lock file.
        const passwd *entry = ::getpwuid(cashier);
        const QString runtime = QDir(shared).filePath(
            QStringLiteral("runtime-") + QString::fromLocal8Bit(entry ? entry->pw_name : ""));
        QVERIFY(QDir().mkpath(runtime));
        QCOMPARE(::chown(QFile::encodeName(runtime).constData(), other, other), 0);
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        holder = std::make_unique<QProcess>();
        holder->setProgram(QStringLiteral("setpriv"));
        holder->setArguments({QStringLiteral("--reuid=%1").arg(other),
                              QStringLiteral("--regid=%1").arg(other),
                              QStringLiteral("--clear-groups"), QStringLiteral(KESTRAVA_PROBE),
                              QStringLiteral("hold-lock"),
                              QDir(shared).filePath(QStringLiteral("kestrava-help.lock"))});
        holder->start();
        QVERIFY(holder->waitForReadyRead(30'000));
        QCOMPARE(holder->readAllStandardOutput().trimmed(), QByteArray("locked"));

        QCOMPARE(probe(cashier, {QStringLiteral("instance")}, cashierHome),
                 QStringLiteral("alone"));
    }

    void aFolderAnotherAccountMadeFirstIsNotUsed()
    {
        // The other account made the client's old folder first, open to all.
        const QString squatted = QDir(shared).filePath(QStringLiteral("kestrava-help"));
        QVERIFY(QDir().mkpath(squatted));
        QCOMPARE(::chown(QFile::encodeName(squatted).constData(), other, other), 0);
        QCOMPARE(::chmod(QFile::encodeName(squatted).constData(), 0777), 0);

        const QString pasted = probe(cashier, {QStringLiteral("paste")}, cashierHome);
        QVERIFY2(QFileInfo(pasted).isFile(), qPrintable(pasted));
        QVERIFY2(!pasted.startsWith(squatted), qPrintable(pasted));
        QVERIFY(QDir(squatted).isEmpty());
        // What holds the screenshot is the cashier's alone.
        struct stat folder;
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(pasted).absolutePath()).constData(), &folder),
                 0);
        QCOMPARE(folder.st_uid, cashier);
        QCOMPARE(folder.st_mode & 0777, 0700u);
    }
};

QTEST_GUILESS_MAIN(OtherAccountTest)
#include "tst_other_account.moc"
