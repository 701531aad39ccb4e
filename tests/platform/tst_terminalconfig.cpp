/*
 * Checks TerminalConfig, which keeps a terminal's key file and pairing file in one folder, against
 * real files in a temporary folder. The tests write or damage those files, run the config's
 * coroutines to their end with `await`, and compare the result, the bytes on disk and the lines
 * caught by LogWatch. Time comes from a clock handed to each config, so cache expiry is tested by
 * moving a variable instead of sleeping. Tests that depend on refused permissions run again as an
 * unprivileged user when started as root.
 */
#include "core/AppConfig.h"
#include "platform/TerminalConfig.h"
#include "support/Await.h"
#include "support/LogWatch.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace std::chrono;

// QTest columns carry their values through Qt's meta-type system, so the types used in addColumn
// and QFETCH below are declared to it.
Q_DECLARE_METATYPE(TerminalFile)
Q_DECLARE_METATYPE(std::optional<TerminalFile>)

namespace {

// Replaces the whole file but does not create its folder, which must exist already. The bytes are
// on disk on return, because the QFile closes as it goes out of scope. A failed QVERIFY here
// records the failure but leaves only this helper, not the calling test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Under root, whom folder and file permissions do not stop, runs the current test function
/// again in this binary as the unprivileged user "nobody" (through setpriv), in a scratch folder
/// that user owns, and answers whether it was run so; the caller then takes the child's verdict.
bool ranAsUnprivilegedUser()
{
    // For an ordinary user permissions already hold, so the caller goes on with the test itself.
    // This also ends the recursion: the child runs as 65534 and gets false here.
    if (geteuid() != 0)
        return false;
    // mkdtemp replaces the X's in place, so this must be a writable array; `made` points into it.
    char pattern[] = "/tmp/kestrava-unprivileged-XXXXXX";
    const char *made = mkdtemp(pattern);
    // mkdtemp gives the folder to its creator alone, so without the change of owner the child
    // could not even enter it.
    if (!made || chown(made, 65534, 65534) != 0)
        qFatal("no scratch folder for the unprivileged run");
    const QString scratch = QString::fromLocal8Bit(made);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited values could name root's folders, which the child cannot write. TMPDIR also
    // decides where the child's own QTemporaryDir is made.
    for (const char *name : {"HOME", "TMPDIR", "ProgramData", "LOCALAPPDATA", "XDG_DATA_HOME",
                             "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), scratch);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The last argument is the current function's name, so the child's QTest runs that one test
    // and not the whole class.
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                 QString::fromLatin1(QTest::currentTestFunction())});
    const bool finished = child.waitForFinished(60000);
    const QByteArray output = child.readAll();
    // Removed before the verdict, since qFatal ends the process and nothing after it would run.
    QDir(scratch).removeRecursively();
    // A skipped test still exits with 0, so the output is searched too; otherwise a test that
    // checked nothing would count as passed. The search is case-sensitive, so the "skipped" in
    // QTest's closing totals does not match.
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        output.contains("SKIP"))
        qFatal("the unprivileged run failed:\n%s", output.constData());
    return true;
}

system_clock::time_point at(qint64 micros)
{
    return system_clock::time_point(microseconds(micros));
}

} // namespace

