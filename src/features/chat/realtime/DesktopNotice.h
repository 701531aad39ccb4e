#pragma once

#include <QString>
#include <optional>

struct ServerMessage;

/// What the desktop shows the cashier for one pushed message.
struct DesktopNotice
{
    QString title;
    QString body;

    friend bool operator==(const DesktopNotice &, const DesktopNotice &) = default;
};

/// The notice for the message of a "MessageCreated" event: only a reply from support or the
/// system's "ticket_closed" message gives one.
std::optional<DesktopNotice> desktopNoticeFor(const ServerMessage &message);
