/*
 * Covers the clock and tick counter, page allocation, the stack top, the console title and a
 * rectangle test. Timing checks compare two clocks with tolerances instead of exact values,
 * because the scheduler can delay a thread.
 */
#include "vyn/support/rx_clock.h"
#include "vyn/support/rx_console_title.h"
#include "vyn/support/rx_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

TEST(RxClockTest, TimeTextsNameTheNonzeroParts)
{
    struct {
        uint64_t    ms;
        const char* text;
    } cases[] = {
        {1500, "time - 1 sec 500 msecs"},
        {3723456, "time - 1 hour 2 mins 3 secs"},
        {0, "time - 0 msecs"},
        {60001, "time - 1 min"},
        {1001, "time - 1 sec 1 msec"},
        {7200000, "time - 2 hours"},
        {9999, "time - 9 secs 999 msecs"},
    };
    for (auto& c : cases) EXPECT_STREQ(time_str(c.ms), c.text) << c.ms;
}

// Measures processor time used by the process, which hardly advances while a thread sleeps.
double cpu_ms_()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

TEST(RxClockTest, WaitsSleepForTheirTime)
{
    EXPECT_LT(wait_ms(0), 5u);
    uint64_t start = clock_ms();
    double cpu = cpu_ms_();
    uint64_t passed = wait_ms(60);
    EXPECT_GE(passed, 60u);
    EXPECT_GE(clock_ms() - start, 60u);
    EXPECT_LT(cpu_ms_() - cpu, 30.0);   // a spinning wait would burn the whole 60 ms
}

TEST(RxClockTest, TicksConvertToMilliseconds)
{
    EXPECT_GT(tsc_frequency(), 0u);
    uint64_t m0 = clock_ms();
    uint64_t t0 = ticks();
    wait_ms(50);
    uint64_t t1 = ticks();
    uint64_t outer = clock_ms() - m0;
    if (tsc_available()) {
        // The clock readings bracket the tick readings; the measured frequency is good to a few
        // percent even under emulation.
        uint64_t elapsed = ticks_to_time(t1 - t0);
        EXPECT_GE(elapsed, 45u);
        EXPECT_LE(elapsed, outer + outer / 10 + 5);
    }
    // One second's worth of ticks must convert to exactly 1000 ms.
    EXPECT_EQ(ticks_to_time(tsc_frequency()), 1000u);
}

TEST(RxClockTest, PagesAndStack)
{
    size_t page = page_size();
    EXPECT_GE(page, 4096u);
    void* region = pages_commit(nullptr, 3 * page);
    ASSERT_NE(region, nullptr);
    // The region has to lie in the lowest 2 GB of the address space.
    EXPECT_LT(reinterpret_cast<uintptr_t>(region), 0x80000000u);
    std::memset(region, 0xAB, 3 * page);
    // Releasing reports success as nonzero, and a null region gives 0.
    EXPECT_NE(pages_release(region), 0);
    EXPECT_EQ(pages_release(nullptr), 0);

    int local = 0;
    uintptr_t top = stack_top();
    // The stack grows downwards, so a local lies below the top; the distance is bounded at 64 MiB.
    EXPECT_GT(top, reinterpret_cast<uintptr_t>(&local));
    EXPECT_LT(top - reinterpret_cast<uintptr_t>(&local), 64u << 20);
    EXPECT_EQ(stack_top(), top);   // cached
}

TEST(RxClockTest, TitlesAndRectangles)
{
    console_set_title("first");
    // Each call returns the title it replaces, so a title is checked by the call after it.
    EXPECT_STREQ(console_set_title("step %d of %d", 2, 5), "first");
    EXPECT_STREQ(console_set_title("100%% plain"), "step 2 of 5");
    EXPECT_STREQ(console_set_title("no format"), "100% plain");
    EXPECT_STREQ(console_set_title("x"), "no format");   // set as it is, without formatting

    // The rectangle starts at 10,5 with width 3 and height 2, covering 10 to 12 and 5 to 6; the
    // far edges are outside.
    EXPECT_TRUE(point_in_rect(10, 5, 10, 5, 3, 2));
    EXPECT_TRUE(point_in_rect(12, 6, 10, 5, 3, 2));
    EXPECT_FALSE(point_in_rect(13, 5, 10, 5, 3, 2));
    EXPECT_FALSE(point_in_rect(10, 7, 10, 5, 3, 2));
    EXPECT_FALSE(point_in_rect(9, 5, 10, 5, 3, 2));
}

}  // namespace
