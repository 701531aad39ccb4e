/*
 * Checks the log by writing through it and reading the files back from disk. Before each test the
 * environment is pointed at folders under the home directory and those folders are deleted, so a
 * test starts without a log. It then prepares the disk if needed, calls AppLog::init(), writes and
 * compares what readLines() finds. The log's state is shared by the whole process, so a new init()
 * is what moves it to the fresh folder.
 */
#include "core/AppLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace std::chrono;

namespace {

// Drops one empty element at the end: "a\nb\n" splits into a, b and an empty piece, and two lines
// come back. Further empty lines are kept and show up in the counts. A file that can't be opened
// gives an empty list, like an empty file.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class AppLogTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. Setting the variables again
    // also undoes the tests that unset USERNAME or LOCALAPPDATA.
    void init()
    {
        qputenv("USERNAME", "kassa");
        qputenv("ProgramData", QDir::home().filePath("ProgramData").toUtf8());
        qputenv("LOCALAPPDATA", QDir::home().filePath("LocalAppData").toUtf8());
        QDir(QDir::home().filePath("ProgramData")).removeRecursively();
        QDir(QDir::home().filePath("LocalAppData")).removeRecursively();
        // One test puts a plain file in this place, which removeRecursively() doesn't take away.
        QFile::remove(QDir::home().filePath("ProgramData"));
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        // Each UTF-16 unit outside the allowed set becomes one underscore: six letters and a space
        // give seven, and the digit stays.
        QTest::newRow("cyrillic, space, digit")
            << QStringLiteral("Кассир 1") << "help-_______1.log";
        QTest::newRow("accented letter") << QStringLiteral("José") << "help-Jos_.log";
        // U+1F600 is stored as two units, so one visible character gives two underscores.
        QTest::newRow("surrogate pair is two units")
            << QStringLiteral("a\U0001F600") << "help-a__.log";
        QTest::newRow("allowed punctuation") << "a.b-c_D9"
                                             << "help-a.b-c_D9.log";
        QTest::newRow("slashes and colon") << "..\\x/y:z"
                                           << "help-.._x_y_z.log";
    }
    void fileName()
    {
        QFETCH(QString, user);
        QFETCH(QString, expected);
        QCOMPARE(AppLog::fileNameFor(user), expected);
    }

    void userNameFallsBackToUser()
    {
        qunsetenv("USERNAME");
        const QByteArray user = qgetenv("USER");
        qputenv("USER", "kassir");
        QCOMPARE(AppLog::userName(), QStringLiteral("kassir"));
        qunsetenv("USER");
        QCOMPARE(AppLog::userName(), QStringLiteral("user"));
        qputenv("USER", user);
    }

