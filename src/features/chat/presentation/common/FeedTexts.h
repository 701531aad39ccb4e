#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

/// Texts of the feed and the chat screen, computed in one place so they can be checked as tables.
namespace FeedTexts {

/// "Сегодня", "Вчера" or "DD.MM.YYYY" for the separator of local midnight `day`, seen at `now`.
QString dayLabel(const QDateTime &day, const QDateTime &now);
/// Local "HH:MM", 24-hour clock.
QString timeText(const QDateTime &at);
/// The bubble's footer time: the time, plus " · изменено" for an edited message that is not
/// deleted.
QString footerTime(const QDateTime &createdAt, const std::optional<QDateTime> &editedAt,
                   bool deleted);
/// The bar under the feed when the latest ticket is closed.
QString closedTicketNotice(qint64 number, const std::optional<QString> &resolution);
/// Message text as rich text for a selectable text view: HTML-escaped, white space kept, and every
/// http/https address made a link (other schemes stay plain text).
QString linkedHtml(const QString &text);
/// Whether `url` may be opened in the browser: http and https only.
bool isWebLink(const QString &url);
/// A ticket's title in the history: "№{number} · {subject}", "Без темы" for no subject.
QString ticketTitle(qint64 number, const std::optional<QString> &subject);
/// The last component of a file path (for chips and names).
QString baseName(const QString &path);

} // namespace FeedTexts