// QTest runs all the functions on one object, so `_dir` and `_now` are shared and a changed `_now`
// stays changed for later tests. Tests therefore use subfolders of their own and rely on time
// differences or set the time themselves.
class TerminalConfigTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Microseconds since the Unix epoch: 1'714'558'272 s is 2024-05-01T10:11:12Z, and 345'000 µs
    // more make it .345.
    system_clock::time_point _now = at(1'714'558'272'345'000);

    // The returned function reads `_now` at each call, so moving `_now` also moves the time of
    // configs made earlier.
    TerminalConfig::Clock clock()
    {
        return [this] { return _now; };
    }

private slots:
    void initTestCase() { AppLog::init(); }

    // The rows fix the layout: four-space indents, no newline at the end, text outside ASCII
    // unescaped, absent members omitted, `server` and `written_at` present even when the file
    // holds only one value. `micros` is the part of a second added to the fixed time.
    void terminalFileIsWrittenByteExactly_data()
    {
        QTest::addColumn<TerminalFile>("file");
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QByteArray>("expected");

        // Taken from AppConfig, so the expected bytes follow whatever address it gives.
        const QByteArray server = AppConfig::serverUrl().toUtf8();
        QTest::newRow("all members, whole milliseconds")
            << TerminalFile{"T-17", "Касса 1", "ООО «Ромашка»", "key-1"} << qint64(345'000)
            << QByteArray("{\n    \"terminal_code\": \"T-17\",\n    \"terminal_name\": \"Касса "
                          "1\",\n    \"organization\": \"ООО «Ромашка»\",\n    \"token\": "
                          "\"key-1\",\n    \"server\": \"" +
                          server + "\",\n    \"written_at\": \"2024-05-01T10:11:12.345Z\"\n}");
        // The fraction has three digits when the time is whole milliseconds (345'000 gives .345)
        // and six otherwise (345'678 gives .345678).
        QTest::newRow("absent members left out, microseconds kept")
            << TerminalFile{std::nullopt, std::nullopt, std::nullopt, "key-2"} << qint64(345'678)
            << QByteArray("{\n    \"token\": \"key-2\",\n    \"server\": \"" + server +
                          "\",\n    \"written_at\": \"2024-05-01T10:11:12.345678Z\"\n}");
        // A zero fraction is still written out, as .000, so the seconds never stand alone.
        QTest::newRow("zero fraction")
            << TerminalFile{"T-1", std::nullopt, std::nullopt, std::nullopt} << qint64(0)
            << QByteArray("{\n    \"terminal_code\": \"T-1\",\n    \"server\": \"" + server +
                          "\",\n    \"written_at\": \"2024-05-01T10:11:12.000Z\"\n}");
    }
    void terminalFileIsWrittenByteExactly()
    {
        QFETCH(TerminalFile, file);
        QFETCH(qint64, micros);
        QFETCH(QByteArray, expected);
        _now = at(1'714'558'272'000'000 + micros);
        // The rows share this folder, so each later row also overwrites the file of the one
        // before. The test does not create the folder itself.
        TerminalConfig config(_dir.filePath("exact"), clock());
        LogWatch log;
        await(config.writeTerminal(file));
        QCOMPARE(readBytes(*config.path()), expected);
        // The line names the terminal, or a dash when the file has no code, as in the row with
        // only a key.
        QCOMPARE(log.count(QStringLiteral("INFO [terminal] ключ кассы записан: терминал %1")
                               .arg(file.terminalCode.value_or(QStringLiteral("—")))),
                 1);
        // No temporary file is left beside it.
        QCOMPARE(QDir(_dir.filePath("exact")).entryList(QDir::Files), QStringList{"terminal.json"});
        // `read(true)` goes past the cache, so this compares what was parsed back from disk, with
        // absent members still absent.
        QCOMPARE(await(config.read(true)), std::optional<TerminalFile>(file));
    }

    void pairingFileRoundTrip()
    {
        TerminalConfig config(_dir.filePath("pairing"), clock());
        // The code is text, not a number: "0042" must keep its leading zeros in the file and after
        // reading.
        const PairingFile file{"3f2b8c1e-0a4d-4e5f-9a6b-7c8d9e0f1a2b", QString(64, u'a'), "0042"};
        await(config.writePairing(file));
        QCOMPARE(readBytes(*config.pairingPath()),
                 QByteArray("{\n    \"install_id\": \"3f2b8c1e-0a4d-4e5f-9a6b-7c8d9e0f1a2b\",\n    "
                            "\"secret\": \"" +
                            QByteArray(64, 'a') + "\",\n    \"code\": \"0042\"\n}"));
        QCOMPARE(await(config.readPairing()), std::optional<PairingFile>(file));
    }

    void secretFilesAreOwnerOnly()
    {
        // Mode bits checked directly, so this holds under root as well.
        const QString dir = _dir.filePath("owner-only");
        QDir().mkpath(dir);
        TerminalConfig config(dir, clock());
        // An older file readable by everyone keeps none of its permissions.
        writeBytes(*config.path(), "{}");
        QFile::setPermissions(*config.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther);
        await(config.writeTerminal(TerminalFile{"T", {}, {}, "key"}));
        await(config.writePairing(PairingFile{"i", "s", "0042"}));
        // On Unix, Qt also reports the current user's rights as ReadUser and WriteUser. They are
        // masked out so that just the owner, group and other bits are compared.
        for (const QString &path : {*config.path(), *config.pairingPath()})
            QCOMPARE(QFile::permissions(path) &
                         ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser),
                     QFile::ReadOwner | QFile::WriteOwner);
    }

    // Each row tests the two files independently. For the terminal file, no value means it could
    // not be read as a JSON object, while an empty TerminalFile means a valid object without
    // usable members. The pairing file counts only as a whole: one bad member makes it absent.
    void readingRules_data()
    {
        QTest::addColumn<QByteArray>("terminalJson");
        QTest::addColumn<std::optional<TerminalFile>>("terminal");
        QTest::addColumn<QByteArray>("pairingJson");
        QTest::addColumn<bool>("pairingPresent");

        const QByteArray goodPairing = R"({"install_id":"i","secret":"s","code":"0007"})";
        // `\t` and `\n` are JSON escapes inside a raw string, so the parser turns them into a real
        // tab and newline, which are then trimmed. The code " 0007 " passes because trimming comes
        // before the four-digit rule.
        QTest::newRow("trimmed values, unknown keys ignored")
            << QByteArray(R"({"terminal_code":" T-1 ","token":"\tk\n","extra":1})")
            << std::optional<TerminalFile>(TerminalFile{"T-1", std::nullopt, std::nullopt, "k"})
            << QByteArray(R"({"install_id":" i ","secret":"s","code":" 0007 "})") << true;
        // A blank token or an organization that is not text is dropped alone; the terminal code
        // beside them survives.
        QTest::newRow("blank key means no key")
            << QByteArray(R"({"terminal_code":"T-1","token":"   ","organization":5})")
            << std::optional<TerminalFile>(TerminalFile{"T-1", {}, {}, {}}) << goodPairing << true;
        QTest::newRow("not JSON") << QByteArray("{\"token\": \"abc")
                                  << std::optional<TerminalFile>() << QByteArray("not json")
                                  << false;
        // A number beyond a double's range: the parser's own exception, not a syntax error.
        QTest::newRow("number out of range")
            << QByteArray(R"({"token":"k","n":1e400})") << std::optional<TerminalFile>()
            << QByteArray(R"({"install_id":"i","secret":"s","code":"0007","n":-1e999})") << false;
        // Valid JSON on both sides, but an array and a string have no members to read.
        QTest::newRow("top level not an object")
            << QByteArray(R"(["token"])") << std::optional<TerminalFile>()
            << QByteArray(R"("0042")") << false;
        QTest::newRow("three-digit code")
            << QByteArray("{}") << std::optional<TerminalFile>(TerminalFile{})
            << QByteArray(R"({"install_id":"i","secret":"s","code":"042"})") << false;
        QTest::newRow("letter in code")
            << QByteArray("{}") << std::optional<TerminalFile>(TerminalFile{})
            << QByteArray(R"({"install_id":"i","secret":"s","code":"00a2"})") << false;
        QTest::newRow("blank secret")
            << QByteArray("{}") << std::optional<TerminalFile>(TerminalFile{})
            << QByteArray(R"({"install_id":"i","secret":" ","code":"0042"})") << false;
        // A wrong type here rejects the whole pairing file, unlike the numeric organization above,
        // which costs only that member.
        QTest::newRow("secret not text")
            << QByteArray("{}") << std::optional<TerminalFile>(TerminalFile{})
            << QByteArray(R"({"install_id":"i","secret":7,"code":"0042"})") << false;
    }
    void readingRules()
    {
        QFETCH(QByteArray, terminalJson);
        QFETCH(std::optional<TerminalFile>, terminal);
        QFETCH(QByteArray, pairingJson);
        QFETCH(bool, pairingPresent);
        // The row's name serves as its folder, so no row sees another's files; row names must stay
        // unique.
        const QString dir = _dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QDir().mkpath(dir);
        writeBytes(dir + "/terminal.json", terminalJson);
        writeBytes(dir + "/pairing.json", pairingJson);
        TerminalConfig config(dir, clock());
        QCOMPARE(await(config.read()), terminal);
        QCOMPARE(await(config.readPairing()).has_value(), pairingPresent);
    }

    // The text breaks off inside the key. A parser's error message may quote what it was reading,
    // so the log must report the failure without passing on any of the key.
    void corruptFileIsLoggedWithoutItsContents()
    {
        const QString dir = _dir.filePath("corrupt");
        QDir().mkpath(dir);
        writeBytes(dir + "/terminal.json", "{\"token\": \"secret-key-123");
        TerminalConfig config(dir, clock());
        LogWatch log;
        QCOMPARE(await(config.token()), std::nullopt);
        QVERIFY2(log.contains("не читается"), qPrintable(log.dump()));
        QVERIFY2(!log.contains("secret-key"), qPrintable(log.dump()));
    }

    void cacheServesTheKeyForFiveSeconds()
    {
        const QString dir = _dir.filePath("cache");
        TerminalConfig config(dir, clock());
        await(config.writeTerminal(TerminalFile{"T", {}, {}, "old"}));
        // This read fills the cache, and the five seconds count from here.
        QCOMPARE(await(config.token()), std::optional<QString>("old"));

        // Another program replaces the file: the cache hides it for five seconds.
        writeBytes(dir + "/terminal.json", R"({"token":"new"})");
        // One millisecond short of the limit, so the old key must still be served.
        _now += 4999ms;
        QCOMPARE(await(config.token()), std::optional<QString>("old"));
        // Served again and again from the same cache, which a hit must not use up.
        QCOMPARE(await(config.token()), std::optional<QString>("old"));
        // The forced read sees the new file although the cache is still valid.
        QCOMPARE(await(config.read(true))->token, std::optional<QString>("new"));

        writeBytes(dir + "/terminal.json", R"({"token":"newer"})");
        // Exactly five seconds after the forced read counts as expired, so the result is the same
        // whether or not that read renewed the cache.
        _now += 5s;
        QCOMPARE(await(config.token()), std::optional<QString>("newer"));

        // Writing or forgetting drops the cache at once.
        await(config.writeTerminal(TerminalFile{{}, {}, {}, "written"}));
        // The clock has not moved since the last read, so only a dropped cache can give the new
        // key.
        QCOMPARE(await(config.token()), std::optional<QString>("written"));
        LogWatch log;
        await(config.forgetTerminal());
        QCOMPARE(await(config.token()), std::nullopt);
        QCOMPARE(
            log.count(
                QStringLiteral("INFO [terminal] отвергнутый ключ удалён: %1").arg(*config.path())),
            1);
        QVERIFY(!QFile::exists(*config.path()));
        // Forgetting a file that is not there says nothing and does not fail.
        await(config.forgetTerminal());
    }

    // Failures are remembered per file: two reads of each missing file give two lines, not four
    // and not one. The reads are forced so that the second one meets the failure again instead of
    // a cached answer.
    void eachReadFailureIsLoggedOnce()
    {
        TerminalConfig config(_dir.filePath("missing"), clock());
        LogWatch log;
        await(config.read(true));
        await(config.read(true));
        await(config.readPairing());
        await(config.readPairing());
        QCOMPARE(log.lines().size(), 2);
        QCOMPARE(log.count(QStringLiteral("INFO [terminal] нет файла %1").arg(*config.path())), 1);
        QCOMPARE(
            log.count(QStringLiteral("INFO [terminal] нет файла %1").arg(*config.pairingPath())),
            1);
        // A successful read clears the memory: the same failure is told again afterwards.
        await(config.writeTerminal(TerminalFile{{}, {}, {}, "k"}));
        // This successful read resets the memory; the file is then deleted to bring the same
        // failure back.
        await(config.read(true));
        await(config.forgetTerminal());
        LogWatch again;
        await(config.read(true));
        QCOMPARE(again.count(QStringLiteral("INFO [terminal] нет файла %1").arg(*config.path())),
                 1);
    }

    void failedWriteKeepsTheOldFileAndIsLogged()
    {
        // As root the child process has already given the verdict, and a failure there would have
        // ended this process.
        if (ranAsUnprivilegedUser())
            return;
        const QString dir = _dir.filePath("readonly");
        TerminalConfig config(dir, clock());
        await(config.writeTerminal(TerminalFile{"T", {}, {}, "kept"}));
        const QByteArray before = readBytes(*config.path());
        // Only the folder loses its write permission; terminal.json itself stays writable. The
        // write must fail all the same, so it has to depend on creating or replacing an entry in
        // the folder, not on writing into the old file.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        // Some processes can write regardless of the mode bits, and then the failure cannot be
        // provoked.
        const bool ignoresPermissions = QFileInfo(dir).isWritable();
        if (ignoresPermissions) {
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("running with rights that ignore folder permissions");
        }
        LogWatch log;
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 await(config.writeTerminal(TerminalFile{"T", {}, {}, "lost"})));
        // Given back before the checks below: a failing check returns at once and would leave a
        // folder whose contents cannot be deleted.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readBytes(*config.path()), before);
        QVERIFY2(
            log.contains(
                QStringLiteral("ERROR [terminal] не удалось записать %1: ").arg(*config.path())),
            qPrintable(log.dump()));
        QVERIFY(!log.contains("lost"));
    }

    // A plain file stands where the parent folder should be, so the folder cannot be created by
    // any user, root included, and no unprivileged run is needed.
    void writeFailureIsLoggedAndPassedOn()
    {
        const QString blocker = _dir.filePath("blocker");
        writeBytes(blocker, "a file where the folder should be");
        TerminalConfig config(blocker + "/sub", clock());
        LogWatch log;
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 await(config.writeTerminal(TerminalFile{"T", {}, {}, "k-9"})));
        // The line goes on after the colon with the reason, so only its beginning is matched.
        QVERIFY2(
            log.contains(
                QStringLiteral("ERROR [terminal] не удалось записать %1: ").arg(*config.path())),
            qPrintable(log.dump()));
        QVERIFY(!log.contains("k-9"));
    }

    // Without a folder, reading is an ordinary "nothing there", but writing throws, so a key
    // cannot be lost silently.
    void withoutDirectoryReadsNothingAndWritesFail()
    {
        TerminalConfig config(std::nullopt, clock());
        QCOMPARE(config.path(), std::nullopt);
        QCOMPARE(await(config.read()), std::nullopt);
        try {
            // A try block rather than the QTest macro, because the text of the exception is
            // compared too.
            await(config.writeTerminal(TerminalFile{}));
            QFAIL("write without a folder succeeded");
        } catch (const std::logic_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Каталог кассы на этой платформе не задан"));
        }
    }

    void directoryChoice()
    {
        const QString programData = _dir.filePath("choice/ProgramData");
        const QString local = _dir.filePath("choice/LocalAppData");
        // These stay set for the rest of the process; later tests pass their folders explicitly
        // and do not depend on them.
        qputenv("ProgramData", programData.toUtf8());
        qputenv("LOCALAPPDATA", local.toUtf8());
        const QStringList candidates = TerminalConfig::candidateDirectories();
        // The order is the preference: the ProgramData folder first, then the user's own. The
        // paths use the platform's separators.
        QCOMPARE(candidates, (QStringList{QDir::toNativeSeparators(programData + "/Kestrava"),
                                          QDir::toNativeSeparators(local + "/Kestrava")}));

        // Both writable: the machine-wide one, nothing logged.
        LogWatch quiet;
        QCOMPARE(TerminalConfig::chooseDirectory(candidates), candidates[0]);
        QVERIFY(quiet.lines().isEmpty());

        // A first candidate that cannot be created: one WARN, the per-user one wins.
        const QString blockedBase = _dir.filePath("choice/blocked");
        // Works only after the call above, which created the `choice` folder along with its first
        // candidate; writeBytes creates no folders.
        writeBytes(blockedBase, "a file where a folder should be");
        const QStringList blocked{blockedBase + "/Kestrava", candidates[1]};
        LogWatch log;
        QCOMPARE(TerminalConfig::chooseDirectory(blocked), blocked[1]);
        // The whole log is compared, so the fallback must give exactly this line and nothing about
        // the folder chosen.
        QCOMPARE(
            log.lines(),
            QStringList{QStringLiteral("WARN [terminal] нет прав на запись в %1").arg(blocked[0])});
        // Neither usable: the first one all the same.
        QCOMPARE(TerminalConfig::chooseDirectory({blocked[0], blockedBase + "/other"}), blocked[0]);
    }

    void readOnlyPairingFileFailsTheWriteCheck()
    {
        if (ranAsUnprivilegedUser())
            return;
        const QString dir = _dir.filePath("ro-pairing");
        // The folder does not exist yet: the check creates it, and the write below relies on that.
        QVERIFY(TerminalConfig::passesWriteCheck(dir));
        const QString pairing = dir + "/pairing.json";
        writeBytes(pairing, "{}");
        // An existing pairing file that can be written does not fail the check.
        QVERIFY(TerminalConfig::passesWriteCheck(dir));
        // The folder stays writable, so a check that only tried to create a new file there would
        // still pass.
        QFile::setPermissions(pairing, QFile::ReadOwner);
        // Opening for append probes the permission without changing the file; success means mode
        // bits do not bind this process.
        const bool ignoresPermissions = QFile(pairing).open(QIODevice::Append);
        if (!ignoresPermissions)
            QVERIFY(!TerminalConfig::passesWriteCheck(dir));
        // Restored before the possible skip, which leaves the function at once.
        QFile::setPermissions(pairing, QFile::ReadOwner | QFile::WriteOwner);
        if (ignoresPermissions)
            QSKIP("running with rights that ignore file permissions");
    }
};

// No window system is needed, but a QCoreApplication is: `await` turns its event loop, and the
// unprivileged run asks it for the path of this binary.
QTEST_GUILESS_MAIN(TerminalConfigTest)
#include "tst_terminalconfig.moc"
