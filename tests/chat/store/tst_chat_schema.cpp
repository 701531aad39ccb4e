// The chat store's file: creation, upgrades from older versions, constraints, stored forms and
// what happens to a damaged file.
#include "features/chat/store/AttachmentTable.h"
#include "features/chat/store/MessageTable.h"
#include "features/chat/store/SearchIndex.h"
#include "features/chat/store/SearchRows.h"
#include "features/chat/store/SearchTable.h"
#include "features/chat/store/SqliteConnection.h"
#include "features/chat/store/SyncStateTable.h"
#include "features/chat/store/TicketTable.h"
#include "support/ChatStoreSupport.h"

#include <QFile>
#include <QTest>
#include <ctime>

using namespace ChatStoreSupport;

namespace {

// Tables as earlier versions of the client left them, for the upgrade fixtures.
const QByteArray messagesV1 =
    "CREATE TABLE \"local_messages\" (\"id\" TEXT NOT NULL, \"client_message_id\" TEXT NULL, "
    "\"ticket_id\" TEXT NULL, \"ticket_number\" INTEGER NULL, \"author_kind\" TEXT NOT NULL, "
    "\"author_name\" TEXT NULL, \"body\" TEXT NULL, \"system_type\" TEXT NULL, "
    "\"server_seq\" INTEGER NULL, \"status\" TEXT NOT NULL, \"error\" TEXT NULL, "
    "\"created_at\" INTEGER NOT NULL, PRIMARY KEY (\"id\"))";
// Adds `edited_at` and `deleted` to the version 1 table. `writeFixture` uses it for version 4 as
// well as 3.
const QByteArray messagesV3 =
    "CREATE TABLE \"local_messages\" (\"id\" TEXT NOT NULL, \"client_message_id\" TEXT NULL, "
    "\"ticket_id\" TEXT NULL, \"ticket_number\" INTEGER NULL, \"author_kind\" TEXT NOT NULL, "
    "\"author_name\" TEXT NULL, \"body\" TEXT NULL, \"system_type\" TEXT NULL, "
    "\"server_seq\" INTEGER NULL, \"status\" TEXT NOT NULL, \"error\" TEXT NULL, "
    "\"created_at\" INTEGER NOT NULL, \"edited_at\" INTEGER NULL, \"deleted\" INTEGER NOT NULL "
    "DEFAULT 0 CHECK (\"deleted\" IN (0, 1)), PRIMARY KEY (\"id\"))";

// Writes a file at `version` holding one row in each of its tables.
void writeFixture(const QString &path, int version)
{
    // The order of the version tests mirrors what each fixture must lack: a version 1 file has no
    // attachments table and no `deleted` column, a version 4 file has both but still the older
    // messages table, and a version 5 file has the current messages table.
    SqliteConnection c(path);
    if (version >= 5) {
        c.exec(TableColumns::createStatement<MessageTable>());
    } else {
        c.exec(version >= 3 ? messagesV3 : messagesV1);
    }
    if (version >= 2)
        c.exec(TableColumns::createStatement<AttachmentTable>());
    c.exec(TableColumns::createStatement<TicketTable>());
    c.exec(TableColumns::createStatement<SyncStateTable>());
    // Only the fixture from a newer client starts with a search index. Files up to version 5 get
    // none, so the upgrade has to build it from rows that already exist.
    if (version > ChatSchema::version)
        SearchIndex::create(c);
    c.exec("INSERT INTO local_messages (id, author_kind, status, created_at, server_seq, body) "
           "VALUES ('m1', 'support', 'delivered', 1700000000, 4, 'Чек напечатан')");
    if (version >= 2)
        c.exec("INSERT INTO local_attachments (id, message_id, name, mime, bytes, kind, status) "
               "VALUES ('a1', 'm1', 'f.pdf', 'application/pdf', 10, 'document', 'ready')");
    // No column list here or for `sync_state`, so the values depend on the number and order of
    // columns in the current table description. Adding a column to `TicketTable` means adding a
    // value here.
    c.exec("INSERT INTO local_tickets VALUES ('t1', 12, 'open', NULL, NULL, 1700000000, "
           "1700000000)");
    c.exec("INSERT INTO sync_state VALUES ('terminal_id', 'term-1')");
    c.exec("PRAGMA user_version = " + QByteArray::number(version));
}

// Every table with its columns: name, type, NOT NULL, default, primary key. The full-text index
// and the tables its module keeps for itself are left out: they are made by one statement and
// checked by what they find.
QStringList schemaOf(ChatDatabase &db)
{
    return wait(db.run([](ChatStore &s) {
        QStringList out;
        // Sorting by name fixes the order of the result, and `expectedSchema` has to list its
        // tables in that same order.
        auto tables = s.connection().prepare("SELECT name FROM sqlite_master WHERE type = 'table' "
                                             "AND name NOT LIKE 'search_index%' ORDER BY name");
        QStringList names;
        while (tables.step())
            names << tables.text(0);
        for (const QString &table : names) {
            auto columns = s.connection().prepare("SELECT name, type, \"notnull\", dflt_value, pk "
                                                  "FROM pragma_table_info(?1) ORDER BY cid");
            columns.bind(1, table);
            // One line per column, for example `local_messages.deleted INTEGER NOT NULL DEFAULT 0`
            // or `local_messages.id TEXT NOT NULL KEY`. `describe` builds the same form, so a
            // change to the format has to be made in both places.
            while (columns.step())
                out << QStringLiteral("%1.%2 %3%4%5%6")
                           .arg(table, columns.text(0), columns.text(1),
                                columns.integer(2) ? QStringLiteral(" NOT NULL") : QString(),
                                columns.isNull(3) ? QString() : " DEFAULT " + columns.text(3),
                                columns.integer(4) ? QStringLiteral(" KEY") : QString());
        }
        return out;
    }));
}

int userVersion(ChatDatabase &db)
{
    return wait(db.run([](ChatStore &s) {
        auto st = s.connection().prepare("PRAGMA user_version");
        st.step();
        return int(st.integer(0));
    }));
}

// The table name cannot be bound, so it is joined into the SQL and must be a plain identifier;
// callers here pass literals.
int rowCount(ChatDatabase &db, const char *table)
{
    return wait(db.run([table](ChatStore &s) {
        auto st = s.connection().prepare(QByteArray("SELECT COUNT(*) FROM ") + table);
        st.step();
        return int(st.integer(0));
    }));
}

// A failing statement surfaces as an exception from `wait` in the calling test, which is what lets
// `booleanChecks` wrap this call in `QVERIFY_THROWS_EXCEPTION`.
void exec(ChatDatabase &db, const QByteArray &sql)
{
    wait(db.run([sql](ChatStore &s) { s.connection().exec(sql); }));
}

// Returns bare file names sorted by name, without the directory, so callers join them to the
// directory again before opening or removing a file.
QStringList filesBeside(const QString &path, const QString &pattern)
{
    return QFileInfo(path).dir().entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in `_data` is not a test
// itself: it fills the table of rows for the slot it is named after, which then runs once per row
// and reads its values with `QFETCH`. The static helpers stay outside the slots section so that
// they are not run as tests.
class ChatSchemaTest : public QObject
{
    Q_OBJECT

private slots:
    void freshFile()
    {
        const QString path = freshPath(QStringLiteral("fresh.sqlite"));
        {
            // The inner scope ends the first database before the second one opens the path, so the
            // later checks depend on what reached the file and not on state held in memory.
            ChatDatabase db(path);
            QVERIFY(!QFile::exists(path)); // nothing touches the disk before the first statement
            const SchemaUpgrade upgrade = wait(db.run([](ChatStore &s) { return s.upgrade(); }));
            QVERIFY(upgrade.created);
            QCOMPARE(userVersion(db), ChatSchema::version);
            QCOMPARE(schemaOf(db), expectedSchema());
            wait(jobs(db).insert(localMessage(QStringLiteral("c1"), at("2024-03-01T10:00:00"))));
        }
        ChatDatabase again(path);
        const SchemaUpgrade upgrade = wait(again.run([](ChatStore &s) { return s.upgrade(); }));
        // Opening a current file again must be a no-op: it reports the current version as its
        // starting point, creates nothing and runs no steps.
        QCOMPARE(upgrade.fromVersion, ChatSchema::version);
        QVERIFY(!upgrade.created);
        QVERIFY(upgrade.steps.empty());
        QVERIFY(wait(jobs(again).hasMessage(QStringLiteral("local:c1"))));
    }

    void defaultLocationIsDocuments()
    {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(DatabaseWorker::defaultPath(),
                 QDir(documents).filePath(QStringLiteral("kestrava_chat.sqlite")));
        {
            ChatDatabase db;
            // The read is there to force the file into existence, since constructing the database
            // alone does not touch the disk. It also expects no `terminal_id`, so a file left over
            // with that key would fail the test.
            QCOMPARE(wait(jobs(db).getSync(QStringLiteral("terminal_id"))), std::nullopt);
        }
        QVERIFY(QFile::exists(*DatabaseWorker::defaultPath()));
    }

    void upgrade_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<bool>("rowsKept");
        // `steps` lists the versions the upgrade passes through, from the one after the file's own
        // up to the current one. The rows whose list includes 4 expect the old data to be gone;
        // files that start at 4 or later keep theirs.
        QTest::newRow("version 1") << 1 << QList<int>{2, 3, 4, 5, 6} << false;
        QTest::newRow("version 3") << 3 << QList<int>{4, 5, 6} << false;
        QTest::newRow("version 4") << 4 << QList<int>{5, 6} << true;
        QTest::newRow("version 5") << 5 << QList<int>{6} << true;
        // A file from a newer client runs no steps and keeps its rows, yet `upgrade` still expects
        // its `user_version` to end at this client's version.
        QTest::newRow("newer than this client") << 7 << QList<int>{} << true;
    }

    void upgrade()
    {
        QFETCH(int, version);
        QFETCH(QList<int>, steps);
        QFETCH(bool, rowsKept);
        const QString path = freshPath(QStringLiteral("old.sqlite"));
        writeFixture(path, version);

        ChatDatabase db(path);
        const SchemaUpgrade upgrade = wait(db.run([](ChatStore &s) { return s.upgrade(); }));
        QCOMPARE(upgrade.fromVersion, version);
        // The steps are copied into a `QList` so that the comparison matches the type of the test
        // column.
        QCOMPARE(QList<int>(upgrade.steps.begin(), upgrade.steps.end()), steps);
        QCOMPARE(userVersion(db), ChatSchema::version);
        // The same tables, columns, types, NOT NULL and defaults as a file made from scratch.
        QCOMPARE(schemaOf(db), expectedSchema());

        const int rows = rowsKept ? 1 : 0;
        QCOMPARE(rowCount(db, "local_messages"), rows);
        QCOMPARE(rowCount(db, "local_tickets"), rows);
        QCOMPARE(rowCount(db, "sync_state"), rows);
        QCOMPARE(rowCount(db, "local_attachments"), rowsKept && version >= 2 ? 1 : 0);
        if (rowsKept) {
            const auto message = wait(jobs(db).message(QStringLiteral("m1")));
            QVERIFY(message);
            // The version 4 fixture has no column for this value, so the upgrade has to add one
            // that reads as absent for old rows.
            QCOMPARE(message->quickCode, std::nullopt);
            QCOMPARE(message->deleted, false);
            QCOMPARE(message->serverSeq, 4);
            // Found by its text and by its file's name.
            for (const char *words : {"\"напечатан\"*", "\"f\"* + \"pdf\"*"}) {
                // The first query matches the body of `m1`, the second its attachment `f.pdf`,
                // taken as the words `f` and `pdf`. For the version 4 and 5 fixtures a hit proves
                // that the upgrade indexed rows written before the index existed.
                const SearchResult found = wait(db.run([words](ChatStore &s) {
                    return SearchRows::find(s, QString::fromUtf8(words), 10);
                }));
                QCOMPARE(found.hits.size(), size_t(1));
                QCOMPARE(found.hits[0].message.id, QStringLiteral("m1"));
            }
        }
    }

    void booleanChecks_data()
    {
        QTest::addColumn<int>("fixture");
        QTest::addColumn<QByteArray>("insert");
        // `%1` stands for the boolean under test and is filled in by `booleanChecks`, which tries
        // 2 and -1 and then 1.
        const QByteArray message = "INSERT INTO local_messages (id, author_kind, status, "
                                   "created_at, deleted) VALUES ('x', 'support', 'read', 0, %1)";
        const QByteArray attachment =
            "INSERT INTO local_attachments (id, message_id, name, mime, bytes, kind, status, "
            "has_preview) VALUES ('x', 'm', 'n', 'm/t', 1, 'image', 'ready', %1)";
        // Fixture 0 means no prepared file, so the client creates the tables itself. Fixture 1
        // starts without the `deleted` column and without the attachments table, so both checks
        // must come from the upgrade.
        QTest::newRow("deleted, fresh file") << 0 << message;
        QTest::newRow("deleted, added by the upgrade from 1") << 1 << message;
        QTest::newRow("has_preview, fresh file") << 0 << attachment;
        QTest::newRow("has_preview, created by the upgrade from 1") << 1 << attachment;
    }

    void booleanChecks()
    {
        QFETCH(int, fixture);
        QFETCH(QByteArray, insert);
        const QString path = freshPath(QStringLiteral("checks.sqlite"));
        if (fixture)
            writeFixture(path, fixture);
        ChatDatabase db(path);
        // The text is copied before `replace`, which edits in place; otherwise the placeholder
        // would be gone after the first value.
        for (const char *bad : {"2", "-1"}) {
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     exec(db, QByteArray(insert).replace("%1", bad)));
        }
        // The accepted value gives the refusals their meaning: a missing column or a mistyped
        // statement would also have thrown above, but would fail here too. It reuses the id `x`,
        // so it also shows that the refused inserts left no row behind.
        exec(db, QByteArray(insert).replace("%1", "1"));
    }

