/*
 * Exercises the processor identification, the time-stamp counter and the clocks on the real
 * machine. The expectations are lower bounds or orderings where values vary between machines and
 * runs.
 */
#include "platform/cpu.h"

#include <sys/prctl.h>

#include <csignal>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/cpu_clock.h"

namespace orvel::platform {
namespace {

TEST(PlatformCpu, IdentificationAndTimeStamp) {
    ASSERT_TRUE(cpuid_supported());  // every processor that runs this build has it
    CpuidRegisters leaf0{};
    ASSERT_TRUE(cpuid(0, leaf0));
    EXPECT_GE(leaf0.eax, 1u);
    // The vendor name is 12 characters held in ebx, edx and ecx, in that order; the 13th byte ends
    // the string.
    char vendor[13] = {};
    std::memcpy(vendor, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    EXPECT_GT(std::strlen(vendor), 0u);

    uint64_t a = 0, b = 0;
    ASSERT_TRUE(read_time_stamp_guarded(a));
    b = read_time_stamp();
    EXPECT_GE(b, a);
}

TEST(PlatformCpu, TimeStampDisabledByTheKernelIsAbsentNotAFault) {
    struct sigaction before;
    sigaction(SIGSEGV, nullptr, &before);
    int  disabled = -1;
    bool ok = true;
    // The setting belongs to the thread that makes it; the emulator refuses it.
    std::thread([&] {
        disabled = prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0);
        uint64_t t = 0;
        ok = read_time_stamp_guarded(t);
    }).join();
    struct sigaction after;
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);  // the previous handler is back
    // Skipped only after the handler comparison, which holds whether or not the counter could be
    // disabled.
    if (disabled != 0) GTEST_SKIP() << "the time-stamp counter cannot be disabled here";
    EXPECT_FALSE(ok);
}

TEST(PlatformClock, CountersAdvance) {
    uint64_t freq = 0, c0 = 0, c1 = 0;
    ASSERT_TRUE(performance_frequency(freq));
    EXPECT_EQ(freq, 1000000000u);
    ASSERT_TRUE(performance_counter(c0));
    uint32_t t0 = tick_count();
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    ASSERT_TRUE(performance_counter(c1));
    // The counter runs at 1000000000 per second, so the 20 ms pause is at least 20000000 counts.
    EXPECT_GE(c1 - c0, 20000000u);
    // The bound is below 20 to allow for a coarse tick, and the unsigned difference stays right if
    // the count wraps.
    EXPECT_GE(tick_count() - t0, 15u);
}

}  // namespace
}  // namespace orvel::platform
