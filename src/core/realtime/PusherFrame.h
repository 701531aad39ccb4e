#pragma once

#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

/// One frame of the push service as read from the WebSocket (Pusher channels protocol 7).
struct PusherFrame
{
    /// The frame's "event" as sent ("pusher:ping", "App\\Events\\MessageCreated"…).
    QString event;
    std::optional<QString> channel;
    /// The payload as an object: absent, null and "" read as empty, a text is decoded. None when
    /// the payload is unusable (another type, a text that is not a JSON object).
    std::optional<nlohmann::ordered_json> data;

    /// None for a text that is not a JSON object with an "event" text.
    static std::optional<PusherFrame> read(const QString &text);
};

/// The application name of an event: the last segment of a backslash path ("…\MessageCreated"
/// gives "MessageCreated"); client events such as "client-typing" keep their whole name.
QString pusherEventName(const QString &name);

/// How long a connection may stay silent before the client pings, from the "activity_timeout"
/// (seconds) of the greeting's payload. The server may shorten our own `ceiling`, never lengthen
/// it, and never below a second: a tiny or absurd figure would otherwise turn into a ping loop or
/// an overflowing timer.
std::chrono::milliseconds pusherActivityTimeout(const nlohmann::ordered_json &data,
                                                std::chrono::milliseconds ceiling);