    void entryFormatAndFirstLine()
    {
        AppLog::init();
        QVERIFY(AppLog::path());
        QCOMPARE(*AppLog::path(), QDir::toNativeSeparators(QDir::home().filePath(
                                      "ProgramData/Kestrava/logs/help-kassa.log")));
        AppLog::warn("http", "строка\nвторая");
        const QStringList lines = readLines(*AppLog::path());
        // The start entry written by init() and the warning, whose line feed was written as a
        // backslash and an n.
        QCOMPARE(lines.size(), 2);
        const QRegularExpression entry(
            R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})? (INFO|WARN|ERROR) \[[a-z]+\] .*$)");
        QVERIFY2(entry.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY(lines[0].contains("INFO [start] журнал открыт: " + *AppLog::path()));
        QVERIFY(lines[0].contains(QRegularExpression(", процессоров \\d+$")));
        QVERIFY(lines[1].endsWith(" WARN [http] строка\\nвторая"));
    }

    // What the server says reaches the log (error texts, names, refused values): nothing in a
    // message may start an entry of its own or hide part of one.
    void messagesCannotForgeEntries_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        QTest::newRow("line feed") << QStringLiteral("a\n2026-01-01T00:00:00.000 INFO [auth] b")
                                   << QStringLiteral("a\\n2026-01-01T00:00:00.000 INFO [auth] b");
        QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("a\\rb");
        QTest::newRow("escape sequence")
            << QStringLiteral("a\x1b[2Kb") << QStringLiteral("a\\u001b[2Kb");
        // The length is given because the text holds a NUL; without it the conversion would stop
        // after "a".
        QTest::newRow("NUL and DEL")
            << QString::fromUtf16(u"a\0b\x7f", 4) << QStringLiteral("a\\u0000b\\u007f");
        QTest::newRow("next line, line and paragraph separators")
            << QString::fromUtf16(u"a\u0085b\u2028c\u2029d")
            << QStringLiteral("a\\u0085b\\u2028c\\u2029d");
        QTest::newRow("tab and text stay")
            << QStringLiteral("ключ\tзначение \\ путь") << QStringLiteral("ключ\tзначение \\ путь");
    }
    void messagesCannotForgeEntries()
    {
        QFETCH(QString, message);
        QFETCH(QString, written);
        AppLog::init();
        AppLog::warn("http", message);
        const QStringList lines = readLines(*AppLog::path());
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[1].endsWith(" WARN [http] " + written), qPrintable(lines[1]));
    }

    void startLineCarriesWhatTheStartUpHandsIn()
    {
        // The machine-wide folder is unusable (a file stands where it would be): the next one.
        QFile blocker(QDir::home().filePath("blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Folders passed in are used instead of ProgramData and tried in order. The text goes into
        // the start entry, between the path and the processor count.
        AppLog::init(QStringLiteral("linux Debian GNU/Linux 12 (bookworm), ядро 6.1"),
                     {blocker.fileName(), QDir::home().filePath("LocalAppData")});
        QFile::remove(blocker.fileName());
        QCOMPARE(*AppLog::path(), QDir::toNativeSeparators(QDir::home().filePath(
                                      "LocalAppData/Kestrava/logs/help-kassa.log")));
        const QStringList lines = readLines(*AppLog::path());
        QVERIFY2(lines[0].contains(QRegularExpression(
                     "INFO \\[start\\] журнал открыт: .*help-kassa.log, linux Debian GNU/Linux 12 "
                     "\\(bookworm\\), ядро 6.1, процессоров \\d+$")),
                 qPrintable(lines[0]));
    }

    // Lines come from worker threads too. Written by many threads at once, across a rotation,
    // every line arrives whole and exactly once, and the older generation is the one rotated.
    void linesFromManyThreadsStayWhole()
    {
        const QString dir = QDir::home().filePath("ProgramData/Kestrava/logs");
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + "/help-kassa.log";
        const QByteArray filler = QByteArray(99, 'x') + '\n';
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Fills the file with whole 100-byte lines until at most 20,000 bytes are left below the
        // limit, so that init() doesn't rotate it but the threads do.
        while (old.size() < AppLog::rotateAbove - 20'000)
            old.write(filler);
        const qint64 oldSize = old.size();
        old.close();

        AppLog::init();
        constexpr int threads = 8;
        constexpr int perThread = 400;
        // Each letter takes two UTF-8 bytes, so the 3,200 lines bring at least 384,000 bytes,
        // enough to pass the 20,000 left.
        const QString padding(60, QChar(u'ж'));
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            // The loop changes t while threads run, so each needs its own copy. The reference to
            // padding holds because the threads are joined before it goes out of scope.
            writers.emplace_back([t, &padding] {
                for (int i = 0; i < perThread; ++i) {
                    AppLog::info(
                        "ui", QStringLiteral("поток %1 строка %2 %3").arg(t).arg(i).arg(padding));
                }
            });
        }
        for (std::thread &writer : writers)
            writer.join();

        QFile rotated(path + ".1");
        QVERIFY(rotated.open(QIODevice::ReadOnly));
        // A filler line holds 99 x and one line feed, so 1,000 bytes would count 990. This shows
        // that the old content was moved to ".1" intact.
        QCOMPARE(rotated.read(oldSize).count('x'), oldSize - oldSize / filler.size());
        const QStringList lines =
            readLines(path + ".1").mid(int(oldSize / filler.size())) + readLines(path);
        const QRegularExpression entry(
            R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})? INFO \[(ui|start)\] (поток (\d+) строка (\d+) ж{60}|журнал открыт: .*)$)");
        QSet<QString> seen;
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = entry.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line.left(200)));
            // Group 4, the thread number, is empty for the start entry. Group 3 holds thread and
            // row together, so a repeated line is caught here and a lost one by the final count of
            // 3,201.
            if (!match.captured(4).isEmpty())
                QVERIFY2(!seen.contains(match.captured(3)), qPrintable(line));
            seen.insert(match.captured(3));
        }
        QCOMPARE(seen.size(), threads * perThread + 1); // and the start line
    }

    void timestampShowsMicrosecondsOnlyWhenPresent()
    {
        // A whole second, so the fraction comes only from what is added. Comparing just the ending
        // keeps the time zone out of it.
        const auto base = system_clock::time_point(seconds(1'700'000'000));
        QVERIFY(AppLog::timestamp(base + milliseconds(123)).endsWith(".123"));
        QVERIFY(AppLog::timestamp(base + microseconds(123456)).endsWith(".123456"));
        QVERIFY(AppLog::timestamp(base + microseconds(7)).endsWith(".000007"));
        QVERIFY(AppLog::timestamp(base).endsWith(".000"));
    }

    void fallsBackToPerUserFolderThenToNothing()
    {
        // A file where the folder should be makes the machine-wide folder unusable.
        QFile blocker(QDir::home().filePath("ProgramData"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppLog::init();
        QVERIFY(AppLog::path());
        QVERIFY(AppLog::path()->contains("LocalAppData"));

        // Without LOCALAPPDATA there is no per-user folder to try.
        qunsetenv("LOCALAPPDATA");
        // A second init() drops the file that the first one opened, and with no folder left path()
        // is empty. The calls below must then simply return.
        AppLog::init();
        QVERIFY(!AppLog::path());
        AppLog::info("ui", "dropped, and nothing throws");
        AppLog::error("ui", "dropped", QStringLiteral("a\nb"));
        QFile::remove(blocker.fileName());
    }

    void largeFileRotatesOnFirstWriteReplacingOlderGeneration()
    {
        const QString dir = QDir::home().filePath("ProgramData/Kestrava/logs");
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + "/help-kassa.log";
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(3 * 1000 * 1000, 'x'));
        big.close();
        QFile older(path + ".1");
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("older generation");
        older.close();

        // The start entry is the first write, and it already finds the file over the limit. The
        // size of ".1" shows that the big file replaced the 16 bytes of the older one.
        AppLog::init();
        QCOMPARE(QFileInfo(path + ".1").size(), 3 * 1000 * 1000);
        const QStringList lines = readLines(path);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains("[start]"));
        QCOMPARE(AppLog::sizeEstimate(), lines[0].toUtf8().size() + 1);
    }

    void estimateCountsBytesAsWritten()
    {
        AppLog::init();
        // Four letters take eight bytes in UTF-8, so an estimate that counted characters would
        // fall four short.
        const qint64 estimateBefore = AppLog::sizeEstimate();
        const qint64 bytesBefore = QFileInfo(*AppLog::path()).size();
        AppLog::info("ui", "ЖЖЖЖ");
        const qint64 added = AppLog::sizeEstimate() - estimateBefore;
        QCOMPARE(QFileInfo(*AppLog::path()).size() - bytesBefore, added);
    }

    void errorWritesAtMostTwelveStackLines()
    {
        AppLog::init();
        QStringList stack;
        for (int i = 1; i <= 40; ++i)
            stack << QStringLiteral("#%1 frame").arg(i);
        AppLog::error("uncaught", "boom", stack.join('\n'));
        const QStringList lines = readLines(*AppLog::path());
        QCOMPARE(lines.size(), 1 + 1 + 12);
        QVERIFY(lines[1].endsWith("ERROR [uncaught] boom"));
        // The first stack line gets a time, level and tag; the later ones follow bare, as the
        // exact comparison of the last one shows. Line feeds in a stack do split lines, unlike
        // those in a message.
        QVERIFY(lines[2].endsWith("ERROR [uncaught] #1 frame"));
        QCOMPARE(lines.last(), QStringLiteral("#12 frame"));
    }

    void debugPrintsGoToTheLog()
    {
        // After init() Qt's debug output ends up in the log, with the tag "debug" and the level
        // INFO.
        AppLog::init();
        qDebug() << "отладка";
        QVERIFY(readLines(*AppLog::path()).last().endsWith("INFO [debug] отладка"));
    }

    void vanishedFileIsCreatedAgain()
    {
        AppLog::init();
        // The next write must notice that the file is gone. The new file holds only the new entry;
        // the start entry isn't repeated.
        QVERIFY(QFile::remove(*AppLog::path()));
        AppLog::info("ui", "после удаления");
        const QStringList lines = readLines(*AppLog::path());
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].endsWith("после удаления"));
    }
};

QTEST_GUILESS_MAIN(AppLogTest)
#include "tst_applog.moc"
