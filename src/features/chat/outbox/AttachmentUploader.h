#pragma once

#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/store/ChatDatabase.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class ApiClient;
class CancelToken;
class StorageClient;

/// Prepares the cashier's files for an outgoing message and uploads them when it is delivered:
/// announce (POST /uploads), then stream the bytes with a PUT to the signed address, with the
/// progress written to the attachment row. Made per use over the three services; the registry of
/// running transfers (`cancel`) is process-wide and used from the UI thread only.
class AttachmentUploader
{
public:
    AttachmentUploader(ApiClient &api, StorageClient &storage, ChatDatabase &database);

    /// The `pending` row of a file staged for `messageId`: the file classified, a large picture
    /// shrunk, the file to send measured. Nothing is stored (the outbox stores a message's rows
    /// together). Fails when the file cannot be measured.
    QCoro::Task<LocalAttachment> prepare(QString path, QString messageId);
    /// Uploads a message's files (its attachment rows, in row order) one after the other; already
    /// uploaded rows give their stored id without a transfer. The first failure ends it.
    QCoro::Task<QStringList> uploadAll(std::vector<LocalAttachment> rows);

    /// Stops the running transfer of one attachment, if there is one (it then fails as
    /// cancelled).
    static void cancel(const QString &attachmentId);
    /// Whether bytes of this attachment are on their way right now.
    static bool isUploading(const QString &attachmentId);

    /// Re-encodes a picture as lossless WebP, at most 1600 pixels wide (area-averaged); none when
    /// the bytes do not decode. Pure and thread-safe: runs on a worker thread.
    static std::optional<QByteArray> encodeScreenshotWebp(const QByteArray &bytes);
    /// The media type of a path by its extension; "application/octet-stream" when unknown.
    static QString mimeOf(const QString &path);
    /// "image", "video" or "document" for a media type.
    static QString kindOf(const QString &mime);

private:
    QCoro::Task<QString> _upload(LocalAttachment attachment);
    QCoro::Task<QString> _shrink(QString path);
    /// Writes one column of the row without waiting for it (see `_upload`).
    static void _write(const QPointer<ChatDatabase> &database, const QString &attachmentId,
                       const AttachmentPatch &row);

    static QHash<QString, QPointer<CancelToken>> &_inFlight();

    QPointer<ApiClient> _api;
    QPointer<StorageClient> _storage;
    QPointer<ChatDatabase> _database;
};
