// The process clock and the processor probe.
#include "foundation/time/clock.h"

#include "platform/cpu.h"
#include "platform/cpu_clock.h"
#include "platform/thread.h"

#include <algorithm>

namespace orvel {

namespace {

constexpr uint64_t assumed_tsc_rate_ = 100000000;  // 100 MHz when the rate cannot be measured

ClockSource_ chosen_source_() {
    static const ClockSource_ source = [] {
        ClockSource_ s = cpu_info().tsc_usable ? ClockSource_::time_stamp : ClockSource_::system_counter;
        clock_source_.store(s, std::memory_order_relaxed);
        return s;
    }();
    return source;
}

}  // namespace

// ---- clock ----

std::atomic<ClockSource_> clock_source_{ClockSource_::unchosen};

uint64_t timer_ticks_chosen_() {
    if (chosen_source_() == ClockSource_::time_stamp) return platform::read_time_stamp();
    uint64_t ticks;
    if (platform::performance_counter(ticks)) return ticks;
    return platform::tick_count();
}

uint64_t timer_frequency() {
    static const uint64_t frequency = [] {
        if (chosen_source_() == ClockSource_::time_stamp) return cpu_info().tsc_rate;
        uint64_t f;
        if (platform::performance_frequency(f)) return f;
        return uint64_t(1000);
    }();
    return frequency;
}

// ---- CpuInfo ----

CpuInfo::CpuInfo(int processor, int what) {
    if (processor < 0) {
        probe_(what);
        return;
    }
    ProbeJob_ job{this, what};
    platform::ThreadHandle thread = platform::create_thread(0, probe_thread_, &job, true, nullptr);
    if (!thread) return;
    // No process-wide priority class exists here; the thread's own level is raised as far as
    // the process may, and a refusal is ignored.
    platform::set_thread_priority(thread, platform::thread_priority_time_critical);
    if (platform::set_thread_affinity(thread, 1u << (processor & 31))) {
        platform::resume_thread(thread);
        platform::wait_thread(thread);
    }
    platform::close_thread(thread);  // a thread never resumed ends without probing
}

uint32_t CpuInfo::probe_thread_(void* job) {
    auto* j = static_cast<ProbeJob_*>(job);
    j->info->probe_(j->what);
    return 0;
}

void CpuInfo::probe_(int what) {
    if (platform::cpuid_supported() && (what & (identify | measure))) {
        platform::CpuidRegisters r;
        if (platform::cpuid(0, r)) {
            uint32_t max_leaf = r.eax;
            std::vector<CpuidLeaf> table;
            table.reserve(max_leaf + 1);
            bool ok = true;
            for (uint32_t leaf = 0; ok && leaf <= max_leaf; ++leaf) {
                ok = platform::cpuid(leaf, r);
                table.push_back({r.eax, r.ebx, r.edx, r.ecx});
            }
            if (ok) identification = std::move(table);
        }
    }
    constexpr uint32_t tsc_present = 1u << 4;  // leaf 1, EDX
    if (identification.size() > 1 && (identification[1].edx & tsc_present)) {
        uint64_t ticks;
        tsc_usable = platform::read_time_stamp_guarded(ticks);
    }
    if (what & measure) measure_rate_();
}

// Twenty passes of a thousand system-counter reads each, timed on both counters. The rate is
// the median pass: without a real-time priority class a pass can be preempted between its
// counter reads, and a single such pass would skew a mean by any factor.
void CpuInfo::measure_rate_() {
    tsc_rate = assumed_tsc_rate_;
    uint64_t frequency;
    if (!tsc_usable || !platform::performance_frequency(frequency)) return;
    uint64_t rates[20];
    for (uint64_t& rate : rates) {
        uint64_t c0, c1 = 0, t0, t1;
        if (!platform::performance_counter(c0)) return;
        t0 = platform::read_time_stamp();  // usable: the guarded read has succeeded
        for (int i = 0; i < 1000; ++i)
            if (!platform::performance_counter(c1)) return;
        t1 = platform::read_time_stamp();
        if (c1 == c0) return;
        rate = (t1 - t0) * frequency / (c1 - c0);
    }
    std::nth_element(rates, rates + 10, rates + 20);
    tsc_rate = rates[10];
}

const CpuInfo& cpu_info() {
    static const CpuInfo info(0, CpuInfo::identify | CpuInfo::measure);
    return info;
}

}  // namespace orvel
