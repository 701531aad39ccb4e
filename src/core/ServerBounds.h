#pragma once

#include <QString>

/// How much of what the server sends is kept, in one place. A server that is broken, or one that
/// a proxy stands in for, can send anything; these bounds keep one answer from filling the memory,
/// the store or the screen. Texts are counted in UTF-16 units, as Qt holds them.
///
/// Texts meant to be read are cut (the last kept character becomes "…"); identifiers, codes and
/// type words are never cut, since a cut one would name something else: a longer one makes its
/// object wrong-shaped. Lists that the client asked for with a `limit` may run a little over it
/// (`pageSlack`); beyond that the page is wrong-shaped. Lists without a limit keep their first
/// entries.
namespace ServerBounds {

/// A message's body: a support answer with a pasted log or a long instruction fits.
inline constexpr qsizetype longestBody = 20'000;
/// A ticket's resolution, the off-hours notice, an error message meant for the cashier.
inline constexpr qsizetype longestNote = 2'000;
/// A ticket's subject, a quick message's title: one line of a list or a button.
inline constexpr qsizetype longestTitle = 500;
/// A person's, terminal's, organization's or file's name, a version, an e-mail address.
inline constexpr qsizetype longestName = 255;
/// Identifiers, codes, type and status words, media types, keys, the realtime path.
inline constexpr qsizetype longestWord = 200;
/// A media type: a type and a subtype of up to 127 characters each (RFC 6838), and the slash.
inline constexpr qsizetype longestMediaType = 255;
/// An ISO 8601 date-time text.
inline constexpr qsizetype longestTime = 64;
/// An address the client fetches or sends a file to (signed addresses carry long queries).
inline constexpr qsizetype longestUrl = 8'192;
/// A header value the server hands over for an upload.
inline constexpr qsizetype longestHeaderValue = 8'192;

/// Headers of one upload announcement.
inline constexpr int uploadHeadersKept = 64;
/// Attachments of one message (the cashier may send many files with one message).
inline constexpr int attachmentsKept = 100;
/// Quick messages offered: a bar of buttons above the composer.
inline constexpr int quickMessagesKept = 100;
/// Tickets of one ticket list answer, most recent activity first.
inline constexpr int ticketsKept = 1'000;
/// Messages of one ticket's thread, which is fetched without a limit.
inline constexpr int threadMessagesKept = 5'000;

/// How many entries a page asked for with `limit` may hold: a little more is accepted.
constexpr int pageSlack(int limit)
{
    return limit + limit / 10;
}

/// `text` when it fits `longest`, else its first `longest - 1` units and "…" (a surrogate pair is
/// never split).
QString cut(const QString &text, qsizetype longest);

} // namespace ServerBounds
