#include "features/chat/outbox/AttachmentUploader.h"

#include "core/ApiClient.h"
#include "core/CancelToken.h"
#include "core/StorageClient.h"
#include "features/chat/api/ChatApi.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/outbox/MissingFileError.h"
#include "features/chat/store/AttachmentRows.h"
#include "platform/TempCopies.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QtConcurrent>
#include <chrono>
#include <memory>
#include <webp/encode.h>

namespace {

using Json = nlohmann::ordered_json;

constexpr int widestScreenshot = 1600;

/// Microseconds since the epoch, strictly increasing within the process, so two files staged in
/// the same microsecond still get distinct ids.
qint64 uniqueMicros()
{
    static qint64 last = 0;
    const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // With `last` at 1000 and the clock still at 1000 this gives 1001; a clock set back also keeps
    // counting up from `last`.
    last = std::max(now, last + 1);
    return last;
}

/// Reads, re-encodes and writes a shrunk copy; the path of the copy, or none when the original
/// should be sent. Runs on a worker thread: nothing here touches the UI thread's objects.
std::optional<QString> shrinkOnWorker(const QString &path, const QString &target)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray original = file.readAll();
    file.close();
    const std::optional<QByteArray> encoded = AttachmentUploader::encodeScreenshotWebp(original);
    // A copy that is not smaller than the original gains nothing, so the original is sent.
    if (!encoded || encoded->size() >= original.size())
        return std::nullopt;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // half-written copy at `target`.
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(*encoded) != encoded->size() ||
        !copy.commit())
        return std::nullopt;
    return target;
}

} // namespace

AttachmentUploader::AttachmentUploader(ApiClient &api, StorageClient &storage,
                                       ChatDatabase &database)
    : _api(&api)
    , _storage(&storage)
    , _database(&database)
{}

// The map holds guarded pointers because each token lives inside its `_upload` coroutine and the
// map does not own it.
QHash<QString, QPointer<CancelToken>> &AttachmentUploader::_inFlight()
{
    static QHash<QString, QPointer<CancelToken>> registry;
    return registry;
}

