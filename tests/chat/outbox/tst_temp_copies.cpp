/*
 * Follows temporary copies through the outbox: a picture is saved from the clipboard, sent with a
 * message, and then delivered, withdrawn or left for the sweep. The tests share one `SyncRig`,
 * rebuilt around each test, and set up server trouble through its faults. `ourFile` plants files
 * of a chosen age and `ourFiles` reads the folder back, so a test compares what is on disk with
 * what the store's rows still name. The folder has to start empty, because several checks count
 * its files exactly.
 */
#include "features/chat/store/OutboxRows.h"
#include "platform/ClipboardImages.h"
#include "platform/TempCopies.h"
#include "support/SyncRig.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

using Json = nlohmann::ordered_json;
using namespace ChatStoreSupport;

namespace {

/// A picture like a screenshot, wide enough to be shrunk to a smaller WebP copy.
QByteArray screenshotPng()
{
    QImage image(2400, 1200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, 2400, 60, QColor(40, 90, 160));
    // The stripe widths vary with `y`: 100 gives 300 + 700 = 1000 pixels, while 220 gives 300 +
    // 1540 % 1500 = 340. The widest possible stripe ends before x = 1840, inside the 2400-pixel
    // picture.
    for (int y = 100; y < 1200; y += 30)
        painter.fillRect(40, y, 300 + (y * 7) % 1500, 12, QColor(60, 60, 60));
    // Painting has to end before the image is encoded below; the painter would otherwise stay
    // active on it until the function returns.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// A file in the client's own folder, last written `age` ago.
QString ourFile(const QString &name, std::chrono::seconds age = std::chrono::hours(1))
{
    const QString path = QDir(TempCopies::folder()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    file.flush(); // a write flushed later would make the file young again
    // Qt changes a file's time only while the file is open, so this runs before the destructor
    // closes it. The default age of one hour becomes `addSecs(-3600)`.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-age.count()),
                     QFileDevice::FileModificationTime);
    return path;
}

// Bare file names sorted by name, so that a result can be compared with a literal list whatever
// order the file system returns. An empty folder gives an empty list.
QStringList ourFiles()
{
    return QDir(TempCopies::folder()).entryList(QDir::Files, QDir::Name);
}

} // namespace

/// The client's temporary files (pasted screenshots, shrunk copies) against a real store and the
/// real desk: they live in the client's own folder, go once their message is delivered or
/// withdrawn, and what a crashed run left is swept at sign-in; the cashier's files stay.
class TempCopiesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function. Files left by an earlier test would upset the
    // exact counts, so the folder goes first; the repository is bound to the terminal before any
    // message is sent.
    void init()
    {
        QDir(TempCopies::folder()).removeRecursively();
        rig = std::make_unique<SyncRig>();
        await(rig->repository->bindTo(rig->terminalId));
    }
    // Destroys the old rig before `init` builds the next one. Assignment in `init` alone would
    // construct the new rig while the old one was still alive.
    void cleanup() { rig.reset(); }

