/*
 * Moves file bytes between clients and disk through expiring links signed with an HMAC, while the
 * store keeps a JSON record of each announced upload. An upload passes through announce, then a
 * PUT handled by sinkFor before the body and by finishPut after it, then uploadForMessage and
 * attachmentFromUpload. The record's complete flag turns true in the sink's callback, and a
 * non-null message_id marks the upload as taken. Downloads start in downloadUrl, which checks the
 * owner and signs, and end in download, which relies on that signature. An attachment made from an
 * upload keeps its id and file, so no bytes are copied.
 */
#include "service/UploadService.h"

#include "core/ApiError.h"
#include "core/Crypto.h"
#include "core/JsonInput.h"
#include "core/Time.h"
#include "service/SettingsService.h"
#include "service/UploadSink.h"
#include "store/DeskStore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QUrl>

using Json = nlohmann::ordered_json;

namespace {

const QString uploadKind = QStringLiteral("upload");
const QString attachmentKind = QStringLiteral("attachment");
// In seconds, as it is added to Time::now(). A link signed at 1000 expires at 4600 and still
// passes at 4600 itself.
constexpr qint64 linkLifetime = 3600;
constexpr int previewWidth = 480;

// A missing member, a null or a number gives an empty string instead of a throw, so callers can
// test isEmpty() for an unset preview_file.
QString str(const Json &doc, const char *name)
{
    const auto it = doc.find(name);
    return it != doc.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString();
}

ApiError badSignature()
{
    return ApiError(403, "invalid_signature", "Ссылка на файл недействительна или устарела");
}

} // namespace

UploadService::UploadService(DeskStore &store, SettingsService &settings, QString storageDir)
    : _store(store)
    , _settings(settings)
    , _storageDir(std::move(storageDir))
{
    // QFile creates no directories, so both must exist before the first write. mkpath also makes
    // missing parents and accepts directories that are already there.
    QDir().mkpath(_storageDir + QStringLiteral("/files"));
    QDir().mkpath(_storageDir + QStringLiteral("/previews"));
}

// Looks only at the part before the slash: "image/png" gives image, while "audio/ogg" or "pdf"
// gives document. The comparison is case-sensitive.
QString UploadService::kindOf(const QString &mime)
{
    const QString major = mime.section(QLatin1Char('/'), 0, 0);
    if (major == QLatin1String("image"))
        return QStringLiteral("image");
    if (major == QLatin1String("video"))
        return QStringLiteral("video");
    return QStringLiteral("document");
}

QString UploadService::filePath(const QString &id) const
{
    return _storageDir + QStringLiteral("/files/") + id;
}

// Method, path and expiry all enter the HMAC, so a GET link cannot serve for a PUT and its expiry
// cannot be moved. Changing storage_secret invalidates the links already given out.
QString UploadService::sign(const QByteArray &method, const QString &path, qint64 expires) const
{
    return Crypto::hmacSha256Hex(_settings.text("storage_secret").toUtf8(),
                                 method + '\n' + path.toUtf8() + '\n' +
                                     QByteArray::number(expires));
}

bool UploadService::signatureValid(const HttpRequest &request, const QByteArray &method) const
{
    bool ok = false;
    const qint64 expires = request.query.queryItemValue("expires").toLongLong(&ok);
    // A missing or non-numeric expires leaves ok false and is refused like an expired one.
    if (!ok || expires < Time::now())
        return false;
    const QByteArray given = request.query.queryItemValue("signature").toLatin1();
    // The signature is recomputed from the request's own path. The constant-time comparison keeps
    // the duration from telling how many leading characters match.
    return Crypto::equalConstantTime(given, sign(method, request.path, expires).toLatin1());
}

