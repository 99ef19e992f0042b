#include "vyn/runtime/script_heap.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "platform/virtual_memory.h"
#include "vyn/arena/script_arena.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/support/rx_pool.h"

using namespace vyn;

namespace {

// Every test starts and ends with no heap at all.
class ScriptHeap : public ::testing::Test {
protected:
    void SetUp() override { heap_stop(); }
    void TearDown() override { heap_stop(); }
};

std::uint32_t* words_(std::uint32_t payload) { return reinterpret_cast<std::uint32_t*>(payload); }

}  // namespace

TEST_F(ScriptHeap, SizeClassesFollowTheTable)
{
    struct Case { std::uint32_t size; int cls; std::uint32_t block; };
    const Case cases[] = {
        {0, 0, 8},        {1, 1, 16},       {8, 1, 16},     {9, 2, 32},       {2040, 8, 2048},
        {2041, 9, 8192},  {8184, 9, 8192},  {8185, 10, 12288}, {12280, 10, 12288},
        {12281, 11, 16384 + 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(heap_class_for(c.size), c.cls);
        std::uint32_t p = pool_alloc(0, c.size, false);
        ASSERT_NE(p, 0u);
        EXPECT_EQ(block_size(p), c.block);
        EXPECT_EQ(block_payload_size(p), c.block - 8);
        EXPECT_EQ(block_header(p)->marker, BLOCK_LIVE);
    }
    EXPECT_EQ(heap_class(28).block, (8u << 28) + 4096);
    EXPECT_EQ(heap_class_for(heap_class(28).payload + 1), -1);
    EXPECT_EQ(pool_alloc(0, heap_class(28).payload + 1, false), 0u);
    // Every size gets the smallest class that holds it.
    for (std::uint32_t size = 0; size <= 3 * 4096; ++size) {
        int k = heap_class_for(size);
        ASSERT_GE(k, 0);
        ASSERT_GE(heap_class(k).payload, size) << size;
        if (k > 0) {
            ASSERT_LT(heap_class(k - 1).payload, size) << size;
        }
    }
}

// mem_alloc_chk and pool_alloc on pool 0 hand out the same blocks, from a fresh heap, from the
// free lists and from new chunks, and keep the same statistics.
TEST_F(ScriptHeap, CheckedAllocationMatchesPoolZero)
{
    const std::uint32_t sizes[] = {0, 1, 8, 9, 100, 2040, 2041, 8185, 3, 0, 12281, 16};
    struct Step { std::uint32_t payload; HeapStats stats; BlockHeader header; };
    auto run = [&](bool checked) {
        heap_stop();
        std::vector<Step> steps;
        std::uint32_t base = 0;
        auto take = [&](std::uint32_t size) {
            std::uint32_t p = checked ? reinterpret_cast<std::uint32_t>(mem_alloc_chk(size)) : pool_alloc(0, size, false);
            // Addresses counted from the heap's first payload: a new heap may lie elsewhere.
            if (steps.empty()) base = p;
            HeapStats s = heap_stats();
            s.low -= base;
            s.high -= base;
            steps.push_back({p - base, s, *block_header(p)});
            return p;
        };
        std::vector<std::uint32_t> taken;
        for (std::uint32_t size : sizes) taken.push_back(take(size));
        for (std::size_t k = 0; k < taken.size(); k += 2) pool_free(0, taken[k], false);
        for (std::uint32_t size : sizes) take(size);
        for (int k = 0; k < 600; ++k) take(24);   // past a chunk's blocks
        return steps;
    };
    std::vector<Step> slow = run(false), fast = run(true);
    ASSERT_EQ(slow.size(), fast.size());
    for (std::size_t k = 0; k < slow.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(fast[k].payload, slow[k].payload);
        EXPECT_EQ(std::memcmp(&fast[k].stats, &slow[k].stats, sizeof(HeapStats)), 0);
        EXPECT_EQ(std::memcmp(&fast[k].header, &slow[k].header, sizeof(BlockHeader)), 0);
    }
}

// The statistics follow every block handed out, whether cut from a chunk, taken again from a
// free list with another size of its class, or cut from the tail a shrink gave back: in use and
// peak by block sizes, low the lowest payload, high the furthest payload end (a size 0 counts 1).
TEST_F(ScriptHeap, StatisticsFollowEveryBlockHandedOut)
{
    int area = pool_new(POOL_FUNCTION);
    ASSERT_GT(area, 0);
    struct Live { int pool; std::uint32_t payload; bool tracked; };
    std::vector<Live> live;
    HeapStats model = heap_stats();   // the pool array's block
    const std::uint32_t base = model.in_use;
    auto check = [&](const char* step) {
        std::uint32_t in_use = base;
        for (const Live& b : live) in_use += block_size(b.payload);
        model.in_use = in_use;
        model.peak = std::max(model.peak, in_use);
        EXPECT_EQ(heap_stats().in_use, model.in_use) << step;
        EXPECT_EQ(heap_stats().peak, model.peak) << step;
        EXPECT_EQ(heap_stats().low, model.low) << step;
        EXPECT_EQ(heap_stats().high, model.high) << step;
    };
    auto take = [&](int pool, std::uint32_t size, bool tracked) {
        std::uint32_t p = pool_alloc(pool, size, tracked);
        EXPECT_NE(p, 0u) << size;
        live.push_back({pool, p, tracked});
        if (model.low == 0 || p < model.low) model.low = p;
        model.high = std::max(model.high, p + std::max(size, 1u));
        check("take");
        return p;
    };
    auto release = [&](std::size_t k) {
        pool_free(live[k].pool, live[k].payload, live[k].tracked);
        live.erase(live.begin() + std::ptrdiff_t(k));
        check("free");
    };
    // Sizes at both ends of their classes, size 0, and a block of a page class.
    const std::uint32_t sizes[] = {0, 1, 8, 9, 24, 17, 56, 33, 120, 2040, 3000};
    for (int round = 0; round < 3; ++round)
        for (std::uint32_t size : sizes) take(round % 2 ? area : 0, size, round == 1);
    // Every other block freed, then taken again with the other end of its class.
    for (std::size_t k = live.size(); k-- > 0;)
        if (k % 2 == 0) release(k);
    for (std::uint32_t size : {8u, 1u, 24u, 9u, 56u, 33u, 120u, 57u, 2040u, 1025u}) take(area, size, true);
    for (std::uint32_t size : {0u, 16u, 17u, 32u}) take(0, size, false);
    // A shrunk block's tail feeds the free lists: blocks taken from it lie above the lowest.
    std::uint32_t big = take(0, 30000, false);
    EXPECT_EQ(pool_shrink(0, big, 100), 120u);
    check("shrink");
    for (int k = 0; k < 40; ++k) take(k % 2 ? 0 : area, 1000 + 17 * std::uint32_t(k), k % 2 == 0);
    while (!live.empty()) release(live.size() / 2);
    EXPECT_EQ(heap_stats().in_use, base);
}

TEST_F(ScriptHeap, FreeMarksTheBlockAndASecondFreeChangesNothing)
{
    std::uint32_t p = pool_alloc(0, 100, false);
    std::uint32_t q = pool_alloc(0, 100, false);
    std::uint32_t in_use = heap_stats().in_use;
    EXPECT_EQ(pool_free(0, p, false), 128u);
    const BlockHeader* h = block_header(p);
    EXPECT_EQ(h->marker, BLOCK_FREE);
    EXPECT_EQ(h->cls, BLOCK_FREE_CLASS);
    EXPECT_EQ(h->pool, HEAP_NO_POOL);
    EXPECT_EQ(words_(p)[0], HEAP_DEAD);
    EXPECT_EQ(words_(p)[1], HEAP_DEAD);
    EXPECT_EQ(heap_stats().in_use, in_use - 128);

    BlockHeader before = *h;
    EXPECT_EQ(pool_free(0, p, false), p - 8);   // refused
    EXPECT_EQ(std::memcmp(&before, h, sizeof before), 0);
    EXPECT_EQ(heap_stats().in_use, in_use - 128);
    // The list was not corrupted: the next two allocations are p and a fresh block, not p twice.
    std::uint32_t a = pool_alloc(0, 100, false);
    std::uint32_t b = pool_alloc(0, 100, false);
    EXPECT_EQ(a, p);
    EXPECT_NE(b, p);
    EXPECT_NE(b, q);
    EXPECT_EQ(obj_pool_id(p), 0u);
    pool_free(0, a, false);
    EXPECT_EQ(obj_pool_id(p), HEAP_NO_POOL);
}

TEST_F(ScriptHeap, ValidityChecks)
{
    std::uint32_t p = pool_alloc(0, 40, false);
    EXPECT_EQ(mem_valid(p), p);
    EXPECT_EQ(mem_valid(p + 2), 0u);
    EXPECT_EQ(mem_valid(0x80001000), 0u);
    EXPECT_EQ(mem_valid(p | 0x80000000u), 0u);
    EXPECT_EQ(mem_valid(0x1000), 0u);
    EXPECT_EQ(obj_pool_id(0x80001000), HEAP_NO_POOL);
    EXPECT_EQ(obj_pool_id(0x1000), HEAP_NO_POOL);
    // mem_free ignores what is not a heap address, and a block of another pool.
    EXPECT_EQ(mem_free(reinterpret_cast<void*>(0x80001000)), 0);
    int pool = pool_new(POOL_GLOBAL);
    std::uint32_t other = pool_alloc(pool, 40, false);
    mem_free(reinterpret_cast<void*>(other));
    EXPECT_EQ(block_header(other)->marker, BLOCK_LIVE);
    EXPECT_EQ(obj_pool_id(other), static_cast<std::uint32_t>(pool));
}

// A large block in a region of its own leaves memory that is no block between the lowest and
// the highest one (reserved pages, the rest of a region, the C library's heap): no address there
// is a block, and nothing there is read.
TEST_F(ScriptHeap, AddressesBetweenRegionsAreNoBlocks)
{
    ASSERT_NE(pool_alloc(0, 40, false), 0u);
    std::uintptr_t end = script_arena().region() + script_arena().size();
    void* blocker = orvel::platform::reserve_pages(reinterpret_cast<void*>(end), ScriptArena::region_step);
    ASSERT_NE(pool_alloc(0, 40u << 20, false), 0u);
    const HeapStats& s = heap_stats();
    int outside = 0;
    for (std::uint32_t page = s.low & ~0xFFFu; page < s.high; page += 0x1000) {
        std::uint32_t payload = page + 0x10;
        if (script_arena().committed(payload - 8, 8)) continue;
        ++outside;
        ASSERT_EQ(mem_valid(payload), 0u) << std::hex << payload;
        ASSERT_EQ(obj_pool_id(payload), HEAP_NO_POOL) << std::hex << payload;
    }
    EXPECT_GT(outside, 0);
    if (blocker) orvel::platform::release_pages(blocker);
}

// The block checks remember the committed span they last found a block in: around the end of
// each region's committed pages, whichever region was looked at before, they answer as the
// arena does (a header wholly inside committed pages, between the lowest and highest block).
TEST_F(ScriptHeap, BlockChecksFollowEachRegionsCommittedPages)
{
    std::uint32_t first = pool_alloc(0, 40, false);
    ASSERT_NE(first, 0u);
    std::uintptr_t end = script_arena().region() + script_arena().size();
    void* blocker = orvel::platform::reserve_pages(reinterpret_cast<void*>(end), ScriptArena::region_step);
    std::uint32_t large = pool_alloc(0, 40u << 20, false);   // in a region of its own
    ASSERT_NE(large, 0u);
    ASSERT_NE(pool_alloc(0, 40, false), 0u);
    ASSERT_GE(script_arena().region_count(), 2);
    const HeapStats& s = heap_stats();
    auto expected = [&](std::uint32_t q) {
        return q % 4 == 0 && q < 0x80000000u && q >= s.low && q < s.high && script_arena().committed(q - 8, 8);
    };
    int checked = 0;
    for (int i = 0; i < script_arena().region_count(); ++i) {
        ScriptArena::Extent e = script_arena().region_at(i);
        std::uint32_t edge = std::uint32_t(e.base + e.committed);
        for (std::uint32_t q = edge - 16; q != edge + 20; q += 4) {
            for (std::uint32_t before : {first, large, q}) {
                mem_valid(before);   // whichever span was found last
                ASSERT_EQ(mem_valid(q) != 0, expected(q)) << std::hex << q << " after " << before;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
    if (blocker) orvel::platform::release_pages(blocker);
}

// A block of the largest class is more than the arena can give at once: refused, and the
// blocks in use stay theirs (no later block is cut from their memory).
TEST_F(ScriptHeap, ABlockBeyondTheArenaIsRefusedAndTakesNothing)
{
    std::vector<std::uint32_t> kept;
    for (int i = 0; i < 64; ++i) {
        std::uint32_t p = pool_alloc(0, 2000, false);
        ASSERT_NE(p, 0u);
        std::memset(reinterpret_cast<void*>(p), i, 2000);
        kept.push_back(p);
    }
    EXPECT_EQ(pool_alloc(0, heap_class(28).payload, false), 0u);
    EXPECT_EQ(pool_alloc(0, 1800000000u, false), 0u);
    for (int i = 0; i < 64; ++i) {
        std::uint32_t p = pool_alloc(0, 2000, false);
        ASSERT_NE(p, 0u);
        std::memset(reinterpret_cast<void*>(p), 0xEE, 2000);
    }
    for (int i = 0; i < 64; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(kept[std::size_t(i)]);
        ASSERT_EQ(bytes[0], i);
        ASSERT_EQ(bytes[1999], i);
    }
}

TEST_F(ScriptHeap, ReallocKeepsTheBlockWhileTheClassFits)
{
    std::uint32_t p = pool_alloc(0, 100, false);   // class 4: payloads 57..120
    std::memset(reinterpret_cast<void*>(p), 0x5A, 100);
    EXPECT_EQ(pool_realloc(0, p, 120, false), p);
    EXPECT_EQ(pool_realloc(0, p, 57, false), p);
    std::uint32_t grown = pool_realloc(0, p, 121, false);
    ASSERT_NE(grown, p);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(grown)[99], 0x5A);
    EXPECT_EQ(block_header(p)->marker, BLOCK_FREE);
    std::uint32_t shrunk = pool_realloc(0, grown, 10, false);
    EXPECT_NE(shrunk, grown);
    EXPECT_EQ(block_size(shrunk), 32u);
    EXPECT_EQ(pool_realloc(0, shrunk, 0, false), 0u);
    EXPECT_EQ(block_header(shrunk)->marker, BLOCK_FREE);
    EXPECT_EQ(pool_realloc(0, shrunk, 10, false), 0u);   // header no longer live
}

TEST_F(ScriptHeap, ShrinkReturnsTheTailAsFreeBlocks)
{
    std::uint32_t p = pool_alloc(0, 30000, false);   // class 12: 36864 bytes
    std::uint32_t in_use = heap_stats().in_use;
    EXPECT_EQ(pool_shrink(0, p, 100), 120u);
    EXPECT_EQ(block_size(p), 128u);
    EXPECT_EQ(heap_stats().in_use, in_use - (36864 - 128));
    // The tail's first block follows directly and is free.
    const BlockHeader* tail = block_header(p + 128);
    EXPECT_EQ(tail->marker, BLOCK_FREE);
    EXPECT_EQ(tail->cls, BLOCK_FREE_CLASS);
}

TEST_F(ScriptHeap, TrackedBlocksFreeOnlyFromTheirPool)
{
    int a = pool_new(POOL_FUNCTION);
    int b = pool_new(POOL_TASK);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a);
    std::vector<std::uint32_t> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(pool_alloc(a, 24, i % 2 == 0));
    EXPECT_EQ(pool_record(a)->tracked_count, 20u);
    EXPECT_EQ(pool_record(a)->plain_count, 20u);
    // Wrong pool, wrong list family: refused.
    EXPECT_EQ(pool_free(b, blocks[0], true), blocks[0] - 8);
    EXPECT_EQ(pool_free(a, blocks[0], false), blocks[0] - 8);
    EXPECT_EQ(pool_free(a, blocks[0], true), 32u);
    EXPECT_EQ(pool_record(a)->tracked_count, 19u);

    pool_move(b, a, blocks[1], false);
    EXPECT_EQ(obj_pool_id(blocks[1]), static_cast<std::uint32_t>(b));
    EXPECT_EQ(pool_record(a)->plain_count, 19u);
    EXPECT_EQ(pool_record(b)->plain_count, 1u);
    EXPECT_EQ(pool_free(b, blocks[1], false), 32u);

    // A freed slot is reused by the next pool.
    pool_delete(a, 0, 1);
    EXPECT_FALSE(pool_in_use(a));
    EXPECT_EQ(pool_new(POOL_GLOBAL), a);
}

// Only a pool in use takes blocks: a number below 0, at or past the array, or of a forgotten
// slot is refused, the heap untouched (no block cut, no count moved); one in use takes each kind
// of block, cut or reused from the free list, onto its own list.
TEST_F(ScriptHeap, AllocationAsksForAPoolInUse)
{
    EXPECT_EQ(pool_alloc(1, 24, true), 0u);   // no heap yet: no pools
    int live = pool_new(POOL_FUNCTION);
    int forgotten = pool_new(POOL_TASK);
    pool_forget(forgotten);
    ASSERT_GT(live, 0);
    ASSERT_FALSE(pool_in_use(forgotten));
    const int count = forgotten + 1;   // the array's size: both slots are the last made
    for (bool tracked : {true, false}) {
        for (int pool : {-1, -2, forgotten, count, count + 1, 0x7FFFFFFF, int(0x80000000)}) {
            HeapStats before = heap_stats();
            EXPECT_EQ(pool_alloc(pool, 24, tracked), 0u) << pool << (tracked ? " tracked" : " plain");
            EXPECT_EQ(std::memcmp(&before, &heap_stats(), sizeof before), 0) << pool;
        }
        for (int pool : {0, live}) {
            std::uint32_t cut = pool_alloc(pool, 24, tracked);
            ASSERT_NE(cut, 0u) << pool;
            EXPECT_EQ(obj_pool_id(cut), static_cast<std::uint32_t>(pool));
            EXPECT_EQ(block_header(cut)->cls, 2);
            EXPECT_EQ(pool_free(pool, cut, tracked && pool), 32u);
            std::uint32_t reused = pool_alloc(pool, 20, tracked);
            EXPECT_EQ(reused, cut) << pool;   // the head of the class's free list
            EXPECT_EQ(block_header(reused)->marker, BLOCK_LIVE);
            EXPECT_EQ(block_header(reused)->pool, pool);
        }
    }
    EXPECT_EQ(pool_record(live)->tracked_count, 1u);
    EXPECT_EQ(pool_record(live)->plain_count, 1u);
    EXPECT_EQ(pool_record(forgotten)->tracked_count + pool_record(forgotten)->plain_count, 0u);
}

// pool_alloc_tracked and pool_alloc_plain take the same blocks as pool_alloc of a tracked and of a
// plain block, whichever way they go (cut from the class's chunk across chunk ends, the free list,
// sizes at the small classes' end and past it, refused pools): the same payloads, headers, pool
// lists and counts, and statistics.
TEST_F(ScriptHeap, ShortAllocationsAreTheGeneralOnesWayForEveryBlock)
{
    for (bool tracked : {true, false}) {
        SCOPED_TRACE(tracked ? "tracked" : "plain");
        auto run = [tracked](bool general) {
            std::vector<std::uint32_t> seen;
            int area = pool_new(POOL_FUNCTION);
            int gone = pool_new(POOL_TASK);
            pool_forget(gone);
            auto take = [&](int pool, std::uint32_t size) {
                std::uint32_t p = general   ? pool_alloc(pool, size, tracked)
                                  : tracked ? pool_alloc_tracked(pool, size)
                                            : pool_alloc_plain(pool, size);
                const HeapStats& s = heap_stats();
                seen.insert(seen.end(), {p, p ? words_(p - 8)[0] : 0, p ? words_(p - 8)[1] : 0, s.in_use, s.peak, s.low,
                                         s.high, pool_record(area)->tracked_count, pool_record(area)->plain_count});
                return p;
            };
            std::vector<std::uint32_t> live;
            for (int k = 0; k < 300; ++k) live.push_back(take(area, 17 + std::uint32_t(k % 8)));   // past a chunk's 128
            for (std::size_t k = 0; k < live.size(); k += 3) pool_free(area, live[k], tracked);
            for (std::uint32_t size : {24u, 0u, 1u, 8u, 9u, 2039u, 2040u, 2041u, 5000u, 20u, 24u, 56u})
                for (int pool : {area, 0, gone, gone + 1, -1}) take(pool, size);
            for (int k = 0; k < 150; ++k) take(area, 24);   // the free list's blocks, then cut again
            for (std::uint32_t list : pool_record(area)->tracked) seen.push_back(list);
            for (std::uint32_t list : pool_record(area)->plain) seen.push_back(list);
            return seen;
        };
        const std::vector<std::uint32_t> general = run(true);
        heap_stop();
        EXPECT_EQ(run(false), general);
        heap_stop();
    }
}

TEST_F(ScriptHeap, CodeInAHeapBlockRuns)
{
    static const unsigned char code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};   // mov eax, 42; ret
    void* block = mem_alloc_chk(sizeof code);
    std::memcpy(block, code, sizeof code);
    int (*fn)() = reinterpret_cast<int (*)()>(block);
    EXPECT_EQ(fn(), 42);
}

TEST_F(ScriptHeap, NoAddressHasBit31EvenAcrossManyRegions)
{
    // Take the space after each region so that every large block needs a region of its own.
    std::vector<void*> blockers;
    std::vector<std::uint32_t> blocks;
    for (int i = 0; i < 6; ++i) {
        std::uintptr_t end = script_arena().region() + script_arena().size();
        if (script_arena().region())
            if (void* b = orvel::platform::reserve_pages(reinterpret_cast<void*>(end), ScriptArena::region_step))
                blockers.push_back(b);
        std::uint32_t p = pool_alloc(0, 3u << 20, false);   // class 19: 4 MB + 4 KB
        ASSERT_NE(p, 0u);
        blocks.push_back(p);
        std::uint32_t small = pool_alloc(0, 8, false);
        for (std::uint32_t q : {p, small}) {
            EXPECT_EQ(q & 0x80000000u, 0u);
            EXPECT_GE(q, 0x100000u);
            EXPECT_EQ(mem_valid(q), q);
            EXPECT_EQ((q - 8) % 8, 0u);
        }
        EXPECT_EQ((p - 8) % 4096, 0u);   // chunks stay page-aligned in a new region
    }
    EXPECT_EQ(heap_stats().high & 0x80000000u, 0u);
    for (void* b : blockers) orvel::platform::release_pages(b);
}

TEST_F(ScriptHeap, AllocationHooksServeOnlyTheStartingThread)
{
    heap_start();
    void* mine = rx_alloc_hooks()->alloc(64);
    EXPECT_NE(obj_pool_id(reinterpret_cast<std::uint32_t>(mine)), HEAP_NO_POOL);
    const RxAllocHooks* seen = nullptr;
    std::thread other([&] { seen = rx_alloc_hooks(); });
    other.join();
    EXPECT_EQ(seen, &rx_default_alloc_hooks);
    rx_alloc_hooks()->free(mine);
    EXPECT_EQ(block_header(reinterpret_cast<std::uint32_t>(mine))->marker, BLOCK_FREE);
    heap_stop();
    EXPECT_EQ(rx_alloc_hooks(), &rx_default_alloc_hooks);
}
