// System clocks: the high-resolution monotonic counter and the millisecond tick count.
#include "platform/cpu_clock.h"

#include <sys/time.h>
#include <time.h>

namespace orvel::platform {

bool performance_counter(uint64_t& ticks) {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    // 3 s and 5 ns give 3000000005.
    ticks = uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
    return true;
}

bool performance_frequency(uint64_t& ticks_per_second) {
    timespec ts;
    // Reads the clock only to see that it works, so a rate is reported under the same condition as
    // a count.
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    ticks_per_second = 1000000000u;
    return true;
}

uint32_t tick_count() {
    timespec ts;
    // The coarse clock is cheaper to read and precise enough for milliseconds; the exact one is
    // the fallback.
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0 ||
        clock_gettime(CLOCK_MONOTONIC, &ts) == 0)
        return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
    // Last resort: wall-clock time, which can jump when the system time is set.
    timeval tv;
    gettimeofday(&tv, nullptr);
    return uint32_t(uint64_t(tv.tv_sec) * 1000u + uint64_t(tv.tv_usec) / 1000u);
}

}  // namespace orvel::platform
