#include "vyn/support/rx_array.h"
#include "vyn/support/rx_context.h"

#include <gtest/gtest.h>

namespace {

int g_growths = 0;
void on_growth(void*, int32_t old_capacity, int32_t step)
{
    g_growths += 1000 * old_capacity + step;
}

TEST(RxArray, GrowsByStepsAndKeepsElements)
{
    RxArray* a = rx_array_init(nullptr, 2, sizeof(int), 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, uint32_t(RX_ARRAY_OWNED));
    a->flags |= RX_ARRAY_GROW_NOTIFY;
    a->on_growth = on_growth;
    g_growths = 0;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rx_array_add(a, &i), i);
    EXPECT_EQ(a->capacity, 8);
    EXPECT_EQ(g_growths, 2003 + 5003);
    for (int i = 0; i < 6; ++i) {
        int v = -1;
        EXPECT_EQ(rx_array_get(a, i, &v), i);
        EXPECT_EQ(v, i);
    }
    int v;
    EXPECT_EQ(rx_array_get(a, 6, &v), RX_ERR_INDEX);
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

TEST(RxArray, RemoveKeepsTheCursorOnItsElement)
{
    RxArray rec;
    rx_array_init(&rec, 4, 1, 4);
    for (char c : {'a', 'b', 'c', 'd'}) rx_array_add(&rec, &c);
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
