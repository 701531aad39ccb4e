#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>

/// The client's own temporary files (pasted screenshots, shrunk copies of pictures) live in one
/// folder of their own, "kestrava-help" under the account's own temporary root
/// (`PrivateFolder::temporaryRoot`), so that removing them can never reach a file the cashier
/// picked from disk and no other local account can read them.
namespace TempCopies {

/// Files written this recently are never swept: another running instance or a paste in progress
/// may be about to name them.
inline constexpr std::chrono::minutes youngAge{5};

/// The folder, this account's only (see `PrivateFolder::claim`): when the usual one cannot be had,
/// a fresh folder of a unique name in the temporary folder. Creation failures surface when a
/// file is written there.
QString folder();
/// Whether `path` names a file directly inside the folder.
bool isOurs(const QString &path);
/// Deletes `path` when it is one of ours; any other file stays. Whether a file went.
bool release(const QString &path);
/// Deletes the files in `dir` that `keep` does not name and that were last written at least
/// `minAge` before `now`; answers the paths removed.
QStringList sweep(const QString &dir, const QStringList &keep, std::chrono::seconds minAge,
                  const QDateTime &now);

} // namespace TempCopies
