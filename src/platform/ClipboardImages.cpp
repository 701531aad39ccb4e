/*
 * Takes what the clipboard or a drop offers and stores pasted pictures as files.
 * clipboardContentOf prefers local files, then picture bytes in their original encoding, then a
 * bitmap it encodes as PNG. saveClipboardImageIn names the file from the time and the extension
 * that extensionOf reads from the bytes, and claims a free name by creating it.
 */
#include "platform/ClipboardImages.h"

#include "core/AppException.h"
#include "platform/TempCopies.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {

bool startsWith(const QByteArray &bytes, std::initializer_list<unsigned char> signature)
{
    // Short input is refused here, so the loop cannot read past the end of the array.
    if (bytes.size() < qsizetype(signature.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char byte : signature) {
        // QByteArray holds plain char, which may be signed: without the cast 0x89 would be read as
        // -119 and the PNG signature would not match.
        if (static_cast<unsigned char>(bytes[i++]) != byte)
            return false;
    }
    return true;
}

} // namespace

QString extensionOf(const QByteArray &bytes)
{
    if (startsWith(bytes, {0x89, 0x50, 0x4E, 0x47}))
        return QStringLiteral("png");
    if (startsWith(bytes, {0xFF, 0xD8, 0xFF}))
        return QStringLiteral("jpg");
    if (startsWith(bytes, {0x47, 0x49, 0x46}))
        return QStringLiteral("gif");
    if (startsWith(bytes, {0x42, 0x4D}))
        return QStringLiteral("bmp");
    return QStringLiteral("png");
}

std::optional<QString> saveClipboardImageIn(const QByteArray &bytes, const QString &folder,
                                            const QDateTime &now)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // "YYYY-MM-DDTHH:MM:SS" is 19 characters long, so the cut drops a zone suffix such as "Z". The
    // colons are replaced next, since Windows does not allow them in file names.
    QString stamp = now.toString(Qt::ISODate).left(19);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString stem = QStringLiteral("screenshot-") + stamp;
    const QString extension = QLatin1Char('.') + extensionOf(bytes);
    const QDir dir(folder);
    for (int attempt = 1;; ++attempt) {
        const QString name = attempt == 1
                                 ? stem + extension
                                 : stem + QLatin1Char('-') + QString::number(attempt) + extension;
        QFile file(dir.filePath(name));
        // NewOnly claims the name atomically: a second paste in the same second takes the next one.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Another number helps only when the name is taken. A missing or read-only folder
            // leaves no such file and throws at once, and the limit ends the search at attempt
            // 1000.
            if (file.exists() && attempt < 1000)
                continue;
            throw AppException(
                AppErrorKind::unknown, QStringLiteral("Не удалось сохранить картинку из буфера"),
                std::nullopt, std::nullopt, {{"reason", file.errorString().toStdString()}});
        }
        // The flush pushes buffered bytes out now, so a full disk is noticed here and not when the
        // file closes after the path was returned.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            // Read before remove(), which resets the file's error. Removing the file leaves no
            // half-written picture behind.
            const QString reason = file.errorString();
            file.remove();
            throw AppException(AppErrorKind::unknown,
                               QStringLiteral("Не удалось сохранить картинку из буфера"),
                               std::nullopt, std::nullopt, {{"reason", reason.toStdString()}});
        }
        return file.fileName();
    }
}

QCoro::Task<std::optional<QString>> saveClipboardImage(QByteArray bytes)
{
    // Nothing is awaited here; an AppException from the save is kept in the task and reaches the
    // caller at its co_await.
    co_return saveClipboardImageIn(bytes, TempCopies::folder(), QDateTime::currentDateTime());
}

ClipboardContent readClipboard()
{
    return clipboardContentOf(QGuiApplication::clipboard()->mimeData());
}

ClipboardContent clipboardContentOf(const QMimeData *data)
{
    ClipboardContent content;
    if (!data)
        return content;
    if (data->hasUrls()) {
        for (const QUrl &url : data->urls()) {
            // Web links are skipped. If no local file remains, the search goes on to the picture
            // formats, so an image copied together with its web address is still found.
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                content.files << url.toLocalFile();
        }
        if (!content.files.isEmpty())
            return content;
    }
    // Keep the bytes as they were copied when the source offers an encoded picture; otherwise
    // encode the bitmap as PNG.
    for (const char *type : {"image/png", "image/jpeg", "image/gif", "image/bmp"}) {
        const QByteArray bytes = data->data(QString::fromLatin1(type));
        if (!bytes.isEmpty()) {
            content.image = bytes;
            return content;
        }
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            // The buffer writes straight into content.image, which stays empty if the bitmap is
            // null.
            QBuffer buffer(&content.image);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
    }
    return content;
}
