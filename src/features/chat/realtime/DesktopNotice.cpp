/*
 * Decides whether a pushed message deserves a desktop notice and words it, falling back to fixed
 * texts where the message has no author name or body.
 */
#include "features/chat/realtime/DesktopNotice.h"

#include "features/chat/domain/ServerMessage.h"

namespace {

/// A nullable text column of a decoded message; absent and NULL both read as none.
std::optional<QString> textOf(const Column<std::optional<QString>> &column)
{
    return column.present() ? column.value() : std::nullopt;
}

} // namespace

std::optional<DesktopNotice> desktopNoticeFor(const ServerMessage &message)
{
    const MessagePatch &row = message.row;
    const QString author = row.authorKind.present() ? row.authorKind.value() : QString();
    const bool system = author == u"system";
    // A system message of another type, or with none, gives no notice, since an empty optional
    // never equals the text.
    if (author != u"support" &&
        !(system && textOf(row.systemType) == QStringLiteral("ticket_closed")))
        return std::nullopt;

    const bool files = !message.attachments.empty();
    const QString text = textOf(row.body).value_or(QString()).trimmed();
    const QString support = QStringLiteral("Поддержка Kestrava");

    DesktopNotice notice;
    // Only a missing name is replaced; a present but empty one stays.
    notice.title = system ? support : textOf(row.authorName).value_or(support);
    // The body was trimmed, so one of blanks with a file attached reads "Прислали файл".
    if (!text.isEmpty())
        notice.body = text;
    else
        notice.body = files ? QStringLiteral("Прислали файл") : QStringLiteral("Новое сообщение");
    return notice;
}
