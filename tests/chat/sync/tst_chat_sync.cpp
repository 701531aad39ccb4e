/*
 * Drives the chat repository through SyncRig and checks the outcome in up to three places: the
 * rows in the local store, the values of its sync state, and the requests the server received.
 * Each test builds its own rig, so nothing carries over from one to the next. A sync asks for new
 * messages, then for pages of changes, then for tickets; the tests rely on that order when they
 * index the recorded requests, and a failure stops the steps after it. Malformed pages come from a
 * LocalServer with a fixed answer instead of the desk.
 */
#include "features/chat/api/ServerObjects.h"
#include "support/LocalServer.h"
#include "support/SyncRig.h"

#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using Json = nlohmann::ordered_json;
using namespace ChatStoreSupport;

namespace {

using DeskJson::text;

// A ticket in the server's form whose two times use different offsets: 10:05 at +03:00 is 07:05
// UTC, which lenientMembers() checks. Its id is not the one the desk gives its own ticket, so
// pushedEvents() gains a second row from it.
Json serverTicket()
{
    return Json{{"id", "t-1"},
                {"number", 7},
                {"status", "open"},
                {"subject", nullptr},
                {"resolution", nullptr},
                {"opened_at", "2024-03-01T10:00:00Z"},
                {"last_message_at", "2024-03-01T10:05:00+03:00"}};
}

/// Frames in a write-ahead log file: a 32-byte header, then per frame 24 bytes and a page.
qint64 walFrames(const QString &path)
{
    QFile file(path);
    // A log that does not exist yet counts as zero frames, so a measurement may start before the
    // first write.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(32);
    if (header.size() < 32)
        return 0;
    // The header stores the page size as a big-endian 32-bit number at byte 8, whatever the
    // machine's own byte order.
    const qint64 pageSize = qFromBigEndian<quint32>(header.constData() + 8);
    // With pages of 4096 bytes a frame takes 4120, so a file of 41,232 bytes holds (41,232 - 32) /
    // 4120 = 10 frames.
    return (file.size() - 32) / (24 + pageSize);
}

/// Answers every request with `body` (a JSON text) and status 200.
QByteArray jsonAnswer(const QByteArray &body)
{
    // Content-Length counts bytes, not characters, so the body must already be encoded when it
    // gets here.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

/// The inbound side of the chat against the real desk: binding, sync with its change feed,
/// tickets, older history, a ticket's thread, read receipts, pushed events, quick messages, and
/// what a server object of the wrong shape does.
class ChatSyncTest : public QObject
{
    Q_OBJECT

private slots:
    // Binds three times: first to fill the store, then to the same terminal, which keeps the rows
    // and resets interrupted deliveries, and last to another terminal, which empties everything.
    void bindingKeepsOrEmptiesAndTakesUpInterruptedDeliveries()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        rig.supportSays(QStringLiteral("Здравствуйте"));
        await(rig.repository->sync());
        QCOMPARE(rig.messages().size(), size_t(1));

        // A run that ended mid-delivery leaves a message `sending` and its file `uploading`.
        MessagePatch cut =
            localMessage(QStringLiteral("c-1"), at("2024-03-01T10:00:00"), MessageStatus::sending);
        wait(jobs(*rig.database).insert(cut));
        AttachmentPatch file;
        file.id = QStringLiteral("local:1");
        // Ties the file to the message inserted above, whose local id is "local:" followed by its
        // client id "c-1".
        file.messageId = QStringLiteral("local:c-1");
        file.name = QStringLiteral("a.pdf");
        file.mime = QStringLiteral("application/pdf");
        file.bytes = qint64(10);
        file.kind = QStringLiteral("document");
        file.status = AttachmentStatus::uploading;
        file.progress = qint64(40);
        wait(jobs(*rig.database).insert(file));

        // Binding again to the same terminal stands for a restart. Support's message stays, while
        // "sending" goes back to "queued" and "uploading" to "pending", so that the delivery can
        // be taken up again.
        await(rig.repository->bindTo(rig.terminalId));
        QCOMPARE(rig.messages().size(), size_t(2));
        QCOMPARE(wait(jobs(*rig.database).message(QStringLiteral("local:c-1")))->status,
                 MessageStatus::queued);
        const auto staged = wait(jobs(*rig.database).attachment(QStringLiteral("local:1")));
        QCOMPARE(staged->status, AttachmentStatus::pending);
        // Only the status steps back; the progress recorded before the interruption is kept.
        QCOMPARE(staged->progress, 40);
        // Support's message is stored as well but is not outgoing, so just the requeued one is
        // counted.
        QCOMPARE(wait(jobs(*rig.database).outgoing()).size(), size_t(1));

        await(rig.repository->bindTo(QStringLiteral("another-terminal")));
        QVERIFY(rig.messages().empty());
        QVERIFY(rig.attachments().empty());
        QCOMPARE(rig.syncValue(QStringLiteral("terminal_id")),
                 std::optional(QStringLiteral("another-terminal")));
    }

    // Checks the first sync of an empty store against a second one that continues from the stored
    // positions.
    void syncStoresNewMessagesPagesTheChangeFeedAndStoresTickets()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        // Thirty more than a page holds, so the newest page leaves messages 1 to 30 out and the
        // change feed needs two pages.
        for (int i = 1; i <= 130; ++i)
            rig.supportSays(QStringLiteral("Сообщение %1").arg(i));

        await(rig.repository->sync());
        // No sequence stored yet: the newest hundred, asked for without `after`.
        std::vector<LocalMessage> stored = rig.messages();
        // The change feed also reported messages 1 to 30, which are not stored. The count stays at
        // 100 because a change to a message older than the stored history adds no row.
        QCOMPARE(stored.size(), size_t(100));
        QCOMPARE(stored.front().serverSeq, std::optional<qint64>(31));
        QCOMPARE(stored.back().status, MessageStatus::delivered);
        QCOMPARE(stored.back().authorKind, QStringLiteral("support"));
        Json asked = rig.requests(QStringLiteral("/messages"));
        // One request for new messages and two for changes.
        QCOMPARE(asked.size(), 3u);
        QCOMPARE(dump(asked[0]["query"]), dump(Json{{"limit", "100"}}));
        QCOMPARE(dump(asked[1]["query"]), dump(Json{{"changed_after", "0"}, {"limit", "100"}}));
        // A full page with more to come: the next page starts after its last change.
        const QString cursor = rig.syncValue(QStringLiteral("last_change_seq")).value();
        // The second page starts after the first hundred changes and brings the other thirty. If
        // the changes were numbered 1 to 130, it would ask after 100 and leave the cursor at 130.
        QCOMPARE(text(asked[2]["query"]["changed_after"]).toLongLong() + 30, cursor.toLongLong());
        QCOMPARE(rig.tickets().size(), size_t(1));
        QCOMPARE(rig.tickets().front().status, QStringLiteral("open"));
        QCOMPARE(rig.tickets().front().id, stored.back().ticketId.value());

        rig.clearRequests();
        rig.supportSays(QStringLiteral("Ещё одно"));
        const Json edited =
            rig.admin("PATCH", "/admin/messages/" + stored.back().id, Json{{"body", "Исправлено"}});
        await(rig.repository->sync());
        asked = rig.requests(QStringLiteral("/messages"));
        // The highest stored sequence is 130, so only later messages are asked for.
        QCOMPARE(dump(asked[0]["query"]), dump(Json{{"after", "130"}, {"limit", "100"}}));
        // The feed goes on from the cursor the first sync saved, not from zero.
        QCOMPARE(text(asked[1]["query"]["changed_after"]), cursor);
        QCOMPARE(asked.size(), 2u); // a short page ends the feed
        const auto changed = wait(jobs(*rig.database).message(stored.back().id));
        // The edited message is number 130, which "after" excludes, so its new text can only have
        // come through the change feed.
        QCOMPARE(changed->body, std::optional(QStringLiteral("Исправлено")));
        QVERIFY(changed->editedAt.has_value());
        // The hundred from before plus the new one: neither the edit nor the feed's report of the
        // new message adds a second row.
        QCOMPARE(rig.messages().size(), size_t(101));
    }