// Checks the input first and stores a record last, so a refused announcement leaves nothing
// behind. No file exists until the PUT.
Json UploadService::announce(const Json &terminal, const Json &body, const QString &baseUrl)
{
    using namespace JsonInput;
    const QString filename = requireString(body, "filename", 255);
    if (filename.trimmed().isEmpty())
        throw ApiError::invalid("filename", "Не заполнено поле filename");
    QString mime = requireString(body, "mime", 255);
    if (mime.trimmed().isEmpty())
        mime = QStringLiteral("application/octet-stream");
    const qint64 bytes = requireInteger(body, "bytes");
    if (bytes < 0)
        throw ApiError::invalid("bytes", "Размер файла не может быть отрицательным");
    const qint64 limit = _settings.maxUploadBytes();
    if (bytes > limit) {
        Json details;
        details["max_bytes"] = limit;
        // The message rounds down to whole megabytes: a limit of 1572864 bytes reads as 1, while
        // max_bytes in the details stays exact.
        throw ApiError(413, "upload_too_large",
                       QStringLiteral("Файл больше %1 МБ").arg(limit / (1024 * 1024)), details);
    }
    const QString id = QStringLiteral("upl_") + Crypto::randomHex(12);
    const qint64 expires = Time::now() + linkLifetime;
    Json upload;
    upload["id"] = id.toStdString();
    upload["terminal_id"] = terminal["id"];
    upload["filename"] = filename.toStdString();
    upload["mime"] = mime.toStdString();
    upload["bytes"] = bytes;
    upload["complete"] = false;
    // Null means that no message holds the upload yet; sinkFor and uploadForMessage both test it.
    upload["message_id"] = nullptr;
    upload["created_at"] = Time::now();
    _store.put(uploadKind, id, upload);

    // Signed without baseUrl, because signatureValid signs request.path. The prefix must stay
    // equal to the one sinkFor and finishPut cut off.
    const QString path = QStringLiteral("/storage/uploads/") + id;
    Json headers;
    headers["Content-Type"] = mime.toStdString();
    Json answer;
    answer["upload_id"] = id.toStdString();
    // The two-string arg fills %1 and %2 in one pass; each later call fills the lowest marker
    // left, so expires must come before the signature.
    answer["url"] = QStringLiteral("%1%2?expires=%3&signature=%4")
                        .arg(baseUrl, path)
                        .arg(expires)
                        .arg(sign("PUT", path, expires))
                        .toStdString();
    answer["headers"] = headers;
    answer["expires_at"] = Time::iso(expires).toStdString();
    return answer;
}

// Runs on the request head, before the body. Refusals are put into a sink instead of being thrown,
// and finishPut throws them once the body is over.
std::shared_ptr<BodySink> UploadService::sinkFor(const HttpRequest &head)
{
    const QString id = head.path.mid(QStringLiteral("/storage/uploads/").size());
    // Checked before the store is searched, so an unsigned request cannot learn which upload ids
    // exist.
    if (!signatureValid(head, "PUT"))
        return std::make_shared<UploadSink>(badSignature());
    Json *upload = _store.find(uploadKind, id);
    if (!upload)
        return std::make_shared<UploadSink>(ApiError::notFound(QStringLiteral("загрузка")));
    // The attachment uses the same file as the upload, so another PUT would change the content of
    // a sent message.
    if (!(*upload)["message_id"].is_null())
        return std::make_shared<UploadSink>(
            ApiError(409, "upload_already_used", "Файл уже прикреплён к сообщению"));
    if (!head.hasHeader("content-length"))
        return std::make_shared<UploadSink>(
            ApiError(411, "length_required", "Нужен заголовок Content-Length"));
    const qint64 length = head.header("content-length").toLongLong();
    const qint64 expected = (*upload)["bytes"].get<qint64>();
    // The length must match the announcement exactly: with 1000 announced, 1001 gives 413 and 999
    // gives 422. A header that is not a number reads as 0.
    if (length > expected)
        return std::make_shared<UploadSink>(
            ApiError(413, "upload_too_large", "Файл больше, чем было заявлено"));
    if (length < expected)
        return std::make_shared<UploadSink>(
            ApiError(422, "upload_size_mismatch", "Файл меньше, чем было заявлено"));
    (*upload)["complete"] = false;
    // The record is looked up again by id, since it may be gone when the body ends. The callback
    // holds this, so the service must outlive the sink.
    return std::make_shared<UploadSink>(filePath(id), expected, [this, id] {
        if (Json *done = _store.find(uploadKind, id)) {
            (*done)["complete"] = true;
            // The flag was changed only in memory; save writes it to the database.
            _store.save(uploadKind, id);
        }
    });
}

