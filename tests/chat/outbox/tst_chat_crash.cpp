#include "DeskFixture.h"
#include "support/ChatStoreSupport.h"
#include "support/SyncRig.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <sqlite3.h>

using Json = nlohmann::ordered_json;

namespace {

using DeskJson::text;

/// Reads one status from the store file while the driver writes it (WAL lets both work).
QStringList column(const QString &path, const char *sql)
{
    QStringList values;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                values << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return values;
}

} // namespace

/// The client is killed in the middle of a delivery; after a restart the message reaches support
/// exactly once.
class ChatCrashTest : public QObject
{
    Q_OBJECT

private:
    struct Setup
    {
        DeskFixture desk;
        QString token;
        QString terminalId;
        QString store = ChatStoreSupport::freshPath(QStringLiteral("crash.sqlite"));
    };

    static QStringList driverArgs(Setup &s)
    {
        return {s.store, s.desk.apiUrl().toString(), s.token, s.terminalId};
    }

    static void start(Setup &s)
    {
        const Json made = s.desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 1"}});
        s.token = text(made["token"]);
        s.terminalId = text(made["terminal"]["id"]);
    }

    /// Runs the driver until `until` holds, then kills it without any chance to clean up.
    /// Starts the driver and kills it `settle` after `until` holds (by default long enough for
    /// a request to be on its way to the desk).
    static void runAndKill(const QStringList &args, const std::function<bool()> &until,
                           int settle = 500)
    {
        QProcess driver;
        driver.setProcessChannelMode(QProcess::ForwardedChannels);
        driver.start(QStringLiteral(KESTRAVA_OUTBOX_DRIVER), args);
        QVERIFY(driver.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(until(), 15000);
        QTest::qWait(settle);
        QCOMPARE(driver.state(), QProcess::Running);
        driver.kill();
        driver.waitForFinished();
    }

    static int resume(Setup &s)
    {
        QProcess driver;
        driver.setProcessChannelMode(QProcess::ForwardedChannels);
        driver.start(QStringLiteral(KESTRAVA_OUTBOX_DRIVER), driverArgs(s)
                                                                 << QStringLiteral("resume"));
        driver.waitForFinished(30000);
        return driver.exitCode();
    }

    static QList<Json> deskCopies(Setup &s, const QString &clientId)
    {
        QList<Json> copies;
        for (const Json &message : s.desk.admin(
                 "GET", QStringLiteral("/admin/terminals/%1/messages").arg(s.terminalId))) {
            if (message["client_message_id"].is_string() &&
                text(message["client_message_id"]) == clientId)
                copies << message;
        }
        return copies;
    }

private slots:
    void killedWhileTheMessageIsPosted_data()
    {
        QTest::addColumn<bool>("deskStoresItFirst");
        // The desk answers late: it stores the message after the client died, or never gets it
        // (the connection is dropped) before the client died.
        QTest::newRow("answer delayed") << true;
        QTest::newRow("connection dropped") << false;
    }

    void killedWhileTheMessageIsPosted()
    {
        QFETCH(bool, deskStoresItFirst);
        Setup s;
        start(s);
        s.desk.admin("POST", "/admin/faults",
                     deskStoresItFirst
                         ? Json{{"method", "POST"}, {"path", "/messages"}, {"delay_ms", 2500}}
                         : Json{{"method", "POST"},
                                {"path", "/messages"},
                                {"delay_ms", 2500},
                                {"drop", true}});
        runAndKill(driverArgs(s) << QStringLiteral("send") << QStringLiteral("Касса зависла"), [&] {
            return column(s.store, "SELECT status FROM local_messages") ==
                   QStringList{QStringLiteral("sending")};
        });
        const QString clientId =
            column(s.store, "SELECT client_message_id FROM local_messages").value(0);
        // The desk finishes the request after the client died: it stores the message, or drops it.
        if (deskStoresItFirst) {
            QTRY_COMPARE_WITH_TIMEOUT(deskCopies(s, clientId).size(), 1, 10000);
        } else {
            QTest::qWait(3000);
            QCOMPARE(deskCopies(s, clientId).size(), 0);
        }

        QCOMPARE(resume(s), 0);
        QCOMPARE(deskCopies(s, clientId).size(), 1);
        QCOMPARE(column(s.store, "SELECT status FROM local_messages"),
                 QStringList{QStringLiteral("delivered")});
        QCOMPARE(column(s.store, "SELECT client_message_id FROM local_messages"),
                 QStringList{clientId});
    }

    void killedWhileAFileUploads()
    {
        Setup s;
        start(s);
        const QString file = SyncRig::makeFile(QStringLiteral("log.txt"), 256 * 1024);
        s.desk.admin("POST", "/admin/faults",
                     Json{{"method", "PUT"}, {"path", "/storage/uploads/*"}, {"delay_ms", 2500}});
        runAndKill(driverArgs(s) << QStringLiteral("send") << QStringLiteral("Лог") << file, [&] {
            return column(s.store, "SELECT status FROM local_attachments") ==
                   QStringList{QStringLiteral("uploading")};
        });
        QTest::qWait(2000);
        const QString clientId =
            column(s.store, "SELECT client_message_id FROM local_messages").value(0);
        QCOMPARE(column(s.store, "SELECT status FROM local_messages"),
                 QStringList{QStringLiteral("sending")});
        QCOMPARE(deskCopies(s, clientId).size(), 0);

        QCOMPARE(resume(s), 0);
        const QList<Json> copies = deskCopies(s, clientId);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0]["attachments"].size(), 1u);
        QCOMPARE(column(s.store, "SELECT status FROM local_attachments"),
                 QStringList{QStringLiteral("uploaded")});
        QCOMPARE(column(s.store, "SELECT local_path FROM local_attachments"), QStringList{file});
    }

    void killedWhileAPictureIsPrepared()
    {
        Setup s;
        start(s);
        // Noise does not compress: re-encoding it takes long enough to be cut off.
        QImage noise(3200, 2400, QImage::Format_RGB32);
        QRandomGenerator random(11);
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = random.generate() | 0xff000000u;
        }
        const QString picture = QDir::home().filePath(QStringLiteral("screen.bmp"));
        QVERIFY(noise.save(picture, "BMP"));
        runAndKill(
            driverArgs(s) << QStringLiteral("send") << QStringLiteral("Экран") << picture,
            [&] {
                return !column(s.store, "SELECT status FROM local_messages").isEmpty() &&
                       column(s.store, "SELECT id FROM local_attachments").isEmpty();
            },
            0); // at once: on an idle machine the picture is ready within half a second
        const QString clientId =
            column(s.store, "SELECT client_message_id FROM local_messages").value(0);
        QVERIFY(column(s.store, "SELECT id FROM local_attachments").isEmpty());

        // After the restart the picture is prepared again and goes out with the text, once.
        QCOMPARE(resume(s), 0);
        const QList<Json> copies = deskCopies(s, clientId);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0]["attachments"].size(), 1u);
        QCOMPARE(text(copies[0]["body"]), QStringLiteral("Экран"));
    }
};

QTEST_GUILESS_MAIN(ChatCrashTest)
#include "tst_chat_crash.moc"
