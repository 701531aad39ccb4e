#include "platform/DownloadMark.h"

#include <QFile>
#include <sys/xattr.h>

namespace platform {

bool markDownloaded(const QString &path, const QUrl &source)
{
    const QByteArray origin = markedOrigin(source).toUtf8();
    if (origin.isEmpty())
        return false;
    // The attribute browsers and file managers use for a download's origin.
    return setxattr(QFile::encodeName(path).constData(), "user.xdg.origin.url", origin.constData(),
                    size_t(origin.size()), 0) == 0;
}

} // namespace platform