    void timeStampsAreWholeSeconds()
    {
        ChatDatabase db(freshPath(QStringLiteral("times.sqlite")));
        // The fractions .900 and .100 tell cutting off from rounding: rounding would move the
        // first to 12:00:01, while both must read back as 12:00:00.
        wait(jobs(db).insert(localMessage(QStringLiteral("a"), at("2024-03-01T12:00:00.900"))));
        wait(jobs(db).insert(localMessage(QStringLiteral("b"), at("2024-03-01T12:00:00.100"))));
        const auto a = wait(jobs(db).message(QStringLiteral("local:a")));
        const auto b = wait(jobs(db).message(QStringLiteral("local:b")));
        QCOMPARE(a->createdAt, at("2024-03-01T12:00:00"));
        QCOMPARE(a->createdAt, b->createdAt);
        // Reads the raw column past the message type, to pin the stored form as a count of seconds
        // and not milliseconds.
        const qint64 stored = wait(db.run([](ChatStore &s) {
            auto st = s.connection().prepare(
                "SELECT created_at FROM local_messages WHERE id = 'local:a'");
            st.step();
            return st.integer(0);
        }));
        QCOMPARE(stored, at("2024-03-01T12:00:00").toSecsSinceEpoch());
    }

    void timeStampsReadAsLocalTime_data()
    {
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("local");
        // Berlin moves its clocks from 02:00 to 03:00 on 31 March 2024.
        QTest::newRow("winter") << "2024-01-15T11:30:00Z"
                                << "2024-01-15 12:30:00";
        // This row and the next are one second apart on either side of the change. 00:59:59Z plus
        // one hour is 01:59:59, and 01:00:00Z plus two hours is 03:00:00, so an offset taken from
        // the wrong side would show up as an hour's error.
        QTest::newRow("last second before the change") << "2024-03-31T00:59:59Z"
                                                       << "2024-03-31 01:59:59";
        QTest::newRow("first second after it") << "2024-03-31T01:00:00Z"
                                               << "2024-03-31 03:00:00";
        QTest::newRow("summer") << "2024-07-01T22:15:00Z"
                                << "2024-07-02 00:15:00";
    }

