/*
 * Runs the chat outbox against a desk server and checks both ends of each delivery: the requests
 * the desk recorded and the rows left in the local store. A test usually sets a fault on the desk,
 * sends or flushes through the repository, and then reads messages and attachments back through
 * the rig. A fault has to be in place before the pass that should meet it, and the request log is
 * cleared where a later count must cover one pass alone. The tests share no state, because the rig
 * is rebuilt around each of them.
 */
#include "support/SyncRig.h"

#include <QImage>
#include <QTest>

using Json = nlohmann::ordered_json;
// These types serve as columns in the data-driven tests, and Qt Test moves column values through
// the meta-type system. The macro has to stand at global scope, so it cannot move into the
// anonymous namespace below.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(MessageStatus)
Q_DECLARE_METATYPE(std::optional<QString>)
using namespace ChatStoreSupport;

namespace {

using DeskJson::text;

/// The desk's messages that carry this client id.
int copiesOn(SyncRig &rig, const QString &clientId)
{
    int count = 0;
    for (const Json &message : rig.serverMessages()) {
        // The type check comes first so that a message with a null client id is passed over and
        // never reaches text().
        if (message["client_message_id"].is_string() &&
            text(message["client_message_id"]) == clientId)
            ++count;
    }
    return count;
}

} // namespace

