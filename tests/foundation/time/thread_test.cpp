/*
 * Checks the life of a Thread object: creation, suspended start, waiting, closing and failures.
 * The thread functions report back through an object passed as their argument, and the tests read
 * it to see whether and when the function ran. Short sleeps give a thread that should stay idle
 * the time to prove otherwise.
 */
#include "foundation/time/thread.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/core/exception.h"

namespace orvel {
namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t count_run(void* arg) {
    // Atomic because the new thread writes the counter while the test may be reading it.
    ++*static_cast<std::atomic<int>*>(arg);
    return 0;
}

struct Slow {
    std::atomic<bool> finished{false};
};

uint32_t run_slowly(void* arg) {
    sleep_ms(80);
    // Set after the sleep, so a create() that did not wait would return with the flag still false.
    static_cast<Slow*>(arg)->finished = true;
    return 0;
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterResume) {
    std::atomic<int> runs{0};
    Thread t;
    ASSERT_NE(t.create(0, count_run, &runs, Thread::create_suspended), nullptr);
    EXPECT_NE(t.id(), 0u);
    t.set_priority(platform::thread_priority_lowest);
    sleep_ms(30);
    EXPECT_EQ(runs, 0);
    t.resume();
    // A successful join also clears the handle and the id, as the checks below require.
    EXPECT_TRUE(t.join());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(t.handle(), nullptr);
    EXPECT_EQ(t.id(), 0u);
}

TEST(Thread, JoinAndCloseWithoutAThread) {
    Thread t;
    EXPECT_FALSE(t.join());
    EXPECT_FALSE(t.close());
    EXPECT_EQ(t.handle(), nullptr);
}

TEST(Thread, CreateWaitsForThePreviousThread) {
    Slow first;
    std::atomic<int> runs{0};
    Thread t;
    t.create(0, run_slowly, &first);
    t.create(0, count_run, &runs);  // blocks until the first thread has ended
    EXPECT_TRUE(first.finished);
    EXPECT_TRUE(t.join());
    EXPECT_EQ(runs, 1);
}

TEST(Thread, FailuresAreThrownAsSystemExceptions) {
    Thread empty;
    EXPECT_THROW(empty.resume(), SystemException);
    std::atomic<int> runs{0};
    Thread t;
    t.create(0, count_run, &runs, Thread::create_suspended);
    EXPECT_THROW(t.set_priority(7), SystemException);  // not a priority level
    EXPECT_TRUE(t.close());
    sleep_ms(20);
    EXPECT_EQ(runs, 0);  // closed before it was resumed: never runs
}

}  // namespace
}  // namespace orvel
