#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

class ApiClient;

/// Where the server keeps an attachment's file.
namespace AttachmentLinks {

/// GET /attachments/{id}/url (with `preview` when given): the address at `data.url`, as the
/// server wrote it; the caller decides whether it may be fetched. A failed request raises the
/// client's `RequestError`, an answer without the address `ServerDataError`.
QCoro::Task<QUrl> downloadUrl(ApiClient &client, QString attachmentId, std::optional<bool> preview);

} // namespace AttachmentLinks
