/*
 * Converts attachment statuses to and from their stored names through one table indexed by enum
 * value.
 */
#include "features/chat/domain/AttachmentStatus.h"

#include <array>

namespace {
// Must keep the enum's order: index 3 has to be `ready` in both.
constexpr std::array names{u"pending", u"uploading", u"uploaded", u"ready", u"failed", u"deleted"};
} // namespace

QString attachmentStatusName(AttachmentStatus status)
{
    return QString::fromUtf16(names[static_cast<size_t>(status)]);
}

std::optional<AttachmentStatus> attachmentStatusFromName(QStringView name)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (name == QStringView(names[i]))
            return static_cast<AttachmentStatus>(i);
    }
    return std::nullopt;
}
