// What leaves the register with "Отправить диагностику в поддержку": secrets masked wherever they
// stand (a table), the newest part of the log cut at a whole line, and the files written without
// ever overwriting a report still waiting to go.
#include "core/AppException.h"
#include "features/diagnostics/DiagnosticsReport.h"
#include "features/diagnostics/SecretMask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class DiagnosticsReportTest : public QObject
{
    Q_OBJECT

private slots:
    void masking_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *text, const char *expected) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(expected);
        };
        row("bearer header", "Authorization: Bearer 12|Qx8aLm0pZr", "Authorization: Bearer ***");
        row("basic header", "authorization: basic dXNlcjpwYXNz", "authorization: basic ***");
        row("query signature", "GET /storage/f?expires=1700&signature=ab12cd&x=1 → 200",
            "GET /storage/f?expires=1700&signature=***&x=1 → 200");
        row("amazon style", "X-Amz-Credential=AKIA/2027&X-Amz-Signature=9f8e",
            "X-Amz-Credential=***&X-Amz-Signature=***");
        row("json token", R"({"terminal_code":"K-1","token":"12|abcdef"})",
            R"({"terminal_code":"K-1","token":"***"})");
        row("json with spaces", R"("app_secret" : "s3 cr3t")", R"("app_secret" : "***")");
        row("escaped json in a log line", R"(body {\"auth_token\":\"xyz\"})",
            R"(body {\"auth_token\":\"***\"})");
        row("password field", "password=hunter2; user=kassa", "password=***; user=kassa");
        row("key names", "app_key: a1b2 private-key=zz api_key=k",
            "app_key: *** private-key=*** "
            "api_key=***");
        row("signed web token", "got eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-Part_1 end",
            "got *** end");
        row("long random run", "channel auth 7f3a9c2e4b1d8f6a0c5e7b9d2f4a6c8e0b1d3f5a7c9e",
            "channel auth ***");
        // What support needs to read stays.
        row("uuid kept", "message 3f2a9c1e-4b7d-4e8a-9c0f-1a2b3c4d5e6f sent",
            "message 3f2a9c1e-4b7d-4e8a-9c0f-1a2b3c4d5e6f sent");
        row("path kept",
            "/work/home/ProgramData/Kestrava/logs/help-kassa_number_one_at_the_window.log",
            "/work/home/ProgramData/Kestrava/logs/help-kassa_number_one_at_the_window.log");
        row("words kept", "monkey: banana, keyboard: ok, hotkeys: Ctrl+Shift+F12",
            "monkey: banana, keyboard: ok, hotkeys: Ctrl+Shift+F12");
        row("russian kept", "Ключ кассы: есть, терминал K-0100",
            "Ключ кассы: есть, терминал K-0100");
        row("time kept", "2027-01-04T03:36:16.972619 INFO [http] GET /me 3 мс → 200",
            "2027-01-04T03:36:16.972619 INFO [http] GET /me 3 мс → 200");
        row("masked stays masked", "token=*** Bearer ***", "token=*** Bearer ***");
    }

    void masking()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(maskSecrets(text), expected);
    }

    void logTailFromAWholeLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("help-kassa.log");
        QFile log(path);
        QVERIFY(log.open(QIODevice::WriteOnly));
        // Cyrillic lines: a cut in the middle of one would leave half a character.
        QByteArray bytes;
        for (int i = 0; i < 100; ++i)
            bytes += QStringLiteral("строка %1 token=секрет%1\n")
                         .arg(i, 3, 10, QLatin1Char('0'))
                         .toUtf8();
        log.write(bytes);
        log.close();
        const QDateTime now(QDate(2027, 1, 4), QTime(9, 30, 5));

        const DiagnosticsReport whole = DiagnosticsReport::build("Версия: 1", path, now);
        QCOMPARE(whole.diagnosticsName, QStringLiteral("diagnostics-2027-01-04T09-30-05.txt"));
        QCOMPARE(whole.logName, QStringLiteral("help-kassa.log"));
        QVERIFY(!whole.logCut);
        QVERIFY(whole.logText.startsWith(QStringLiteral("строка 000 token=***\n")));
        QVERIFY(!whole.logText.contains(QStringLiteral("секрет")));

        const qint64 limit = bytes.size() / 2 + 3;
        const DiagnosticsReport cut = DiagnosticsReport::build("Версия: 1", path, now, limit);
        QVERIFY(cut.logCut);
        QVERIFY(cut.logText.toUtf8().size() <= limit);
        QVERIFY(cut.logText.startsWith(QStringLiteral("строка ")));
        QVERIFY(cut.logText.endsWith(QStringLiteral("строка 099 token=***\n")));
        QVERIFY(!cut.logText.contains(QChar::ReplacementCharacter));

        // No log file: the diagnostics go alone.
        const DiagnosticsReport none =
            DiagnosticsReport::build("Версия: 1", dir.filePath("absent.log"), now);
        QVERIFY(none.logName.isEmpty());
    }

    void writesBothFilesOnce()
    {
        QTemporaryDir dir;
        DiagnosticsReport report;
        report.diagnosticsName = QStringLiteral("diagnostics-2027-01-04T09-30-05.txt");
        report.diagnosticsText = QStringLiteral("Версия приложения: 1.0");
        report.logName = QStringLiteral("help-kassa.log");
        report.logText = QStringLiteral("строка\n");
        const QStringList paths = report.write(dir.path());
        QCOMPARE(paths,
                 (QStringList{dir.filePath(report.diagnosticsName), dir.filePath(report.logName)}));
        QFile written(paths.last());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()), report.logText);

        // The first report still waits to go: the second is refused and leaves nothing behind.
        report.diagnosticsName = QStringLiteral("diagnostics-2027-01-04T09-31-00.txt");
        QVERIFY_THROWS_EXCEPTION(AppException, report.write(dir.path()));
        QVERIFY(!QFile::exists(dir.filePath(report.diagnosticsName)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }
};

QTEST_MAIN(DiagnosticsReportTest)
#include "tst_diagnostics_report.moc"
