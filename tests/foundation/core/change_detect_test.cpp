#include "foundation/core/change_detect.h"

#include <gtest/gtest.h>

#include <bit>

using orvel::ChangeCounter;
using orvel::PairWatcher;

TEST(ChangeCounter, CountsEachChange)
{
    ChangeCounter c;
    for (int i = 0; i < 3; ++i) c.raise();
    EXPECT_EQ(c.value(), 3u);
}

// The low word carries into the high word, as the stored layout (low word first) shows.
TEST(ChangeCounter, CarriesIntoTheHighWord)
{
    struct Words {
        uint32_t low, high;
    };
    ChangeCounter c = std::bit_cast<ChangeCounter>(Words{0xFFFFFFFEu, 7u});
    EXPECT_EQ(c.value(), 0x7FFFFFFFEull);
    c.raise();
    EXPECT_EQ(c.value(), 0x7FFFFFFFFull);
    c.raise();
    EXPECT_EQ(c.value(), 0x800000000ull);
    Words words = std::bit_cast<Words>(c);
    EXPECT_EQ(words.low, 0u);
    EXPECT_EQ(words.high, 8u);
    c.raise();
    EXPECT_EQ(c.value(), 0x800000001ull);
}

TEST(PairWatcher, ReportsPointerAndValueChanges)
{
    int32_t a[2] = {1, 2}, b[2] = {1, 2};
    PairWatcher w;
    EXPECT_FALSE(w.poll());  // nothing watched, nothing seen
    w.watch(a);
    EXPECT_TRUE(w.poll());   // new pointer
    EXPECT_FALSE(w.poll());  // unchanged
    a[1] = 5;
    EXPECT_TRUE(w.poll());   // value changed
    EXPECT_FALSE(w.poll());
    w.watch(b);
    EXPECT_TRUE(w.poll());   // other pointer, same values
    w.watch(nullptr);
    EXPECT_TRUE(w.poll());
    EXPECT_FALSE(w.poll());
    w.reset();
    w.watch(b);
    EXPECT_TRUE(w.poll());
}
