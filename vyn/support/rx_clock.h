// Millisecond and processor clocks, tick conversion, waits and the "time -" text.
#pragma once

#include <cstdint>

extern "C" {

uint64_t clock_ms(void);                 // milliseconds since an arbitrary origin
uint64_t wait_ms(uint32_t n);            // sleeps at least n ms; returns the milliseconds passed
uint64_t tsc_read(void);
int      tsc_available(void);            // 1 when the time-stamp counter can be read
uint64_t tsc_frequency(void);            // counts per second, measured once
uint64_t ticks(void);                    // time-stamp counter, else performance counter, else ms
uint64_t ticks_to_time(uint64_t ticks);  // milliseconds
char*    time_str(uint64_t ms);          // "time - 1 hour 2 mins 3 secs" in the text buffer

enum { CLOCK_DEFAULT_FREQUENCY = 100000000 };

}  // extern "C"
