/*
 * Supplies millisecond time from the performance counter and finer ticks from the processor's
 * time-stamp counter, with fallbacks where a source cannot be read. Rates and availability are
 * found on first use and kept in function statics, whose initialisation C++ makes thread-safe.
 * wait_ms measures itself with clock_ms, and ticks_to_time divides by the frequency measured here
 * against the performance counter.
 */
#include "vyn/support/rx_clock.h"

#include "platform/cpu.h"
#include "platform/cpu_clock.h"
#include "vyn/support/text_routines.h"
#include "vyn/support/vyn_print.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Performance-counter counts per millisecond, read once.
struct MsClock {
    // Stays 0 when the frequency is unknown or below 1000, which sends clock_ms to the system tick
    // count.
    uint64_t per_ms = 0;
};

const MsClock& ms_clock_()
{
    static MsClock c = [] {
        MsClock m;
        uint64_t frequency = 0;
        if (orvel::platform::performance_frequency(frequency)) m.per_ms = frequency / 1000;
        return m;
    }();
    return c;
}

// a * b / c without the 64-bit overflow of a * b while (a mod c) * b fits.
uint64_t mul_div_(uint64_t a, uint64_t b, uint64_t c)
{
    // Splitting a into quotient and remainder keeps the products small: 250000000 * 1000 /
    // 100000000 is 2 * 1000 + 50000000 * 1000 / 100000000 = 2500.
    return a / c * b + a % c * b / c;
}

uint64_t measure_tsc_frequency_()
{
    uint64_t frequency = 0;
    if (!tsc_available() || !orvel::platform::performance_frequency(frequency) || !frequency)
        return CLOCK_DEFAULT_FREQUENCY;
    uint64_t sum = 0;
    for (int round = 0; round < 20; ++round) {
        uint64_t t0 = 0, t1 = 0;
        orvel::platform::performance_counter(t0);
        uint64_t c0 = orvel::platform::read_time_stamp();
        // The thousand counter reads serve as the delay between the two samples. If the counter
        // runs at 10000000 per second and advances 500 while the time stamp advances 150000, the
        // round yields 3000000000.
        for (int i = 0; i < 1000; ++i) orvel::platform::performance_counter(t1);
        uint64_t c1 = orvel::platform::read_time_stamp();
        if (t1 <= t0) return CLOCK_DEFAULT_FREQUENCY;
        sum += mul_div_(c1 - c0, frequency, t1 - t0);
    }
    return sum / 20;
}

}  // namespace

extern "C" {

uint64_t clock_ms(void)
{
    const MsClock& c = ms_clock_();
    uint64_t now = 0;
    if (!c.per_ms || !orvel::platform::performance_counter(now))
        return orvel::platform::tick_count();
    return now / c.per_ms;
}

/*
==================
wait_ms

Sleeps rather than spinning; the clock decides when the wait is over, so an early wake-up
sleeps again for the rest.
==================
*/
uint64_t wait_ms(uint32_t n)
{
    // A wait of 0 returns at once without sleeping. The result can exceed n, because a sleep may
    // last longer than asked.
    uint64_t start = clock_ms();
    uint64_t passed = 0;
    while (passed < n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(n - passed));
        passed = clock_ms() - start;
    }
    return passed;
}

uint64_t tsc_read(void)
{
    return orvel::platform::read_time_stamp();
}

int tsc_available(void)
{
    static const int available = [] {
        uint64_t t = 0;
        return orvel::platform::read_time_stamp_guarded(t) ? 1 : 0;
    }();
    return available;
}

uint64_t tsc_frequency(void)
{
    // The first call pays for the whole measurement; later calls return the stored value.
    static const uint64_t frequency = measure_tsc_frequency_();
    return frequency;
}

uint64_t ticks(void)
{
    if (tsc_available()) return tsc_read();
    uint64_t now = 0;
    if (orvel::platform::performance_counter(now)) return now;
    return orvel::platform::tick_count();
}

uint64_t ticks_to_time(uint64_t t)
{
    return mul_div_(t, 1000, tsc_frequency());
}

/*
==================
time_str
==================
*/
char* time_str(uint64_t ms)
{
    char* text = rx_text_buffer();
    uint64_t s = ms / 1000;
    auto hours = static_cast<uint32_t>(s / 3600);
    auto minutes = static_cast<uint32_t>(s / 60 % 60);
    auto seconds = static_cast<uint32_t>(s % 60);
    auto msec = static_cast<uint32_t>(ms % 1000);
    // The returned end of each piece is where the next one is written. Zero parts are left out and
    // milliseconds appear below ten seconds: 1500 gives "time - 1 sec 500 msecs", 60000 gives
    // "time - 1 min" and 0 gives "time - 0 msecs".
    char* end = vyn_sprintf(text, "time -");
    struct {
        uint32_t    n;
        const char* format;
    } parts[] = {{hours, " %d hour"}, {minutes, " %d min"}, {seconds, " %d sec"}};
    for (auto& p : parts) {
        if (!p.n) continue;
        end = vyn_sprintf(end, p.format, p.n);
        if (p.n != 1) end = vyn_sprintf(end, "s");
    }
    if (ms < 10000) {
        end = vyn_sprintf(end, " %d msec", msec);
        if (msec != 1) vyn_sprintf(end, "s");
    }
    return text;
}

}  // extern "C"
