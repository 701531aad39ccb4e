/*
 * Turns unsorted event times into burst and completion figures, each function sorting its own
 * copy.
 */
#include "FleetStats.h"

#include <algorithm>
#include <cmath>

double peakSecondShare(QList<qint64> times)
{
    if (times.isEmpty())
        return 0;
    std::sort(times.begin(), times.end());
    qsizetype most = 0;
    qsizetype first = 0;
    // The window is under 1000 ms: times 0, 400, 999 and 1000 give 3 of 4, or 0.75.
    for (qsizetype last = 0; last < times.size(); ++last) {
        while (times[last] - times[first] >= 1000)
            ++first;
        most = std::max(most, last - first + 1);
    }
    return double(most) / double(times.size());
}

qint64 timeToShare(QList<qint64> times, qint64 start, qsizetype total, double share)
{
    // Rounded up: 99 % of 150 is 148.5, so the 149th event decides.
    const auto needed = qsizetype(std::ceil(double(total) * share));
    if (needed <= 0 || times.size() < needed)
        return -1;
    std::sort(times.begin(), times.end());
    return times[needed - 1] - start;
}