    // Progress is saved page by page, so a sync that breaks off does not read the finished pages
    // again.
    void aFailingChangePageKeepsTheCursorOfThePagesBeforeIt()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        // 120 messages make a full change page of 100 and a second one of 20, and the second is
        // the page that fails.
        for (int i = 1; i <= 120; ++i)
            rig.supportSays(QStringLiteral("Сообщение %1").arg(i));
        // New messages and the first change page pass; the second change page fails.
        rig.fault(Json{{"method", "GET"}, {"path", "/messages"}, {"status", 503}, {"skip", 2}});
        // The error has to reach the caller of sync() although part of the work is already stored.
        QVERIFY_THROWS_EXCEPTION(RequestError, await(rig.repository->sync()));
        const QString afterFirstPage = rig.syncValue(QStringLiteral("last_change_seq")).value();
        QVERIFY(afterFirstPage.toLongLong() > 0);
        QVERIFY(rig.tickets().empty()); // the failure skipped the tickets

        rig.clearRequests();
        await(rig.repository->sync());
        const Json asked = rig.requests(QStringLiteral("/messages"));
        // Request 0 asks for new messages and request 1 is the first change page, which must begin
        // where the failed sync stopped.
        QCOMPARE(text(asked[1]["query"]["changed_after"]), afterFirstPage);
        QCOMPARE(rig.tickets().size(), size_t(1));
    }

    void aPageOfMessagesCostsOneCommit()
    {
        // Every commit appends the pages it changed to the write-ahead log (and waits for the
        // disk): a page of a hundred messages stored message by message would add a hundred
        // commits' worth of frames, stored as one transaction a few dozen at most.
        SyncRig rig;
        // Binding writes to the store too, so it comes before the first measurement.
        await(rig.repository->bindTo(rig.terminalId));
        Json page = Json::array();
        for (int i = 1; i <= 100; ++i)
            page.push_back(Json{{"body", QStringLiteral("Сообщение %1").arg(i).toStdString()}});
        // The bulk call creates the whole page on the server without adding anything to the local
        // log.
        rig.admin("POST", QStringLiteral("/admin/terminals/%1/messages/bulk").arg(rig.terminalId),
                  Json{{"messages", page}});
        const QString wal = rig.databasePath + QStringLiteral("-wal");
        const qint64 before = walFrames(wal);
        await(rig.repository->sync()); // the new messages, then the same hundred as changes
        QCOMPARE(rig.messages().size(), size_t(100));
        const qint64 written = walFrames(wal) - before;
        // A commit that changes something appends at least one frame, so a hundred separate
        // commits could not stay below 60.
        QVERIFY2(written < 60, qPrintable(QStringLiteral("%1 frames").arg(written)));
    }

    void olderHistoryAndATicketsThread()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        // Only undelivered local rows: loading older history runs a full sync instead.
        wait(jobs(*rig.database)
                 .insert(localMessage(QStringLiteral("c-1"), at("2024-03-01T10:00:00"))));
        rig.supportSays(QStringLiteral("Первое"));
        // With no server sequence stored there is nothing to ask "before". The full sync that runs
        // instead brings a message, so the answer is true.
        QVERIFY(await(rig.repository->loadOlder()));
        // The undelivered local row and "Первое"; the sync must not drop the local one.
        QCOMPARE(rig.messages().size(), size_t(2));

        for (int i = 2; i <= 130; ++i)
            rig.supportSays(QStringLiteral("Сообщение %1").arg(i));
        // Binding to another terminal and back empties the store, so the next sync begins again
        // with the newest hundred.
        await(rig.repository->bindTo(QStringLiteral("other")));
        await(rig.repository->bindTo(rig.terminalId));
        await(rig.repository->sync()); // 31 … 130
        rig.clearRequests();
        QVERIFY(await(rig.repository->loadOlder()));
        // The request starts from the lowest stored sequence, 31, and so asks for the messages
        // just older than the stored ones.
        QCOMPARE(dump(rig.requests(QStringLiteral("/messages"))[0]["query"]),
                 dump(Json{{"before", "31"}, {"limit", "50"}}));
        // The page may hold 50, but only messages 1 to 30 are left: 100 + 30 = 130.
        QCOMPARE(rig.messages().size(), size_t(130));
        // Nothing is older than message 1, so the answer turns false, which tells a caller to stop
        // asking.
        QVERIFY(!await(rig.repository->loadOlder()));

        // The id is read now because the next binding deletes the stored tickets.
        const QString ticketId = rig.tickets().front().id;
        await(rig.repository->bindTo(QStringLiteral("other")));
        await(rig.repository->bindTo(rig.terminalId));
        // No sync runs after the rebinding, so every row counted below was brought by this call,
        // the whole thread and not just its newest hundred.
        await(rig.repository->loadTicket(ticketId));
        QCOMPARE(rig.messages().size(), size_t(130));
        QCOMPARE(rig.messages().front().ticketId, std::optional(ticketId));
    }

    void readReceiptsBothWays()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        // An empty store has nothing to confirm, so no request may go out.
        await(rig.repository->markRead());
        QCOMPARE(rig.requests(QStringLiteral("/messages/read")).size(), 0u);

        // The three messages get sequences 1, 2 and 3; the first and the last are the terminal's
        // own.
        rig.deliver(QStringLiteral("Не печатает чек"));
        rig.supportSays(QStringLiteral("Смотрим"));
        rig.deliver(QStringLiteral("Спасибо"));
        await(rig.repository->sync());
        await(rig.repository->markRead());
        const Json read = rig.requests(QStringLiteral("/messages/read"));
        QCOMPARE(read.size(), 1u);
        // The receipt names the highest stored sequence, 3, even though that message is the
        // terminal's own and support's last one is 2.
        QCOMPARE(dump(read[0]["body"]), dump(Json{{"up_to_seq", 3}}));

        // Support reads up to 2: the terminal's first message turns read, its third does not.
        Json event =
            rig.admin("POST", QStringLiteral("/admin/terminals/%1/read").arg(rig.terminalId),
                      Json{{"up_to_seq", 2}});
        // The receipt covers sequences 1 and 2 but may change only the terminal's own messages, so
        // just the first row turns read.
        await(rig.push(QStringLiteral("MessageRead"), event));
        std::vector<LocalMessage> rows = rig.messages();
        // Support's reply came between the two and was fetched through the change feed.
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(rows[0].status, MessageStatus::read);
        QCOMPARE(rows[1].status, MessageStatus::delivered); // support's own
        QCOMPARE(rows[2].status, MessageStatus::delivered);

        // The same event in the terminal's name, now up to 3. If "by" were ignored, the third
        // message would wrongly turn read.
        event["by"] = "terminal";
        event["up_to_seq"] = 3;
        await(rig.push(QStringLiteral("MessageRead"), event));
        QCOMPARE(rig.messages()[2].status, MessageStatus::delivered);
    }

    void pushedEvents()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        const Json posted = rig.supportSays(
            QStringLiteral("Вот инструкция"),
            Json::array({Json{{"name", "guide.pdf"}, {"content_base64", "JVBERi0xLjQK"}}}));
        const QString messageId = text(posted["message"]["id"]);
        const Json page =
            rig.admin("GET", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId));
        Q_UNUSED(page);
        // The events carry what the client API shows: take the wire forms from there.
        SyncRig::Json wire;
        {
            ApiClient &api = *rig.api;
            const ApiResponse messages = await(api.get(QStringLiteral("/messages")));
            const ApiResponse tickets = await(api.get(QStringLiteral("/tickets")));
            wire["message"] = messages.body["data"][0];
            wire["ticket"] = tickets.body["data"][0];
        }
        // No sync has run in this test, so the message, its attachment and its ticket all come
        // from this one event.
        await(rig.push(QStringLiteral("MessageCreated"), wire));
        QCOMPARE(rig.messages().size(), size_t(1));
        QCOMPARE(rig.attachments().size(), size_t(1));
        QCOMPARE(rig.tickets().size(), size_t(1));

        // Without its ticket the message is still stored, then the event fails.
        Json noTicket{{"message", serverMessage("m-x", 99)}};
        QVERIFY_THROWS_EXCEPTION(ServerDataError, await(rig.push("MessageCreated", noTicket)));
        QVERIFY(wait(jobs(*rig.database).hasMessage(QStringLiteral("m-x"))));

        // An edit of a stored message applies; one of a message never stored does not.
        Json edited = wire;
        edited["message"]["body"] = "Новая инструкция";
        await(rig.push(QStringLiteral("MessageUpdated"), edited));
        QCOMPARE(wait(jobs(*rig.database).message(messageId))->body,
                 std::optional(QStringLiteral("Новая инструкция")));
        Json stranger{{"message", serverMessage("m-unknown", 50)}};
        stranger["message"]["server_seq"] = nullptr; // outside the stored history
        await(rig.push(QStringLiteral("MessageUpdated"), stranger));
        // The event only updates; without a stored row, and with no sequence to place the message,
        // nothing is inserted.
        QVERIFY(!wait(jobs(*rig.database).hasMessage(QStringLiteral("m-unknown"))));

        Json closed = wire;
        closed["ticket"]["status"] = "closed";
        closed["ticket"]["resolution"] = "Готово";
        await(rig.push(QStringLiteral("TicketStatusChanged"), closed));
        QCOMPARE(rig.tickets().front().status, QStringLiteral("closed"));
        Json opened{{"ticket", serverTicket()}};
        // The ticket's id "t-1" is new to the store, so it becomes a second row beside the closed
        // one.
        await(rig.push(QStringLiteral("TicketCreated"), opened));
        QCOMPARE(rig.tickets().size(), size_t(2));

        const QString attachmentId = text(wire["message"]["attachments"][0]["id"]);
        const Json ready =
            rig.admin("POST", "/admin/attachments/" + attachmentId + "/ready", Json::object());
        // The admin call's answer is itself the event's payload, so it is pushed unchanged.
        await(rig.push(QStringLiteral("AttachmentReady"), ready));
        QCOMPARE(wait(jobs(*rig.database).attachment(attachmentId))->status,
                 AttachmentStatus::ready);

        const size_t before = rig.messages().size();
        // An unknown event name must neither throw, which await would pass on, nor store the
        // message it carries.
        await(rig.push(QStringLiteral("SomethingElse"), wire));
        QCOMPARE(rig.messages().size(), before);
    }

    // The first sync stores a message with two files; the second learns of the deletion through
    // the change feed.
    void deletedMessagesLoseTheirAttachments()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        const Json posted =
            rig.supportSays(QStringLiteral("Файл"),
                            Json::array({Json{{"name", "a.txt"}, {"content_base64", "YWJj"}},
                                         Json{{"name", "b.txt"}, {"content_base64", "ZGVm"}}}));
        await(rig.repository->sync());
        QCOMPARE(rig.attachments().size(), size_t(2));

        rig.admin("DELETE", "/admin/messages/" + text(posted["message"]["id"]));
        await(rig.repository->sync());
        QVERIFY(rig.attachments().empty());
        const auto row = wait(jobs(*rig.database).message(text(posted["message"]["id"])));
        // The message row itself stays, marked as deleted; only its attachments are removed.
        QVERIFY(row->deleted);
    }

    void quickMessagesAreStoredAndWatched()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        std::vector<std::vector<QuickMessage>> seen;
        const WatchSubscription watching = rig.repository->watchQuickMessages().observe(
            this, [&](const std::vector<QuickMessage> &list) { seen.push_back(list); });
        // The watcher reports the current list first, empty here because nothing is stored. The
        // waiting form of the comparison keeps the event loop running until the report arrives.
        QTRY_COMPARE(seen.size(), size_t(1));
        QVERIFY(seen.back().empty());

        rig.admin("PUT", "/admin/quick-messages",
                  Json{{"items", Json::array({Json{{"code", "printer"},
                                                   {"title", "Не печатает чек"},
                                                   {"body", "Касса не печатает чек."}}})}});
        await(rig.repository->syncQuickMessages());
        // The list is kept as JSON text and compared character by character, so the order of the
        // members and the unescaped Cyrillic both matter.
        QCOMPARE(
            rig.syncValue(QStringLiteral("quick_messages")),
            std::optional(QStringLiteral(
                R"([{"code":"printer","title":"Не печатает чек","body":"Касса не печатает чек."}])")));
        QTRY_COMPARE(seen.size(), size_t(2));
        QCOMPARE(seen.back(), (std::vector<QuickMessage>{
                                  {QStringLiteral("printer"), QStringLiteral("Не печатает чек"),
                                   QStringLiteral("Касса не печатает чек.")}}));

        // A failing request raises nothing and keeps the list.
        rig.fault(Json{{"path", "/quick-messages"}, {"status", 503}});
        await(rig.repository->syncQuickMessages());
        // An empty list would be stored as "[]", two characters, so a longer text shows that the
        // old list survived the failure.
        QCOMPARE(rig.syncValue(QStringLiteral("quick_messages"))->size() > 2, true);

        // Valid JSON of the wrong kind, an object instead of an array: the watcher must report an
        // empty list rather than fail.
        wait(jobs(*rig.database)
                 .setSync(QStringLiteral("quick_messages"), QStringLiteral("{\"a\":1}")));
        QTRY_VERIFY(seen.back().empty());
    }

    // Each row replaces one member of a good message with the given JSON value. Where a row's name
    // says "missing", the member is present but null.
    void wrongShapes_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("id missing") << QByteArray("id") << QByteArray("null");
        QTest::newRow("id a number") << QByteArray("id") << QByteArray("5");
        // A fraction must be refused, not cut down to 5.
        QTest::newRow("seq with a fraction") << QByteArray("server_seq") << QByteArray("5.5");
        // Digits inside a text are not converted to a number either.
        QTest::newRow("seq a text") << QByteArray("server_seq") << QByteArray("\"5\"");
        // The number 1 does not count as true.
        QTest::newRow("read a number") << QByteArray("read") << QByteArray("1");
        QTest::newRow("created_at missing") << QByteArray("created_at") << QByteArray("null");
        QTest::newRow("created_at no date") << QByteArray("created_at") << QByteArray("\"вчера\"");
        QTest::newRow("author_kind missing") << QByteArray("author_kind") << QByteArray("null");
        QTest::newRow("body an object") << QByteArray("body") << QByteArray("{}");
        QTest::newRow("attachments an object") << QByteArray("attachments") << QByteArray("{}");
        QTest::newRow("attachment without name")
            << QByteArray("attachments")
            << QByteArray(
                   R"([{"id":"a","mime":"x/y","bytes":1,"kind":"document","status":"ready"}])");
        QTest::newRow("attachment of unknown status")
            << QByteArray("attachments")
            << QByteArray(
                   R"([{"id":"a","name":"n","mime":"x/y","bytes":1,"kind":"document","status":"lost"}])");
        QTest::newRow("attachment bytes a text")
            << QByteArray("attachments")
            << QByteArray(
                   R"([{"id":"a","name":"n","mime":"x/y","bytes":"1","kind":"document","status":"ready"}])");
    }

    /// A bad object in a page fails the sync; the objects before it stay stored, nothing after
    /// it is stored, and the later steps do not run.
    void wrongShapes()
    {
        QFETCH(QByteArray, member);
        QFETCH(QByteArray, value);
        // The bad object stands between two good ones, so the test sees both what is kept before
        // it and what is left out after it.
        Json bad = serverMessage("m-2", 2);
        bad[member.toStdString()] = Json::parse(value.toStdString());
        const Json page{
            {"data", Json::array({serverMessage("m-1", 1), bad, serverMessage("m-3", 3)})}};
        // The same page answers any request, so a sync that carried on after the error would show
        // up as a second request.
        LocalServer server([&](const LocalServer::Request &) {
            return jsonAnswer(QByteArray::fromStdString(page.dump()));
        });
        SyncRig rig;
        // Points the rig at the fixed answers in place of the desk.
        rig.connect(QUrl(server.url() + QStringLiteral("/api/v1")));
        QVERIFY_THROWS_EXCEPTION(ServerDataError, await(rig.repository->sync()));
        const std::vector<LocalMessage> stored = rig.messages();
        // The rows of a page are written together, yet the error must not undo "m-1", which was
        // read before the bad object.
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored.front().id, QStringLiteral("m-1"));
        QCOMPARE(server.requests().size(), 1);
    }

    // The counterpart of wrongShapes(): these members may be absent or of the wrong type without
    // the message being refused.
    void lenientMembers()
    {
        LocalServer server([](const LocalServer::Request &) { return QByteArray(); });
        SyncRig rig;
        Json message = serverMessage("m-1", 1);
        // A number where a name or a time belongs is read as no value at all.
        message["author_name"] = 42;
        message["edited_at"] = 17;
        message["read"] = true;
        // Null counts as not deleted, where a null id or created_at would fail the message.
        message["deleted"] = nullptr;
        message.erase("client_message_id");
        Json event{{"message", message}, {"ticket", serverTicket()}};
        await(rig.push(QStringLiteral("MessageCreated"), event));
        const auto row = wait(jobs(*rig.database).message(QStringLiteral("m-1")));
        QCOMPARE(row->authorName, std::nullopt);
        QCOMPARE(row->editedAt, std::nullopt);
        QCOMPARE(row->status, MessageStatus::read);
        QCOMPARE(row->deleted, false);
        QCOMPARE(row->createdAt, at("2024-03-01T10:00:00Z"));
        // 10:05 at +03:00 equals 07:05 UTC, so the offset has to be applied and not just cut off.
        QCOMPARE(rig.tickets().front().lastMessageAt, at("2024-03-01T07:05:00Z"));
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop they wait on without
// needing a display.
QTEST_GUILESS_MAIN(ChatSyncTest)
#include "tst_chat_sync.moc"
