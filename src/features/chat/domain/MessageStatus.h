#pragma once

#include <QString>
#include <optional>

/// Delivery state of a `local_messages` row, stored by its name.
enum class MessageStatus
{
    queued,
    sending,
    sent,
    delivered,
    read,
    failed,
};

/// The stored name of `status` ("queued" …).
QString messageStatusName(MessageStatus status);
/// The status stored under `name`, or none for a name that is not one of the six.
std::optional<MessageStatus> messageStatusFromName(QStringView name);
