#include "features/chat/presentation/capture/PrivateText.h"

#include <QRegularExpression>
#include <algorithm>

namespace PrivateText {

namespace {

constexpr int shortestCard = 13;
constexpr int longestCard = 19;

struct Group
{
    qsizetype start;
    qsizetype end;
};

bool overlaps(const Span &span, qsizetype start, qsizetype end)
{
    return span.start < end && start < span.start + span.length;
}

bool overlapsAny(const QList<Span> &spans, qsizetype start, qsizetype end)
{
    return std::any_of(spans.begin(), spans.end(),
                       [&](const Span &span) { return overlaps(span, start, end); });
}

/// Card numbers: within each run of digit groups, the longest stretch of whole groups from the
/// earliest group that has a card number's length and passes the check. Whole groups only, so a
/// number's tail is never read as a card on its own.
void findCards(QStringView line, QList<Span> &spans)
{
    static const QRegularExpression run(QStringLiteral("\\d+(?:[ \\-]\\d+)*"));
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QRegularExpressionMatchIterator runs = run.globalMatch(line);
    while (runs.hasNext()) {
        const QRegularExpressionMatch found = runs.next();
        QList<Group> groups;
        QRegularExpressionMatchIterator parts =
            digits.globalMatch(line.sliced(found.capturedStart(), found.capturedLength()));
        while (parts.hasNext()) {
            const QRegularExpressionMatch part = parts.next();
            groups.append(Group{found.capturedStart() + part.capturedStart(),
                                found.capturedStart() + part.capturedEnd()});
        }
        for (qsizetype first = 0; first < groups.size(); ++first) {
            for (qsizetype last = groups.size() - 1; last >= first; --last) {
                QString number;
                for (qsizetype i = first; i <= last; ++i)
                    number += line.sliced(groups[i].start, groups[i].end - groups[i].start);
                if (number.size() < shortestCard || number.size() > longestCard ||
                    !passesLuhn(number))
                    continue;
                spans.append(
                    Span{groups[first].start, groups[last].end - groups[first].start, Kind::card});
                first = last;
                break;
            }
        }
    }
}

void findPattern(QStringView line, const QRegularExpression &pattern, Kind kind, QList<Span> &spans)
{
    QRegularExpressionMatchIterator matches = pattern.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (!overlapsAny(spans, match.capturedStart(), match.capturedEnd()))
            spans.append(Span{match.capturedStart(), match.capturedLength(), kind});
    }
}

} // namespace

bool passesLuhn(QStringView digits)
{
    if (digits.isEmpty())
        return false;
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const QChar c = digits[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        int digit = c.unicode() - '0';
        if (doubled) {
            digit *= 2;
            if (digit > 9)
                digit -= 9;
        }
        sum += digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

QList<Span> find(QStringView line)
{
    // +7 or 8, the three digits of the code (in brackets or not), then 3, 2 and 2 digits, each
    // part after an optional space or dash: +7 (912) 345-67-89, 8 912 345 67 89, 89123456789.
    static const QRegularExpression phone(
        QStringLiteral("(?<![\\d+])(?:\\+\\s?7|8)[ \\-]?(?:\\(\\d{3}\\)|\\d{3})[ \\-]?\\d{3}"
                       "[ \\-]?\\d{2}[ \\-]?\\d{2}(?!\\d)"));
    static const QRegularExpression email(
        QStringLiteral("[\\p{L}\\p{N}._%+\\-]+@[\\p{L}\\p{N}\\-]+(?:\\.[\\p{L}\\p{N}\\-]+)*"
                       "\\.\\p{L}{2,}"),
        QRegularExpression::UseUnicodePropertiesOption);
    QList<Span> spans;
    findCards(line, spans);
    findPattern(line, phone, Kind::phone, spans);
    findPattern(line, email, Kind::email, spans);
    std::sort(spans.begin(), spans.end(),
              [](const Span &a, const Span &b) { return a.start < b.start; });
    return spans;
}

QList<QRect> areas(const QList<ReadLine> &lines)
{
    QList<QRect> found;
    for (const ReadLine &words : lines) {
        // The line as one text, one space between words, remembering where each word sits.
        QString text;
        QList<Group> places;
        for (const ReadWord &word : words) {
            if (!text.isEmpty())
                text += QLatin1Char(' ');
            places.append(Group{text.size(), text.size() + word.text.size()});
            text += word.text;
        }
        for (const Span &span : find(text)) {
            QRect area;
            for (qsizetype i = 0; i < words.size(); ++i) {
                if (overlaps(span, places[i].start, places[i].end))
                    area |= words[i].box;
            }
            if (area.isEmpty())
                continue;
            // Boxes hug the letters' cores; their smoothed edges reach a little further.
            const int spare = std::max(3, area.height() / 6);
            found.append(area.adjusted(-spare, -spare, spare, spare));
        }
    }
    return found;
}

} // namespace PrivateText
