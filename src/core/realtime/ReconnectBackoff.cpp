/*
 * Derives base delay and jitter bound from the attempt number.
 */
#include "core/realtime/ReconnectBackoff.h"

#include <algorithm>

using std::chrono::milliseconds;
using std::chrono::seconds;

milliseconds ReconnectBackoff::base(int attempt) const
{
    return std::min(milliseconds(seconds(1LL << std::clamp(attempt, 0, 6))), maxDelay);
}

milliseconds ReconnectBackoff::jitterBound(int attempt, bool serverWide) const
{
    const milliseconds delay = base(attempt);
    const milliseconds quarter = std::max(delay / 4, milliseconds(1));
    if (!serverWide)
        return quarter;
    // With the defaults, attempt 5 has a 32 s base, leaving 75 − 32 = 43 s, not 45.
    const milliseconds room = maxDelay + maxDelay / 4 - delay;
    return std::max(quarter, std::min(serverWideSpread, room));
}
