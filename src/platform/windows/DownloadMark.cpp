/*
 * Marks a file as coming from the internet, using its native path and the origin `markedOrigin`
 * derives from `source`.
 */
#include "platform/DownloadMark.h"

#include "platform/windows/win32/ZoneIdentifier.h"

#include <QDir>

namespace platform {

bool markDownloaded(const QString &path, const QUrl &source)
{
    return kestrava::win32::markFromInternet(QDir::toNativeSeparators(path).toStdWString(),
                                             markedOrigin(source).toStdString());
}

} // namespace platform
