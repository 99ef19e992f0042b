#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The exhaustion test asks for more memory than there is: under the address sanitizer the
// allocation must fail with null, as it does without it, rather than end the program.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace {

// A freed block no longer reads as a pool's: its mark is cleared before the heap takes it back.
// Looking reads freed memory, which the address sanitizer forbids, so it is skipped there.
void expect_freed(const void* block)
{
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(rx_pool_of(block), -1);
#else
    (void)block;
#endif
}

// Every test starts with no pools and pool 0 current, and leaves it so.
class RxPoolTest : public ::testing::Test {
protected:
    void SetUp() override { rx_pool_shutdown(); }
    void TearDown() override
    {
        rx_set_alloc_hooks(nullptr);
        rx_pool_shutdown();
    }
};

TEST_F(RxPoolTest, FreedNumbersAreReusedEmptyPoolsStayOpen)
{
    int p1 = rx_pool_create(), p2 = rx_pool_create(), p3 = rx_pool_create();
    EXPECT_EQ(p1, 1);
    EXPECT_EQ(p2, 2);
    EXPECT_EQ(p3, 3);
    ASSERT_NE(rx_pool_alloc(p2, 10), nullptr);
    EXPECT_EQ(rx_pool_free(p2), 0);
    EXPECT_EQ(rx_pool_create(), 2);

    EXPECT_EQ(rx_pool_free(p3), 0);    // empty: stays open, its entry (0) is returned
    EXPECT_EQ(rx_pool_create(), 4);
    EXPECT_EQ(rx_pool_free(99), -1);
}

// A number that frees nothing answers with its table entry: 0 for pool 0 (plain blocks are
// never linked, so none is freed) and for an empty pool, -1 for a number already given back.
TEST_F(RxPoolTest, NumbersThatFreeNothingAnswerTheirEntry)
{
    EXPECT_EQ(rx_pool_free(0), 0);   // before the table exists
    void* plain = rx_pool_alloc(0, 8);
    ASSERT_NE(plain, nullptr);
    int used = rx_pool_create(), empty = rx_pool_create();
    ASSERT_NE(rx_pool_alloc(used, 8), nullptr);
    ASSERT_EQ(rx_pool_free(used), 0);

    const struct {
        int pool, entry;
    } cases[] = {{0, 0}, {empty, 0}, {used, -1}, {used + 10, -1}};
    for (const auto& c : cases) EXPECT_EQ(rx_pool_free(c.pool), c.entry) << "pool " << c.pool;
    EXPECT_EQ(rx_pool_free(-1), 0);       // pool 0 is current
    EXPECT_EQ(rx_pool_of(plain), 0);      // still a live plain block
    EXPECT_EQ(rx_pool_create(), used);    // the freed number, not the empty one
    rx_pool_free_block(0, plain);
}

TEST_F(RxPoolTest, FreeingAPoolFreesItsBlocksAndResetsCurrent)
{
    int p = rx_pool_create();
    EXPECT_EQ(rx_pool_select(p), 0);
    void* a = rx_alloc(16);
    void* b = rx_alloc(32);
    EXPECT_EQ(rx_pool_of(a), p);
    EXPECT_EQ(rx_pool_of(b), p);
    EXPECT_EQ(rx_pool_free(-1), 0);
    EXPECT_EQ(rx_pool_select(0), 0);   // pool 0 became current
}

TEST_F(RxPoolTest, SelectAnswersThePreviousCurrentPool)
{
    EXPECT_EQ(rx_pool_select(-1), 0);   // -1: the current pool stays
    int p = rx_pool_create();
    EXPECT_EQ(rx_pool_select(p), 0);
    EXPECT_EQ(rx_pool_select(7), p);    // a number no pool has is taken too
    EXPECT_EQ(rx_alloc(8), nullptr);    // but nothing can be allocated in it
    EXPECT_EQ(rx_pool_select(0), 7);
    EXPECT_EQ(rx_pool_free(p), 0);
}

TEST_F(RxPoolTest, SizeAndFreeJudgeABlockByItsOwnPool)
{
    void* plain = rx_alloc(100);               // pool 0
    int p = rx_pool_create();
    void* pooled = rx_pool_alloc(p, 100);
    rx_pool_select(p);
    EXPECT_GE(rx_pool_msize(plain), 100u);
    EXPECT_LT(rx_pool_msize(plain), 100u + 32u);
    EXPECT_EQ(rx_pool_msize(pooled), rx_pool_msize(plain));
    rx_pool_select(0);
    rx_free(pooled);                           // leaves pool p's list
    EXPECT_EQ(rx_pool_free(p), 0);             // now empty: stays open
    rx_free(plain);
    expect_freed(plain);
}

// With a pool current, freeing without a pool number frees only blocks of that pool's list, as
// naming the pool does.
TEST_F(RxPoolTest, FreeingWithAPoolCurrentSparesBlocksOutsideItsList)
{
    void* plain = rx_alloc(16);
    int p = rx_pool_create(), q = rx_pool_create();
    void* in_p = rx_pool_alloc(p, 16);
    rx_pool_select(q);
    EXPECT_EQ(rx_free(plain), 0);
    rx_pool_free_block(-1, in_p);
    EXPECT_EQ(rx_pool_of(plain), 0);   // both still live
    EXPECT_EQ(rx_pool_of(in_p), p);
    void* in_q = rx_alloc(16);
    rx_free(in_q);
    expect_freed(in_q);
    rx_pool_select(0);
    rx_free(plain);
    expect_freed(plain);
    EXPECT_EQ(rx_pool_free(p), 0);     // frees in_p with its pool
    EXPECT_EQ(rx_pool_create(), p);
}

