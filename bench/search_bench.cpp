// Search benchmark, over 100,000 stored messages (one in ten with a file) of a support
// conversation. Prints, for one run on this machine:
//  1. the message index's schema step over a store of the layout before it, against inserting
//     the same messages raw into that store (the C API, one transaction);
//  2. the store's size with the index and without it;
//  3. typical searches through the store (`SearchRows::find` on the store's worker, newest 200
//     with their files and tickets, from the cashier's text) against the same FTS5 query run raw
//     (the C API on a connection of its own, every column read), medians;
//  4. the feed opened at a message 50,000 back against the feed shown at the newest, medians.
// Usage: search_bench [messages (100000)]
#include "Median.h"
#include "SearchCorpus.h"
#include "features/chat/domain/SearchTerms.h"
#include "features/chat/presentation/feed/MessageFeedModel.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/SearchRows.h"
#include "support/StoreJobs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const qint64 baseTime = 1'700'000'000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

double megabytes(const QString &path)
{
    return double(QFileInfo(path).size()) / 1e6;
}

/// An empty store of the layout before the message index.
void makePreviousLayout(const QString &path)
{
    {
        ChatDatabase db(path);
        db.run([](ChatStore &) {}).waitForFinished();
    }
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    exec(db, "DROP TRIGGER search_message_added; DROP TRIGGER search_message_changed; "
             "DROP TRIGGER search_message_removed; DROP TRIGGER search_file_added; "
             "DROP TRIGGER search_file_changed; DROP TRIGGER search_file_removed; "
             "DROP TABLE search_index; DROP TABLE search_text; PRAGMA user_version = 5");
    sqlite3_close(db);
}

