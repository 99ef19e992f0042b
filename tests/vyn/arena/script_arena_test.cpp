#include "vyn/arena/script_arena.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "platform/virtual_memory.h"
#include "tests/foundation/probe_runner.h"

using vyn::ScriptArena;
namespace vm = orvel::platform;

namespace {

constexpr std::uintptr_t kStep = ScriptArena::region_step;

void* ptr_(std::uintptr_t a) { return reinterpret_cast<void*>(a); }

bool in_low_window_(std::uintptr_t a, std::uintptr_t n = 1)
{
    return a >= ScriptArena::lowest && std::uint64_t(a) + n <= ScriptArena::limit && (a & 0x80000000u) == 0;
}

// Address space the test occupies so that the arena must go elsewhere; released with the fixture.
struct Blockers {
    std::vector<void*> taken;
    bool take(std::uintptr_t at, std::uintptr_t size)
    {
        void* p = vm::reserve_pages(ptr_(at), size);
        if (p) taken.push_back(p);
        return p != nullptr;
    }
    ~Blockers()
    {
        for (void* p : taken) vm::release_pages(p);
    }
};

}  // namespace

TEST(ScriptArena, InitReservesAFreshLowRegion)
{
    ScriptArena arena;
    ASSERT_TRUE(arena.init(0));
    EXPECT_TRUE(in_low_window_(arena.region(), kStep));
    EXPECT_GE(arena.region(), ScriptArena::first_hint);
    EXPECT_EQ(arena.first(), arena.region());
    EXPECT_EQ(arena.brk(), arena.region() + 4);
    EXPECT_EQ(arena.size(), kStep);
    EXPECT_TRUE(arena.fresh());
    // A second init would lose the first region.
    EXPECT_FALSE(arena.init(0));
}

TEST(ScriptArena, InitAtATakenOrHighAddressSetsNothing)
{
    ScriptArena first;
    ASSERT_TRUE(first.init(0));
    ScriptArena arena;
    EXPECT_FALSE(arena.init(first.region()));
    EXPECT_FALSE(arena.init(0x80000000));
    EXPECT_FALSE(arena.init(0x7FE00000));  // 4 MB from there would cross bit 31
    EXPECT_FALSE(arena.init(0x1000));
    EXPECT_EQ(arena.region(), 0u);
    EXPECT_EQ(arena.brk(), 0u);
    // An address that is free is taken as asked.
    std::uintptr_t at = first.region() + kStep;
    first.release();
    ASSERT_TRUE(arena.init(at));
    EXPECT_EQ(arena.region(), at);
}

TEST(ScriptArena, GrowHandsOutCommittedMemoryAndLinksTheFirstRegionToNothing)
{
    ScriptArena arena;
    std::uintptr_t a = arena.grow(100);  // reserves on first use
    ASSERT_NE(a, ScriptArena::failed);
    EXPECT_EQ(a, arena.region() + 4);
    EXPECT_FALSE(arena.fresh());
    EXPECT_EQ(*static_cast<std::uint32_t*>(ptr_(arena.region())), 0u);
    std::memset(ptr_(a), 0xAB, 100);
    std::uintptr_t b = arena.grow(8192);
    EXPECT_EQ(b, a + 100);
    std::memset(ptr_(b), 0xCD, 8192);
    EXPECT_EQ(arena.brk(), b + 8192);
}

// Committed pages are known memory (readability checks of heap addresses need no probe); the rest of
// the reservation, and everything after a release, is not.
TEST(ScriptArena, CommittedPagesAreKnownUntilReleased)
{
    ScriptArena arena;
    std::uintptr_t a = arena.grow(100);
    ASSERT_NE(a, ScriptArena::failed);
    EXPECT_TRUE(arena.committed(arena.region(), 4));
    EXPECT_TRUE(arena.committed(a, 100));
    EXPECT_TRUE(arena.committed(arena.region() + ScriptArena::commit_step - 4, 4));
    EXPECT_FALSE(arena.committed(arena.region() + ScriptArena::commit_step - 4, 8));
    EXPECT_FALSE(arena.committed(arena.region() + ScriptArena::commit_step, 4));
    EXPECT_FALSE(arena.committed(arena.region() - 4, 4));
    EXPECT_FALSE(arena.committed(a, ~std::uintptr_t(0)));
    arena.grow(ScriptArena::commit_step);
    EXPECT_TRUE(arena.committed(arena.region() + ScriptArena::commit_step, 4));
    std::uintptr_t region = arena.region();
    arena.release();
    EXPECT_FALSE(arena.committed(region + 4, 4));
}

