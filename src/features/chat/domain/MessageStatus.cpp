/*
 * Converts message statuses to and from their stored names through one table indexed by enum
 * value.
 */
#include "features/chat/domain/MessageStatus.h"

#include <array>

namespace {
// Must keep the enum's order: index 2 has to be `sent` in both.
constexpr std::array names{u"queued", u"sending", u"sent", u"delivered", u"read", u"failed"};
} // namespace

QString messageStatusName(MessageStatus status)
{
    return QString::fromUtf16(names[static_cast<size_t>(status)]);
}

std::optional<MessageStatus> messageStatusFromName(QStringView name)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (name == QStringView(names[i]))
            return static_cast<MessageStatus>(i);
    }
    return std::nullopt;
}
