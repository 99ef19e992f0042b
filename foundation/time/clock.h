// The process clock: ticks of the best counter the machine offers, and the processor probe that
// chooses it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/cpu.h"

namespace orvel {

// The clock timer_ticks reads; unchosen until its first call, fixed from then on.
enum class ClockSource_ : uint8_t { unchosen, time_stamp, system_counter };
extern std::atomic<ClockSource_> clock_source_;
uint64_t timer_ticks_chosen_();

// timer_ticks with the source looked up once by the caller, for several readings close together:
// the source is fixed once chosen, and the chosen path reads the same clock. The counter is read
// through the compiler's builtin (the instruction platform::read_time_stamp issues): the compiler
// then knows the result's register pair and does not assemble it through memory, which the
// profiler's arithmetic in every per-object update would pay for.
inline bool timer_reads_time_stamp() {
    return clock_source_.load(std::memory_order_relaxed) == ClockSource_::time_stamp;
}
inline uint64_t timer_ticks(bool time_stamp) {
    return time_stamp ? __builtin_ia32_rdtsc() : timer_ticks_chosen_();
}
// Current tick count: the time-stamp counter when the probe found it usable, else the system's
// monotonic counter, else the millisecond tick count. The choice is fixed at the first call.
// Inline: the profiler reads the clock twice on every entry and exit of a region.
inline uint64_t timer_ticks() { return timer_ticks(timer_reads_time_stamp()); }
// Ticks per second of the same clock, computed at the first call.
uint64_t timer_frequency();

// One processor identification leaf, stored in the order EAX, EBX, EDX, ECX so that bytes 4 to 15
// of leaf 0 spell the vendor name.
struct CpuidLeaf {
    uint32_t eax, ebx, edx, ecx;
};

// What the processor offers for timing. The probe never throws: faults turn into absent
// information, and a failed rate measurement falls back to an assumed 100 MHz.
class CpuInfo {
public:
    enum What : int { identify = 1, measure = 2 };  // measuring also identifies

    // processor: the processor to probe on, pinned, at the highest priority; negative: probe on
    // the calling thread. When the probe thread cannot be made or pinned, nothing is probed.
    CpuInfo(int processor, int what);

    uint64_t               tsc_rate = 0;    // time-stamp ticks per second; 0 until measured
    std::vector<CpuidLeaf> identification;  // leaves 0 .. maximum basic leaf; empty: none
    bool                   tsc_usable = false;

private:
    struct ProbeJob_ {
        CpuInfo* info;
        int      what;
    };
    static uint32_t probe_thread_(void* job);
    void probe_(int what);
    void measure_rate_();
};

// The process-wide probe, made on first use with CpuInfo(0, identify | measure).
const CpuInfo& cpu_info();

}  // namespace orvel
