#pragma once

#include "http/BodySink.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

class DeskStore;
class SettingsService;

/// Uploads and the file storage: announcing an upload, its signed PUT streamed to disk, files
/// of support's answers, previews of pictures and signed download links.
class UploadService
{
public:
    using Json = nlohmann::ordered_json;

    UploadService(DeskStore &store, SettingsService &settings, QString storageDir);

    /// POST /uploads: upload id, signed absolute URL and the headers to send.
    Json announce(const Json &terminal, const Json &body, const QString &baseUrl);
    /// The sink of a storage PUT; it holds the refusal when the head already tells one.
    std::shared_ptr<BodySink> sinkFor(const HttpRequest &head);
    /// The answer to a storage PUT once its body went through the sink.
    HttpResponse finishPut(const HttpRequest &request, const std::shared_ptr<BodySink> &sink);
    /// GET of a signed download link.
    HttpResponse download(const HttpRequest &request);
    /// GET /attachments/{id}/url.
    Json downloadUrl(const Json &terminal, const QString &attachmentId, bool preview,
                     const QString &baseUrl);

    /// A finished upload of this terminal that no message holds yet; refused otherwise.
    Json &uploadForMessage(const QString &terminalId, const QString &uploadId);
    /// Stores the bytes of a file support sends; answers the attachment document (no owner).
    Json storeFile(const QString &terminalId, const QString &name, const QString &mime,
                   const QByteArray &content);
    /// An attachment document for a finished upload.
    Json attachmentFromUpload(const Json &upload);
    /// Reads a picture's size and makes its preview.
    void process(Json &attachment);
    static QString kindOf(const QString &mime);

private:
    QString sign(const QByteArray &method, const QString &path, qint64 expires) const;
    bool signatureValid(const HttpRequest &request, const QByteArray &method) const;
    QString filePath(const QString &id) const;

    DeskStore &_store;
    SettingsService &_settings;
    QString _storageDir;
};
