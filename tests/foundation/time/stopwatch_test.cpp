#include "foundation/time/stopwatch.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace orvel {
namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint64_t ms_to_ticks(uint64_t ms) { return ms * timer_frequency() / 1000; }

TEST(Stopwatch, PausedKeepsItsElapsedTimeAndResumeContinues) {
    Stopwatch w;
    w.restart();
    sleep_ms(30);
    w.pause();
    ASSERT_TRUE(w.is_paused());
    uint64_t held = w.elapsed();
    uint64_t held_ms = w.elapsed_ms();
    EXPECT_GE(held_ms, 29u);
    sleep_ms(50);
    EXPECT_EQ(w.elapsed(), held);
    EXPECT_EQ(w.elapsed_ms(), held_ms);
    EXPECT_GE(w.elapsed_ticks(), held + ms_to_ticks(49));  // the raw reading ignores the pause

    w.resume();
    EXPECT_FALSE(w.is_paused());
    EXPECT_GE(w.elapsed(), held);
    EXPECT_LT(w.elapsed(), held + ms_to_ticks(300));  // continues from the held value
    sleep_ms(20);
    EXPECT_GE(w.elapsed(), held + ms_to_ticks(19));

    w.pause();
    w.pause();  // a second pause keeps the first held value
    uint64_t again = w.frozen;
    sleep_ms(10);
    w.pause();
    EXPECT_EQ(w.frozen, again);
}

TEST(Stopwatch, SetElapsed) {
    Stopwatch w;
    w.restart();
    w.set_elapsed(ms_to_ticks(500));
    EXPECT_GE(w.elapsed_ms(), 500u);
    EXPECT_LT(w.elapsed_ms(), 1500u);

    // Beyond the current clock: start becomes 0 and the elapsed time reads the raw clock.
    uint64_t huge = timer_ticks() + ms_to_ticks(100000);
    w.set_elapsed(huge);
    EXPECT_EQ(w.start, 0u);
    EXPECT_LT(w.elapsed(), huge);

    // On a paused stopwatch it changes the held value and leaves it paused.
    w.pause();
    w.set_elapsed(1234);
    EXPECT_TRUE(w.is_paused());
    EXPECT_EQ(w.elapsed(), 1234u);
    w.reset();
    EXPECT_EQ(w.elapsed(), 0u);
    w.resume();
    EXPECT_LT(w.elapsed(), ms_to_ticks(500));
}

TEST(Stopwatch, RestartWithOffsetAndTheGlobalTimer) {
    Stopwatch w;
    w.pause();
    w.restart(ms_to_ticks(1000));  // starts in the future; clears the pause
    EXPECT_FALSE(w.is_paused());
    EXPECT_GT(w.elapsed(), ms_to_ticks(100000));  // wraps below zero: a huge unsigned value

    Stopwatch zero;  // zero-filled: measures from tick 0
    uint64_t before = timer_ticks();
    EXPECT_GE(zero.elapsed(), before);
    EXPECT_GE(global_timer().elapsed(), before);
    EXPECT_EQ(&global_timer(), &global_timer());
}

// The operations at a reading the caller holds, against fixed readings.
TEST(Stopwatch, AtAHeldReading) {
    struct Case {
        uint64_t now, ticks, start;
    };
    const Case cases[] = {{1000, 300, 700}, {1000, 0, 1000}, {300, 300, 0}, {100, 300, 0}};
    for (const Case& c : cases) {
        Stopwatch w;
        w.set_elapsed_at(c.now, c.ticks);
        EXPECT_EQ(w.start, c.start) << c.now << " " << c.ticks;
        EXPECT_EQ(w.frozen, c.ticks);
        EXPECT_EQ(w.elapsed_at(c.now + 50), c.now + 50 - c.start);
    }
    Stopwatch w;
    w.set_elapsed_at(1000, 300);
    w.paused = true;
    w.set_elapsed_at(5000, 40);  // a held value changes, the pause stays
    EXPECT_TRUE(w.is_paused());
    EXPECT_EQ(w.elapsed_at(9000), 40u);
}

}  // namespace
}  // namespace orvel