    void timeStampsReadAsLocalTime()
    {
        QFETCH(QString, utc);
        QFETCH(QString, local);
        // Kept so that the zone can be put back for the tests that follow.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps its own copy of the zone, so it has to be told to read the changed
        // variable.
        tzset();
        const QDateTime instant = QDateTime::fromString(utc, Qt::ISODate);
        const QDateTime read = EpochTime::localFromSeconds(instant.toSecsSinceEpoch());
        // Comparing two `QDateTime` values compares instants, whatever their zones, so this cannot
        // notice a wrong wall clock. The text and offset checks below do that.
        QCOMPARE(read, instant);
        QCOMPARE(read.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), local);
        QCOMPARE(read.offsetFromUtc(), instant.toLocalTime().offsetFromUtc());
        // A null array means the variable was not set at all, which differs from being set to an
        // empty string, so it is removed instead of restored.
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
    }

    void unknownStatusNameFailsTheRead_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("message") << QByteArray(
            "UPDATE local_messages SET status = 'archived' WHERE id = 'local:c1'");
        // Differs from the valid `ready` only in its capital letter, so names must match by case.
        QTest::newRow("attachment")
            << QByteArray("UPDATE local_attachments SET status = 'Ready' WHERE id = 'a1'");
    }

    void unknownStatusNameFailsTheRead()
    {
        QFETCH(QByteArray, damage);
        ChatDatabase db(freshPath(QStringLiteral("names.sqlite")));
        wait(jobs(db).insert(localMessage(QStringLiteral("c1"), at("2024-03-01T10:00:00"))));
        wait(jobs(db).insert(attachment(QStringLiteral("a1"), QStringLiteral("local:c1"))));
        // The update itself has to succeed: the table accepts the unknown name, and it is the read
        // that must refuse it.
        exec(db, damage);

        // The damaged table is worked out from the SQL text, and decides which read and which
        // watch are tried below.
        const bool message = damage.contains("local_messages");
        if (message)
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     wait(jobs(db).message(QStringLiteral("local:c1"))));
        else
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     wait(jobs(db).attachmentsOf(QStringLiteral("local:c1"))));

        QString error;
        QObject observer;
        auto onError = [&](const AppException &e) { error = e.message(); };
        auto subscription = message ? jobs(db).watchMessages().observe(
                                          &observer, [](const auto &) {}, onError)
                                    : jobs(db).watchAttachments().observe(
                                          &observer, [](const auto &) {}, onError);
        // The watch reports from the event loop, so the test keeps it running until the error
        // arrives. The message must then name the offending value.
        QTRY_VERIFY(!error.isEmpty());
        QVERIFY2(error.contains(message ? "archived" : "Ready"), qPrintable(error));
    }

    void damagedFileIsSetAside_data()
    {
        QTest::addColumn<bool>("notADatabase");
        QTest::addColumn<bool>("watchFirst");
        QTest::newRow("not a database, read first") << true << false;
        QTest::newRow("not a database, watched first") << true << true;
        QTest::newRow("damaged pages, read first") << false << false;
        QTest::newRow("damaged pages, watched first") << false << true;
    }

    void damagedFileIsSetAside()
    {
        QFETCH(bool, notADatabase);
        QFETCH(bool, watchFirst);
        const QString path = freshPath(QStringLiteral("kestrava_chat.sqlite"));
        // Set-aside files from earlier rows would break the check below that exactly one exists.
        for (const QString &old : filesBeside(path, QStringLiteral("*.corrupt-*")))
            QFile::remove(QFileInfo(path).dir().filePath(old));
        if (notADatabase) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Filler with no SQLite header, so the file cannot be recognised as a database at all.
            file.write(QByteArray(8192, 'x'));
        } else {
            {
                // Enough messages to fill several pages, written in one transaction. The scope
                // ends the database before its file is overwritten.
                ChatDatabase db(path);
                wait(db.transaction([](ChatStore &s) {
                    for (int i = 0; i < 400; ++i)
                        MessageRows::insert(s, serverMessage(QStringLiteral("m%1").arg(i), i));
                }));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Page 1 (the schema) stays readable; every table page after it is garbage.
            QVERIFY(file.size() > 6 * 4096);
            // Skips the first 4096 bytes, so the file still begins like a valid database and the
            // damage is met only when later pages are read.
            file.seek(4096);
            file.write(QByteArray(file.size() - 4096, '\xff'));
        }
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Taken before the store opens the path, as the reference for the byte-for-byte comparison
        // after the file is renamed.
        const QByteArray bytes = original.readAll();
        original.close();

        ChatDatabase db(path);
        QString error;
        std::vector<std::vector<LocalMessage>> results;
        QObject observer;
        // Declared outside the lambda so that the subscription outlives the call to `watch` and is
        // still held when the fresh store delivers its feed.
        WatchSubscription subscription;
        auto watch = [&] {
            subscription = jobs(db).watchMessages().observe(
                &observer, [&](const auto &rows) { results.push_back(rows); },
                [&](const AppException &e) { error = e.message(); });
        };
        if (watchFirst) {
            watch();
            QTRY_VERIFY2(error.contains(QStringLiteral("повреждён")), qPrintable(error));
        } else {
            // `QFAIL` covers the case where the read returns normally; only a `DatabaseError` gets
            // past this block.
            try {
                wait(jobs(db).messagesInFeedOrder());
                QFAIL("a damaged file was read without an error");
            } catch (const DatabaseError &e) {
                error = e.message();
            }
        }
        QVERIFY2(error.contains(QStringLiteral("повреждён")), qPrintable(error));
        // No feed may have been delivered from the damaged file, not even an empty one.
        QVERIFY(results.empty());

        // The damaged file is kept, byte for byte, under a new name; nothing was written over it.
        const QStringList aside =
            filesBeside(path, QStringLiteral("kestrava_chat.corrupt-*.sqlite"));
        QCOMPARE(aside.size(), 1);
        // The error has to tell the user the new name of the file.
        QVERIFY2(error.contains(aside.first()), qPrintable(error));
        QFile kept(QFileInfo(path).dir().filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);

        // The next statement starts a fresh store; an observer gets its (empty) feed.
        if (!watchFirst)
            watch();
        QCOMPARE(wait(jobs(db).lastServerSeq()), std::nullopt);
        QCOMPARE(userVersion(db), ChatSchema::version);
        settle(db);
        // Exactly one delivery in both orders, so neither the failure nor the new start may add an
        // extra feed.
        QCOMPARE(results.size(), 1u);
        QVERIFY(results.back().empty());
    }

