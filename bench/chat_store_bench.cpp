// Chat store benchmark. Prints, for one run on this machine:
//  1. the rate of storing 10,000 server messages with 2 attachments each through the store's own
//     operation for a server message (`MessageRows::saveFromServer`, what the sync runs for each),
//     grouped as the sync groups them (a page of 100 per transaction, a savepoint per message),
//     against raw SQLite inserting the same rows in one transaction;
//  2. with 10,000 messages stored, the time from a committed server message to the emission of
//     a watch of the whole feed (median, worst), against a raw read of the same feed;
//  3. what a feed does instead: commit -> the change naming the message -> that message and its
//     attachments read (median, worst), and reading the newest window of the newest ticket (up to
//     300), both against 2.
// Usage: chat_store_bench [--no-indexes] [folder]
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/FeedReads.h"
#include "support/StoreJobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>

namespace {

using Clock = std::chrono::steady_clock;
// A multiple of pageSize, because throughStore fills whole pages without checking for the end of
// its rows. The part that follows the writes adds 100 more messages, numbered from this value up.
constexpr int messageCount = 10000;
constexpr int pageSize = 100;
// Seconds since the epoch. Message i is created i seconds later, so ordering by creation time and
// by server number gives the same sequence.
const qint64 baseTime = 1'700'000'000;

// The default end is evaluated at each call, so one argument measures up to now. The latency loops
// pass both ends, because the second moment was stamped earlier inside a callback.
double msSince(Clock::time_point start, Clock::time_point end = Clock::now())
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

MessagePatch message(int i)
{
    MessagePatch m;
    m.id = QStringLiteral("msg-%1").arg(i);
    m.clientMessageId = i % 3 == 0 ? std::optional(QStringLiteral("c-%1").arg(i)) : std::nullopt;
    m.ticketId = QStringLiteral("ticket-%1").arg(i / 50);
    m.ticketNumber = qint64(1000 + i / 50);
    m.authorKind = i % 2 ? QStringLiteral("support") : QStringLiteral("terminal");
    m.authorName = QStringLiteral("Оператор поддержки");
    m.body = QStringLiteral("Сообщение номер %1: касса не печатает чек после обновления").arg(i);
    m.systemType = std::nullopt;
    m.serverSeq = qint64(i + 1);
    m.status = MessageStatus::delivered;
    m.createdAt = QDateTime::fromSecsSinceEpoch(baseTime + i);
    m.editedAt = std::nullopt;
    m.deleted = false;
    return m;
}

AttachmentPatch attachment(int i, int n)
{
    AttachmentPatch a;
    a.id = QStringLiteral("att-%1-%2").arg(i).arg(n);
    a.messageId = QStringLiteral("msg-%1").arg(i);
    a.name = QStringLiteral("screenshot-%1.png").arg(n);
    a.mime = QStringLiteral("image/png");
    a.bytes = qint64(100000 + i);
    a.kind = QStringLiteral("image");
    a.localPath = std::nullopt;
    a.width = qint64(1600);
    a.height = qint64(800);
    a.duration = std::nullopt;
    a.hasPreview = true;
    a.status = AttachmentStatus::ready;
    return a;
}

// Accepts SQLITE_DONE as well, since a finished INSERT step returns that instead of SQLITE_OK.
// Anything else ends the process with status 1, so no figure is printed for work that failed
// halfway.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The index counts from 1, as SQLite's bind calls do. SQLITE_TRANSIENT makes SQLite copy the
// bytes, which is needed because the UTF-8 buffer dies when this function returns.
void bindText(sqlite3_stmt *s, int i, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, i, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

// The same rows, in one transaction, with two prepared statements and nothing else.
double rawBaseline(const QString &path)
{
    {
        SqliteConnection schema(path); // same tables and indexes as the store's file
        schema.exec("PRAGMA journal_mode = WAL");
        ChatSchema::apply(schema);
    }
    sqlite3 *db = nullptr;
    // The store's flags: one thread per connection, so no per-call locking.
    check(sqlite3_open_v2(path.toUtf8().constData(), &db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
          db);
    check(sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *m = nullptr;
    sqlite3_stmt *a = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO local_messages (id, client_message_id, ticket_id, "
                             "ticket_number, author_kind, author_name, body, system_type, "
                             "server_seq, status, created_at, edited_at, deleted) VALUES "
                             "(?, ?, ?, ?, ?, ?, ?, NULL, ?, 'delivered', ?, NULL, 0)",
                             -1, &m, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO local_attachments (id, message_id, name, mime, bytes, "
                             "kind, local_path, width, height, duration, has_preview, status) "
                             "VALUES (?, ?, ?, ?, ?, ?, NULL, ?, ?, NULL, 1, 'ready')",
                             -1, &a, nullptr),
          db);
    std::vector<std::pair<MessagePatch, std::array<AttachmentPatch, 2>>> rows;
    for (int i = 0; i < messageCount; ++i)
        rows.push_back({message(i), {attachment(i, 1), attachment(i, 2)}});

    const auto start = Clock::now();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (const auto &[msg, atts] : rows) {
        bindText(m, 1, msg.id.value());
        if (msg.clientMessageId.value())
            bindText(m, 2, *msg.clientMessageId.value());
        else
            sqlite3_bind_null(m, 2);
        bindText(m, 3, *msg.ticketId.value());
        sqlite3_bind_int64(m, 4, *msg.ticketNumber.value());
        bindText(m, 5, msg.authorKind.value());
        bindText(m, 6, *msg.authorName.value());
        bindText(m, 7, *msg.body.value());
        sqlite3_bind_int64(m, 8, *msg.serverSeq.value());
        sqlite3_bind_int64(m, 9, msg.createdAt.value().toSecsSinceEpoch());
        check(sqlite3_step(m), db);
        sqlite3_reset(m);
        for (const auto &att : atts) {
            bindText(a, 1, att.id.value());
            bindText(a, 2, att.messageId.value());
            bindText(a, 3, att.name.value());
            bindText(a, 4, att.mime.value());
            sqlite3_bind_int64(a, 5, att.bytes.value());
            bindText(a, 6, att.kind.value());
            sqlite3_bind_int64(a, 7, *att.width.value());
            sqlite3_bind_int64(a, 8, *att.height.value());
            check(sqlite3_step(a), db);
            sqlite3_reset(a);
        }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    const double ms = msSince(start);
    sqlite3_finalize(m);
    sqlite3_finalize(a);
    sqlite3_close(db);
    return ms;
}

// The same rows as the server's message would give them: the attachments without the message id
// and local path, which the store decides.
ServerMessage serverMessage(int i)
{
    ServerMessage decoded;
    decoded.row = message(i);
    decoded.id = decoded.row.id.value();
    for (int n = 1; n <= 2; ++n) {
        AttachmentPatch a = attachment(i, n);
        a.messageId.clear();
        a.localPath.clear();
        decoded.attachments.push_back(std::move(a));
    }
    return decoded;
}

double throughStore(ChatDatabase &db)
{
    std::vector<ServerMessage> rows;
    for (int i = 0; i < messageCount; ++i)
        rows.push_back(serverMessage(i));
    jobs(db).hasMessage(QStringLiteral("-")).waitForFinished(); // open the file outside the timing

    const auto start = Clock::now();
    for (int first = 0; first < messageCount; first += pageSize) {
        auto page = db.transaction([&rows, first](ChatStore &s) {
            for (int i = first; i < first + pageSize; ++i)
                MessageRows::saveFromServer(s, rows[i]);
        });
        page.waitForFinished(); // the sync awaits each page before it asks for the next
    }
    return msSince(start);
}

// Reads the store's file through a connection of its own while the ChatDatabase is still open,
// which WAL permits. Preparing the query is timed, opening the handle is not.
double rawFeedRead(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    sqlite3_stmt *s = nullptr;
    const auto start = Clock::now();
    // The first sort key is 0 for numbered rows and 1 for the rest, so messages without a server
    // number come last; SQLite would otherwise sort NULL first.
    check(sqlite3_prepare_v2(db,
                             "SELECT * FROM local_messages ORDER BY server_seq IS NULL, "
                             "server_seq, created_at",
                             -1, &s, nullptr),
          db);
    // Summing a column's length makes the loop read a value from each row instead of merely
    // stepping. The total does not affect the time returned.
    qint64 sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        sum += sqlite3_column_bytes(s, 6);
    sqlite3_finalize(s);
    const double ms = msSince(start);
    sqlite3_close(db);
    return sum > 0 ? ms : ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool noIndexes = args.removeAll(QStringLiteral("--no-indexes")) > 0;
    QTemporaryDir temp;
    const QString folder = args.isEmpty() ? temp.path() : args.first();
    QDir(folder).mkpath(QStringLiteral("."));
    const QString basePath = QDir(folder).filePath(QStringLiteral("baseline.sqlite"));
    const QString storePath = QDir(folder).filePath(QStringLiteral("store.sqlite"));
    for (const QString &p : {basePath, storePath})
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(p + QLatin1String(suffix));

    std::printf("chat store benchmark: %d messages with 2 attachments each, WAL, "
                "synchronous=FULL, in %s\n",
                messageCount, qPrintable(folder));
    const double baseMs = rawBaseline(basePath);
    ChatDatabase db(storePath);
    if (noIndexes) {
        db.run([](ChatStore &s) {
              s.connection().exec("DROP INDEX local_messages_client_message_id");
              s.connection().exec("DROP INDEX local_attachments_message_id");
              s.connection().exec("DROP INDEX local_messages_server_seq");
          }).waitForFinished();
        std::printf("(store file without its indexes)\n");
    }
    const double storeMs = throughStore(db);
    const double baseRate = messageCount / (baseMs / 1000);
    const double storeRate = messageCount / (storeMs / 1000);
    std::printf("write  raw SQLite, one transaction:      %8.0f messages/s (%.0f ms)\n", baseRate,
                baseMs);
    std::printf("write  store, 100 per page, savepoints:  %8.0f messages/s (%.0f ms)\n", storeRate,
                storeMs);
    std::printf("write  ratio store/raw: %.2f (goal >= 0.25)\n", storeRate / baseRate);

    // Emission latency with the feed at 10,000 rows.
    QObject observer;
    int emissions = 0;
    size_t lastSize = 0;
    Clock::time_point emittedAt;
    QEventLoop loop;
    auto subscription = jobs(db).watchMessages().observe(&observer, [&](const auto &rows) {
        ++emissions;
        lastSize = rows.size();
        emittedAt = Clock::now();
        loop.quit();
    });
    loop.exec();
    std::vector<double> latencies;
    for (int i = 0; i < 50; ++i) {
        auto committedAt = std::make_shared<Clock::time_point>();
        MessagePatch next = message(messageCount + i);
        db.run([next, committedAt](ChatStore &s) {
            saveServerRow(s, next);
            *committedAt = Clock::now();
        });
        loop.exec();
        latencies.push_back(msSince(*committedAt, emittedAt));
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    const double rawRead = rawFeedRead(storePath);
    std::printf("watch  feed of %zu rows, commit -> emission: median %.1f ms, worst %.1f ms "
                "(goal: median < 30 ms)\n",
                lastSize, median, latencies.back());
    std::printf("watch  raw SQLite read of the same feed: %.1f ms; ratio median/raw %.2f\n",
                rawRead, median / rawRead);
    subscription.cancel();

    // The feed's way: the change names the message, and only its rows are read.
    std::vector<double> changeLatencies;
    Clock::time_point readAt;
    auto changes = db.watchChanges(
        ChatTable::messages | ChatTable::attachments, &observer, [&](const ChatChanges &changed) {
            if (changed.everyMessage) {
                loop.quit();
                return;
            }
            auto rows = db.run([ids = changed.messageIds](ChatStore &s) {
                              return std::make_pair(FeedReads::messagesWithIds(s, ids),
                                                    FeedReads::attachmentsOf(s, ids));
                          }).result();
            readAt = Clock::now();
            lastSize = rows.first.size();
            loop.quit();
        });
    loop.exec();
    for (int i = 0; i < 50; ++i) {
        auto committedAt = std::make_shared<Clock::time_point>();
        MessagePatch next = message(messageCount + 50 + i);
        db.run([next, committedAt](ChatStore &s) {
            saveServerRow(s, next);
            *committedAt = Clock::now();
        });
        loop.exec();
        changeLatencies.push_back(msSince(*committedAt, readAt));
    }
    std::sort(changeLatencies.begin(), changeLatencies.end());
    const double changeMedian = changeLatencies[changeLatencies.size() / 2];
    const auto windowStart = Clock::now();
    // The feed of the newest message's ticket, as the chat shows it (an empty filter passes only
    // messages without a ticket, and every message here has one).
    const FeedFilter newestTicket{message(messageCount + 99).ticketId.value().value(), true};
    const size_t windowRows = db.run([newestTicket](ChatStore &s) {
                                    return FeedReads::window(s, newestTicket, 301).size();
                                }).result();
    const double windowMs = msSince(windowStart);
    std::printf("change commit -> changed message read (%zu row): median %.2f ms, worst %.2f ms; "
                "ratio to the whole-feed emission %.3f\n",
                lastSize, changeMedian, changeLatencies.back(), changeMedian / median);
    std::printf(
        "change newest window of its ticket, %zu rows read: %.2f ms; ratio to the whole-feed "
        "emission %.3f\n",
        windowRows, windowMs, windowMs / median);
    return 0;
}
