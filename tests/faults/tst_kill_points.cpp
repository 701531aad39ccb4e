#include "DeskFixture.h"
#include "features/chat/store/SyncStateRows.h"
#include "support/ChatStoreSupport.h"
#include "support/SyncRig.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <sqlite3.h>

using Json = nlohmann::ordered_json;

namespace {

using DeskJson::text;

/// One column of the store file, read while the driver may be writing it; none when the file
/// cannot be read as a store.
std::optional<QStringList> column(const QString &path, const char *sql)
{
    QStringList values;
    sqlite3 *db = nullptr;
    bool ok =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *statement = nullptr;
        ok = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
        while (ok && sqlite3_step(statement) == SQLITE_ROW) {
            const auto *value = sqlite3_column_text(statement, 0);
            values << (value ? QString::fromUtf8(reinterpret_cast<const char *>(value))
                             : QString());
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    if (!ok)
        return std::nullopt;
    return values;
}

/// A store of the layout before the message index, bound to `terminalId`, with `count` messages
/// from support: the index's schema step has them all to fill in.
void writePreviousLayout(const QString &path, const QString &terminalId, int count)
{
    {
        ChatDatabase db(path);
        ChatStoreSupport::wait(db.transaction([&](ChatStore &s) {
            for (int i = 1; i <= count; ++i) {
                MessagePatch row =
                    ChatStoreSupport::serverMessage(QStringLiteral("old-%1").arg(i), i);
                row.body = QStringLiteral("Старое сообщение номер %1 про принтер").arg(i);
                MessageRows::insert(s, row);
            }
            SyncStateRows::set(s, QStringLiteral("terminal_id"), terminalId);
        }));
    }
    sqlite3 *db = nullptr;
    QVERIFY(sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK);
    const char *downgrade =
        "BEGIN; "
        "DROP TRIGGER search_message_added; DROP TRIGGER search_message_changed; "
        "DROP TRIGGER search_message_removed; DROP TRIGGER search_file_added; "
        "DROP TRIGGER search_file_changed; DROP TRIGGER search_file_removed; "
        "DROP TABLE search_index; DROP TABLE search_text; "
        "PRAGMA user_version = 5; COMMIT;";
    QCOMPARE(sqlite3_exec(db, downgrade, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

/// Kills the client's delivery process (SIGKILL) at random moments: while the store is first
/// opened and its schema made, while the message index of an older store is built, while a picture
/// is staged, while a file uploads, while a message is posted. After each kill the process starts
/// again and delivers what waits. In the end every message the store holds reached the desk
/// exactly once or still waits in the outbox, the desk holds nothing twice, no file is left
/// `uploading`, and every stored message is in the index.
///
/// KESTRAVA_KILL_RUNS sets the number of kills (a few in the test run; the benchmark runs 100).
class KillPointsTest : public QObject
{
    Q_OBJECT

private slots:
    void randomKills()
    {
        const int runs = qEnvironmentVariableIntValue("KESTRAVA_KILL_RUNS") > 0
                             ? qEnvironmentVariableIntValue("KESTRAVA_KILL_RUNS")
                             : 4;
        DeskFixture desk;
        const Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 1"}});
        const QString token = text(made["token"]);
        const QString terminalId = text(made["terminal"]["id"]);
        const QString store = ChatStoreSupport::freshPath(QStringLiteral("kill.sqlite"));
        const QString picture = SyncRig::makeFile(QStringLiteral("screen.bmp"), 0);
        QImage image(1600, 900, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture, "BMP"));
        const QString log = SyncRig::makeFile(QStringLiteral("log.txt"), 300 * 1024);

        const QStringList phases{"open", "search index", "stage", "upload", "send"};
        QMap<QString, int> kills;
        QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()));
        for (int run = 0; run < runs; ++run) {
            const QString phase = phases[int(random.bounded(phases.size()))];
            // A kill while the store is first opened and its schema made needs a new store.
            QString runStore = store;
            if (phase == u"open")
                runStore = ChatStoreSupport::freshPath(QStringLiteral("kill-open.sqlite"));
            // The index is built in the first job that opens the older store.
            if (phase == u"search index") {
                runStore = ChatStoreSupport::freshPath(QStringLiteral("kill-index.sqlite"));
                writePreviousLayout(runStore, terminalId, 30000);
            }
            const QStringList base{runStore, desk.apiUrl().toString(), token, terminalId};
            QStringList args = base;
            args << QStringLiteral("send") << QStringLiteral("Сообщение %1").arg(run);
            desk.admin("DELETE", QStringLiteral("/admin/faults"));
            int killAfter = int(random.bounded(200));
            if (phase == u"open") {
                killAfter = int(random.bounded(120));
            } else if (phase == u"search index") {
                killAfter = int(random.bounded(400));
            } else if (phase == u"stage") {
                args << picture;
            } else if (phase == u"upload") {
                args << log;
                desk.admin(
                    "POST", QStringLiteral("/admin/faults"),
                    Json{{"method", "PUT"}, {"path", "/storage/uploads/*"}, {"delay_ms", 1500}});
            } else {
                desk.admin("POST", QStringLiteral("/admin/faults"),
                           Json{{"method", "POST"}, {"path", "/messages"}, {"delay_ms", 1500}});
                killAfter += 300;
            }
            QProcess driver;
            driver.setProcessChannelMode(QProcess::ForwardedChannels);
            driver.start(QStringLiteral(KESTRAVA_OUTBOX_DRIVER), args);
            QVERIFY(driver.waitForStarted());
            QTest::qWait(killAfter);
            if (driver.state() == QProcess::Running) {
                driver.kill();
                ++kills[phase];
            }
            driver.waitForFinished();

            desk.admin("DELETE", QStringLiteral("/admin/faults"));
            QProcess again;
            again.setProcessChannelMode(QProcess::ForwardedChannels);
            again.start(QStringLiteral(KESTRAVA_OUTBOX_DRIVER), QStringList(base)
                                                                    << QStringLiteral("resume"));
            QVERIFY(again.waitForFinished(60000));
            QCOMPARE(again.exitCode(), 0); // the store opened and the outbox was delivered
            checkNothingLostOrDoubled(desk, runStore, terminalId);
            if (phase == u"search index")
                checkIndexed(runStore, 30000);
        }
        qInfo("kill points: %d runs, kills per phase: open %d, search index %d, stage %d, "
              "upload %d, send %d",
              runs, kills.value("open"), kills.value("search index"), kills.value("stage"),
              kills.value("upload"), kills.value("send"));
    }

private:
    /// The step finished: the newest layout, every one of the `kept` older messages still there,
    /// every stored message in the index and found by it.
    static void checkIndexed(const QString &store, int kept)
    {
        QCOMPARE(column(store, "PRAGMA user_version"),
                 QStringList{QString::number(ChatSchema::version)});
        const auto old = column(store, "SELECT count(*) FROM local_messages WHERE id LIKE 'old-%'");
        QCOMPARE(old, QStringList{QString::number(kept)});
        const auto stored = column(store, "SELECT count(*) FROM local_messages WHERE deleted = 0");
        QCOMPARE(column(store, "SELECT count(*) FROM search_text"), stored);
        QCOMPARE(column(store, "SELECT count(*) FROM search_index WHERE search_index MATCH "
                               "'\"принтер\"*'"),
                 QStringList{QString::number(kept)});
        QCOMPARE(column(store, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
    }

    static void checkNothingLostOrDoubled(DeskFixture &desk, const QString &store,
                                          const QString &terminalId)
    {
        QMap<QString, int> copies;
        for (const Json &message :
             desk.admin("GET", QStringLiteral("/admin/terminals/%1/messages").arg(terminalId))) {
            if (message["client_message_id"].is_string())
                ++copies[text(message["client_message_id"])];
        }
        for (auto it = copies.cbegin(); it != copies.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key() + " reached the desk twice"));

        const auto ids =
            column(store, "SELECT client_message_id FROM local_messages WHERE client_message_id "
                          "IS NOT NULL");
        const auto statuses =
            column(store, "SELECT status FROM local_messages WHERE client_message_id IS NOT NULL");
        QVERIFY2(ids && statuses, "the store cannot be read");
        for (qsizetype i = 0; i < ids->size(); ++i) {
            const QString status = statuses->at(i);
            const bool waits = status == u"queued" || status == u"failed";
            QVERIFY2(waits || copies.value(ids->at(i)) == 1,
                     qPrintable(ids->at(i) + " is " + status + " and not at the desk"));
        }
        const auto files = column(store, "SELECT status FROM local_attachments");
        QVERIFY(files);
        QVERIFY2(!files->contains(QStringLiteral("uploading")), "a file is left uploading");
    }
};

QTEST_GUILESS_MAIN(KillPointsTest)
#include "tst_kill_points.moc"
