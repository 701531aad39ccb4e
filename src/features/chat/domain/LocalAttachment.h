#pragma once

#include "features/chat/domain/AttachmentStatus.h"
#include "features/chat/domain/Column.h"

#include <QString>
#include <optional>

/// One row of `local_attachments`: a server attachment of a stored message, or a file staged on
/// this computer for an outgoing message (its id begins with "local:").
struct LocalAttachment
{
    QString id;
    QString messageId;
    std::optional<QString> uploadId;
    QString name;
    QString mime;
    qint64 bytes = 0;
    QString kind;
    std::optional<QString> localPath;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> duration;
    bool hasPreview = false;
    AttachmentStatus status = AttachmentStatus::pending;
    qint64 progress = 0;

    bool operator==(const LocalAttachment &) const = default;
};

/// A partial `local_attachments` row for inserts and updates: only present columns are written.
struct AttachmentPatch
{
    Column<QString> id;
    Column<QString> messageId;
    Column<std::optional<QString>> uploadId;
    Column<QString> name;
    Column<QString> mime;
    Column<qint64> bytes;
    Column<QString> kind;
    Column<std::optional<QString>> localPath;
    Column<std::optional<qint64>> width;
    Column<std::optional<qint64>> height;
    Column<std::optional<qint64>> duration;
    Column<bool> hasPreview;
    Column<AttachmentStatus> status;
    Column<qint64> progress;

    bool operator==(const AttachmentPatch &) const = default;
};
