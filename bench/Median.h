#pragma once

#include <algorithm>
#include <vector>

/// The middle of the runs of a benchmark (the upper one of an even count), 0 without runs.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
