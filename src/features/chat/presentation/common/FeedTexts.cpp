/*
 * Builds the Russian texts shown in the chat: day labels, times, ticket lines and message text as
 * HTML. The functions keep no state, and dayLabel() takes the present moment as an argument, so
 * results depend only on the input and the local time zone. linkedHtml() relies on isWebLink() to
 * decide what becomes a link.
 */
#include "features/chat/presentation/common/FeedTexts.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace FeedTexts {

QString dayLabel(const QDateTime &day, const QDateTime &now)
{
    // Whole calendar days, not elapsed hours: across a daylight-saving change yesterday's midnight
    // is 23 or 25 hours away and must still read "Вчера".
    const QDate date = day.toLocalTime().date();
    // From 23:50 to 00:10 the next day is a distance of 1, though only 20 minutes passed. A day
    // after `now` gives a negative distance and is written as a date.
    const qint64 distance = date.daysTo(now.toLocalTime().date());
    if (distance == 0)
        return QStringLiteral("Сегодня");
    if (distance == 1)
        return QStringLiteral("Вчера");
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

QString timeText(const QDateTime &at)
{
    const QTime time = at.toLocalTime().time();
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString footerTime(const QDateTime &createdAt, const std::optional<QDateTime> &editedAt,
                   bool deleted)
{
    QString text = timeText(createdAt);
    if (editedAt && !deleted)
        text += QStringLiteral(" · изменено");
    return text;
}

QString closedTicketNotice(qint64 number, const std::optional<QString> &resolution)
{
    QString text = QStringLiteral("Обращение №%1 закрыто").arg(number);
    // Appended after arg() has run, so a percent sign in the resolution stays as typed.
    if (resolution)
        text += QStringLiteral(": ") + *resolution;
    text += QStringLiteral(".\nПереписка — в истории обращений справа. Напишите — откроем новое.");
    return text;
}

QString linkedHtml(const QString &text)
{
    // A match may not follow a word character or a slash, and it ends at white space, a quote or
    // an angle bracket.
    static const QRegularExpression link(QStringLiteral(R"((?<![\w/])https?://[^\s<>"']+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    // Everything before `done` is already in `html`; the rest of the text is still to be written.
    qsizetype done = 0;
    auto it = link.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString address = match.captured();
        // Punctuation that ends a sentence is not part of the address.
        while (!address.isEmpty() && QStringLiteral(".,;:!?)»").contains(address.back()))
            address.chop(1);
        // `done` stays put, so the rejected address goes out as plain text with the next piece.
        if (!isWebLink(address))
            continue;
        html += text.mid(done, match.capturedStart() - done).toHtmlEscaped();
        const QString escaped = address.toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped);
        // Counts the trimmed, unescaped address: if a match of 20 characters ends in ")." it moves
        // on by 18, and those two characters follow the link as text.
        done = match.capturedStart() + address.size();
    }
    html += text.mid(done).toHtmlEscaped();
    html += QStringLiteral("</span>");
    return html;
}

bool isWebLink(const QString &url)
{
    // Strict parsing refuses malformed addresses instead of repairing them, and the host check
    // below refuses a bare scheme.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString baseName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString ticketTitle(qint64 number, const std::optional<QString> &subject)
{
    // A subject of nothing but spaces counts as missing; any other is shown untrimmed.
    const QString shown =
        subject && !subject->trimmed().isEmpty() ? *subject : QStringLiteral("Без темы");
    // The subject is filled in last, so a "%1" inside it is not replaced by the number.
    return QStringLiteral("№%1 · %2").arg(number).arg(shown);
}

} // namespace FeedTexts
