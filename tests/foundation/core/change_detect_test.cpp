#include "foundation/core/change_detect.h"

#include <gtest/gtest.h>

using orvel::ChangeCounter;
using orvel::PairWatcher;

TEST(ChangeCounter, CountsEachChange)
{
    ChangeCounter c;
    for (int i = 0; i < 3; ++i) c.raise();
    EXPECT_EQ(c.value(), 3u);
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