    void onlyFilesInTheFolderAreOurs()
    {
        const QString inside = ourFile(QStringLiteral("a.png"));
        const QString cashiers = SyncRig::makeFile(QStringLiteral("a.png"));
        // Begins with the folder's own path but climbs out of it through `..`, so a plain prefix
        // comparison would wrongly accept it.
        const QString sneaky =
            TempCopies::folder() + QStringLiteral("/../") + QFileInfo(cashiers).fileName();
        QFile::copy(cashiers, QDir::temp().filePath(QStringLiteral("a.png")));
        const QString link = QDir(TempCopies::folder()).filePath(QStringLiteral("link.png"));
        // The link itself lies inside the folder while its target is the cashier's file. Location
        // alone is therefore not enough for `release` to accept it.
        QVERIFY(QFile::link(cashiers, link));

        QVERIFY(TempCopies::isOurs(inside));
        QVERIFY(!TempCopies::isOurs(cashiers));
        QVERIFY(!TempCopies::isOurs(sneaky));
        QVERIFY(!TempCopies::isOurs(TempCopies::folder()));
        QVERIFY(!TempCopies::isOurs(QString()));
        QVERIFY(!TempCopies::release(cashiers));
        QVERIFY(!TempCopies::release(sneaky));
        QVERIFY(!TempCopies::release(link));
        // A false result from `release` is not the whole promise: the refused files must also
        // still be on disk.
        QVERIFY(QFileInfo::exists(cashiers));
        QVERIFY(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("a.png"))));
        QVERIFY(TempCopies::release(inside));
        QVERIFY(!QFileInfo::exists(inside));
        // In Qt's permission flags 0x0070 holds the group bits and 0x0007 the bits for others. A
        // folder open to its owner alone reads 0x7700 and masks to nothing; one with mode 0755
        // would leave 0x0055.
        QCOMPARE(QFileInfo(TempCopies::folder()).permissions() & 0x0077,
                 QFileDevice::Permissions());
    }

    void aDeliveredScreenshotLeavesNoCopyAndShowsTheServersPicture()
    {
        const std::optional<QString> pasted = await(saveClipboardImage(screenshotPng()));
        QVERIFY(pasted && TempCopies::isOurs(*pasted));
        const QString cashiers = SyncRig::makeFile(QStringLiteral("акт.pdf"), 3000);
        const QStringList files{*pasted, cashiers};
        // The message waits in the outbox with the shrunk copy, not the pasted original.
        rig->fault(Json{{"method", "POST"}, {"path", "/messages"}, {"status", 503}});
        rig->deliver(QStringLiteral("Вот экран"), files);
        QCOMPARE(ourFiles().size(), 1);
        QVERIFY(ourFiles()[0].endsWith(QStringLiteral(".webp")));
        QVERIFY(!QFileInfo::exists(*pasted));
        // The waiting row keeps the pasted name and type; only its bytes are the copy's.
        for (const LocalAttachment &row : rig->attachments()) {
            if (row.kind != QStringLiteral("image"))
                continue;
            QCOMPARE(row.name, QFileInfo(*pasted).fileName());
            QCOMPARE(row.mime, QStringLiteral("image/png"));
            QVERIFY(row.localPath->endsWith(QStringLiteral(".webp")));
        }

        // The fault is lifted before the flush so that the waiting message can be accepted this
        // time.
        rig->admin("DELETE", "/admin/faults");
        await(rig->repository->flushQueue());
        QCOMPARE(rig->messages()[0].status, MessageStatus::delivered);
        QCOMPARE(ourFiles(), QStringList());
        QVERIFY(QFileInfo::exists(cashiers));
        // Support receives the pasted picture under its own name and type, the bytes being the
        // shrunk WebP copy: that is the announcement the server and the desk rely on.
        const Json announced = rig->requests(QStringLiteral("/uploads"));
        QCOMPARE(QString::fromStdString(announced[0]["body"]["filename"].get<std::string>()),
                 QFileInfo(*pasted).fileName());
        QVERIFY(QFileInfo(*pasted).fileName().endsWith(QStringLiteral(".png")));
        QCOMPARE(QString::fromStdString(announced[0]["body"]["mime"].get<std::string>()),
                 QStringLiteral("image/png"));

        const std::vector<LocalAttachment> rows = rig->attachments();
        QCOMPARE(rows.size(), size_t(2));
        // The order of the rows is not assumed, so the two are told apart by kind. The size check
        // above makes both indexes valid.
        const auto image = rows[0].kind == QStringLiteral("image") ? rows[0] : rows[1];
        const auto document = rows[0].kind == QStringLiteral("image") ? rows[1] : rows[0];
        // An id without the `local:` prefix shows that the server's id has taken over, and the
        // download requests below depend on it.
        QVERIFY(!image.id.startsWith(QStringLiteral("local:")));
        QCOMPARE(image.localPath, std::nullopt);
        QCOMPARE(document.localPath, std::optional(cashiers));
        // The server's picture is there to be shown in place of the local one.
        const ApiResponse link = await(rig->api->get(
            QStringLiteral("/attachments/%1/url").arg(image.id), QUrlQuery("preview=true")));
        const ApiResponse picture =
            await(rig->storage.get(QUrl(QString::fromStdString(link.body["data"]["url"]))));
        QVERIFY(!QImage::fromData(picture.bytes).isNull());
        // The file itself, as support downloads it: named .png, the WebP bytes that were sent.
        const ApiResponse full =
            await(rig->api->get(QStringLiteral("/attachments/%1/url").arg(image.id)));
        const ApiResponse sent =
            await(rig->storage.get(QUrl(QString::fromStdString(full.body["data"]["url"]))));
        // A WebP file is a RIFF container: bytes 0 to 3 read `RIFF`, 4 to 7 hold the size, and 8
        // to 11 read `WEBP`. This proves the format whatever the name and type say.
        QCOMPARE(sent.bytes.left(4), QByteArray("RIFF"));
        QCOMPARE(sent.bytes.mid(8, 4), QByteArray("WEBP"));
        QCOMPARE(image.name, QFileInfo(*pasted).fileName());
        QCOMPARE(image.mime, QStringLiteral("image/png"));
    }

    void withdrawnFilesLeaveNoCopy()
    {
        // Uploads must fail here, since a message that got delivered could no longer be withdrawn.
        rig->fault(Json{{"method", "POST"}, {"path", "/uploads"}, {"status", 503}, {"count", 10}});
        const QString cashiers = SyncRig::makeFile(QStringLiteral("чек.png"), 500);
        // These bytes do not decode as a picture, so no shrunk copy takes their place and the row
        // keeps the pasted path. `holding` finds rows by exactly that path.
        const QString first =
            await(saveClipboardImage(QByteArray("\x89PNG-not-really", 15))).value();
        const QString second =
            await(saveClipboardImage(QByteArray("\x89PNG-also-not", 14))).value();
        const QStringList both{first, cashiers};
        rig->deliver(QStringLiteral("Два файла"), both);
        const QStringList one{second};
        rig->deliver(QStringLiteral("Один файл"), one);
        QCOMPARE(ourFiles().size(), 2);

        // Reads the rows afresh on each call, so it must be called while the message is still
        // waiting. It throws when no row matches, which stops the test instead of passing an empty
        // row to the repository.
        auto holding = [this](const QString &path) {
            for (const LocalAttachment &row : rig->attachments()) {
                if (row.localPath == path)
                    return row;
            }
            throw std::runtime_error("no row holds the file");
        };
        // Discarding takes the whole message with both its files, yet only the pasted one may
        // leave the disk.
        await(rig->repository->discard(holding(first).messageId));
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QFileInfo::exists(cashiers));

        // The other way to withdraw: cancelling the single attachment rather than discarding its
        // message.
        const LocalAttachment single = holding(second);
        await(rig->repository->cancelAttachment(single));
        QVERIFY(!QFileInfo::exists(second));
        QCOMPARE(ourFiles(), QStringList());

        // A picture the composer's saved draft still holds outlives its withdrawn message.
        const QString drafted = await(saveClipboardImage(QByteArray("\x89PNG-draft", 10))).value();
        const QStringList again{drafted};
        rig->deliver(QStringLiteral("Черновик"), again);
        // The draft has to be saved before the discard below, because at that moment it is the
        // only other holder of the file.
        wait(jobs(*rig->database)
                 .setSync(QStringLiteral("composer_draft"),
                          QString::fromStdString(
                              Json{{"text", ""}, {"files", Json::array({drafted.toStdString()})}}
                                  .dump())));
        await(rig->repository->discard(holding(drafted).messageId));
        QVERIFY(QFileInfo::exists(drafted));
    }

    void staleCopiesAreSweptAtSignIn()
    {
        using namespace std::chrono_literals;
        const QString needed = ourFile(QStringLiteral("kestrava_1.webp"));
        const QString staging = ourFile(QStringLiteral("screenshot-staging.png"));
        const QString drafted = ourFile(QStringLiteral("screenshot-draft.png"));
        // Nothing in the store names this file; its age of 30 seconds is all that keeps it from
        // the sweep.
        const QString young = ourFile(QStringLiteral("screenshot-young.png"), 30s);
        const QString orphan = ourFile(QStringLiteral("kestrava_2.webp"));
        const QString delivered = ourFile(QStringLiteral("kestrava_3.webp"));
        const QString cashiers = SyncRig::makeFile(QStringLiteral("old.pdf"));

        wait(jobs(*rig->database)
                 .insert(localMessage(QStringLiteral("c-1"), at("2024-03-01T10:00:00"))));
        AttachmentPatch waiting =
            attachment(QStringLiteral("local:1"), QStringLiteral("local:c-1"));
        waiting.localPath = needed;
        wait(jobs(*rig->database).insert(waiting));
        // A delivered file whose run ended before it let go of its copy.
        AttachmentPatch server = attachment(QStringLiteral("u-9"), QStringLiteral("m-9"));
        server.localPath = delivered;
        wait(jobs(*rig->database).insert(server));
        // Staged paths are stored as a bare JSON array, whereas the draft below is an object with
        // its paths under `files`. The sweep has to read both shapes.
        wait(jobs(*rig->database)
                 .setSync(QStringLiteral("staging:local:c-2"),
                          QString::fromStdString(Json::array({staging.toStdString()}).dump())));
        wait(jobs(*rig->database)
                 .setSync(QStringLiteral("composer_draft"),
                          QString::fromStdString(Json{
                              {"text", "черновик"}, {"files", Json::array({drafted.toStdString()})}}
                                                     .dump())));

        // Six files are in the folder. The two removed are `kestrava_2.webp`, which nothing names,
        // and `kestrava_3.webp`, named only by the delivered row.
        QCOMPARE(await(rig->repository->outbox().clearStaleCopies()), 2);
        QCOMPARE(ourFiles(), (QStringList{QStringLiteral("kestrava_1.webp"),
                                          QStringLiteral("screenshot-draft.png"),
                                          QStringLiteral("screenshot-staging.png"),
                                          QStringLiteral("screenshot-young.png")}));
        QVERIFY(QFileInfo::exists(cashiers));
        // The delivered row must also forget its path, or it would point to a deleted file. The
        // waiting row keeps its own.
        QCOMPARE(wait(jobs(*rig->database).attachment(QStringLiteral("u-9")))->localPath,
                 std::nullopt);
        QCOMPARE(wait(jobs(*rig->database).attachment(QStringLiteral("local:1")))->localPath,
                 std::optional(needed));

        // A draft that is not JSON names nothing, and the sweep goes on.
        wait(jobs(*rig->database)
                 .setSync(QStringLiteral("composer_draft"), QStringLiteral("{oops")));
        // The one file removed is the drafted picture, which lost its only holder when the draft
        // became unreadable. The waiting, staged and young files are still kept.
        QCOMPARE(await(rig->repository->outbox().clearStaleCopies()), 1);
        QVERIFY(!QFileInfo::exists(drafted));
    }

private:
    std::unique_ptr<SyncRig> rig;
};

// No GUI application is created: filling rectangles on a `QImage` needs no window system. The
// include that follows brings in the moc output, needed because the `Q_OBJECT` class is defined in
// a source file.
QTEST_GUILESS_MAIN(TempCopiesTest)
#include "tst_temp_copies.moc"
