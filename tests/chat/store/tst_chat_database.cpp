// The chat store's operations and watched queries, against a real file in the test's home.
#include "features/chat/store/FeedReads.h"
#include "support/Await.h"
#include "support/ChatStoreSupport.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QTest>
#include <stdexcept>

using namespace ChatStoreSupport;

namespace {

/// Collects every result a watched query delivers.
template <typename T> struct Recorder
{
    // Declared first and so destroyed last: the subscription goes first, while the vectors its
    // callbacks write to still exist. Being a QObject, it also keeps a Recorder from being copied
    // or moved, which matters because both callbacks hold `this`.
    QObject context;
    std::vector<T> results;
    QStringList errors;
    WatchSubscription subscription;

    // Results come in through the event loop, so a test has to let it turn (settle, wait or a QTRY
    // macro) before it looks at `results` or `errors`.
    explicit Recorder(const WatchedQuery<T> &query)
    {
        subscription = query.observe(
            &context, [this](const T &value) { results.push_back(value); },
            [this](const AppException &e) { errors << e.message(); });
    }
};

// A failed message with almost every column filled, so that comparing whole rows after a write
// shows a column that was lost or changed by mistake.
LocalMessage fullLocalRow()
{
    LocalMessage row;
    row.id = QStringLiteral("local:c9");
    row.clientMessageId = QStringLiteral("c9");
    row.ticketId = QStringLiteral("t1");
    row.ticketNumber = 12;
    row.authorKind = QStringLiteral("terminal");
    row.authorName = QStringLiteral("Касса 1");
    row.body = QStringLiteral("Принтер не печатает");
    // Left null on purpose, like the server sequence below: the round trip has to bring back nulls
    // as nulls.
    row.systemType = std::nullopt;
    row.serverSeq = std::nullopt;
    row.status = MessageStatus::failed;
    row.error = QStringLiteral("Нет соединения с сервером");
    row.createdAt = at("2024-03-01T10:00:00");
    row.editedAt = at("2024-03-01T10:05:00");
    row.deleted = false;
    row.quickCode = QStringLiteral("printer");
    return row;
}

// Inserts the same message twice and then reads the outbox, with each step awaited. The refused
// duplicate must reach the coroutine as an exception at its co_await and leave the first row in
// place, which gives "duplicate refused" and then "local:c1". `db` is held by reference and has to
// outlive the coroutine.
QCoro::Task<QStringList> sendAndFail(ChatDatabase &db)
{
    co_await jobs(db).insert(localMessage(QStringLiteral("c1"), at("2024-03-01T10:00:00")));
    QStringList seen;
    // C++ does not allow co_await inside a handler, so the handler just notes the refusal and the
    // next read waits until after it.
    try {
        co_await jobs(db).insert(localMessage(QStringLiteral("c1"), at("2024-03-01T10:00:00")));
    } catch (const DatabaseError &e) {
        seen << QStringLiteral("duplicate refused");
    }
    const auto rows = co_await jobs(db).outgoing();
    seen << ids(rows);
    co_return seen;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, so every test starts with an empty
// store and may reuse ids such as "c1" or "s1". Reads and writes go to the database's worker and
// come back as futures, and `wait` turns one into its value or rethrows its exception.
class ChatDatabaseTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatDatabase> db;

private slots:
    void init() { db = std::make_unique<ChatDatabase>(freshPath(QStringLiteral("chat.sqlite"))); }
    // Runs once the test function has returned, so its recorders have already dropped their
    // subscriptions when the database closes.
    void cleanup() { db.reset(); }

    void waitingToSendCountsWhatTheOutboxStillHolds()
    {
        Recorder<int> waiting(jobs(*db).watchWaitingToSend());
        QTRY_COMPARE(waiting.results, std::vector<int>{0});
        int n = 0;
        // One row for each status, with ids local:1 (queued) to local:6 (failed). Queued, sending
        // and failed count as waiting, the other three do not, hence 3 below.
        for (const MessageStatus status :
             {MessageStatus::queued, MessageStatus::sending, MessageStatus::sent,
              MessageStatus::delivered, MessageStatus::read, MessageStatus::failed}) {
            wait(jobs(*db).insert(
                localMessage(QString::number(++n), at("2024-03-01T10:00:00"), status)));
        }
        // Looks at the latest result alone, because the inserts may be reported one by one or
        // several together.
        QTRY_COMPARE(waiting.results.back(), 3);

        // Delivered at last: it no longer counts.
        MessagePatch sent;
        // A patch with nothing but a status: local:1 goes from queued to sent, and the count from
        // 3 to 2.
        sent.status = MessageStatus::sent;
        wait(jobs(*db).update(QStringLiteral("local:1"), sent));
        QTRY_COMPARE(waiting.results.back(), 2);
        QVERIFY(waiting.errors.isEmpty());
    }

    void idleWorkerGivesBackItsCache()
    {
        // About 2 MB of rows, read once: the page cache is full.
        wait(db->run([](ChatStore &store) {
            // 2000 rows of 1000 random bytes each make the 2 MB. The recursive query counts from 1
            // to 2000 to produce them.
            store.connection().exec("CREATE TABLE filler(x BLOB); WITH RECURSIVE n(i) AS "
                                    "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                    "INSERT INTO filler SELECT randomblob(1000) FROM n");
        }));
        // Scanning the whole table brings its pages into the cache, and the size is taken in the
        // same job, before the worker can fall idle.
        const auto readAll = [](ChatStore &store) {
            auto sum = store.connection().prepare("SELECT sum(length(x)) FROM filler");
            sum.step();
            return store.connection().cacheBytes();
        };
        const qint64 full = wait(db->run(readAll));
        QVERIFY2(full > 1'000'000, QByteArray::number(full));

        // Jobs coming closer together than the quiet period keep it, however long that goes on.
        const auto cached = [](ChatStore &store) { return store.connection().cacheBytes(); };
        // Half the quiet period between jobs: the loop makes four rounds (0.5, 1, 1.5 and 2
        // periods), so the total passes the quiet period while no single gap reaches it. Each
        // measurement is itself a job and starts the quiet period anew.
        const auto gap = DatabaseWorker::quietPeriod / 2;
        for (auto spent = gap; spent <= 2 * DatabaseWorker::quietPeriod; spent += gap) {
            QTest::qWait(int(gap.count()));
            QCOMPARE(wait(db->run(cached)), full);
        }

        // Once nothing came for the quiet period, it is given back; the rows read the same.
        QTest::qWait(int((DatabaseWorker::quietPeriod + gap).count()));
        // Measured without reading the table again, since `readAll` would fill the cache and hide
        // that it had been emptied.
        const qint64 idle = wait(db->run(cached));
        QVERIFY2(idle < full / 10, QByteArray::number(idle));
        // Scanning the same rows again brings the cache back to exactly its former size, so giving
        // it back cost a re-read and no data.
        QCOMPARE(wait(db->run(readAll)), full);
    }

    // Awaited on the UI thread, every call waits for the worker without holding the loop: the
    // worker answers only once it has seen the loop turn, so a call that waited by blocking the
    // loop would stand still for the whole hold.
    void awaitedFromACoroutine()
    {
        // Declared before the held job, which keeps a reference to it on the worker thread.
        EventLoopChecker loop;
        // Issued first, so it occupies the worker and the coroutine's calls queue up behind it
        // until the loop has turned ten times.
        auto held = db->run([&loop](ChatStore &) { return loop.waitForTicks(10); });
        const QStringList seen = awaitTurning(loop, sendAndFail(*db));
        QCOMPARE(seen, (QStringList{"duplicate refused", "local:c1"}));
        // True means the ticks were really seen. Waiting here also makes sure the job is over
        // before `loop` goes out of scope.
        QVERIFY(wait(held));
    }

    // A patch tells three cases apart for a column: absent (left alone), present with a value, and
    // present but NULL. Each step below changes one column and compares the whole row, so a write
    // that touched a neighbouring column would show.
    void updateWritesOnlyPresentColumns()
    {
        const LocalMessage row = fullLocalRow();
        wait(jobs(*db).insert(TableColumns::patchOf<MessageTable>(row)));
        QCOMPARE(wait(jobs(*db).message(row.id)), row);

        MessagePatch statusOnly;
        statusOnly.status = MessageStatus::sending;
        // The result is the number of rows changed: 1 here, and 0 for the unknown id at the end,
        // which is not an error.
        QCOMPARE(wait(jobs(*db).update(row.id, statusOnly)), 1);
        LocalMessage expected = row;
        expected.status = MessageStatus::sending; // `error` stays as it was
        QCOMPARE(wait(jobs(*db).message(row.id)), expected);

        MessagePatch clearBody;
        clearBody.body = std::nullopt; // present and NULL
        wait(jobs(*db).update(row.id, clearBody));
        // `expected` carries on from the previous step, so this also checks that the status set
        // before survived the second patch.
        expected.body = std::nullopt;
        QCOMPARE(wait(jobs(*db).message(row.id)), expected);

        QCOMPARE(wait(jobs(*db).update(QStringLiteral("missing"), statusOnly)), 0);
    }

    void insertRefusesIncompleteOrDuplicateRows()
    {
        MessagePatch noAuthor = localMessage(QStringLiteral("c1"), at("2024-03-01"));
        // clear() takes the column out of the patch, unlike assigning std::nullopt, which would
        // write NULL. The insert then lacks a required column and must leave no row behind.
        noAuthor.authorKind.clear();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, wait(jobs(*db).insert(noAuthor)));
        QVERIFY(!wait(jobs(*db).hasMessage(QStringLiteral("local:c1"))));

        // Defaults fill the absent columns.
        AttachmentPatch staged = attachment(QStringLiteral("a1"), QStringLiteral("m1"));
        wait(jobs(*db).insert(staged));
        const auto stored = wait(jobs(*db).attachment(QStringLiteral("a1")));
        QCOMPARE(stored->progress, 0);
        QCOMPARE(stored->hasPreview, false);
        QCOMPARE(stored->localPath, std::nullopt);

        // The same id with another name: the insert must fail and not replace the row, so the
        // stored name is still photo.png.
        staged.name = QStringLiteral("other.png");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, wait(jobs(*db).insert(staged)));
        QCOMPARE(wait(jobs(*db).attachment(QStringLiteral("a1")))->name,
                 QStringLiteral("photo.png"));

        // An upsert without every required column can only update an existing row.
        AttachmentPatch progress;
        // Just an id and a progress. For a1 that is enough, as the row exists and takes 40; for a2
        // there is nothing to update and too little to insert, so it throws and stores nothing.
        progress.id = QStringLiteral("a1");
        progress.progress = qint64(40);
        wait(jobs(*db).upsert(progress));
        QCOMPARE(wait(jobs(*db).attachment(QStringLiteral("a1")))->progress, 40);
        progress.id = QStringLiteral("a2");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, wait(jobs(*db).upsert(progress)));
        QCOMPARE(wait(jobs(*db).attachment(QStringLiteral("a2"))), std::nullopt);
    }

    // A message sent from here exists first as a local row and later comes back from the server
    // under another id. The client id ties the two together, and the feed has to see the local row
    // replaced in a single step.
    void upsertFromServerSwapsTheLocalRowInOneEmission()
    {
        wait(jobs(*db).upsertFromServer(serverMessage(QStringLiteral("s1"), 1)));
        wait(jobs(*db).insert(localMessage(QStringLiteral("c2"), at("2024-03-01T10:01:00"))));
        Recorder<std::vector<LocalMessage>> feed(jobs(*db).watchMessages());
        // Lets the first result arrive before the counts below are taken. Otherwise the swap could
        // be folded into it and the test would not see a separate emission.
        settle(*db);
        QCOMPARE(feed.results.size(), 1u);
        QCOMPARE(ids(feed.results.back()), (QStringList{"s1", "local:c2"}));

        MessagePatch answer = serverMessage(QStringLiteral("s2"), 2, "terminal");
        // Without this client id the store could not tell that s2 is the sent form of local:c2,
        // and the feed would show both.
        answer.clientMessageId = QStringLiteral("c2");
        wait(jobs(*db).upsertFromServer(answer));
        settle(*db);
        // Never both rows, never neither: the swap arrives as one new result.
        QCOMPARE(feed.results.size(), 2u);
        QCOMPARE(ids(feed.results.back()), (QStringList{"s1", "s2"}));
        QCOMPARE(feed.results.back().back().clientMessageId, QStringLiteral("c2"));
    }

    // A server copy of a message already stored must overwrite what it carries (body, status) and
    // leave alone the columns its patch lacks, here the error and the quick code.
    void upsertFromServerKeepsWhatItDoesNotCarry()
    {
        MessagePatch first = serverMessage(QStringLiteral("s1"), 1, "terminal");
        first.clientMessageId = QStringLiteral("c1");
        wait(jobs(*db).upsertFromServer(first));
        MessagePatch local;
        local.error = QStringLiteral("old error");
        local.quickCode = QStringLiteral("q1");
        wait(jobs(*db).update(QStringLiteral("s1"), local));
        // Another local row with no client id, which a null client id must not match.
        MessagePatch orphan = localMessage(QStringLiteral("c3"), at("2024-03-01"));
        // Present and NULL. If two null client ids counted as equal, saving s2 below would swallow
        // this row; the final list shows that local:c3 is still there.
        orphan.clientMessageId = std::nullopt;
        wait(jobs(*db).insert(orphan));

        MessagePatch again = first;
        again.body = QStringLiteral("edited");
        again.status = MessageStatus::read;
        wait(jobs(*db).upsertFromServer(again));
        const auto stored = wait(jobs(*db).message(QStringLiteral("s1")));
        QCOMPARE(stored->body, QStringLiteral("edited"));
        QCOMPARE(stored->status, MessageStatus::read);
        QCOMPARE(stored->error, QStringLiteral("old error"));
        QCOMPARE(stored->quickCode, QStringLiteral("q1"));

        MessagePatch noClient = serverMessage(QStringLiteral("s2"), 2);
        noClient.clientMessageId = std::nullopt;
        wait(jobs(*db).upsertFromServer(noClient));
        QCOMPARE(ids(wait(jobs(*db).messagesInFeedOrder())), (QStringList{"s1", "s2", "local:c3"}));
    }

    // Marking as read up to a sequence touches a row when all of this holds: the terminal wrote
    // it, it is delivered, and its sequence is known and not above the bound. Each row after the
    // first breaks one or more of these conditions.
    void markOwnReadUpToASequence()
    {
        struct Row
        {
            const char *id;
            const char *author;
            MessageStatus status;
            std::optional<qint64> seq;
            MessageStatus after;
        };
        // With the bound at 10, own10 sits exactly on it and is included, while own11 is one past
        // it. ownLocal has no sequence, and a null must not pass as a low number.
        const Row rows[] = {
            {"own10", "terminal", MessageStatus::delivered, 10, MessageStatus::read},
            {"own11", "terminal", MessageStatus::delivered, 11, MessageStatus::delivered},
            {"ownFailed", "terminal", MessageStatus::failed, 3, MessageStatus::failed},
            {"ownLocal", "terminal", MessageStatus::delivered, std::nullopt,
             MessageStatus::delivered},
            {"support5", "support", MessageStatus::delivered, 5, MessageStatus::delivered},
        };
        for (const Row &row : rows) {
            MessagePatch m = serverMessage(QString::fromLatin1(row.id), row.seq, row.author);
            m.status = row.status;
            wait(jobs(*db).insert(m));
        }
        // One row changed out of five; the loop below then checks that the other four kept their
        // status.
        QCOMPARE(wait(jobs(*db).markOwnRead(10)), 1);
        for (const Row &row : rows)
            QCOMPARE(wait(jobs(*db).message(QString::fromLatin1(row.id)))->status, row.after);
    }

    // Rows are written in the order 7, late, 3, early, so neither insertion order nor its reverse
    // could give the expected feed. Server rows come by sequence, then the rows without one by
    // their creation time.
    void feedOrderPutsLocalRowsLast()
    {
        wait(jobs(*db).upsertFromServer(serverMessage(QStringLiteral("seq7"), 7)));
        wait(jobs(*db).insert(localMessage(QStringLiteral("late"), at("2024-03-01T10:00:05"))));
        wait(jobs(*db).upsertFromServer(serverMessage(QStringLiteral("seq3"), 3)));
        wait(jobs(*db).insert(localMessage(QStringLiteral("early"), at("2024-03-01T10:00:01"))));
        Recorder<std::vector<LocalMessage>> feed(jobs(*db).watchMessages());
        QTRY_COMPARE(feed.results.size(), 1u);
        QCOMPARE(ids(feed.results.front()),
                 (QStringList{"seq3", "seq7", "local:early", "local:late"}));

        // The newest end alone, the window a feed shows of a long history: the same rows as the
        // whole feed's tail.
        const QStringList whole = ids(feed.results.front());
        const FeedFilter everyTicket{QStringLiteral("t1"), true};
        // With four rows in the feed, counts 1 to 3 cut it, 4 takes it exactly, and 10 asks for
        // more than there is and must return all four.
        for (const int count : {1, 2, 3, 4, 10}) {
            auto window = db->run([everyTicket, count](ChatStore &s) {
                return FeedReads::window(s, everyTicket, count);
            });
            const QStringList newest = ids(wait(window));
            // The expected tail starts at size minus count: 4 - 3 = 1 skips just seq3. For a count
            // of 10 the difference would be -6, so it is held at 0.
            QCOMPARE(newest, whole.mid(std::max<qsizetype>(0, whole.size() - count)));
        }
    }

    // The sending row is the oldest of all and still stays out, since picking it up again would
    // send it twice. The failed row goes before the queued one because it is two seconds older,
    // not because of its status.
    void outgoingTakesQueuedAndFailedOldestFirst()
    {
        wait(jobs(*db).insert(localMessage(QStringLiteral("q"), at("2024-03-01T10:00:03"))));
        wait(jobs(*db).insert(
            localMessage(QStringLiteral("f"), at("2024-03-01T10:00:01"), MessageStatus::failed)));
        wait(jobs(*db).insert(
            localMessage(QStringLiteral("s"), at("2024-03-01T10:00:00"), MessageStatus::sending)));
        wait(jobs(*db).upsertFromServer(serverMessage(QStringLiteral("d"), 1, "terminal")));
        QCOMPARE(ids(wait(jobs(*db).outgoing())), (QStringList{"local:f", "local:q"}));
    }

    // Both bounds are null, not 0, while no row has a sequence, and a local row does not change
    // that.
    void sequenceBoundsAndSyncState()
    {
        QCOMPARE(wait(jobs(*db).lastServerSeq()), std::nullopt);
        wait(jobs(*db).insert(localMessage(QStringLiteral("c1"), at("2024-03-01"))));
        QCOMPARE(wait(jobs(*db).lastServerSeq()), std::nullopt);
        QCOMPARE(wait(jobs(*db).firstServerSeq()), std::nullopt);
        // The higher sequence is saved first, so a bound that followed insertion order would come
        // out the wrong way round.
        wait(jobs(*db).upsertFromServer(serverMessage(QStringLiteral("a"), 7)));
        wait(jobs(*db).upsertFromServer(serverMessage(QStringLiteral("b"), 3)));
        QCOMPARE(wait(jobs(*db).lastServerSeq()), 7);
        QCOMPARE(wait(jobs(*db).firstServerSeq()), 3);

        QCOMPARE(wait(jobs(*db).getSync(QStringLiteral("last_change_seq"))), std::nullopt);
        wait(jobs(*db).setSync(QStringLiteral("last_change_seq"), QStringLiteral("10")));
        wait(jobs(*db).setSync(QStringLiteral("last_change_seq"), QStringLiteral("12")));
        QCOMPARE(wait(jobs(*db).getSync(QStringLiteral("last_change_seq"))), QStringLiteral("12"));
        // Setting a key twice must replace its value. Reading the key back would not reveal a
        // leftover second row, so the table is counted directly.
        const int rows = wait(db->run([](ChatStore &s) {
            auto st = s.connection().prepare("SELECT COUNT(*) FROM sync_state");
            st.step();
            return int(st.integer(0));
        }));
        QCOMPARE(rows, 1);
    }

    // Puts a row in each of messages, attachments, tickets and the sync state, so that a table
    // left out of the wipe would show up in the checks after it.
    void wipeEmptiesEveryTable()
    {
        wait(jobs(*db).upsertFromServer(serverMessage(QStringLiteral("s1"), 1)));
        wait(jobs(*db).insert(attachment(QStringLiteral("a1"), QStringLiteral("s1"))));
        TicketPatch ticket;
        ticket.id = QStringLiteral("t1");
        ticket.number = qint64(5);
        ticket.status = QStringLiteral("open");
        ticket.openedAt = at("2024-03-01T09:00:00");
        ticket.lastMessageAt = at("2024-03-01T09:30:00");
        wait(jobs(*db).upsert(ticket));
        wait(jobs(*db).setSync(QStringLiteral("terminal_id"), QStringLiteral("term-1")));
        // Watching starts after the writes, so the first result already holds the ticket and the
        // wipe accounts for exactly one more.
        Recorder<std::vector<LocalTicket>> tickets(jobs(*db).watchTickets());
        Recorder<std::optional<QString>> quick(jobs(*db).watchSync());
        settle(*db);
        QCOMPARE(tickets.results.back().size(), 1u);
        QCOMPARE(tickets.results.back().front().lastMessageAt, at("2024-03-01T09:30:00"));

        wait(jobs(*db).wipe());
        settle(*db);
        QCOMPARE(wait(jobs(*db).getSync(QStringLiteral("terminal_id"))), std::nullopt);
        QCOMPARE(wait(jobs(*db).lastServerSeq()), std::nullopt);
        QVERIFY(wait(jobs(*db).attachmentsOf(QStringLiteral("s1"))).empty());
        QCOMPARE(tickets.results.size(), 2u);
        QVERIFY(tickets.results.back().empty());
        // Its table changed, so it ran again; there were no quick messages before or after.
        QCOMPARE(quick.results, (std::vector<std::optional<QString>>{std::nullopt, std::nullopt}));
    }

    // When a local message gets its server id, its staged attachments have to move along.
    // Rebinding returns how many moved: two, as the row of the other message stays where it is.
    void attachmentsFollowTheirMessage()
    {
        wait(jobs(*db).insert(attachment(QStringLiteral("local:1"), QStringLiteral("local:c1"))));
        wait(jobs(*db).insert(attachment(QStringLiteral("local:2"), QStringLiteral("local:c1"))));
        wait(jobs(*db).insert(attachment(QStringLiteral("x"), QStringLiteral("other"))));
        QCOMPARE(
            wait(jobs(*db).rebindAttachments(QStringLiteral("local:c1"), QStringLiteral("s1"))), 2);
        wait(jobs(*db).insert(attachment(QStringLiteral("srv"), QStringLiteral("s1"))));
        const auto rows = wait(jobs(*db).attachmentsOf(QStringLiteral("s1")));
        QCOMPARE(rows.size(), 3u);
        QCOMPARE(rows[0].id, QStringLiteral("local:1"));
        QCOMPARE(rows[2].id, QStringLiteral("srv"));
        // With `true` the two staged rows go and one row stays, so the server's own attachment is
        // not lost together with the local copies.
        QCOMPARE(wait(jobs(*db).deleteAttachmentsOf(QStringLiteral("s1"), true)), 2);
        QCOMPARE(wait(jobs(*db).attachmentsOf(QStringLiteral("s1"))).size(), 1u);
    }

    // Follows which message ids each write reports as changed. A feed can refresh just those rows,
    // so a missing id would leave a stale one on screen and a needless "every message" would cost
    // a full reload.
    void serverMessagesNameWhatTheyChange()
    {
        // What one write changed, as a feed hears of it.
        auto changesOf = [this](std::function<void(ChatStore &)> write) {
            return wait(db->run([write](ChatStore &s) {
                // Throws away whatever earlier writes left noted, so that the second call returns
                // the changes of `write` alone. All three steps share one job, and no other write
                // can come in between.
                s.takeChanges();
                write(s);
                return s.takeChanges();
            }));
        };
        // Builds a message as the decoder would hand it over. The deletion flag is set both on the
        // message and on its row, so that the two agree.
        auto fromServer = [](const QString &id, QStringList attachmentIds, bool deleted = false) {
            ServerMessage message;
            message.id = id;
            message.row = serverMessage(id, 1);
            message.deleted = deleted;
            message.row.deleted = deleted;
            for (const QString &attachmentId : attachmentIds) {
                AttachmentPatch row = attachment(attachmentId, id);
                row.messageId.clear(); // the store decides, as for a decoded server message
                message.attachments.push_back(row);
            }
            return message;
        };
        auto attachmentIds = [this](const QString &messageId) {
            QStringList found;
            // An attachment with a local copy is shown as "id=path", so one string comparison
            // checks both the row and its file.
            for (const LocalAttachment &row : wait(jobs(*db).attachmentsOf(messageId)))
                found << row.id + (row.localPath ? u'=' + *row.localPath : QString());
            return found;
        };
        // The ids come from an unordered set and are sorted to compare reliably. "*" stands for a
        // change reported for every message, which none of the expected lists contains.
        auto names = [](const ChatChanges &changes) {
            QStringList sorted = changes.messageIds.values();
            sorted.sort();
            return changes.everyMessage ? QStringList{"*"} : sorted;
        };

        ChatChanges changed = changesOf([&](ChatStore &s) {
            MessageRows::saveFromServer(s, fromServer(QStringLiteral("s1"), {"a1", "a2"}));
        });
        QCOMPARE(names(changed), QStringList{"s1"});
        QCOMPARE(changed.tables, ChatTables(ChatTable::messages | ChatTable::attachments));
        // A new attachment is named by its message, not counted as a change to every message.
        changed =
            changesOf([&](ChatStore &s) { AttachmentRows::upsert(s, attachment("a3", "s1")); });
        QCOMPARE(names(changed), QStringList{"s1"});

        // An attachment the server now gives another message leaves the first one: both hear.
        changed = changesOf([&](ChatStore &s) {
            // a2 belonged to s1 until now. Naming s2 alone would leave the feed showing the
            // attachment under both messages.
            MessageRows::saveFromServer(s, fromServer(QStringLiteral("s2"), {"a2"}));
        });
        QCOMPARE(names(changed), (QStringList{"s1", "s2"}));
        QCOMPARE(attachmentIds(QStringLiteral("s1")), (QStringList{"a1", "a3"}));
        QCOMPARE(attachmentIds(QStringLiteral("s2")), QStringList{"a2"});

        // The cashier's staged file gives way to the server's row made from its upload, which
        // keeps the local copy; an attachment the server did not name stays.
        AttachmentPatch staged = attachment("local:9", "s1");
        // The upload id is the link: the server's attachment below has the id up-1, so it takes
        // the place of local:9 and inherits /tmp/x.png. The server does not name a3, which stays.
        staged.uploadId = QStringLiteral("up-1");
        staged.localPath = QStringLiteral("/tmp/x.png");
        wait(jobs(*db).insert(staged));
        changed = changesOf([&](ChatStore &s) {
            MessageRows::saveFromServer(s, fromServer(QStringLiteral("s1"), {"a1", "up-1"}));
        });
        QCOMPARE(names(changed), QStringList{"s1"});
        QCOMPARE(attachmentIds(QStringLiteral("s1")), (QStringList{"a1", "a3", "up-1=/tmp/x.png"}));

        // A server id that looks staged is dropped as staged rows are; a deleted message keeps
        // none.
        wait(db->run([&](ChatStore &s) {
            // Both saves run in one job: s3 keeps b1 without local:odd, and s2 loses a2 although
            // the server still lists it, because the message is deleted.
            MessageRows::saveFromServer(s, fromServer(QStringLiteral("s3"), {"local:odd", "b1"}));
            MessageRows::saveFromServer(s,
                                        fromServer(QStringLiteral("s2"), {"a2"}, /*deleted=*/true));
        }));
        QCOMPARE(attachmentIds(QStringLiteral("s3")), QStringList{"b1"});
        QCOMPARE(attachmentIds(QStringLiteral("s2")), QStringList());
    }

    // A watched query runs when it gains an observer and again after a change to a table it reads,
    // and it stops when the last observer leaves. Counting the runs shows needless ones that the
    // results alone might hide.
    void watchedQueryLifecycle()
    {
        // Atomic because the query counts on the worker thread while the test reads on its own.
        std::atomic<int> runs = 0;
        auto query = db->watch<int>(ChatTable::messages, [&runs](ChatStore &s) {
            ++runs;
            return int(StoreReads::messagesInFeedOrder(s).size());
        });
        // On the heap so that the observer can be dropped halfway through while the query itself
        // lives on.
        auto recorder = std::make_unique<Recorder<int>>(query);
        settle(*db);
        QCOMPARE(recorder->results, std::vector<int>{0}); // the current result comes first

        wait(jobs(*db).setSync(QStringLiteral("k"),
                               QStringLiteral("v"))); // a table it does not read
        MessagePatch unchanged;
        unchanged.body = QStringLiteral("x");
        wait(jobs(*db).update(QStringLiteral("missing"), unchanged)); // nothing changed
        wait(jobs(*db).insert(localMessage(QStringLiteral("c1"), at("2024-03-01"))));
        settle(*db);
        QCOMPARE(recorder->results, (std::vector<int>{0, 1}));
        // Two runs for three writes: the first result and the insert. The write to another table
        // and the update that matched no row caused none.
        QCOMPARE(runs.load(), 2);

        recorder.reset(); // the last observer leaves
        wait(jobs(*db).insert(localMessage(QStringLiteral("c2"), at("2024-03-01"))));
        settle(*db);
        // Still two: with nobody observing, the insert of c2 must not run the query.
        QCOMPARE(runs.load(), 2);

        // An exception thrown by the query has to reach the observer's error callback with its
        // message, and no result may be delivered for that run.
        auto failing = db->watch<int>(ChatTable::messages, [](ChatStore &) -> int {
            throw DatabaseError(QStringLiteral("сломанный запрос"));
        });
        Recorder<int> broken(failing);
        QTRY_COMPARE(broken.errors, QStringList{"сломанный запрос"});
        QVERIFY(broken.results.empty());
    }

    // Two rows are written before the throw, one local and one from the server. Neither may
    // remain, and the feed must not emit for writes that were rolled back.
    void transactionIsAllOrNothing()
    {
        Recorder<std::vector<LocalMessage>> feed(jobs(*db).watchMessages());
        settle(*db);
        auto failed = db->transaction([](ChatStore &s) {
            MessageRows::insert(s, localMessage(QStringLiteral("c1"), at("2024-03-01")));
            saveServerRow(s, serverMessage(QStringLiteral("s1"), 1));
            throw std::runtime_error("decoding failed");
        });
        // The exception arrives with its own type, not wrapped as a database error, so a caller
        // can tell a decoding failure from a storage one.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, wait(failed));
        settle(*db);
        QCOMPARE(feed.results.size(), 1u);
        QVERIFY(!wait(jobs(*db).hasMessage(QStringLiteral("local:c1"))));
        QVERIFY(!wait(jobs(*db).hasMessage(QStringLiteral("s1"))));
    }

    void pageWithASavepointPerMessage()
    {
        Recorder<std::vector<LocalMessage>> feed(jobs(*db).watchMessages());
        settle(*db);
        // A page of three where the second message fails halfway: the first stays, the failure
        // is reported, the third is not attempted.
        auto page = db->transaction([](ChatStore &s) {
            std::exception_ptr failure;
            // The loop ends at the first failure, so i = 3 is not reached once i = 2 has failed.
            for (int i = 1; i <= 3 && !failure; ++i) {
                try {
                    // A transaction inside a transaction acts as a savepoint: a throw undoes this
                    // message and its attachment but not the messages before it. The inner `s`
                    // deliberately has the same name as the outer one.
                    s.transaction([i](ChatStore &s) {
                        const QString id = QStringLiteral("s%1").arg(i);
                        saveServerRow(s, serverMessage(id, i));
                        AttachmentRows::insert(s, attachment(id + QStringLiteral("-a"), id));
                        // Fails after the message and its first attachment are already written, so
                        // the savepoint has something to undo.
                        if (i == 2)
                            AttachmentRows::insert(
                                s, attachment(id + QStringLiteral("-a"), id)); // duplicate
                    });
                } catch (...) {
                    // Kept and returned as a value. Let out of the outer transaction, it would
                    // roll back the whole page and take s1 with it.
                    failure = std::current_exception();
                }
            }
            return failure;
        });
        const std::exception_ptr failure = wait(page);
        QVERIFY(failure);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, std::rethrow_exception(failure));
        settle(*db);
        QCOMPARE(feed.results.size(), 2u); // the page shows up as one change
        QCOMPARE(ids(feed.results.back()), QStringList{"s1"});
        // The first s2-a had been inserted successfully, so finding none shows that the savepoint
        // undid it along with its message.
        QCOMPARE(wait(jobs(*db).attachmentsOf(QStringLiteral("s2"))).size(), 0u);
    }

    // Calls are issued without waiting for one another, and the worker must run them in the order
    // they were made.
    void statementsRunInIssueOrder()
    {
        wait(jobs(*db).insert(localMessage(QStringLiteral("c1"), at("2024-03-01"))));
        std::vector<QFuture<int>> updates;
        for (int i = 0; i < 50; ++i) {
            MessagePatch body;
            body.body = QString::number(i);
            updates.push_back(jobs(*db).update(QStringLiteral("local:c1"), body));
        }
        auto deleted = jobs(*db).deleteMessage(QStringLiteral("local:c1"));
        auto afterDelete = jobs(*db).hasMessage(QStringLiteral("local:c1"));
        // The last call is awaited first, on purpose: the order of waiting must have no influence
        // on the order of running.
        QCOMPARE(wait(afterDelete), false);
        QCOMPARE(wait(deleted), 1);
        // Each update still found its row, so all fifty ran before the delete. One that ran after
        // it would return 0.
        for (auto &update : updates)
            QCOMPARE(wait(update), 1);
    }
};

// Runs on a QCoreApplication: the tests need an event loop for futures and watched queries, but no
// display.
QTEST_GUILESS_MAIN(ChatDatabaseTest)
#include "tst_chat_database.moc"
