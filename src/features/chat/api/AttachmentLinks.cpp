/*
 * Asks the server for the address of one attachment's file and returns it parsed but not judged.
 * The text must be present and within the length bound before it is parsed.
 */
#include "features/chat/api/AttachmentLinks.h"

#include "core/ApiClient.h"
#include "core/JsonRead.h"
#include "core/ServerBounds.h"
#include "features/chat/api/ServerObjects.h"

#include <QUrlQuery>

namespace AttachmentLinks {

QCoro::Task<QUrl> downloadUrl(ApiClient &client, QString attachmentId, std::optional<bool> preview)
{
    QUrlQuery query;
    // An unset `preview` leaves the parameter out, which is not the same as sending `false`.
    if (preview)
        query.addQueryItem(QStringLiteral("preview"),
                           *preview ? QStringLiteral("true") : QStringLiteral("false"));
    // Percent-encoding turns a `/` in the id into `%2F`, so the id stays one path segment.
    const QString path = QStringLiteral("/attachments/") +
                         QString::fromUtf8(QUrl::toPercentEncoding(attachmentId)) +
                         QStringLiteral("/url");
    const ApiResponse response = co_await client.get(path, query);
    const auto &data = JsonRead::member(response.body, "data");
    const std::optional<QString> url = JsonRead::textAt(data, "url");
    if (!url)
        throw ServerDataError(QStringLiteral("адрес файла"), QStringLiteral("url"),
                              QStringLiteral("должно быть строкой"));
    if (url->size() > ServerBounds::longestUrl)
        throw ServerDataError(QStringLiteral("адрес файла"), QStringLiteral("url"),
                              QStringLiteral("длиннее %1 знаков").arg(ServerBounds::longestUrl));
    // Strict mode yields an invalid QUrl for a malformed address; it is returned, not raised.
    const QUrl parsed(*url, QUrl::StrictMode);
    co_return parsed;
}

} // namespace AttachmentLinks
