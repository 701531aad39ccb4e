#include "FaultVerdict.h"
#include "core/AppLog.h"
#include "core/RequestError.h"
#include "features/chat/api/ServerObjects.h"
#include "support/LogWatch.h"
#include "support/SyncRig.h"

#include <QTest>

using Json = nlohmann::ordered_json;
Q_DECLARE_METATYPE(Json)
using namespace std::chrono;

namespace {

using DeskJson::text;

} // namespace

/// Every endpoint of the chat under every way a server or a network can fail, against the real
/// desk. Each row ends in the state the cashier sees (the sync's error kind, which picks the
/// banner; the outgoing message's mark) and then proves that nothing was lost or doubled: the
/// stored history is intact, the message still waits in the outbox, and once the fault is gone
/// it reaches the desk exactly once.
class FaultMatrixTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }
    void init()
    {
        // Time-outs shrunk fifty-fold: the receive time-out is 0.6 s.
        rig = std::make_unique<SyncRig>(QStringList{}, 0.02);
        rig->storage.setStallTimeout(milliseconds(600));
        rig->supportSays(QStringLiteral("Здравствуйте, чем помочь?"));
        await(rig->repository->sync());
        QCOMPARE(rig->messages().size(), size_t(1));
    }
    void cleanup() { rig.reset(); }

    void faults_data()
    {
        QTest::addColumn<QString>("operation"); // "sync", "send" or "send file"
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QString>("expected"); // the error kind of a sync, the status of a send

        // Connection faults, the same for every endpoint. Qt resends a GET once over a fresh
        // connection when a kept-alive one breaks, so those faults are armed twice.
        const Json slow{{"delay_ms", 3000}, {"count", 2}};
        const Json stall{{"cut", "stall"}, {"count", 2}};
        const Json drop{{"drop", true}, {"count", 2}};
        const Json truncated{{"cut", "close"}, {"count", 2}};
        const Json notJson{{"body", "<html>502 Bad Gateway</html>"}};
        const Json redirect{{"status", 302}, {"location", "http://127.0.0.1:9/elsewhere"}};
        const Json huge{{"content_length", 2147483648LL}, {"cut", "stall"}};
        const auto with = [](Json fault, const char *method, const char *path) {
            fault["method"] = method;
            fault["path"] = path;
            return fault;
        };
        const auto status = [&](int code, const char *method, const char *path) {
            return with(Json{{"status", code}}, method, path);
        };

        // GET /messages: the sync fails with the kind that picks the chat's banner; the stored
        // history stays.
        for (const auto &[code, kind] :
             std::initializer_list<std::pair<int, const char *>>{{400, "unknown"},
                                                                 {401, "auth"},
                                                                 {403, "auth"},
                                                                 {404, "unknown"},
                                                                 {409, "unknown"},
                                                                 {422, "validation"},
                                                                 {429, "unknown"},
                                                                 {500, "server"},
                                                                 {503, "server"}})
            QTest::addRow("GET /messages %d", code)
                << "sync" << status(code, "GET", "/messages") << QString::fromLatin1(kind);
        QTest::newRow("GET /messages no answer in time")
            << "sync" << with(slow, "GET", "/messages") << "network";
        QTest::newRow("GET /messages stalls mid-body")
            << "sync" << with(stall, "GET", "/messages") << "network";
        QTest::newRow("GET /messages dropped")
            << "sync" << with(drop, "GET", "/messages") << "network";
        QTest::newRow("GET /messages truncated")
            << "sync" << with(truncated, "GET", "/messages") << "unknown";
        QTest::newRow("GET /messages not JSON")
            << "sync" << with(notJson, "GET", "/messages") << "unknown";
        QTest::newRow("GET /messages wrong shape")
            << "sync" << with(Json{{"body", R"({"data":[{"id":5}]})"}}, "GET", "/messages")
            << "data";
        QTest::newRow("GET /messages redirect")
            << "sync" << with(redirect, "GET", "/messages") << "unknown";
        QTest::newRow("GET /messages 2 GB announced")
            << "sync" << with(huge, "GET", "/messages") << "network";
        QTest::newRow("GET /tickets 503") << "sync" << status(503, "GET", "/tickets") << "server";
        QTest::newRow("GET /tickets wrong shape")
            << "sync" << with(Json{{"body", R"({"data":[{"id":[]}]})"}}, "GET", "/tickets")
            << "data";

        // POST /messages: a final verdict (4xx but 429) marks the message failed, anything
        // without one puts it back in the queue.
        for (int code : {400, 401, 403, 404, 409, 422})
            QTest::addRow("POST /messages %d", code)
                << "send" << status(code, "POST", "/messages") << "failed";
        for (int code : {429, 500, 503})
            QTest::addRow("POST /messages %d", code)
                << "send" << status(code, "POST", "/messages") << "queued";
        QTest::newRow("POST /messages no answer in time")
            << "send" << with(slow, "POST", "/messages") << "queued";
        QTest::newRow("POST /messages stalls mid-body")
            << "send" << with(stall, "POST", "/messages") << "queued";
        QTest::newRow("POST /messages dropped")
            << "send" << with(drop, "POST", "/messages") << "queued";
        QTest::newRow("POST /messages truncated")
            << "send" << with(truncated, "POST", "/messages") << "queued";
        QTest::newRow("POST /messages not JSON")
            << "send" << with(notJson, "POST", "/messages") << "queued";
        QTest::newRow("POST /messages redirect")
            << "send" << with(redirect, "POST", "/messages") << "queued";
        // Accepted, but the answer cannot be read: the row stays `sending` until the next
        // sign-in puts it back in the queue.
        QTest::newRow("POST /messages wrong shape")
            << "send" << with(Json{{"body", R"({"data":{"message":7}})"}}, "POST", "/messages")
            << "sending";
        // A message object that cannot be read stores nothing of the answer: the files stay with
        // the local row and go out with it again.
        QTest::newRow("POST /messages unreadable message, with a file")
            << "send file"
            << with(Json{{"body", R"({"data":{"message":{"id":"m-x"},"ticket":{}}})"}}, "POST",
                    "/messages")
            << "sending";

        // A message with a file: the announcement and the storage upload.
        QTest::newRow("POST /uploads 422")
            << "send file" << status(422, "POST", "/uploads") << "failed";
        QTest::newRow("POST /uploads 503")
            << "send file" << status(503, "POST", "/uploads") << "queued";
        QTest::newRow("POST /uploads dropped")
            << "send file" << with(drop, "POST", "/uploads") << "queued";
        QTest::newRow("POST /uploads not JSON")
            << "send file" << with(notJson, "POST", "/uploads") << "queued";
        QTest::newRow("PUT storage 500")
            << "send file" << status(500, "PUT", "/storage/uploads/*") << "queued";
        QTest::newRow("PUT storage 403")
            << "send file" << status(403, "PUT", "/storage/uploads/*") << "failed";
        QTest::newRow("PUT storage dropped")
            << "send file" << with(drop, "PUT", "/storage/uploads/*") << "queued";
        QTest::newRow("PUT storage stalls")
            << "send file" << with(Json{{"delay_ms", 5000}}, "PUT", "/storage/uploads/*")
            << "queued";
    }
    void faults()
    {
        QFETCH(QString, operation);
        QFETCH(Json, fault);
        QFETCH(QString, expected);
        rig->fault(fault);

        if (operation == u"sync") {
            LogWatch log;
            std::exception_ptr failure;
            try {
                await(rig->repository->sync());
            } catch (...) {
                failure = std::current_exception();
            }
            QVERIFY2(failure, "the sync should have failed");
            QCOMPARE(verdictOf(failure), expected);
            if (fault.contains("content_length"))
                QVERIFY2(log.contains("ответ в 2147483648 байт отклонён"), qPrintable(log.dump()));
            QCOMPARE(rig->messages().size(), size_t(1));
            clearFaults();
            // The next sync takes up where the failed one stopped.
            rig->supportSays(QStringLiteral("Ещё вопрос?"));
            await(rig->repository->sync());
            QCOMPARE(rig->messages().size(), size_t(2));
            return;
        }

        QStringList files;
        if (operation == u"send file")
            files << SyncRig::makeFile(QStringLiteral("отчёт.txt"), 5000);
        try {
            rig->deliver(QStringLiteral("Не печатает чек"), files);
        } catch (const ServerDataError &) {
            // The pass ends at an answer of the wrong shape; the row keeps its state.
        }
        const LocalMessage row = outgoing();
        QCOMPARE(messageStatusName(row.status), expected);

        clearFaults();
        if (row.status == MessageStatus::sending) {
            // What the next sign-in does before anything is delivered.
            auto requeue =
                rig->database->run([](ChatStore &s) { OutboxRows::requeueInterrupted(s); });
            requeue.waitForFinished();
        }
        await(rig->repository->flushQueue());
        // An announcement that failed leaves its file `uploading` until the next attempt; none
        // is left so once the message went out.
        for (const LocalAttachment &file : rig->attachments())
            QVERIFY(file.status != AttachmentStatus::uploading);
        QCOMPARE(rig->messages().size(), size_t(2));
        QCOMPARE(messageStatusName(rig->messages().back().status), QStringLiteral("delivered"));
        int copies = 0;
        for (const Json &message : rig->serverMessages()) {
            if (message["client_message_id"].is_string() &&
                text(message["client_message_id"]) == row.clientMessageId.value()) {
                ++copies;
                QCOMPARE(message["attachments"].size(), size_t(files.size()));
            }
        }
        QCOMPARE(copies, 1);
    }

private:
    /// The one message the cashier sent.
    LocalMessage outgoing()
    {
        for (const LocalMessage &message : rig->messages()) {
            if (message.clientMessageId)
                return message;
        }
        return {};
    }
    void clearFaults() { rig->admin("DELETE", QStringLiteral("/admin/faults")); }

    std::unique_ptr<SyncRig> rig;
};

QTEST_GUILESS_MAIN(FaultMatrixTest)
#include "tst_fault_matrix.moc"
