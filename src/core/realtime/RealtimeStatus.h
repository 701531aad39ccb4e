#pragma once

/// State of the push connection, as the owner and the views see it.
enum class RealtimeStatus
{
    offline,
    connecting,
    connected,
};
