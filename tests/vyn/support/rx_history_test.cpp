/*
 * Tests a line history that keeps zero-terminated lines in a ring of fixed capacity. Adding a line
 * moves the write position; history_previous, history_next and history_each move a reading
 * position and return the line found there, or null.
 */
#include "vyn/support/rx_history.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RxHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(history_init(&h_), &h_); }
    void TearDown() override { history_free(&h_); }
    // Turns null into a word, since a string cannot be built from a null pointer.
    std::string previous()
    {
        const char* p = history_previous(&h_);
        return p ? p : "<none>";
    }
    LineHistory h_;
};

TEST_F(RxHistoryTest, PreviousCyclesThroughTheLines)
{
    EXPECT_EQ(history_previous(&h_), nullptr);
    history_add(&h_, "first");
    EXPECT_EQ(previous(), "first");   // right after adding: the line just added
    history_add(&h_, "second");
    history_add(&h_, "third");
    history_add(&h_, "second");       // already stored: nothing changes
    // 6 + 7 + 6 bytes with the terminating zeros; the repeated line adds none.
    EXPECT_EQ(h_.used, 19);
    EXPECT_EQ(previous(), "third");
    EXPECT_EQ(previous(), "second");
    EXPECT_EQ(previous(), "first");
    EXPECT_EQ(previous(), "third");
    EXPECT_STREQ(history_next(&h_), "first");
    EXPECT_STREQ(history_next(&h_), "second");
}

TEST_F(RxHistoryTest, EachListsFromTheStart)
{
    history_add(&h_, "a");
    history_add(&h_, "bb");
    EXPECT_EQ(history_each(&h_), nullptr);   // at the write position: wraps to the start
    EXPECT_STREQ(history_each(&h_), "a");
    EXPECT_STREQ(history_each(&h_), "bb");
    EXPECT_EQ(history_each(&h_), nullptr);
}

TEST_F(RxHistoryTest, FullRingOverwritesTheOldestAndStopsAtTheWritePosition)
{
    std::string last;
    // The 300 lines take 4690 bytes with their zeros, more than the ring holds.
    for (int i = 0; i < 300; ++i) {
        last = "line number " + std::to_string(i);   // 14 or 15 bytes with the zero
        history_add(&h_, last.c_str());
    }
    EXPECT_EQ(h_.used, HISTORY_CAPACITY);
    EXPECT_EQ(previous(), last);
    // Starts at 1 because previous() above already took the newest line.
    int steps = 1;
    std::string oldest;
    while (const char* p = history_previous(&h_)) {
        ASSERT_EQ(std::string(p).rfind("line number ", 0), 0u) << p;   // whole lines, also
        oldest = p;                                                  // across the ring's end
        // Ends the loop if the walk back never reaches the write position.
        ASSERT_LT(++steps, 400);
    }
    EXPECT_GT(steps, 250);
    EXPECT_NE(oldest, "line number 0");
}

TEST(RxHistoryAlloc, OwnedRecordIsFreed)
{
    // Given null, history_init allocates the record and marks it as owned, so history_free
    // releases the record too.
    LineHistory* h = history_init(nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->owned, 1);
    EXPECT_EQ(h->capacity, HISTORY_CAPACITY);
    history_add(h, "x");
    history_free(h);
}

}  // namespace
