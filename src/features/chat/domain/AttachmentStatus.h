#pragma once

#include <QString>
#include <optional>

/// State of a `local_attachments` row, stored by its name. Only the first three are made on this
/// computer; the server may send any of the six.
enum class AttachmentStatus
{
    pending,
    uploading,
    uploaded,
    ready,
    failed,
    deleted,
};

/// The stored name of `status` ("pending" …).
QString attachmentStatusName(AttachmentStatus status);
/// The status stored under `name`, or none for a name that is not one of the six.
std::optional<AttachmentStatus> attachmentStatusFromName(QStringView name);