TEST(ScriptArena, ZeroAndNegativeGrowth)
{
    ScriptArena arena;
    ASSERT_TRUE(arena.init(0));
    std::uintptr_t start = arena.grow(0);
    EXPECT_EQ(start, arena.region() + 4);
    EXPECT_TRUE(arena.fresh());  // growing by 0 changes nothing
    ASSERT_EQ(arena.grow(1000), start);
    EXPECT_EQ(arena.grow(0), start + 1000);
    EXPECT_EQ(arena.grow(-200), start + 800);
    EXPECT_EQ(arena.grow(-100000), arena.region() + 4);  // not below the link word
    EXPECT_EQ(arena.grow(0), arena.region() + 4);
}

TEST(ScriptArena, CodeWrittenIntoABlockRuns)
{
    ScriptArena arena;
    std::uintptr_t block = arena.grow(16);
    ASSERT_NE(block, ScriptArena::failed);
    static const unsigned char code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};  // mov eax, 42; ret
    std::memcpy(ptr_(block), code, sizeof code);
    EXPECT_EQ(reinterpret_cast<int (*)()>(block)(), 42);
}

// Pages are committed ahead in steps: every byte handed out must be writable and runnable, also
// after the break went back below what was committed and then past it again.
TEST(ScriptArena, EveryGrantIsWritableAcrossCommitSteps)
{
    constexpr std::int32_t kCommit = static_cast<std::int32_t>(ScriptArena::commit_step);
    const struct {
        const char* what;
        std::vector<std::int32_t> steps;  // negative: the break goes back
    } cases[] = {
        {"small steps across a commit step", {kCommit / 3, kCommit / 3, kCommit / 3, kCommit / 3, 64}},
        {"a grant ending on a commit step, then one byte", {kCommit - 4, 1, kCommit, 1}},
        {"back below the committed end, then past it", {kCommit + 100, -kCommit, 2 * kCommit, 3}},
        {"several steps at once", {5 * kCommit + 7, 1}},
        {"across the region's end", {static_cast<std::int32_t>(kStep) - kCommit / 2, kCommit, kCommit}},
    };
    static const unsigned char code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};  // mov eax, 42; ret
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptArena arena;
        for (std::int32_t n : c.steps) {
            std::uintptr_t at = arena.grow(n);
            ASSERT_NE(at, ScriptArena::failed);
            if (n < 0) continue;
            auto* bytes = static_cast<unsigned char*>(ptr_(at));
            bytes[0] = 1;
            bytes[n - 1] = 2;
            if (n >= static_cast<std::int32_t>(sizeof code)) {
                std::memcpy(bytes + n - sizeof code, code, sizeof code);
                EXPECT_EQ(reinterpret_cast<int (*)()>(bytes + n - sizeof code)(), 42);
            }
            EXPECT_EQ(arena.brk(), at + static_cast<std::uintptr_t>(n));
        }
    }
}

TEST(ScriptArena, CrossingTheEndExtendsInPlaceWhenTheSpaceIsFree)
{
    ScriptArena arena;
    ASSERT_TRUE(arena.init(0));
    std::uintptr_t region = arena.region();
    Blockers keep_free_after;  // nothing blocked: in place
    std::uintptr_t a = arena.grow(static_cast<std::int32_t>(kStep - 1000));
    ASSERT_EQ(a, region + 4);
    std::uintptr_t b = arena.grow(5000);
    ASSERT_EQ(b, a + kStep - 1000);  // contiguous
    EXPECT_EQ(arena.region(), region);
    EXPECT_EQ(arena.size(), 2 * kStep);
    std::memset(ptr_(b), 0x11, 5000);  // across the old end
    // Several steps at once.
    std::uintptr_t c = arena.grow(static_cast<std::int32_t>(3 * kStep));
    EXPECT_EQ(c, b + 5000);
    EXPECT_EQ(arena.region(), region);
    EXPECT_GT(std::uint64_t(arena.region()) + arena.size(), std::uint64_t(arena.brk()));
    static_cast<unsigned char*>(ptr_(arena.brk()))[-1] = 1;
}