HttpResponse UploadService::finishPut(const HttpRequest &request,
                                      const std::shared_ptr<BodySink> &sink)
{
    // A null sink or one of another type gives null here and is answered as a bad signature.
    const auto upload = std::dynamic_pointer_cast<UploadSink>(sink);
    if (!upload)
        throw badSignature();
    // Comes before the complete() test, because a refused sink is incomplete too and its exact
    // reason would be lost.
    if (upload->refusal())
        throw *upload->refusal();
    if (!upload->complete())
        throw ApiError(422, "upload_size_mismatch", "Файл пришёл не полностью");
    Json answer;
    answer["upload_id"] =
        request.path.mid(QStringLiteral("/storage/uploads/").size()).toStdString();
    // Equal to the stored byte count, as sinkFor refuses any other length.
    answer["bytes"] = request.header("content-length").toLongLong();
    return HttpResponse::data(answer, 201);
}

HttpResponse UploadService::download(const HttpRequest &request)
{
    if (!signatureValid(request, "GET"))
        throw badSignature();
    const Json *attachment = _store.find(attachmentKind, request.param("id"));
    if (!attachment || str(*attachment, "status") == "deleted")
        throw ApiError(404, "file_missing", "Файла больше нет");
    const bool preview = request.param("variant") == QLatin1String("preview");
    HttpResponse response;
    // A null preview_file reads as empty and ends in the 404 below.
    response.filePath = preview ? str(*attachment, "preview_file") : str(*attachment, "file");
    if (response.filePath.isEmpty())
        throw ApiError(404, "file_missing", "Файла больше нет");
    // process writes previews as PNG, whatever the type of the original.
    response.setHeader("Content-Type",
                       preview ? QByteArray("image/png") : str(*attachment, "mime").toUtf8());
    // The percent-encoded UTF-8 form carries Cyrillic names in an ASCII header, and quotes or line
    // breaks in a name cannot break it.
    response.setHeader("Content-Disposition",
                       "inline; filename*=UTF-8''" +
                           QUrl::toPercentEncoding(str(*attachment, "name")));
    return response;
}

Json UploadService::downloadUrl(const Json &terminal, const QString &attachmentId, bool preview,
                                const QString &baseUrl)
{
    const Json *attachment = _store.find(attachmentKind, attachmentId);
    // Another terminal's attachment gets the same answer as a missing one, so its existence is not
    // revealed.
    if (!attachment || str(*attachment, "terminal_id") != str(terminal, "id"))
        throw ApiError::notFound(QStringLiteral("вложение"));
    if (str(*attachment, "status") == "deleted")
        throw ApiError(410, "attachment_deleted", "Файла больше нет");
    // A picture without a preview yet is shown from its original.
    const bool usePreview = preview && !str(*attachment, "preview_file").isEmpty();
    // Only pictures fall back to the original; a video or document without a preview is refused.
    if (preview && !usePreview && str(*attachment, "kind") != "image")
        throw ApiError(404, "preview_missing", "У этого файла нет превью");
    const QString path =
        QStringLiteral("/storage/files/%1/%2")
            .arg(attachmentId, usePreview ? QStringLiteral("preview") : QStringLiteral("original"));
    const qint64 expires = Time::now() + linkLifetime;
    Json answer;
    answer["url"] = QStringLiteral("%1%2?expires=%3&signature=%4")
                        .arg(baseUrl, path)
                        .arg(expires)
                        .arg(sign("GET", path, expires))
                        .toStdString();
    answer["expires_at"] = Time::iso(expires).toStdString();
    return answer;
}