/// Inserts `count` messages (every tenth with a file) raw; answers the time it took.
double insertRaw(const QString &path, int count)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    exec(db, "PRAGMA journal_mode = WAL");
    const auto start = Clock::now();
    exec(db, "BEGIN");
    sqlite3_stmt *message = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO local_messages (id, author_kind, author_name, status, "
                             "created_at, server_seq, body) VALUES (?, ?, ?, 'read', ?, ?, ?)",
                             -1, &message, nullptr),
          db);
    sqlite3_stmt *file = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO local_attachments (id, message_id, name, mime, bytes, "
                             "kind, status) VALUES (?, ?, ?, 'application/pdf', 1000, "
                             "'document', 'ready')",
                             -1, &file, nullptr),
          db);
    for (int i = 1; i <= count; ++i) {
        const QByteArray id = "m" + QByteArray::number(i);
        const QByteArray body = SearchCorpus::body(i).toUtf8();
        sqlite3_bind_text(message, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(message, 2, i % 2 ? "support" : "terminal", -1, SQLITE_STATIC);
        sqlite3_bind_text(message, 3, "Анна", -1, SQLITE_STATIC);
        sqlite3_bind_int64(message, 4, baseTime + qint64(i) * 60);
        sqlite3_bind_int64(message, 5, i);
        sqlite3_bind_text(message, 6, body.constData(), int(body.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(message), db);
        sqlite3_reset(message);
        if (i % 10 == 0) {
            const QByteArray fileId = "a" + QByteArray::number(i);
            const QByteArray name = SearchCorpus::fileName(i).toUtf8();
            sqlite3_bind_text(file, 1, fileId.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(file, 2, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(file, 3, name.constData(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(file), db);
            sqlite3_reset(file);
        }
    }
    sqlite3_finalize(message);
    sqlite3_finalize(file);
    exec(db, "COMMIT");
    const double ms = msSince(start);
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
    return ms;
}

/// The query the store runs, raw: every column of the newest 201 matching messages with their
/// tickets.
double searchRaw(sqlite3 *db, const QString &expression, qsizetype *rows)
{
    static const char *sql =
        "SELECT m.* , t.number, t.subject, t.status FROM search_index "
        "JOIN search_text s ON s.row = search_index.rowid "
        "JOIN local_messages m ON m.id = s.message_id "
        "LEFT JOIN local_tickets t ON t.id = m.ticket_id "
        "WHERE search_index MATCH ?1 AND m.deleted = 0 "
        "ORDER BY m.server_seq IS NULL DESC, m.server_seq DESC, m.created_at DESC, m.id DESC "
        "LIMIT 201";
    const auto start = Clock::now();
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
    const QByteArray utf8 = expression.toUtf8();
    sqlite3_bind_text(s, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    *rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            sqlite3_column_text(s, c);
        ++*rows;
    }
    sqlite3_finalize(s);
    return msSince(start);
}

/// Runs the event loop until `done` holds, checking after each of `model`'s changes.
template <typename Done> void waitFor(MessageFeedModel &model, Done done)
{
    QEventLoop loop;
    const auto recheck = [&] {
        if (done())
            loop.quit();
    };
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &loop, recheck);
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &loop, recheck);
    QObject::connect(&model, &QAbstractItemModel::modelReset, &loop, recheck);
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &loop, recheck);
    QObject::connect(&model, &MessageFeedModel::positioned, &loop, recheck);
    if (!done())
        loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kestrava_chat.sqlite"));
    std::printf("search benchmark: %d messages, one in ten with a file\n", count);

    // 1, 2: the schema step against the raw insert, and the sizes.
    makePreviousLayout(path);
    const double raw = insertRaw(path, count);
    const double without = megabytes(path);
    ChatDatabase db(path);
    auto start = Clock::now();
    const SchemaUpgrade upgrade = db.run([](ChatStore &s) { return s.upgrade(); }).result();
    const double step = msSince(start);
    if (upgrade.steps != std::vector<int>{6}) {
        std::fprintf(stderr, "the store did not take the index's step\n");
        return 1;
    }
    db.run([](ChatStore &s) {
          s.connection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
      }).waitForFinished();
    const double with = megabytes(path);
    std::printf("schema step over %d messages: %.0f ms; raw insert of them: %.0f ms; ratio %.2f\n",
                count, step, raw, step / raw);
    std::printf("store size with the index: %.1f MB; without: %.1f MB; ratio %.2f\n", with, without,
                with / without);

    // 3: searches through the store against the raw query.
    sqlite3 *reader = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr),
          reader);
    const QStringList typical{QStringLiteral("принтер"),         QStringLiteral("не печатает"),
                              QStringLiteral("\"не печатает\""), QStringLiteral("фискальный накоп"),
                              QStringLiteral("отчёт смен"),      QStringLiteral("инструкция")};
    double oursTotal = 0;
    double rawTotal = 0;
    for (const QString &text : typical) {
        std::vector<double> ours;
        std::vector<double> base;
        qsizetype found = 0;
        qsizetype rows = 0;
        for (int r = 0; r < 15; ++r) {
            start = Clock::now();
            const QString expression = SearchTerms::matchExpression(text);
            const SearchResult result = db.run([expression](ChatStore &s) {
                                              return SearchRows::find(s, expression, 200);
                                          }).result();
            ours.push_back(msSince(start));
            found = qsizetype(result.hits.size());
            base.push_back(searchRaw(reader, SearchTerms::matchExpression(text), &rows));
        }
        oursTotal += median(ours);
        rawTotal += median(base);
        std::printf("search «%s»: store median %.2f ms (%lld shown), raw median %.2f ms (%lld "
                    "rows); ratio %.2f\n",
                    qPrintable(text), median(ours), qint64(found), median(base), qint64(rows),
                    median(ours) / median(base));
    }
    std::printf("search, sum of the medians: store %.2f ms, raw %.2f ms; ratio %.2f\n", oursTotal,
                rawTotal, oursTotal / rawTotal);
    sqlite3_close(reader);

    // 4: the feed opened 50,000 back against the feed at the newest.
    const QString newest = QStringLiteral("m%1").arg(count);
    const QString farBack = QStringLiteral("m%1").arg(std::max(1, count - 50000));
    MessageFeedModel feed;
    feed.setSource(&db);
    waitFor(feed, [&] { return feed.rowOf(newest) >= 0; });
    std::vector<double> around;
    std::vector<double> atNewest;
    for (int r = 0; r < 15; ++r) {
        start = Clock::now();
        int positioned = 0;
        QObject::connect(
            &feed, &MessageFeedModel::positioned, &feed, [&] { ++positioned; },
            Qt::SingleShotConnection);
        feed.showAround(farBack);
        waitFor(feed, [&] { return positioned > 0; });
        around.push_back(msSince(start));
        start = Clock::now();
        feed.showNewest();
        waitFor(feed, [&] { return feed.rowOf(newest) >= 0; });
        atNewest.push_back(msSince(start));
    }
    std::printf("feed opened %d back: median %.2f ms; feed at the newest: median %.2f ms; ratio "
                "%.2f\n",
                count - farBack.mid(1).toInt(), median(around), median(atNewest),
                median(around) / median(atNewest));
    return 0;
}