TEST_F(RxPoolTest, NamingAnotherPoolFreesNothing)
{
    int p = rx_pool_create(), q = rx_pool_create();
    void* block = rx_pool_alloc(p, 8);
    rx_pool_free_block(q, block);
    EXPECT_EQ(rx_pool_of(block), p);
    rx_pool_free_block(p, block);
    expect_freed(block);
    rx_pool_free_block(p, nullptr);
}

TEST_F(RxPoolTest, ReallocKeepsContentsAndPool)
{
    int p = rx_pool_create();
    auto* block = static_cast<char*>(rx_pool_alloc(p, 4));
    for (int i = 0; i < 4; ++i) block[i] = static_cast<char>('a' + i);
    void* other = rx_pool_alloc(p, 4);
    block = static_cast<char*>(rx_realloc(block, 4000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 4), "abcd");
    EXPECT_EQ(rx_pool_of(block), p);
    EXPECT_EQ(rx_pool_of(other), p);
    EXPECT_EQ(rx_pool_free(p), 0);             // frees both without touching stale links
    EXPECT_NE(rx_pool_realloc(-1, nullptr, 5), nullptr);
}

TEST_F(RxPoolTest, MoveBetweenPools)
{
    int p = rx_pool_create(), q = rx_pool_create();
    void* block = rx_pool_alloc(p, 8);
    EXPECT_EQ(rx_pool_move(q, p, block), block);
    EXPECT_EQ(rx_pool_of(block), q);
    EXPECT_EQ(rx_pool_free(p), 0);             // p is empty now: nothing freed
    rx_pool_move(0, q, block);
    EXPECT_EQ(rx_pool_of(block), 0);
    rx_pool_move(q, 0, block);                 // from pool 0: nothing happens
    EXPECT_EQ(rx_pool_of(block), 0);
    rx_free(block);
}

TEST_F(RxPoolTest, ShutdownTurnsPooledBlocksIntoPlainOnes)
{
    int p = rx_pool_create();
    void* block = rx_pool_alloc(p, 8);
    rx_pool_shutdown();
    EXPECT_EQ(rx_pool_of(block), 0);
    rx_free(block);
    EXPECT_EQ(rx_pool_create(), 1);
}

TEST_F(RxPoolTest, AddressRangeCoversHandedOutBlocks)
{
    auto* block = static_cast<char*>(rx_alloc(64));
    EXPECT_LE(rx_heap_low(), reinterpret_cast<uintptr_t>(block));
    EXPECT_GE(rx_heap_high(), reinterpret_cast<uintptr_t>(block + 64));
    rx_free(block);
}

TEST_F(RxPoolTest, ZeroedAndFlaggedAllocations)
{
    auto* z = static_cast<unsigned char*>(rx_alloc_zeroed(10, 10));
    auto* f = static_cast<unsigned char*>(rx_alloc_flags(50, RX_ALLOC_ZERO));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(z[i], 0);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(f[i], 0);
    EXPECT_EQ(rx_alloc_zeroed(0x10000, 0x10000), nullptr);
    rx_free(z);
    rx_free(f);
    EXPECT_EQ(rx_free(nullptr), 0);
}

// A stand-in for a heap that serves one thread only.
int   g_routed_calls = 0;
void* routed_alloc(size_t size)
{
    ++g_routed_calls;
    return rx_alloc(size);
}

TEST_F(RxPoolTest, HooksAreRoutedPerThread)
{
    RxAllocHooks routed = rx_default_alloc_hooks;
    routed.alloc = routed_alloc;
    EXPECT_EQ(rx_set_alloc_hooks(&routed), nullptr);
    g_routed_calls = 0;
    rx_free(rx_hook_alloc(8));
    EXPECT_EQ(g_routed_calls, 1);

    std::thread([] {
        EXPECT_EQ(rx_alloc_hooks(), &rx_default_alloc_hooks);
        rx_hook_free(rx_hook_alloc(8));
    }).join();
    EXPECT_EQ(g_routed_calls, 1);
    EXPECT_EQ(rx_alloc_hooks(), &routed);
}

TEST_F(RxPoolTest, CurrentPoolIsPerThread)
{
    int p = rx_pool_create();
    rx_pool_select(p);
    void* other = nullptr;
    std::thread([&] { other = rx_alloc(8); }).join();
    EXPECT_EQ(rx_pool_of(other), 0);
    rx_pool_select(0);
    rx_pool_free(p);
    rx_free(other);
}

TEST_F(RxPoolTest, CheckedReallocRaisesOnExhaustion)
{
    RxContext* ctx = rx_context();
    ctx->error_code = 0;
    void* block = rx_alloc(8);
    EXPECT_EQ(rx_realloc_checked(block, size_t(-64)), nullptr);
    EXPECT_EQ(ctx->error_code, RX_ERR_MEMORY);
    ctx->error_code = 0;
    rx_free(block);
}

}  // namespace