// Returns the record inside the store, so the caller's edits show in memory at once but need
// DeskStore::save to persist.
Json &UploadService::uploadForMessage(const QString &terminalId, const QString &uploadId)
{
    Json *upload = _store.find(uploadKind, uploadId);
    nlohmann::ordered_json details;
    details["upload_id"] = uploadId.toStdString();
    if (!upload || str(*upload, "terminal_id") != terminalId)
        throw ApiError(422, "upload_not_found", "Файл не найден", details);
    if (!(*upload)["complete"].get<bool>())
        throw ApiError(422, "upload_incomplete", "Файл ещё не загружен", details);
    if (!(*upload)["message_id"].is_null())
        throw ApiError(422, "upload_already_used", "Файл уже прикреплён к сообщению", details);
    return *upload;
}

// The bytes must already be at filePath(id), because a picture's dimensions are read from there.
// Width and height stay null when the file cannot be read as an image.
Json UploadService::attachmentFromUpload(const Json &upload)
{
    const QString id = str(upload, "id");
    Json attachment;
    attachment["id"] = upload["id"];
    attachment["terminal_id"] = upload["terminal_id"];
    attachment["message_id"] = nullptr;
    attachment["name"] = upload["filename"];
    attachment["mime"] = upload["mime"];
    attachment["bytes"] = upload["bytes"];
    attachment["kind"] = kindOf(str(upload, "mime")).toStdString();
    attachment["width"] = nullptr;
    attachment["height"] = nullptr;
    attachment["duration"] = nullptr;
    attachment["has_preview"] = false;
    attachment["status"] = "uploaded";
    attachment["file"] = filePath(id).toStdString();
    attachment["preview_file"] = nullptr;
    QImageReader reader(filePath(id));
    if (attachment["kind"] == "image" && reader.canRead()) {
        attachment["width"] = reader.size().width();
        attachment["height"] = reader.size().height();
    }
    return attachment;
}

Json UploadService::storeFile(const QString &terminalId, const QString &name, const QString &mime,
                              const QByteArray &content)
{
    const QString id = QStringLiteral("att_") + Crypto::randomHex(12);
    QFile file(filePath(id));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw ApiError(507, "storage_unavailable", "Хранилище файлов недоступно");
    // Closing flushes the bytes; attachmentFromUpload opens the same file next and could otherwise
    // find it short.
    file.close();
    // Never stored: it only carries the five members attachmentFromUpload reads.
    Json upload;
    upload["id"] = id.toStdString();
    upload["terminal_id"] = terminalId.toStdString();
    upload["filename"] = name.toStdString();
    upload["mime"] = mime.toStdString();
    upload["bytes"] = content.size();
    return attachmentFromUpload(upload);
}

// Changes only the document passed in and leaves saving to the caller. Without a valid size it
// changes nothing.
void UploadService::process(Json &attachment)
{
    if (attachment["kind"] != "image")
        return;
    QImageReader reader(str(attachment, "file"));
    const QSize size = reader.size();
    if (!size.isValid())
        return;
    attachment["width"] = size.width();
    attachment["height"] = size.height();
    // Must be set before read(). A 1920x1080 picture becomes 480x270; for 4000x5 the height would
    // divide down to 0, so qMax keeps it at 1. Narrower pictures keep their size.
    if (size.width() > previewWidth)
        reader.setScaledSize(
            QSize(previewWidth, qMax(1, size.height() * previewWidth / size.width())));
    const QImage image = reader.read();
    const QString preview =
        _storageDir + QStringLiteral("/previews/") + str(attachment, "id") + QStringLiteral(".png");
    // Set only after a successful save, so on failure downloadUrl keeps offering the original.
    if (!image.isNull() && image.save(preview, "PNG")) {
        attachment["preview_file"] = preview.toStdString();
        attachment["has_preview"] = true;
    }
}
