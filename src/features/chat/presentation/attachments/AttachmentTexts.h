#pragma once

#include <QString>
#include <QUrl>
#include <optional>

/// Texts and checks of the attachment tiles, kept apart from the views so they can be read as
/// tables.
namespace AttachmentTexts {

/// Which face a tile shows, first match wins: "deleted", "failed", "local" (not yet on the
/// server), then by kind "image", "video", or "document" for anything else.
QString tileKind(const QString &id, const QString &kind, const QString &status);
/// "N КБ" below one mebibyte (at least 1, halves rounded up), "N.N МБ" from there.
QString sizeText(qint64 bytes);
/// "MM:SS" of a video's length in seconds, or "видео" when the length is unknown.
QString lengthText(std::optional<qint64> seconds);
/// The longest name `saveName` proposes, in UTF-8 bytes: a file system's 255 less the room the
/// download's part suffix (".<random>.part", at most 14 bytes) takes.
constexpr int maxSaveNameBytes = 240;
/// The name proposed in the save dialog: the base name of `name` without path separators, control
/// characters, invisible format characters (bidirectional controls, zero-width marks),
/// characters file systems refuse or trailing dots; a Windows device name ("CON",
/// "nul.txt") gets a "_" in front; a long name is cut to `maxSaveNameBytes`, keeping its
/// extension; "файл" when nothing usable is left.
QString saveName(const QString &name);
/// Whether a download or preview address from the server may be fetched or opened: absolute
/// http or https with a host. Anything else (file:, data:, a relative path) is refused.
bool isFetchableUrl(const QUrl &url);

} // namespace AttachmentTexts