/// The outbox and the uploads against the real desk: delivery, failure classification, files
/// that cannot be staged or have vanished, resends that reuse uploads, withdrawing files and
/// messages while they travel.
class ChatOutboxTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so faults and
    // stored rows from one row do not reach the next. The binding is awaited because the tests use
    // the repository straight away.
    void init()
    {
        rig = std::make_unique<SyncRig>();
        await(rig->repository->bindTo(rig->terminalId));
    }
    // Also runs after a failed check, which returns from the test function early, so the rig is
    // torn down in that case too.
    void cleanup() { rig.reset(); }

    void textOnlyIsReplacedByTheServersCopy()
    {
        rig->deliver(QStringLiteral("Не печатает чек"));
        const std::vector<LocalMessage> rows = rig->messages();
        QCOMPARE(rows.size(), size_t(1));
        // The row that was stored under a "local:" id now has another id, and the count of one
        // above shows that it was replaced and not duplicated.
        QVERIFY(!rows[0].id.startsWith(QStringLiteral("local:")));
        QCOMPARE(rows[0].status, MessageStatus::delivered);
        QVERIFY(rows[0].serverSeq.has_value());
        const QString clientId = rows[0].clientMessageId.value();
        QVERIFY(QUuid::fromString(clientId).version() == QUuid::Random);
        // QUuid parses upper-case digits as well, so the lower-case form needs a check of its own.
        QCOMPARE(clientId, clientId.toLower());
        const Json posted = rig->requests(QStringLiteral("/messages"));
        // The whole body is compared, so an extra key such as upload_ids or quick_code on a plain
        // text message would fail here.
        QCOMPARE(posted.size(), 1u);
        QCOMPARE(dump(posted[0]["body"]), dump(Json{{"client_message_id", clientId.toStdString()},
                                                    {"body", "Не печатает чек"}}));
        QCOMPARE(rig->tickets().size(), size_t(1));
    }

    void quickCodeAndOrder()
    {
        // Two waiting messages go out oldest first, in one pass.
        wait(jobs(*rig->database)
                 .insert(localMessage(QStringLiteral("c-2"), at("2024-03-01T10:00:05"))));
        // The older message is inserted second: c-2 carries 10:00:05 and c-1 carries 10:00:01.
        // Sending in insertion order would post c-2 first, so the checks below hold only if the
        // time decides. Its failed status also shows that a flush takes up failed rows.
        MessagePatch older =
            localMessage(QStringLiteral("c-1"), at("2024-03-01T10:00:01"), MessageStatus::failed);
        older.quickCode = QStringLiteral("printer");
        wait(jobs(*rig->database).insert(older));
        await(rig->repository->flushQueue());
        const Json posted = rig->requests(QStringLiteral("/messages"));
        QCOMPARE(posted.size(), 2u);
        QCOMPARE(
            dump(posted[0]["body"]),
            dump(Json{{"client_message_id", "c-1"}, {"body", "hello"}, {"quick_code", "printer"}}));
        QCOMPARE(text(posted[1]["body"]["client_message_id"]), QStringLiteral("c-2"));
        QVERIFY(wait(jobs(*rig->database).outgoing()).empty());
    }

    // One unreadable file does not stop a message that still has another file to carry, but a
    // message left with neither text nor files fails without a request to the desk.
    void filesThatCannotBeStaged()
    {
        const QString good = SyncRig::makeFile(QStringLiteral("act.pdf"), 3000);
        const QString missing = QDir::home().filePath(QStringLiteral("gone.pdf"));
        const QStringList both{missing, good};
        rig->deliver(QString(), both);
        const Json posted = rig->requests(QStringLiteral("/messages"));
        QCOMPARE(posted.size(), 1u);
        // The text was empty, so the key is left out of the request altogether instead of being
        // sent as an empty string.
        QVERIFY(!posted[0]["body"].contains("body"));
        QCOMPARE(posted[0]["body"]["upload_ids"].size(), 1u);
        const std::vector<LocalMessage> rows = rig->messages();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].status, MessageStatus::delivered);
        // The lost file leaves no error on the row, since the message itself was delivered.
        QCOMPARE(rows[0].error, std::nullopt);

        // The server's attachment keeps the cashier's own copy of the file.
        const std::vector<LocalAttachment> files = rig->attachments();
        QCOMPARE(files.size(), size_t(1));
        // After delivery the attachment row goes by the upload id that was posted, which is what
        // lets the ready call below address it on the desk.
        QCOMPARE(files[0].id, text(posted[0]["body"]["upload_ids"][0]));
        QCOMPARE(files[0].messageId, rows[0].id);
        QCOMPARE(files[0].localPath, std::optional(good));
        QCOMPARE(files[0].name, QStringLiteral("act.pdf"));

        // "AttachmentReady" brings the server's row without a local copy.
        const Json ready =
            rig->admin("POST", "/admin/attachments/" + files[0].id + "/ready", Json::object());
        await(rig->push(QStringLiteral("AttachmentReady"), ready));
        QCOMPARE(wait(jobs(*rig->database).attachment(files[0].id))->localPath, std::nullopt);

        // Without this the post and the upload of the first delivery would still be counted in the
        // two zero checks below.
        rig->clearRequests();
        const QStringList vanished{missing};
        rig->deliver(QString(), vanished);
        QCOMPARE(rig->requests(QStringLiteral("/messages")).size(), 0u);
        QCOMPARE(rig->requests(QStringLiteral("/uploads")).size(), 0u);
        // A failed message stays among the outgoing ones, while the delivered one has left them,
        // so the front row is the new one.
        const LocalMessage failed = wait(jobs(*rig->database).outgoing()).front();
        QCOMPARE(failed.status, MessageStatus::failed);
        QCOMPARE(failed.error,
                 std::optional(QStringLiteral(
                     "Файл не удалось подготовить: не удалось прочитать файл «gone.pdf»")));
    }

    // Refusals that concern the message itself (422, 404) mark it failed with a text for the
    // cashier. Rate limiting, a server error or a lost connection (429, 503, drop) leave it queued
    // with no error.
    void failureClassification_data()
    {
        QTest::addColumn<Json>("fault");
        QTest::addColumn<MessageStatus>("status");
        QTest::addColumn<std::optional<QString>>("error");
        const std::optional<QString> notSent = QStringLiteral("Сообщение не отправлено");
        QTest::newRow("422") << Json{{"status", 422}} << MessageStatus::failed << notSent;
        QTest::newRow("404") << Json{{"status", 404}} << MessageStatus::failed << notSent;
        QTest::newRow("429") << Json{{"status", 429}} << MessageStatus::queued
                             << std::optional<QString>();
        QTest::newRow("503") << Json{{"status", 503}} << MessageStatus::queued
                             << std::optional<QString>();
        QTest::newRow("no connection") << Json{{"drop", true}, {"count", 2}}
                                       << MessageStatus::queued << std::optional<QString>();
    }

    void failureClassification()
    {
        QFETCH(Json, fault);
        QFETCH(MessageStatus, status);
        QFETCH(std::optional<QString>, error);
        // The rows describe only the outcome of the request; the target is added here, so each of
        // them strikes the posting of the message.
        fault["method"] = "POST";
        fault["path"] = "/messages";
        rig->fault(fault);
        rig->deliver(QStringLiteral("Привет"));
        const std::vector<LocalMessage> rows = rig->messages();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].status, status);
        QCOMPARE(rows[0].error, error);

        // The next pass takes it up again, failed or queued alike.
        rig->admin("DELETE", "/admin/faults");
        await(rig->repository->flushQueue());
        QCOMPARE(rig->messages()[0].status, MessageStatus::delivered);
        // The retry carries the same client id, and the desk must hold one message for it even
        // after a failed first attempt.
        QCOMPARE(copiesOn(*rig, rig->messages()[0].clientMessageId.value()), 1);
    }

    // A file the storage never answers for (a refused header, a connection cut before any
    // status) used to go back to queued at every pass for ever; after a bounded run of such
    // passes the cashier sees the message failed. A server that cannot be reached at all keeps
    // the message waiting.
    void transfersRefusedWithoutAnswerFailAfterABound_data()
    {
        // Both rows cut the connection, but at different steps: the first after the upload was
        // announced, during the transfer to storage, the second at the announcement itself. Only
        // the first counts towards the bound.
        QTest::addColumn<Json>("fault");
        QTest::addColumn<bool>("fails");
        QTest::newRow("storage cuts every transfer")
            << Json{{"method", "PUT"}, {"path", "/storage/uploads/*"}, {"drop", true}} << true;
        QTest::newRow("server unreachable")
            << Json{{"method", "POST"}, {"path", "/uploads"}, {"drop", true}} << false;
    }
    void transfersRefusedWithoutAnswerFailAfterABound()
    {
        QFETCH(Json, fault);
        QFETCH(bool, fails);
        // Large enough that the fault does not run out while the passes are being counted.
        fault["count"] = 100;
        rig->fault(fault);
        const QStringList files{SyncRig::makeFile(QStringLiteral("касса.log"), 3000)};
        rig->deliver(QStringLiteral("Логи"), files);
        // The delivery above was pass 1, so the loop starts at 2 and stops one short of the bound.
        // With a bound of 5 it would run passes 2, 3 and 4, the message would still be queued, and
        // the flush after the checks would be the fifth and deciding one.
        for (int pass = 2; pass < ChatOutbox::transferFailuresBeforeFailed; ++pass)
            await(rig->repository->flushQueue());
        QCOMPARE(rig->messages()[0].status, MessageStatus::queued);
        QCOMPARE(rig->messages()[0].error, std::nullopt);

        await(rig->repository->flushQueue());
        const LocalMessage row = rig->messages()[0];
        if (fails) {
            QCOMPARE(row.status, MessageStatus::failed);
            QVERIFY2(row.error &&
                         row.error->startsWith(QStringLiteral("Файл не удалось передать: ")),
                     qPrintable(row.error.value_or(QString())));
        } else {
            // One pass beyond the bound, to show that an unreachable server does not fail the
            // message later either.
            await(rig->repository->flushQueue());
            QCOMPARE(rig->messages()[0].status, MessageStatus::queued);
        }

        // The retry link's pass delivers it once the trouble is gone.
        rig->admin("DELETE", "/admin/faults");
        await(rig->repository->flushQueue());
        QCOMPARE(rig->messages()[0].status, MessageStatus::delivered);
    }

    void aResendReusesTheUploads()
    {
        const QString a = SyncRig::makeFile(QStringLiteral("a.txt"), 2000);
        const QString b = SyncRig::makeFile(QStringLiteral("b.txt"), 3000);
        rig->fault(Json{{"method", "POST"}, {"path", "/messages"}, {"status", 503}});
        const QStringList files{a, b};
        rig->deliver(QStringLiteral("Два файла"), files);
        std::vector<LocalAttachment> staged = rig->attachments();
        QCOMPARE(staged.size(), size_t(2));
        // The finished uploads are recorded in the store although the post was refused; the next
        // pass depends on these ids.
        for (const LocalAttachment &file : staged) {
            QCOMPARE(file.status, AttachmentStatus::uploaded);
            QCOMPARE(file.progress, 100);
            QVERIFY(file.uploadId.has_value());
        }
        QCOMPARE(rig->requests(QStringLiteral("/uploads")).size(), 2u);

        await(rig->repository->flushQueue());
        // The count is still two, so the second pass announced nothing new and posted the ids it
        // already had.
        QCOMPARE(rig->requests(QStringLiteral("/uploads")).size(), 2u);
        const Json posted = rig->requests(QStringLiteral("/messages"));
        QCOMPARE(posted.size(), 2u);
        // The ids must also keep the order in which the files were attached.
        QCOMPARE(dump(posted[1]["body"]["upload_ids"]),
                 dump(Json::array(
                     {staged[0].uploadId->toStdString(), staged[1].uploadId->toStdString()})));
        const std::vector<LocalAttachment> delivered = rig->attachments();
        QCOMPARE(delivered.size(), size_t(2));
        QCOMPARE(delivered[0].localPath, std::optional(a));
        QCOMPARE(delivered[1].localPath, std::optional(b));
    }

    void aVanishedFileFailsTheMessage()
    {
        const QString path = SyncRig::makeFile(QStringLiteral("акт сверки.pdf"));
        // The refused announcement keeps the message queued with its file not yet uploaded, so the
        // next pass needs the file on disk again.
        rig->fault(Json{{"method", "POST"}, {"path", "/uploads"}, {"status", 503}});
        const QStringList files{path};
        rig->deliver(QString(), files);
        QCOMPARE(rig->messages()[0].status, MessageStatus::queued);
        QFile::remove(path);
        rig->clearRequests();
        await(rig->repository->flushQueue());
        const LocalMessage row = rig->messages()[0];
        QCOMPARE(row.status, MessageStatus::failed);
        QCOMPARE(row.error,
                 std::optional(QStringLiteral("Файл «акт сверки.pdf» больше недоступен на диске")));
        // The missing file is noticed before anything is announced to the desk.
        QCOMPARE(rig->requests(QStringLiteral("/uploads")).size(), 0u);
    }

    void cancellingARunningUpload()
    {
        const QString big = SyncRig::makeFile(QStringLiteral("big.bin"), 4 * 1024 * 1024);
        const QString small = SyncRig::makeFile(QStringLiteral("small.txt"), 100);
        // The storage holds its answer back, so the transfer is still running when it is withdrawn.
        rig->fault(Json{{"method", "PUT"}, {"path", "/storage/uploads/*"}, {"delay_ms", 5000}});
        bool sent = false;
        const QStringList files{big, small};
        // The lambda is kept in a named variable because the coroutine reaches its captures
        // through it after each suspension. A temporary would be gone by then.
        auto sending = [&]() -> QCoro::Task<> {
            co_await rig->repository->send(QStringLiteral("Логи"), files);
            sent = true;
        };
        auto task = sending();
        std::optional<LocalAttachment> running;
        // The check is repeated while the event loop runs, and it stores the attachment it finds
        // for the cancellation below. The extra parentheses keep the macro from splitting the
        // lambda at its commas.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (const LocalAttachment &file : rig->attachments()) {
                                         if (AttachmentUploader::isUploading(file.id))
                                             running = file;
                                     }
                                     return running.has_value();
                                 }()),
                                 10000);
        QCOMPARE(running->name, QStringLiteral("big.bin"));
        await(rig->repository->cancelAttachment(*running));
        QTRY_VERIFY_WITH_TIMEOUT(sent, 10000);
        QVERIFY(!AttachmentUploader::isUploading(running->id));
        // The cancelled pass left the message queued; the delayed pass sends it without the file.
        QTRY_VERIFY_WITH_TIMEOUT(wait(jobs(*rig->database).outgoing()).empty() &&
                                     rig->messages()[0].status == MessageStatus::delivered,
                                 10000);
        // The last post is the one examined, as it is the one that followed the withdrawal. Two
        // files were attached, so a single upload id means the cancelled one was left out.
        const Json posted = rig->requests(QStringLiteral("/messages"));
        QCOMPARE(posted.back()["body"]["upload_ids"].size(), 1u);
        QCOMPARE(rig->attachments().size(), size_t(1));
        QCOMPARE(rig->attachments()[0].name, QStringLiteral("small.txt"));
    }

    void withdrawingWholeMessages()
    {
        // The count outlasts both deliveries below, so each message is still waiting when it is
        // withdrawn.
        rig->fault(Json{{"method", "POST"}, {"path", "/uploads"}, {"status", 503}, {"count", 10}});
        const QStringList files{SyncRig::makeFile(QStringLiteral("a.txt"))};
        rig->deliver(QString(), files);
        LocalAttachment only = rig->attachments().front();
        // This message has no text, so taking away its one file leaves nothing to send and the
        // message goes as well.
        await(rig->repository->cancelAttachment(only));
        QVERIFY(rig->messages().empty());

        rig->deliver(QStringLiteral("С файлом"), files);
        const LocalMessage waiting = rig->messages().front();
        // Discarding a waiting message removes its attachment rows together with it.
        await(rig->repository->discard(waiting.id));
        QVERIFY(rig->messages().empty());
        QVERIFY(rig->attachments().empty());

        rig->admin("DELETE", "/admin/faults");
        rig->deliver(QStringLiteral("Доставлено"));
        const LocalMessage delivered = rig->messages().front();
        // Discarding is meant for messages still waiting: the delivered row must survive the call.
        await(rig->repository->discard(delivered.id));
        QCOMPARE(rig->messages().size(), size_t(1));
    }

private:
    std::unique_ptr<SyncRig> rig;
};

// Provides a core application without a GUI, so the awaited tasks have an event loop and the test
// needs no display.
QTEST_GUILESS_MAIN(ChatOutboxTest)
#include "tst_chat_outbox.moc"
