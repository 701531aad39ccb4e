/*
 * Checks how a local file is staged for sending: which row prepare() returns for it, and when a
 * picture is replaced by a smaller WebP copy. Each test makes its input, either a file in the home
 * folder or bytes in memory, and passes it to prepare() or straight to the static encoder. The
 * store and API client are built anew for each run, and the uploader made inside a test only
 * borrows them. No server is started, as these tests stop before any upload.
 */
#include "core/ApiClient.h"
#include "core/StorageClient.h"
#include "features/chat/outbox/AttachmentUploader.h"
#include "platform/TempCopies.h"
#include "support/Await.h"
#include "support/ChatStoreSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using namespace ChatStoreSupport;

namespace {

/// A picture like a screenshot: flat areas, text and a few lines.
QImage screenshot(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    painter.fillRect(0, 0, width, 40, QColor(40, 90, 160));
    painter.setPen(Qt::black);
    // Text lines start below the 40-pixel band and repeat every 24 pixels. At a height of 200 that
    // gives six, at y = 60, 84, 108, 132, 156 and 180. Taller pictures get more text, so their
    // content stays like a screenshot.
    for (int y = 60; y < height; y += 24)
        painter.drawText(20, y, QStringLiteral("Строка %1 — касса не печатает чек").arg(y));
    painter.drawRect(width / 3, height / 3, width / 4, height / 5);
    return image;
}

// Random pixels leave a lossless encoder nothing to compress, the opposite of screenshot(). The
// values differ from run to run, so tests must not depend on exact pixels or sizes.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random->generate() | 0xff000000u);
    return image;
}

// Returns the full path in the home folder; saving again under the same name replaces the file. A
// quality of -1 means Qt's default for the format.
QString save(const QImage &image, const QString &name, const char *format, int quality = -1)
{
    const QString path = QDir::home().filePath(name);
    image.save(path, format, quality);
    return path;
}

// The file is closed on return, so its full size is on disk before anything stages it.
QString saveBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir::home().filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

