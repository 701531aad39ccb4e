#pragma once

#include <QString>
#include <QUrl>

namespace platform {

/// Marks a file saved from `source` as downloaded from the internet, so the system treats it as
/// it treats a browser's downloads (on Windows the Mark of the Web, which SmartScreen and Office's
/// Protected View read; on Linux the origin attribute desktop tools show). Only the address's
/// scheme, host and path are kept. False when the file system keeps no such mark; never throws.
bool markDownloaded(const QString &path, const QUrl &source);

/// The address the mark keeps: no query, fragment or credentials (a signed link's key stays out).
QString markedOrigin(const QUrl &source);

} // namespace platform