TEST(ScriptArena, BlockedSpaceContinuesInANewRegionAndReleaseFreesBoth)
{
    Blockers blockers;
    ScriptArena arena;
    ASSERT_TRUE(arena.init(0));
    std::uintptr_t first = arena.region();
    ASSERT_TRUE(blockers.take(first + kStep, kStep));
    ASSERT_NE(arena.grow(static_cast<std::int32_t>(kStep - 64)), ScriptArena::failed);

    std::uintptr_t b = arena.grow(1000);
    ASSERT_NE(b, ScriptArena::failed);
    std::uintptr_t second = arena.region();
    EXPECT_NE(second, first);
    EXPECT_EQ(b, second + 4);
    EXPECT_TRUE(in_low_window_(second, arena.size()));
    EXPECT_EQ(*static_cast<std::uint32_t*>(ptr_(second)), first);  // linked back
    EXPECT_EQ(arena.first(), first);

    // A request larger than one step gets a region big enough for it.
    ASSERT_TRUE(blockers.take(second + arena.size(), kStep));
    std::uintptr_t big = arena.grow(static_cast<std::int32_t>(kStep + 10));
    ASSERT_NE(big, ScriptArena::failed);
    std::uintptr_t third = arena.region();
    EXPECT_GE(arena.size(), kStep + 14);
    EXPECT_EQ(*static_cast<std::uint32_t*>(ptr_(third)), second);

    arena.release();
    EXPECT_EQ(arena.region(), 0u);
    for (std::uintptr_t r : {first, second, third}) {
        void* again = vm::reserve_pages(ptr_(r), kStep);
        EXPECT_EQ(again, ptr_(r)) << std::hex << r;
        if (again) vm::release_pages(again);
    }
}

TEST(ScriptArena, TheRegionChainKnowsEveryRegionsGrownExtent)
{
    Blockers blockers;
    ScriptArena arena;
    ASSERT_TRUE(arena.init(0));
    std::uintptr_t first = arena.region();
    ASSERT_NE(arena.grow(static_cast<std::int32_t>(kStep + kStep / 4)), ScriptArena::failed);   // in place
    if (arena.region() != first) GTEST_SKIP() << "the space after the region is taken here";
    ASSERT_EQ(arena.size(), 2 * kStep);
    ASSERT_TRUE(blockers.take(first + arena.size(), kStep));
    ASSERT_NE(arena.grow(static_cast<std::int32_t>(kStep)), ScriptArena::failed);           // a new region
    std::uintptr_t second = arena.region();
    ASSERT_NE(second, first);

    ASSERT_EQ(arena.region_count(), 2);
    EXPECT_EQ(arena.region_at(0).base, first);
    EXPECT_EQ(arena.region_at(0).size, 2 * kStep);
    EXPECT_EQ(arena.region_at(1).base, second);
    EXPECT_EQ(arena.region_at(1).size, arena.size());
    struct Case {
        std::uintptr_t address;
        bool           inside;
    };
    for (Case c : {Case{first, true}, Case{first + kStep + 5, true}, Case{first + 2 * kStep - 1, true},
                   Case{first + 2 * kStep, false}, Case{first - 1, false}, Case{second + 8, true},
                   Case{second + arena.size(), false}})
        EXPECT_EQ(arena.contains(c.address), c.inside) << std::hex << c.address;
    arena.release();
    EXPECT_EQ(arena.region_count(), 0);
    EXPECT_FALSE(arena.contains(first));
}

