#pragma once

#include <QString>

/// The signed-in terminal as GET /me describes it.
struct Session
{
    QString id;
    QString terminalCode;
    QString realtimeKey;
    QString realtimePath;

    friend bool operator==(const Session &, const Session &) = default;
};
