/*
 * Checks what leaving blocks and functions releases, using a call frame laid out in an array. A
 * test puts object handles in the frame's cells, describes those cells with TestBlock slots or a
 * LocalSlot, then calls a release service and reads the reference counts, the recorded deletions
 * and the areas. SetUp replaces the object and compiler services, both global, so TearDown must
 * put them back before another test runs.
 */
#include "vyn/runtime/call_release.h"

#include <gtest/gtest.h>
#include <vector>

#include "tests/vyn/runtime/block_descriptor_fixture.h"

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/script_heap.h"

using namespace vyn;
using vyn::test::TestBlock;

namespace {

// A function frame laid out by hand: locals at fixed offsets from its frame pointer, the function's
// own below it (positive offsets) and two nested blocks' above it (negative offsets).
class CallRelease : public ::testing::Test {
protected:
    void SetUp() override
    {
        heap_stop();
        heap_start();
        saved_ = object_services();
        // Deleting only records the payload here. The object's words stay in place, so a test can
        // still read the count after it fell to 0.
        object_services().delete_object = [](std::uint32_t payload) { deleted_.push_back(payload); };
        deleted_.clear();
        saved_compiler_ = set_compiler_services(&compiler_);
        // The frame pointer is the ninth of sixteen cells, which leaves room for offsets from -32
        // to 28.
        frame_ = reinterpret_cast<std::uint32_t>(&cells_[8]);
    }
    void TearDown() override
    {
        set_compiler_services(saved_compiler_);
        set_escape_area_hook(nullptr);
        object_services() = saved_;
        // The TaskAreas is a local of the test body and is gone by now, so the pointer to it is
        // cleared before the heap stops.
        set_current_areas(nullptr);
        heap_stop();
    }

    // A strong-counted object with the given count, in the global area; its handle.
    static std::uint32_t object(std::uint32_t count, std::uint32_t extra = 0)
    {
        // The first word is overwritten whole, so the count and flags are exactly those asked for,
        // whatever the allocation put there. The handle lies 8 bytes past the payload.
        std::uint32_t payload = obj_alloc(16, 0);
        obj_words(payload)[0] = OBJ_STRONG | extra | count;
        return payload + 8;
    }
    static std::uint32_t count(std::uint32_t handle) { return obj_words(handle - 8)[0] & OBJ_COUNT_MASK; }
    // Offsets are in bytes: -12 is cells_[5] and 4 is cells_[9].
    std::uint32_t& cell(int offset) { return cells_[8 + offset / 4]; }

    struct Compiler final : BootCompilerServices {
        bool function_active() override { return true; }
        const LocalSlot* function_locals(std::uint32_t record) override
        {
            // Locals are given for the record number 0x4321 alone; a CallState with record 0 has
            // none.
            return record == 0x4321 ? locals : nullptr;
        }
        const LocalSlot* locals = nullptr;
    };

    std::uint32_t                     cells_[16] = {};
    std::uint32_t                     frame_ = 0;
    Compiler                          compiler_;
    CompilerServicesI*                saved_compiler_ = nullptr;
    ObjectServices                    saved_{};
    // Static because the delete_object lambda captures nothing and so cannot reach the fixture;
    // SetUp empties it.
    static std::vector<std::uint32_t> deleted_;
};
std::vector<std::uint32_t> CallRelease::deleted_;


}  // namespace

TEST_F(CallRelease, LocalReleaseCountsDownAndDeletesOnlyTheUnkept)
{
    struct Case {
        std::uint32_t count, extra;
        std::uint32_t count_after;
        bool          deleted;
    };
    // A count of 1 falls to 0 and deletes, unless OBJ_KEEP is set. A count of 0 does not wrap
    // below zero, and 0xFFFF is left as it is.
    for (Case c : {Case{2, 0, 1, false}, Case{1, 0, 0, true}, Case{1, OBJ_KEEP, 0, false},
                   Case{0, 0, 0, false}, Case{0xFFFF, 0, 0xFFFF, false}}) {
        deleted_.clear();
        std::uint32_t h = object(c.count, c.extra);
        local_release(h);
        EXPECT_EQ(count(h), c.count_after) << c.count;
        EXPECT_EQ(!deleted_.empty(), c.deleted) << c.count;
    }
}

TEST_F(CallRelease, LocalReleaseLeavesWhatIsNotAStrongObject)
{
    std::uint32_t weak = object(1);
    obj_words(weak - 8)[0] &= ~OBJ_STRONG;
    std::uint32_t freed = object(1);
    pool_free(global_area(), freed - 8, true);
    // Null, two addresses that are no objects, an object without the strong flag and a freed one
    // must each be passed over without a count changing or a deletion.
    for (std::uint32_t value : {0u, 0x1000u, 0x80001000u, weak, freed}) local_release(value);
    EXPECT_EQ(count(weak), 1u);
    EXPECT_TRUE(deleted_.empty());
}