private:
    /// What the tables' descriptions say, in the form of `schemaOf`.
    static QStringList expectedSchema()
    {
        // The tables are listed in name order, as `schemaOf` returns them. A new table has to be
        // inserted at its sorted place, not at the end.
        QStringList out;
        describe<AttachmentTable>(out);
        describe<MessageTable>(out);
        describe<TicketTable>(out);
        describe<SearchTextTable>(out);
        describe<SyncStateTable>(out);
        return out;
    }

    template <typename Table> static void describe(QStringList &out)
    {
        // The key is found by comparing the column's name with `Table::key` as text, so at most
        // one named column is marked. A non-nullable column gets ` NOT NULL`, and a null
        // `defaultValue` means no default.
        TableColumns::forEachColumn<Table>([&](int, const auto &column) {
            out << QStringLiteral("%1.%2 %3%4%5%6")
                       .arg(QLatin1String(Table::name), QLatin1String(column.name),
                            QLatin1String(TableColumns::sqlType(column.kind)),
                            column.nullable ? QString() : QStringLiteral(" NOT NULL"),
                            column.defaultValue
                                ? QStringLiteral(" DEFAULT ") + QLatin1String(column.defaultValue)
                                : QString(),
                            qstrcmp(column.name, Table::key) == 0 ? QStringLiteral(" KEY")
                                                                  : QString());
        });
    }
};

// Runs the tests with an event loop but no GUI, which the watches need. The moc output is included
// below because the `Q_OBJECT` class is declared in a .cpp file.
QTEST_GUILESS_MAIN(ChatSchemaTest)
#include "tst_chat_schema.moc"
