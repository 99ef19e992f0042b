/*
 * Checks a growable array of fixed-size elements: adding, reading, growing and removing, on arrays
 * allocated by rx_array_init and on records supplied by the test. Elements are copied in and out
 * through pointers, and calls return an index or a negative error code. Growth is watched through
 * a callback that folds its arguments into one shared total.
 */
#include "vyn/support/rx_array.h"
#include "vyn/support/rx_context.h"

#include <gtest/gtest.h>

namespace {

int g_growths = 0;
void on_growth(void*, int32_t old_capacity, int32_t step)
{
    // Packs the old capacity and the step into one number, so a single sum shows how many growths
    // took place and from where.
    g_growths += 1000 * old_capacity + step;
}

TEST(RxArray, GrowsByStepsAndKeepsElements)
{
    // With no record given, init allocates one and marks it as owned; a record passed in has flags
    // of 0.
    RxArray* a = rx_array_init(nullptr, 2, sizeof(int), 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, uint32_t(RX_ARRAY_OWNED));
    a->flags |= RX_ARRAY_GROW_NOTIFY;
    a->on_growth = on_growth;
    g_growths = 0;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rx_array_add(a, &i), i);
    EXPECT_EQ(a->capacity, 8);
    // Starting at 2 with step 3, the third element grows the array to 5 and the sixth to 8, hence
    // notices from 2 and from 5.
    EXPECT_EQ(g_growths, 2003 + 5003);
    for (int i = 0; i < 6; ++i) {
        int v = -1;
        EXPECT_EQ(rx_array_get(a, i, &v), i);
        EXPECT_EQ(v, i);
    }
    int v;
    EXPECT_EQ(rx_array_get(a, 6, &v), RX_ERR_INDEX);
    // Reading from a null array counts as a bad index, whereas adding to one is raised as a
    // missing array.
    EXPECT_EQ(rx_array_get(nullptr, 0, &v), RX_ERR_INDEX);
    rx_array_free(a);
}

TEST(RxArray, StepZeroStillMakesRoom)
{
    RxArray rec;
    ASSERT_EQ(rx_array_init(&rec, 0, 2, 0), &rec);
    EXPECT_EQ(rec.flags, 0u);
    for (int16_t i = 0; i < 20; ++i) EXPECT_EQ(rx_array_add(&rec, &i), i);
    EXPECT_GE(rec.capacity, 20);
    int16_t v = 0;
    rx_array_get(&rec, 19, &v);
    EXPECT_EQ(v, 19);
    rx_array_free(&rec);
}

TEST(RxArray, ElementsOfNoSizeAreCountedWithoutRoom)
{
    RxContext* ctx = rx_context();
    ctx->error_code = 0;
    RxArray rec;
    ASSERT_EQ(rx_array_init(&rec, 0, 0, 4), &rec);
    int v = 7;
    EXPECT_EQ(rx_array_add(&rec, &v), 0);
    EXPECT_EQ(rx_array_add(&rec, &v), 1);
    EXPECT_EQ(ctx->error_code, 0);
    EXPECT_EQ(rx_array_get(&rec, 1, &v), 1);
    EXPECT_EQ(rx_array_remove(&rec, 0), 0);
    EXPECT_EQ(rec.count, 1);
    rx_array_free(&rec);
}

// Growing adds exactly the array's own step, 0 included (the doubling for a step of 0 belongs to
// adding); when step and capacity are both 0 there is nothing to resize.
TEST(RxArray, GrowAddsExactlyItsStep)
{
    struct Case { int32_t capacity, element_size, step, grown, growths; };
    // The last column is 1000 x capacity + step. A step of 0 on a capacity of 2 still notifies
    // (2000), but with both at 0 the callback is not called.
    const Case cases[] = {
        {2, 4, 3, 5, 2003},
        {2, 4, 0, 2, 2000},
        {0, 4, 0, 0, 0},
        {0, 2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        RxArray rec;
        ASSERT_EQ(rx_array_init(&rec, c.capacity, c.element_size, c.step), &rec);
        rec.flags |= RX_ARRAY_GROW_NOTIFY;
        rec.on_growth = on_growth;
        g_growths = 0;
        EXPECT_EQ(rx_array_grow(&rec), 0) << c.capacity << " " << c.step;
        EXPECT_EQ(rec.capacity, c.grown) << c.capacity << " " << c.step;
        EXPECT_EQ(g_growths, c.growths) << c.capacity << " " << c.step;
        rx_array_free(&rec);
    }
}

TEST(RxArray, RemoveKeepsTheCursorOnItsElement)
{
    RxArray rec;
    rx_array_init(&rec, 4, 1, 4);
    for (char c : {'a', 'b', 'c', 'd'}) rx_array_add(&rec, &c);
    // The cursor is on 'c'. Removing 'a' shifts 'c' to index 1 and the cursor follows; removing
    // 'c' then leaves the cursor at 1, where 'd' has moved in.
    rec.cursor = 2;
    EXPECT_EQ(rx_array_remove(&rec, 0), 0);   // before the cursor: moves down
    EXPECT_EQ(rec.cursor, 1);
    EXPECT_EQ(rx_array_remove(&rec, 1), 0);   // at the cursor: stays
    EXPECT_EQ(rec.cursor, 1);
    char c = 0;
    rx_array_get(&rec, 1, &c);
    EXPECT_EQ(c, 'd');
    EXPECT_EQ(rec.count, 2);
    EXPECT_EQ(rx_array_remove(&rec, 2), RX_ERR_INDEX);
    rx_array_free(&rec);
}

TEST(RxArray, MissingArrayIsRaised)
{
    RxContext* ctx = rx_context();
    int x = 1;
    EXPECT_EQ(rx_array_add(nullptr, &x), RX_ERR_MISSING);
    EXPECT_EQ(ctx->error_code, RX_ERR_MISSING);
    ctx->error_code = 0;
}

}  // namespace
