#pragma once

#include <QString>
#include <QStringList>
#include <vector>

/// How the cashier's search text becomes a query of the message index: words are found by their
/// beginning whatever their case, "ё" and "е" are one letter, punctuation only separates words,
/// every word must be there, and words in double quotes must stand together in that order. The
/// text is only ever words: quotes, `*`, `-`, `NEAR`, `column:` and the like are never operators.
namespace SearchTerms {

/// Words that must stand together, in order (a lone word is a phrase of one).
struct Phrase
{
    QStringList words;

    bool operator==(const Phrase &) const = default;
};

/// A query takes at most this many words; the rest of a longer text is left out.
inline constexpr int maxWords = 16;

/// `text` as the index compares it: lower case, "ё" as "е", and Latin letters and combining marks
/// without their accents (as the index's tokenizer drops them).
QString fold(const QString &text);
/// Whether `c` belongs to a word (a letter, a digit, a combining mark or a private character):
/// everything else, emoji too, separates words, as in the index.
bool isWordCharacter(char32_t c);
/// The words of `text`, folded, in order.
QStringList words(const QString &text);

/// The phrases of the cashier's text: a quoted part is one phrase (an unclosed quote runs to the
/// end, as while it is being typed), every word outside quotes one of its own.
std::vector<Phrase> parse(const QString &text);
/// The index's MATCH expression for `phrases`: every word a quoted prefix, the words of a phrase
/// joined as one, the phrases all required. Empty when there is nothing to look for.
QString matchExpression(const std::vector<Phrase> &phrases);
/// `matchExpression(parse(text))`.
QString matchExpression(const QString &text);
/// Every folded word of `phrases`, for marking matches.
QStringList allWords(const std::vector<Phrase> &phrases);

} // namespace SearchTerms
