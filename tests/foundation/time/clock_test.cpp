#include "foundation/time/clock.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/time/version.h"

namespace orvel {
namespace {

TEST(CpuInfo, ProbeOnTheCallingThread) {
    CpuInfo info(-1, CpuInfo::identify | CpuInfo::measure);
    ASSERT_GE(info.identification.size(), 2u);
    EXPECT_EQ(info.identification.size(), info.identification[0].eax + 1);
    char vendor[13] = {};
    std::memcpy(vendor, &info.identification[0].ebx, 12);  // EBX, EDX, ECX: the vendor text
    EXPECT_GT(std::strlen(vendor), 0u);
    EXPECT_TRUE(info.tsc_usable);  // every processor that runs this build has the counter
    EXPECT_GT(info.tsc_rate, 1000000u);
}

TEST(CpuInfo, WhatSelectsTheSteps) {
    CpuInfo identified(-1, CpuInfo::identify);
    EXPECT_FALSE(identified.identification.empty());
    EXPECT_EQ(identified.tsc_rate, 0u);  // not measured

    CpuInfo nothing(-1, 0);
    EXPECT_TRUE(nothing.identification.empty());
    EXPECT_FALSE(nothing.tsc_usable);    // without the table the counter is not trusted
    EXPECT_EQ(nothing.tsc_rate, 0u);
}

TEST(CpuInfo, PinnedProbeThreadOrNothing) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (cpu < 32 && !CPU_ISSET(cpu, &allowed)) ++cpu;
    if (cpu < 32) {
        CpuInfo info(cpu, CpuInfo::identify);
        EXPECT_FALSE(info.identification.empty());
    }
    // A processor the thread cannot be pinned to: no probing, initial values.
    int forbidden = 0;
    while (forbidden < 32 && CPU_ISSET(forbidden, &allowed)) ++forbidden;
    if (forbidden < 32) {
        CpuInfo none(forbidden, CpuInfo::identify | CpuInfo::measure);
        EXPECT_TRUE(none.identification.empty());
        EXPECT_EQ(none.tsc_rate, 0u);
    }
}

TEST(Clock, TicksFollowTheFrequency) {
    uint64_t f = timer_frequency();
    EXPECT_EQ(f, timer_frequency());
    if (cpu_info().tsc_usable) {
        EXPECT_EQ(f, cpu_info().tsc_rate);
    }
    uint64_t t0 = timer_ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double seconds = double(timer_ticks() - t0) / double(f);
    EXPECT_GT(seconds, 0.09);
    EXPECT_LT(seconds, 2.0);
}

// Once chosen, the inline reading takes the probed counter; readings never go back and the rate
// is a plausible one for the counter.
TEST(Clock, ChoiceIsFixedAndReadingsAreMonotonic) {
    uint64_t previous = timer_ticks();
    ClockSource_ chosen = clock_source_.load();
    EXPECT_EQ(chosen, cpu_info().tsc_usable ? ClockSource_::time_stamp : ClockSource_::system_counter);
    for (int i = 0; i < 100000; ++i) {
        uint64_t now = timer_ticks();
        ASSERT_GE(now, previous) << "reading " << i;
        previous = now;
    }
    EXPECT_EQ(clock_source_.load(), chosen);
    if (chosen == ClockSource_::time_stamp) {
        EXPECT_GE(timer_frequency(), 10000000u);        // 10 MHz
        EXPECT_LE(timer_frequency(), 100000000000u);    // 100 GHz
    } else {
        EXPECT_EQ(timer_frequency(), 1000000000u);      // the system counter's nanoseconds
    }
}

TEST(Version, PacksFourParts) {
    Version v(1, 2, 3, 4);
    EXPECT_EQ(v.high, 1u * 65536 + 2);
    EXPECT_EQ(v.low, 3u * 65536 + 4);
    Version wide(1, 0x12345, 2, 0x10003);  // minor and build taken as 16 bits
    EXPECT_EQ(wide.high, 0x12345u);
    EXPECT_EQ(wide.low, 0x20003u);
    EXPECT_EQ(foundation_version.high, 65536u);
    EXPECT_EQ(foundation_version.low, 0u);
}

}  // namespace
}  // namespace orvel
