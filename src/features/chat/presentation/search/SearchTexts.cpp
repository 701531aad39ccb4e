/*
 * Builds the excerpt, the match test and the day label for a search result. The excerpt and the
 * test share one word scan, which splits a text into spans and flags those that begin with a
 * searched word. The excerpt then picks a window over these spans and escapes it piece by piece,
 * adding bold tags around the flagged ones. No state is kept between calls.
 */
#include "features/chat/presentation/search/SearchTexts.h"

#include "features/chat/domain/SearchTerms.h"
#include "features/chat/presentation/common/FeedTexts.h"

#include <vector>

namespace {

/// A word of the text: where it starts and how long it is (UTF-16 units), and whether it is one
/// the cashier looked for.
struct Span
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool found = false;
};

// Spans come out in text order and never overlap, which the window search and the bold marking
// rely on. Only the text is folded here, so `words` must arrive folded.
std::vector<Span> wordsOf(const QString &text, const QStringList &words)
{
    std::vector<Span> spans;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype start = at;
        while (at < text.size()) {
            char32_t c = text[at].unicode();
            int units = 1;
            // A character outside the basic plane takes two UTF-16 units and must be classified as
            // one code point.
            if (text[at].isHighSurrogate() && at + 1 < text.size()) {
                c = QChar::surrogateToUcs4(text[at], text[at + 1]);
                units = 2;
            }
            if (!SearchTerms::isWordCharacter(c))
                break;
            at += units;
        }
        if (at > start) {
            // Start and length refer to the unfolded text, so folding cannot shift them.
            const QString folded = SearchTerms::fold(text.mid(start, at - start));
            bool found = false;
            // Every string starts with the empty one, so an empty word would flag the whole text.
            for (const QString &word : words)
                found = found || (!word.isEmpty() && folded.startsWith(word));
            spans.push_back({start, at - start, found});
        } else {
            at += text[at].isHighSurrogate() ? 2 : 1;
        }
    }
    return spans;
}

/// `text` with every run of white space as one space.
QString oneLine(const QString &text)
{
    return text.simplified();
}

} // namespace

namespace SearchTexts {

QString snippetHtml(const QString &source, const QStringList &words, int length)
{
    // All offsets below count in this simplified text, not in `source`.
    const QString text = oneLine(source);
    const std::vector<Span> spans = wordsOf(text, words);
    qsizetype from = 0;
    for (const Span &span : spans) {
        // With length 120, a match at 100 gives 60, then moved forward to the next word start, at
        // the latest the match itself. A match at 30 gives 0 and no leading "…".
        if (span.found) {
            // A little of what comes before the match, starting at a word.
            from = std::max<qsizetype>(0, span.start - length / 3);
            break;
        }
    }
    if (from > 0) {
        for (const Span &span : spans) {
            if (span.start >= from) {
                from = span.start;
                break;
            }
        }
    }
    qsizetype to = std::min<qsizetype>(text.size(), from + length);
    if (to < text.size()) {
        // Ends after a whole word when one ends within the length.
        for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
            // The second condition keeps the window from becoming empty. If no word ends inside
            // it, the cut stays at `length`, in the middle of a word.
            if (it->start + it->length <= to && it->start + it->length > from) {
                to = it->start + it->length;
                break;
            }
        }
    }

    QString html;
    if (from > 0)
        html += QStringLiteral("…");
    qsizetype at = from;
    for (const Span &span : spans) {
        if (!span.found || span.start < from || span.start >= to)
            continue;
        const qsizetype end = std::min(span.start + span.length, to);
        // Each piece is escaped on its own, after cutting: the bold tags stay markup, and the
        // offsets still fit the raw text.
        html += text.mid(at, span.start - at).toHtmlEscaped();
        html += QStringLiteral("<b>") + text.mid(span.start, end - span.start).toHtmlEscaped() +
                QStringLiteral("</b>");
        at = end;
    }
    html += text.mid(at, to - at).toHtmlEscaped();
    if (to < text.size())
        html += QStringLiteral("…");
    return html;
}

bool matches(const QString &text, const QStringList &words)
{
    for (const Span &span : wordsOf(text, words)) {
        if (span.found)
            return true;
    }
    return false;
}

QString dayText(const QDateTime &at, const QDateTime &now)
{
    // The day is taken in local time: 22:30 UTC is already the next day at UTC+3.
    const QDateTime local = at.toLocalTime();
    return FeedTexts::dayLabel(QDateTime(local.date(), QTime(0, 0)), now);
}

} // namespace SearchTexts
