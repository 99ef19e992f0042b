// The clock and average of the benches that time themselves on a shared machine: process CPU
// time, and medians, which a few disturbed rounds do not move.
#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

namespace orvel::bench {

inline double cpu_now()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace orvel::bench
