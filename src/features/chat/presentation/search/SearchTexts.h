#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

/// Texts of a search result's line, computed in one place so they can be checked as tables.
namespace SearchTexts {

/// A part of `text` around the first word that begins with one of `words` (folded, as
/// `SearchTerms::words` gives them) as rich text: everything escaped, every such word in bold,
/// white space run together, "…" where the text was cut. Without a match, the text's beginning.
/// About `length` characters long.
QString snippetHtml(const QString &text, const QStringList &words, int length = 120);
/// Whether a word of `text` begins with one of `words`.
bool matches(const QString &text, const QStringList &words);
/// "Сегодня", "Вчера" or "DD.MM.YYYY" for the day of `at`, seen at `now` (the feed's day texts).
QString dayText(const QDateTime &at, const QDateTime &now);

} // namespace SearchTexts
