#include "support/SyncRig.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

using Json = nlohmann::ordered_json;
using namespace ChatStoreSupport;

namespace {

using DeskJson::text;

/// A picture whose lossless re-encoding takes a noticeable time (noise does not compress).
QString bigPicture(const QString &name)
{
    QImage image(3200, 2400, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    const QString path = QDir::home().filePath(name);
    image.save(path, "BMP");
    return path;
}

} // namespace

/// The one delivery loop of the outbox: requests that overlap it, messages whose files are still
/// being prepared, the order of messages written while another one uploads, files that cannot be
/// read.
class OutboxLoopTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        rig = std::make_unique<SyncRig>();
        await(rig->repository->bindTo(rig->terminalId));
    }
    void cleanup() { rig.reset(); }

    void overlappingRequestsDeliverEachMessageOnce()
    {
        for (const char *id : {"c-1", "c-2", "c-3"})
            wait(jobs(*rig->database)
                     .insert(localMessage(QString::fromLatin1(id), at("2024-03-01T10:00:01"))));
        // Both start in the same turn of the event loop, as a refresh and a catch-up can.
        auto first = rig->repository->flushQueue();
        auto second = rig->repository->flushQueue();
        await(std::move(first));
        await(std::move(second));
        QTRY_VERIFY_WITH_TIMEOUT(wait(jobs(*rig->database).outgoing()).empty(), 10000);
        QCOMPARE(rig->messagePosts().size(), 3u);
    }

    void aRequestWaitingForTheLoopEndsWhenTheOutboxGoes()
    {
        // The desk holds the post back, so the loop is still delivering when the outbox goes.
        rig->fault(Json{{"method", "POST"}, {"path", "/messages"}, {"delay_ms", 1500}});
        wait(jobs(*rig->database)
                 .insert(localMessage(QStringLiteral("c-1"), at("2024-03-01T10:00:01"))));
        auto running = rig->repository->flushQueue();
        QTRY_VERIFY_WITH_TIMEOUT(
            !rig->messages().empty() && rig->messages()[0].status == MessageStatus::sending, 10000);
        auto waiting = rig->repository->flushQueue();
        rig->repository.reset();
        // Once the post comes back the loop finds its outbox gone and ends; the request that
        // waited for it ends with it instead of staying suspended for good.
        QVERIFY_THROWS_NO_EXCEPTION(await(std::move(waiting), 10000));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(std::move(running), 10000));
    }

    void aFlushDuringStagingWaitsForTheFiles()
    {
        const QString picture = bigPicture(QStringLiteral("screen.bmp"));
        const QStringList files{picture};
        bool staged = false;
        auto sending = [&]() -> QCoro::Task<> {
            co_await rig->repository->send(QStringLiteral("Вот экран"), files);
            staged = true;
        };
        auto task = sending();
        // The row is stored; its picture is still being re-encoded.
        QTRY_VERIFY_WITH_TIMEOUT(!rig->messages().empty(), 10000);
        QVERIFY(rig->attachments().empty());
        auto flushing = rig->repository->flushQueue();
        QTRY_VERIFY_WITH_TIMEOUT(staged, 30000);
        await(std::move(flushing), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig->messages().empty() &&
                                     rig->messages()[0].status == MessageStatus::delivered,
                                 30000);
        const Json posts = rig->messagePosts();
        QCOMPARE(posts.size(), 1u);
        QVERIFY(posts[0]["body"].contains("upload_ids"));
        QCOMPARE(posts[0]["body"]["upload_ids"].size(), 1u);
    }

    void aLineTypedDuringAnUploadFollowsIt()
    {
        const QString big = SyncRig::makeFile(QStringLiteral("logs.zip"), 2 * 1024 * 1024);
        // The storage holds its answer back, so the upload is still running when the line comes.
        rig->fault(Json{{"method", "PUT"}, {"path", "/storage/uploads/*"}, {"delay_ms", 1500}});
        const QStringList files{big};
        await(rig->repository->send(QStringLiteral("Логи кассы"), files));
        QTRY_VERIFY_WITH_TIMEOUT(!rig->attachments().empty() &&
                                     rig->attachments()[0].status == AttachmentStatus::uploading,
                                 10000);
        // Stored at once: the call returns while the first message is still on its way.
        await(rig->repository->send(QStringLiteral("Срочно")), 1000);
        QCOMPARE(rig->messages().size(), size_t(2));
        QVERIFY(rig->messagePosts().empty());

        QTRY_VERIFY_WITH_TIMEOUT(wait(jobs(*rig->database).outgoing()).empty() &&
                                     rig->messagePosts().size() == 2u,
                                 20000);
        const Json posts = rig->messagePosts();
        QCOMPARE(text(posts[0]["body"]["body"]), QStringLiteral("Логи кассы"));
        QCOMPARE(text(posts[1]["body"]["body"]), QStringLiteral("Срочно"));
    }

    void aFileThatCannotBeOpenedFailsTheMessage()
    {
        const QString path = SyncRig::makeFile(QStringLiteral("отчёт.txt"));
        rig->fault(Json{{"method", "POST"}, {"path", "/uploads"}, {"status", 503}});
        const QStringList files{path};
        await(rig->repository->send(QStringLiteral("Отчёт"), files));
        // The first attempt ends at the refused announcement: the message waits for the next.
        QTRY_VERIFY_WITH_TIMEOUT(rig->requests(QStringLiteral("/uploads")).size() == 1u &&
                                     rig->messages()[0].status == MessageStatus::queued,
                                 10000);

        // The file is still there but cannot be read any more (permissions taken away).
        QString locked = path;
        QFile::setPermissions(path, QFileDevice::Permissions());
        if (QFile(path).open(QIODevice::ReadOnly)) {
            // Running as root, permissions do not stop reading: a kernel file that refuses even
            // root stands in.
            locked = QStringLiteral("/proc/sys/vm/drop_caches");
            if (!QFileInfo(locked).isFile() || QFile(locked).open(QIODevice::ReadOnly))
                QSKIP("no file here refuses to be read");
            AttachmentPatch moved;
            moved.localPath = locked;
            wait(jobs(*rig->database).update(rig->attachments()[0].id, moved));
        }
        rig->clearRequests();
        await(rig->repository->flushQueue());
        QTRY_VERIFY_WITH_TIMEOUT(rig->messages()[0].status != MessageStatus::sending, 10000);
        const LocalMessage row = rig->messages()[0];
        QCOMPARE(row.status, MessageStatus::failed);
        QCOMPARE(row.error,
                 std::optional(QStringLiteral("Файл «отчёт.txt» больше недоступен на диске")));
        QCOMPARE(row.body, std::optional(QStringLiteral("Отчёт")));
        QCOMPARE(rig->requests(QStringLiteral("/uploads")).size(), 0u);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

private:
    std::unique_ptr<SyncRig> rig;
};

QTEST_GUILESS_MAIN(OutboxLoopTest)
#include "tst_outbox_loop.moc"
