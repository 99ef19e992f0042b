// System clocks: the high-resolution monotonic counter and the millisecond tick count.
#pragma once

#include <cstdint>

namespace orvel::platform {

// Monotonic counter in nanoseconds; false when the system offers none.
bool     performance_counter(uint64_t& ticks);
// Its rate (10^9 per second); false when there is no counter.
bool     performance_frequency(uint64_t& ticks_per_second);
// Milliseconds since an unspecified start, wrapping at 2^32.
uint32_t tick_count();

}  // namespace orvel::platform
