#pragma once

#include <chrono>

/// When a lost push connection is tried again. The delay doubles from 1 s up to `maxDelay`, and a
/// random jitter drawn from [0, `jitterBound`) is added to it.
///
/// After the register's own connection broke, the jitter is at most a quarter of the delay, so a
/// short blink of its network is over within seconds. When the server itself went away (it closed
/// the socket, or turned several attempts away) every register it served lost its connection in
/// the same second: the jitter then spreads their attempts over `serverWideSpread`, so that the
/// server coming back is not met by all of them at once. No delay is shorter than its doubling
/// base, and none is longer than the longest delay with a quarter on top (75 s by default).
struct ReconnectBackoff
{
    std::chrono::milliseconds maxDelay{60'000};
    /// Zero spreads a server-wide loss like the register's own.
    std::chrono::milliseconds serverWideSpread{45'000};

    /// 2 to the power of min(attempt, 6) seconds, at most `maxDelay`.
    std::chrono::milliseconds base(int attempt) const;
    /// At least 1 ms.
    std::chrono::milliseconds jitterBound(int attempt, bool serverWide) const;
};