QString AttachmentUploader::mimeOf(const QString &path)
{
    // Goes by the file name's extension alone and never opens the file, so a missing or unknown
    // extension yields the generic binary type.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

// Looks only at the part before the slash: "image/png" gives "image", while "audio/mpeg" and
// "application/pdf" both give "document".
QString AttachmentUploader::kindOf(const QString &mime)
{
    const QString major = mime.section(QLatin1Char('/'), 0, 0);
    if (major == QLatin1String("image"))
        return QStringLiteral("image");
    if (major == QLatin1String("video"))
        return QStringLiteral("video");
    return QStringLiteral("document");
}

QCoro::Task<LocalAttachment> AttachmentUploader::prepare(QString path, QString messageId)
{
    // The name and media type are the given file's even when a shrunk copy is sent: a pasted
    // screenshot goes as "screenshot-….png", image/png, with WebP bytes. The support server and
    // the desk's viewer take the picture by its content and rely on that announcement.
    LocalAttachment row;
    row.name = QFileInfo(path).fileName();
    row.mime = mimeOf(path);
    row.kind = kindOf(row.mime);
    QString sent = path;
    if (row.kind == QLatin1String("image"))
        sent = co_await _shrink(path);
    const QFileInfo file(sent);
    if (!file.isFile() || !file.isReadable())
        throw AppException(AppErrorKind::unknown,
                           QStringLiteral("не удалось прочитать файл «%1»").arg(row.name));
    row.id = QStringLiteral("local:") + QString::number(uniqueMicros());
    row.messageId = messageId;
    row.bytes = file.size();
    row.localPath = sent;
    row.hasPreview = false;
    row.status = AttachmentStatus::pending;
    row.progress = 0;
    co_return row;
}

// Never fails because of the picture: any error, or a copy not worth sending, gives back `path`
// itself, which is how `stage` knows nothing was shrunk.
QCoro::Task<QString> AttachmentUploader::_shrink(QString path)
{
    // Named before the worker starts, because `uniqueMicros` changes an unguarded static and must
    // not run on two threads at once.
    const QString target =
        QDir(TempCopies::folder())
            .filePath(QStringLiteral("kestrava_%1.webp").arg(QString::number(uniqueMicros())));
    try {
        auto work = QtConcurrent::run([path, target]() -> std::optional<QString> {
            try {
                return shrinkOnWorker(path, target);
            } catch (...) {
                return std::nullopt;
            }
        });
        const std::optional<QString> copy = co_await work;
        co_return copy.value_or(path);
    } catch (...) {
        co_return path;
    }
}

std::optional<QByteArray> AttachmentUploader::encodeScreenshotWebp(const QByteArray &bytes)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return std::nullopt;
    if (image.width() > widestScreenshot) {
        // 3200 by 1800 becomes 1600 by 900. The minimum of 1 matters for extreme strips: 4000 by 1
        // would otherwise round to height 0.
        const int height = std::max(
            1, int(std::lround(double(image.height()) * widestScreenshot / image.width())));
        // Qt's smooth downscaling averages the source area under each target pixel.
        image =
            image.scaled(widestScreenshot, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Both formats store bytes in the order R, G, B, then alpha or filler on any machine, which is
    // the layout the matching WebP import reads.
    const bool opaque = !image.hasAlphaChannel();
    image = image.convertToFormat(opaque ? QImage::Format_RGBX8888 : QImage::Format_RGBA8888);

    WebPConfig config;
    if (!WebPConfigInit(&config))
        return std::nullopt;
    config.lossless = 1;
    // In lossless mode this sets the compression effort, not the fidelity; the pixels stay exact.
    config.quality = 75;
    config.method = 4;
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return std::nullopt;
    // Must be set before the import, which would otherwise convert the pixels to YUV and lose
    // detail.
    picture.use_argb = 1;
    picture.width = image.width();
    picture.height = image.height();
    // Frees the pixel buffer the import allocates on every return below.
    const auto release = std::unique_ptr<WebPPicture, void (*)(WebPPicture *)>(
        &picture, [](WebPPicture *p) { WebPPictureFree(p); });
    const int imported =
        opaque ? WebPPictureImportRGBX(&picture, image.constBits(), int(image.bytesPerLine()))
               : WebPPictureImportRGBA(&picture, image.constBits(), int(image.bytesPerLine()));
    if (!imported)
        return std::nullopt;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    const auto clear = std::unique_ptr<WebPMemoryWriter, void (*)(WebPMemoryWriter *)>(
        &writer, [](WebPMemoryWriter *w) { WebPMemoryWriterClear(w); });
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    // Fails, for example, for a picture taller than WebP's limit of 16383 pixels, since only the
    // width is capped; the original is then sent.
    if (!WebPEncode(&config, &picture))
        return std::nullopt;
    // The byte array makes its own copy before `clear` releases the writer's memory.
    return QByteArray(reinterpret_cast<const char *>(writer.mem), qsizetype(writer.size));
}

QCoro::Task<QStringList> AttachmentUploader::uploadAll(std::vector<LocalAttachment> rows)
{
    QStringList ids;
    for (const LocalAttachment &row : rows) {
        if (row.uploadId && row.status == AttachmentStatus::uploaded)
            ids << *row.uploadId;
        else
            ids << co_await _upload(row);
    }
    co_return ids;
}

void AttachmentUploader::_write(const QPointer<ChatDatabase> &database, const QString &attachmentId,
                                const AttachmentPatch &row)
{
    if (!database)
        return;
    database->run([attachmentId, row](ChatStore &store) {
        AttachmentRows::update(store, attachmentId, row);
    });
}

QCoro::Task<QString> AttachmentUploader::_upload(LocalAttachment attachment)
{
    if (!attachment.localPath || !QFileInfo(*attachment.localPath).isFile())
        throw MissingFileError(attachment.name);
    const QString path = *attachment.localPath;
    // A file that is there but cannot be read (taken permissions, a lock) is as lost to the
    // message as a deleted one; found before anything is announced to the server.
    if (QFile probe(path); !probe.open(QIODevice::ReadOnly))
        throw MissingFileError(attachment.name);

    if (!_api || !_storage || !_database)
        throw std::runtime_error("uploader services closed");
    // Not awaited, as the progress is not: what the tile shows follows the transfer without
    // holding it up. Jobs run in the order they were posted, so every later write of the row
    // lands after it; and a run that ends meanwhile leaves nothing to mend, as `uploading` rows go
    // back to `pending` at the next start.
    AttachmentPatch uploading;
    uploading.status = AttachmentStatus::uploading;
    _write(_database, attachment.id, uploading);

    ChatApi api(*_api);
    const ChatApi::UploadSlot slot =
        co_await api.announceUpload(attachment.name, attachment.mime, attachment.bytes);
    if (!_storage || !_database)
        throw std::runtime_error("uploader services closed");
    const QString uploadId = slot.uploadId;
    const QUrl url = slot.url;
    StorageClient::Headers headers = slot.headers;
    headers.append(
        {QByteArrayLiteral("Content-Length"), QByteArray::number(QFileInfo(path).size())});

    CancelToken token;
    _inFlight().insert(attachment.id, &token);
    auto lastPercent = std::make_shared<int>(-1);
    QPointer<ChatDatabase> database = _database;
    const QString id = attachment.id;
    auto progress = [database, id, lastPercent](qint64 sent, qint64 total) {
        const int percent = total > 0 ? int(sent * 100 / total) : 0;
        // Reports come every few kilobytes; the row changes only when the shown percent does.
        if (percent == *lastPercent)
            return;
        *lastPercent = percent;
        AttachmentPatch row;
        row.progress = percent;
        _write(database, id, row);
    };

    std::exception_ptr failure;
    bool requestFailed = false;
    try {
        co_await _storage->putFile(url, path, headers, progress, &token);
    } catch (const RequestError &) {
        failure = std::current_exception();
        requestFailed = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // A later pass may have registered its own transfer of this file meanwhile: leave that one.
    if (_inFlight().value(id) == &token)
        _inFlight().remove(id);
    if (!database)
        throw std::runtime_error("chat store closed");
    if (failure) {
        if (requestFailed) {
            AttachmentPatch pending;
            pending.status = AttachmentStatus::pending;
            auto requeued = database->run(
                [id, pending](ChatStore &store) { AttachmentRows::update(store, id, pending); });
            co_await requeued;
        }
        std::rethrow_exception(failure);
    }

    AttachmentPatch done;
    done.uploadId = uploadId;
    done.status = AttachmentStatus::uploaded;
    done.progress = 100;
    auto uploaded =
        database->run([id, done](ChatStore &store) { AttachmentRows::update(store, id, done); });
    co_await uploaded;
    co_return uploadId;
}

void AttachmentUploader::cancel(const QString &attachmentId)
{
    // Taking the entry out first makes `isUploading` false at once, even if the transfer is still
    // winding down. An unknown id does nothing.
    const QPointer<CancelToken> token = _inFlight().take(attachmentId);
    if (token)
        token->cancel();
}

bool AttachmentUploader::isUploading(const QString &attachmentId)
{
    // Covers the transfer itself; while the file is still being announced it is not registered
    // yet.
    return _inFlight().contains(attachmentId);
}
