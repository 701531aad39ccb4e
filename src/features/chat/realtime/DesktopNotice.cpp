/*
 * Filters a pushed message payload down to the title and text of a desktop notice; a wrong shape
 * or an unsuitable author yields none.
 */
#include "features/chat/realtime/DesktopNotice.h"

#include "core/JsonRead.h"

namespace {

using Json = nlohmann::ordered_json;

} // namespace

std::optional<DesktopNotice> desktopNoticeFor(const Json &payload)
{
    if (!payload.is_object())
        return std::nullopt;
    const auto found = payload.find("message");
    if (found == payload.end() || !found->is_object())
        return std::nullopt;
    const Json &message = *found;

    const QString author = JsonRead::textAt(message, "author_kind").value_or(QString());
    const bool system = author == u"system";
    // A "system" message without a system_type is refused too, since an empty optional never
    // equals the text.
    if (author != u"support" &&
        !(system && JsonRead::textAt(message, "system_type") == QStringLiteral("ticket_closed")))
        return std::nullopt;

    const auto attachments = message.find("attachments");
    const bool files =
        attachments != message.end() && attachments->is_array() && !attachments->empty();
    // Trimming makes a body of spaces count as empty, so a support message with such a body and
    // one attachment shows the file text.
    const QString text = JsonRead::textAt(message, "body").value_or(QString()).trimmed();
    const QString support = QStringLiteral("Поддержка Kestrava");

    DesktopNotice notice;
    notice.title = system ? support : JsonRead::textAt(message, "author_name").value_or(support);
    if (!text.isEmpty())
        notice.body = text;
    else
        notice.body = files ? QStringLiteral("Прислали файл") : QStringLiteral("Новое сообщение");
    return notice;
}
