#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

/// What the desktop shows the cashier for one pushed message.
struct DesktopNotice
{
    QString title;
    QString body;

    friend bool operator==(const DesktopNotice &, const DesktopNotice &) = default;
};

/// The notice for the payload of a "MessageCreated" event: only a reply from support or the
/// system's "ticket_closed" message gives one.
std::optional<DesktopNotice> desktopNoticeFor(const nlohmann::ordered_json &payload);
