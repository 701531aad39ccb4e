#pragma once

#include <QString>

/// Folders that only this account can use. The shared temporary folder of a Linux machine is
/// open to every local account: a folder of a fixed name there can be made first by another
/// account, which would then read what the client writes into it or hold its lock. The places
/// named here belong to the account itself, and `claim` checks a folder before it is used.
namespace PrivateFolder {

/// Where the client keeps temporary files (pasted screenshots, shrunk copies, downloaded
/// pictures) that must survive a restart: the user's cache folder on Linux, the user's own
/// temporary folder on Windows.
QString temporaryRoot();
/// Where the single-instance lock and its socket live: the user's runtime folder on Linux when
/// there is one and it is this account's, else a folder under `temporaryRoot`; the user's own
/// temporary folder on Windows.
QString instanceRoot();
/// Makes `path` a folder of this account only and says whether it is one: created (with its
/// parents) readable by its owner only when missing; an existing folder must be a real folder,
/// not a link, owned by this account, and its access is narrowed to the owner. False for a
/// folder another account made, a link, or anything else in the way.
bool claim(const QString &path);

} // namespace PrivateFolder