TEST(ScriptArena, NoAddressHasBit31EvenWhenLowSpaceRunsOut)
{
    Blockers blockers;
    ScriptArena arena;
    ASSERT_TRUE(arena.init(0));
    // Force a new region at every crossing by taking the space after each region, many times.
    std::vector<std::uintptr_t> regions{arena.region()};
    for (int i = 0; i < 24; ++i) {
        blockers.take(arena.region() + arena.size(), kStep);
        std::uintptr_t n = arena.region() + arena.size() - arena.brk() + 1;
        std::uintptr_t a = arena.grow(static_cast<std::int32_t>(n));
        ASSERT_NE(a, ScriptArena::failed);
        EXPECT_TRUE(in_low_window_(a, n));
        EXPECT_EQ(a, arena.region() + 4);
        if (arena.region() != regions.back()) regions.push_back(arena.region());
    }
    EXPECT_GT(regions.size(), 20u);
    for (std::uintptr_t r : regions) EXPECT_TRUE(in_low_window_(r, kStep)) << std::hex << r;

    // Take every remaining free step below bit 31: the arena must fail rather than go high.
    for (std::uintptr_t at = ScriptArena::first_hint; at < ScriptArena::limit; at += kStep)
        blockers.take(at, kStep);
    std::uintptr_t back = arena.grow(-64);  // leave room in the current region
    ASSERT_EQ(back, arena.brk());
    std::uintptr_t room = arena.region() + arena.size() - arena.brk();
    std::uintptr_t brk = arena.brk();
    EXPECT_EQ(arena.grow(static_cast<std::int32_t>(room + 16)), ScriptArena::failed);
    EXPECT_EQ(arena.brk(), brk);
    // What is left in the current region is still handed out.
    std::uintptr_t a = arena.grow(32);
    EXPECT_EQ(a, brk);
    EXPECT_TRUE(in_low_window_(a, 32));
}

TEST(ScriptArena, OversizedRequestFailsWithoutChangingTheState)
{
    ScriptArena arena;
    ASSERT_NE(arena.grow(64), ScriptArena::failed);
    std::uintptr_t region = arena.region(), brk = arena.brk(), size = arena.size();
    EXPECT_EQ(arena.grow(0x7FFFFFFF), ScriptArena::failed);
    EXPECT_EQ(arena.region(), region);
    EXPECT_EQ(arena.brk(), brk);
    EXPECT_EQ(arena.size(), size);
    EXPECT_EQ(arena.grow(8), brk);
}

TEST(ScriptArena, RuntimeInstance)
{
    ASSERT_TRUE(vyn::page_alloc_init(0));
    std::uintptr_t a = vyn::page_alloc(32);
    EXPECT_EQ(a, vyn::script_arena().region() + 4);
    vyn::page_alloc_release();
    EXPECT_EQ(vyn::script_arena().region(), 0u);
}

TEST(ScriptArena, RegionEndingAtBit31IsNeverExtendedPastIt)
{
    ScriptArena arena;
    const std::uintptr_t top = ScriptArena::limit - kStep;
    if (!arena.init(top)) GTEST_SKIP() << "the last 4 MB below 0x80000000 are taken here";
    std::uintptr_t room = arena.region() + arena.size() - arena.brk();
    ASSERT_NE(arena.grow(static_cast<std::int32_t>(room - 8)), ScriptArena::failed);
    std::uintptr_t a = arena.grow(64);  // crosses the end: must continue below, not above
    ASSERT_NE(a, ScriptArena::failed);
    EXPECT_NE(arena.region(), top);
    EXPECT_TRUE(in_low_window_(arena.region(), arena.size()));
    EXPECT_TRUE(in_low_window_(a, 64));
    EXPECT_EQ(*static_cast<std::uint32_t*>(ptr_(arena.region())), top);
}

// A fresh process that takes arena memory before anything else reserved pages must still exit
// cleanly: the arena and the platform's reservation records outlive every static destructor.
TEST(ScriptArena, ProcessUsingTheArenaFirstExitsCleanly)
{
    orvel::test::ProbeFolder probe(ORVEL_ARENA_EXIT_PROBE);
    auto r = probe.run({});
    EXPECT_TRUE(r.exited(0)) << "status " << r.status << ": " << r.err;
}
