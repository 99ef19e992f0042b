#include "foundation/time/frame_statistics.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace orvel {

class FrameStatisticsInspector {
public:
    static Stopwatch& period_clock(FrameStatistics& s) { return s.period_clock_; }
    static Stopwatch& window_clock(FrameStatistics& s) { return s.window_clock_; }
};

namespace {

uint64_t ms_to_ticks(uint64_t ms) { return ms * timer_frequency() / 1000; }

TEST(FrameStatistics, InitialValues) {
    FrameStatistics s;
    EXPECT_EQ(s.fps(), 0.0f);
    EXPECT_FLOAT_EQ(s.min_seconds(), float(10000000000000.0 / double(timer_frequency())));
    EXPECT_EQ(s.max_seconds(), 0.0f);
    s.frame.set_elapsed(ms_to_ticks(10));
    s.on_frame();
    EXPECT_EQ(s.fps(), 0.0f);  // the first half second has not ended
    EXPECT_NEAR(s.min_seconds(), 0.010f, 0.005f);
    EXPECT_NEAR(s.max_seconds(), 0.010f, 0.005f);
}

TEST(FrameStatistics, MinimumAndMaximumWithinTheWindow) {
    FrameStatistics s;
    const uint64_t frames_ms[] = {20, 5, 40, 10};
    for (uint64_t ms : frames_ms) {
        s.frame.set_elapsed(ms_to_ticks(ms));
        s.on_frame();
    }
    EXPECT_NEAR(s.min_seconds(), 0.005f, 0.002f);
    EXPECT_NEAR(s.max_seconds(), 0.040f, 0.002f);

    // A frame after the window has run out starts a new one: both become its time.
    FrameStatisticsInspector::window_clock(s).set_elapsed(ms_to_ticks(2100));
    s.frame.set_elapsed(ms_to_ticks(15));
    s.on_frame();
    EXPECT_NEAR(s.min_seconds(), 0.015f, 0.002f);
    EXPECT_NEAR(s.max_seconds(), 0.015f, 0.002f);
    s.frame.set_elapsed(ms_to_ticks(30));
    s.on_frame();
    EXPECT_NEAR(s.max_seconds(), 0.030f, 0.002f);
    EXPECT_LT(FrameStatisticsInspector::window_clock(s).elapsed(), ms_to_ticks(1000));
}

TEST(FrameStatistics, RateOverTheHalfSecondPeriod) {
    FrameStatistics s;
    for (int i = 0; i < 29; ++i) s.on_frame();
    EXPECT_EQ(s.fps(), 0.0f);
    FrameStatisticsInspector::period_clock(s).set_elapsed(ms_to_ticks(600));
    s.on_frame();  // the thirtieth frame ends a period of about 600 ms
    EXPECT_NEAR(s.fps(), 50.0f, 2.0f);
    EXPECT_LT(FrameStatisticsInspector::period_clock(s).elapsed(), ms_to_ticks(100));
    s.on_frame();
    EXPECT_NEAR(s.fps(), 50.0f, 2.0f);  // kept until the next period ends
}

}  // namespace
}  // namespace orvel
