/*
 * Turns typed search text into an expression for matching the index. Text is cut into words, each
 * folded to one spelling, and the words are grouped into phrases: quoted words stay together,
 * others stand alone. The phrases are then written out as an expression or flattened into a plain
 * word list. Nothing is kept between calls.
 */
#include "features/chat/domain/SearchTerms.h"

namespace {

bool isMark(QChar::Category category)
{
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

/// Latin letters with accents fold to their base letter; Cyrillic ones ("й") stay what they are,
/// as the index's tokenizer keeps them.
bool isAccentedLatin(char32_t c)
{
    return (c >= 0x00C0 && c <= 0x024F) || (c >= 0x1E00 && c <= 0x1EFF);
}

} // namespace

namespace SearchTerms {

QString fold(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == U'ё' || c == U'Ё') {
            out += u'е';
            continue;
        }
        // Drops combining marks, so "e" followed by U+0301 folds to the same "e" as the single
        // character "é".
        if (isMark(QChar::category(c)))
            continue;
        char32_t base = c;
        // Letters without a canonical decomposition, such as "ø", keep their shape and are only
        // lowercased.
        if (isAccentedLatin(c) && QChar::decompositionTag(c) == QChar::Canonical) {
            const QString parts = QChar::decomposition(c);
            if (!parts.isEmpty())
                base = parts.front().unicode();
        }
        const char32_t lower = QChar::toLower(base);
        out += QString::fromUcs4(&lower, 1);
    }
    return out;
}

bool isWordCharacter(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    // Marks count as part of a word, so a letter typed with a separate accent does not split it.
    return QChar::isLetterOrNumber(c) || isMark(category) || category == QChar::Other_PrivateUse;
}

QStringList words(const QString &text)
{
    QStringList out;
    QList<char32_t> word;
    const auto flush = [&] {
        const QString folded = fold(QString::fromUcs4(word.constData(), word.size()));
        // A run made only of marks folds to nothing and gives no word.
        if (!folded.isEmpty())
            out << folded;
        word.clear();
    };
    for (const char32_t c : text.toUcs4()) {
        if (isWordCharacter(c))
            word.append(c);
        else if (!word.isEmpty())
            flush();
    }
    if (!word.isEmpty())
        flush();
    return out;
}

std::vector<Phrase> parse(const QString &text)
{
    std::vector<Phrase> phrases;
    // One budget covers the whole text; a quoted phrase that exceeds what is left keeps only its
    // first words.
    int budget = maxWords;
    const auto add = [&](const QStringList &found, bool together) {
        QStringList kept = found.mid(0, budget);
        budget -= int(kept.size());
        if (kept.isEmpty())
            return;
        if (together) {
            phrases.push_back({kept});
        } else {
            for (const QString &word : std::as_const(kept))
                phrases.push_back({{word}});
        }
    };
    // For `a "b c" d` the passes give {a}, {b, c} and {d}.
    qsizetype at = 0;
    while (at < text.size() && budget > 0) {
        const qsizetype quote = text.indexOf(u'"', at);
        if (quote < 0) {
            add(words(text.mid(at)), false);
            break;
        }
        add(words(text.mid(at, quote - at)), false);
        const qsizetype close = text.indexOf(u'"', quote + 1);
        // An unclosed quote runs to the end of the text, and `at` then lands past it, which ends
        // the loop.
        const qsizetype end = close < 0 ? text.size() : close;
        add(words(text.mid(quote + 1, end - quote - 1)), true);
        at = end + 1;
    }
    return phrases;
}

// Phrases {a} and {b, c} become `"a"* "b"* + "c"*`; no phrases give an empty string.
QString matchExpression(const std::vector<Phrase> &phrases)
{
    QStringList parts;
    for (const Phrase &phrase : phrases) {
        QStringList quoted;
        for (QString word : phrase.words) {
            // A word never holds a quote; doubled anyway, so that no text can end the string.
            word.replace(u'"', QStringLiteral("\"\""));
            quoted << u'"' + word + QStringLiteral("\"*");
        }
        if (!quoted.isEmpty())
            parts << quoted.join(QStringLiteral(" + "));
    }
    return parts.join(u' ');
}

QString matchExpression(const QString &text)
{
    return matchExpression(parse(text));
}

// Keeps phrase order and repeated words.
QStringList allWords(const std::vector<Phrase> &phrases)
{
    QStringList out;
    for (const Phrase &phrase : phrases)
        out += phrase.words;
    return out;
}

} // namespace SearchTerms
