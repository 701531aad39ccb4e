#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class QMimeData;

/// The file extension for image bytes by their signature: "png", "jpg", "gif" or "bmp"; anything
/// unknown counts as "png".
QString extensionOf(const QByteArray &bytes);

/// Writes pasted image bytes to a new file "screenshot-YYYY-MM-DDTHH-MM-SS.ext" in the client's
/// own temporary folder (`TempCopies::folder`) and answers its path; empty bytes give no file. A
/// name already taken (another image pasted within the same second) gets "-2", "-3"… before the
/// extension, so no pasted file is ever overwritten while it waits to be sent.
QCoro::Task<std::optional<QString>> saveClipboardImage(QByteArray bytes);

/// The same in `folder` at the time `now` (tests).
std::optional<QString> saveClipboardImageIn(const QByteArray &bytes, const QString &folder,
                                            const QDateTime &now);

/// What the clipboard offers for the composer: copied files, or else an image as encoded bytes.
struct ClipboardContent
{
    QStringList files;
    QByteArray image;
};

/// Reads the system clipboard.
ClipboardContent readClipboard();
/// The same for what a clipboard or a drop offers (none: nothing).
ClipboardContent clipboardContentOf(const QMimeData *data);
