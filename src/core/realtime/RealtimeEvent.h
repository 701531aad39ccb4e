#pragma once

#include <QMetaType>
#include <QString>
#include <nlohmann/json.hpp>

/// One application event pushed by the server, as the socket hands it to its owner.
struct RealtimeEvent
{
    /// The application name: the last segment of a backslash path ("…\MessageCreated" gives
    /// "MessageCreated"); client events such as "client-typing" keep their whole name.
    QString event;
    /// The decoded payload, always a JSON object.
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
};

Q_DECLARE_METATYPE(RealtimeEvent)
