/*
 * Strips credentials, query and fragment from a download's address and percent-encodes it; invalid
 * or relative addresses give an empty string.
 */
#include "platform/DownloadMark.h"

namespace platform {

QString markedOrigin(const QUrl &source)
{
    if (!source.isValid() || source.isRelative())
        return {};
    return source.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

} // namespace platform