/// Staging a file: its media type and kind, which pictures are shrunk and how, and the
/// re-encoding itself.
class AttachmentStageTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and before each row of a data-driven one, so rows
    // staged by one run are not seen by the next.
    void init()
    {
        database = std::make_unique<ChatDatabase>(freshPath(QStringLiteral("stage.sqlite")));
        ApiClient::Options options;
        options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/api/v1"));
        api = std::make_unique<ApiClient>(options, ApiClient::Hooks{});
    }
    // Runs after a failed test too. The uploaders are locals of the test functions, so they are
    // gone before the objects they refer to.
    void cleanup()
    {
        api.reset();
        database.reset();
    }

    void documentsAndVideosAreSentAsTheyAre_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("kind");
        QTest::newRow("pdf") << "act.pdf"
                             << "application/pdf"
                             << "document";
        QTest::newRow("unknown extension") << "dump.kestrava-unknown"
                                           << "application/octet-stream"
                                           << "document";
        QTest::newRow("mp4") << "clip.mp4"
                             << "video/mp4"
                             << "video";
        // Named like a picture but not one: staged as an image, sent unchanged.
        QTest::newRow("undecodable png") << "broken.png"
                                         << "image/png"
                                         << "image";
    }

    void documentsAndVideosAreSentAsTheyAre()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, kind);
        // The same 5000 bytes are used in each row and are no real PDF, video or picture, so the
        // expected type and kind can only come from the file name.
        const QString path = saveBytes(name, QByteArray(5000, 'z'));
        AttachmentUploader uploader(*api, storage, *database);
        const LocalAttachment row = await(uploader.prepare(path, QStringLiteral("local:m")));
        QVERIFY(row.id.startsWith(QStringLiteral("local:")));
        // mid(6) drops the "local:" prefix. If the rest were not a number, toLongLong() would give
        // 0 and the check would fail.
        QVERIFY(row.id.mid(6).toLongLong() > 1'600'000'000'000'000LL);
        QCOMPARE(row.messageId, QStringLiteral("local:m"));
        QCOMPARE(row.name, name);
        QCOMPARE(row.mime, mime);
        QCOMPARE(row.kind, kind);
        QCOMPARE(row.bytes, 5000);
        // The row points at the user's own file: no copy is made for content that is sent as it
        // is.
        QCOMPARE(row.localPath, std::optional(path));
        QCOMPARE(row.status, AttachmentStatus::pending);
        QCOMPARE(row.progress, 0);
        QCOMPARE(row.uploadId, std::nullopt);
        QVERIFY(!row.hasPreview);
    }

    void aWideScreenshotIsSentAsASmallerLosslessWebp()
    {
        // Wider than 1600, so it is scaled by 1600/2400: the width becomes 1600 and the height
        // 1200 becomes 800.
        const QImage original = screenshot(2400, 1200);
        const QString path = save(original, QStringLiteral("screen.png"), "PNG");
        AttachmentUploader uploader(*api, storage, *database);
        // The encoding takes a good part of a second here, none of it on this thread.
        EventLoopChecker loop;
        const LocalAttachment row =
            awaitTurning(loop, uploader.prepare(path, QStringLiteral("local:m")));
        QCOMPARE(row.name, QStringLiteral("screen.png"));
        // The name and type still describe the picked file, although the file to send is now a
        // WebP copy.
        QCOMPARE(row.mime, QStringLiteral("image/png"));
        QCOMPARE(row.kind, QStringLiteral("image"));
        const QString sent = row.localPath.value();
        // The re-encoded picture goes to a separate file in the temporary folder, so the user's
        // picture is never overwritten.
        QVERIFY(sent != path);
        QCOMPARE(QFileInfo(sent).dir(), QDir(TempCopies::folder()));
        QVERIFY(QFileInfo(sent).fileName().startsWith(QStringLiteral("kestrava_")));
        QVERIFY(sent.endsWith(QStringLiteral(".webp")));
        // The size in the row is that of the copy that will be sent, not that of the picked file.
        QCOMPARE(row.bytes, QFileInfo(sent).size());
        QVERIFY(row.bytes < QFileInfo(path).size());

        QFile file(sent);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A WebP file starts with a 12-byte RIFF header, and the next four bytes name the first
        // chunk. A lossy file would have "VP8 " here.
        QCOMPARE(bytes.mid(12, 4), QByteArray("VP8L")); // lossless
        const QImage decoded = QImage::fromData(bytes);
        QCOMPARE(decoded.size(), QSize(1600, 800));
        // Lossless: exactly the scaled picture.
        const QImage expected =
            original.scaled(1600, 800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // QImage treats pictures in different pixel formats as unequal, and the decoder may choose
        // another format than the scaler, so both are brought to RGB32 first.
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32),
                 expected.convertToFormat(QImage::Format_RGB32));
    }

    void onlyTheWidthTriggersScaling_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("sent");
        // 5000 pixels of height are left alone because the width of 1200 is under the limit.
        QTest::newRow("tall") << QSize(1200, 5000) << QSize(1200, 5000);
        // 1001 × 1600 / 2401 is about 667.06, which gives a height of 667.
        QTest::newRow("rounded height") << QSize(2401, 1001) << QSize(1600, 667);
        // The limit itself is still allowed: a width of 1600 is not scaled.
        QTest::newRow("exactly 1600") << QSize(1600, 100) << QSize(1600, 100);
    }

    void onlyTheWidthTriggersScaling()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, sent);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The buffer holds BMP data despite its name. The encoder gets only bytes, so it has to
        // recognise the format from the contents.
        screenshot(size.width(), size.height()).save(&buffer, "BMP");
        const std::optional<QByteArray> encoded = AttachmentUploader::encodeScreenshotWebp(png);
        QVERIFY(encoded.has_value());
        QCOMPARE(QImage::fromData(*encoded).size(), sent);
    }

    void picturesThatDoNotShrinkAreSentUnchanged()
    {
        // Camera-like noise saved as JPEG: its lossless form is far larger.
        const QString path = save(noise(400, 300), QStringLiteral("photo.jpg"), "JPEG", 60);
        AttachmentUploader uploader(*api, storage, *database);
        const LocalAttachment row = await(uploader.prepare(path, QStringLiteral("local:m")));
        // The original path shows that the larger lossless version was not used; the type and size
        // below describe the JPEG itself.
        QCOMPARE(row.localPath, std::optional(path));
        QCOMPARE(row.mime, QStringLiteral("image/jpeg"));
        QCOMPARE(row.bytes, QFileInfo(path).size());

        // Bytes that are no picture give an empty result and not an exception.
        QVERIFY(!AttachmentUploader::encodeScreenshotWebp(QByteArray("not a picture")));
    }

    void decodesTheCommonFormats_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        for (const char *format : {"PNG", "JPEG", "BMP", "TIFF", "WEBP"}) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // A width of 300 is below the scaling limit, so the size must come back unchanged
            // whatever the format.
            screenshot(300, 200).save(&buffer, format);
            QTest::newRow(format) << bytes << QSize(300, 200);
        }
        // Qt writes no GIF: a one-pixel picture by hand.
        QTest::newRow("GIF") << QByteArray::fromBase64(
                                    "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==")
                             << QSize(1, 1);
    }

    void decodesTheCommonFormats()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        // The result of save() is not checked while the rows are made. A format Qt could not write
        // leaves the bytes empty and is caught here, before the encoder is blamed.
        QVERIFY(bytes.size() > 20);
        const std::optional<QByteArray> encoded = AttachmentUploader::encodeScreenshotWebp(bytes);
        QVERIFY(encoded.has_value());
        QCOMPARE(QImage::fromData(*encoded).size(), size);
    }

    void stagingAMissingFileFails()
    {
        AttachmentUploader uploader(*api, storage, *database);
        // The error comes out of the awaited task, so the await has to be inside the macro's
        // expression.
        QVERIFY_THROWS_EXCEPTION(
            AppException, await(uploader.prepare(QDir::home().filePath(QStringLiteral("nope.pdf")),
                                                 QStringLiteral("local:m"))));
        // A failed staging must leave no attachment row behind for the message.
        QVERIFY(wait(jobs(*database).attachmentsOf(QStringLiteral("local:m"))).empty());
        AttachmentUploader::cancel(
            QStringLiteral("local:none")); // nothing running: nothing happens
    }

private:
    // Shared by all the tests, while the store and the API client below are replaced in init().
    StorageClient storage;
    std::unique_ptr<ChatDatabase> database;
    std::unique_ptr<ApiClient> api;
};

// The moc output is included below because the class is defined in this .cpp.
QTEST_MAIN(AttachmentStageTest)
#include "tst_attachment_stage.moc"