TEST_F(CallRelease, BlocksDeeperThanTheLevelAreReleasedAndOnlyThose)
{
    std::uint32_t outer = object(2), inner = object(2), plain = object(2);
    cell(-8) = outer;
    cell(-12) = inner;
    cell(-16) = plain;
    TestBlock b1(nullptr, 1, {{-8, SLOT_STRONG}});
    TestBlock b2(&b1.d, 2, {{-12, SLOT_STRONG}, {-16, 0}});

    struct Case {
        int level, open;
        std::uint32_t outer_after, inner_after;
    };
    // The descriptor given is the inner block's, and open says how many levels are really entered.
    // With level 0 and open 1 only the outer slot is released, though the inner block is described
    // too; with open -1 nothing is.
    for (Case c : {Case{1, 2, 2, 1}, Case{0, 2, 1, 1}, Case{0, 1, 1, 2}, Case{2, 2, 2, 2}, Case{0, -1, 2, 2}}) {
        // The cases share the objects, so both counts go back to 2 first.
        obj_words(outer - 8)[0] = OBJ_STRONG | 2;
        obj_words(inner - 8)[0] = OBJ_STRONG | 2;
        blocks_release(CallState{0, frame_, &b2.d, c.open, false, nullptr}, c.level);
        EXPECT_EQ(count(outer), c.outer_after) << c.level << " " << c.open;
        EXPECT_EQ(count(inner), c.inner_after) << c.level << " " << c.open;
        EXPECT_EQ(count(plain), 2u);
    }
}

TEST_F(CallRelease, FunctionExitReleasesBlocksLocalsAndTheFunctionArea)
{
    std::uint32_t arg = object(1), block_local = object(1);
    LocalSlot fn_local{nullptr, LOCAL_STRONG, 4};
    compiler_.locals = &fn_local;
    cell(4) = arg;
    cell(-4) = block_local;
    TestBlock block(nullptr, 1, {{-4, SLOT_STRONG}});

    TaskAreas task;
    set_current_areas(&task);
    std::uint32_t kept = obj_alloc(16, TYPE_AREA_FUNCTION);
    std::uint32_t dropped = obj_alloc(16, TYPE_AREA_FUNCTION);
    // One object of the function area is marked to outlive the call, the other is not.
    obj_words(kept)[0] |= OBJ_KEEP;
    int area = task.fnc_area;
    ASSERT_GT(area, 0);

    function_exit_release(CallState{0x4321, frame_, &block.d, 1, false, &task});
    EXPECT_EQ(deleted_, (std::vector<std::uint32_t>{block_local - 8, arg - 8}));   // the block's first
    EXPECT_EQ(task.fnc_area, 0);
    // The area is freed with the call, so the kept object has to be moved to the global area to
    // survive it.
    EXPECT_FALSE(pool_in_use(area));
    EXPECT_EQ(obj_pool_id(kept), static_cast<std::uint32_t>(global_area()));
    (void)dropped;
}

TEST_F(CallRelease, ASuspendedCallReleasesNothing)
{
    std::uint32_t arg = object(1);
    LocalSlot fn_local{nullptr, LOCAL_STRONG, 4};
    compiler_.locals = &fn_local;
    cell(4) = arg;
    TaskAreas task;
    set_current_areas(&task);
    // Makes the function area exist, so that the last check can tell whether it was left alone.
    obj_alloc(16, TYPE_AREA_FUNCTION);
    // The fifth value marks the call as suspended. It will be resumed, so its locals and its area
    // must survive.
    function_exit_release(CallState{0x4321, frame_, nullptr, 0, true, &task});
    EXPECT_EQ(count(arg), 1u);
    EXPECT_NE(task.fnc_area, 0);
}

namespace {
// Outside the fixture because the hook lambda captures nothing; 0 means that the caller has no
// area yet.
std::uint32_t escape_cell_ = 0;
}  // namespace

TEST_F(CallRelease, EscapeGoesToTheCallersAreaWhenItAsksForOne)
{
    TaskAreas task;
    set_current_areas(&task);
    escape_cell_ = 0;
    set_escape_area_hook([]() -> std::uint32_t* { return &escape_cell_; });
    std::uint32_t first = obj_alloc(16, TYPE_AREA_FUNCTION);
    std::uint32_t second = obj_alloc(16, TYPE_AREA_FUNCTION);
    obj_escape(first);
    ASSERT_NE(escape_cell_, 0u);   // made on first use
    EXPECT_EQ(obj_pool_id(first), escape_cell_);
    // In the caller's area the object needs no keep mark and is still of the function area type.
    EXPECT_FALSE(obj_words(first)[0] & OBJ_KEEP);
    EXPECT_EQ(obj_words(first)[1] & 3, TYPE_AREA_FUNCTION);
    obj_escape(second);
    EXPECT_EQ(obj_pool_id(second), escape_cell_);   // the same area again

    // A hook that gives no cell sends the object to the global area, this time with the keep mark.
    set_escape_area_hook([]() -> std::uint32_t* { return nullptr; });
    std::uint32_t third = obj_alloc(16, TYPE_AREA_FUNCTION);
    obj_escape(third);
    EXPECT_EQ(obj_pool_id(third), static_cast<std::uint32_t>(global_area()));
    EXPECT_TRUE(obj_words(third)[0] & OBJ_KEEP);
}
