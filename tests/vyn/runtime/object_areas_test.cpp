/*
 * Checks where script objects are allocated and what becomes of them when a count changes, an area
 * is released or an object escapes its call. The tests read an object's two header words and its
 * pool id directly, so they pin the bit layout as well as the behaviour. The fixture swaps the
 * delete_object service for one that records the payload and frees the block. Function and task
 * areas belong to a TaskAreas, which a test makes current before allocating in them.
 */
#include "vyn/runtime/object_areas.h"

#include <gtest/gtest.h>
#include <vector>

#include "vyn/runtime/call_release.h"
#include "vyn/runtime/script_heap.h"

using namespace vyn;

namespace {

class ObjectAreas : public ::testing::Test {
protected:
    void SetUp() override
    {
        heap_stop();
        heap_start();
        saved_ = object_services();
        // The lambda captures nothing, so the payloads go into a static vector; that vector
        // outlives the fixture object and is emptied for each test.
        object_services().delete_object = [](std::uint32_t payload) {
            deleted_.push_back(payload);
            pool_free(0, payload, false);
        };
        deleted_.clear();
    }
    void TearDown() override
    {
        object_services() = saved_;
        // The TaskAreas a test made current was a local of its body and is already destroyed here,
        // so the pointer must be dropped.
        set_current_areas(nullptr);
        heap_stop();
    }
    ObjectServices saved_{};
    static std::vector<std::uint32_t> deleted_;
};
std::vector<std::uint32_t> ObjectAreas::deleted_;

}  // namespace

TEST_F(ObjectAreas, AllocationSetsTheFlagsWordAndMakesTheAreaOnFirstUse)
{
    TaskAreas task;
    set_current_areas(&task);
    struct Case { std::uint32_t bits; std::uint32_t flags; PoolKind kind; };
    // The low 16 bits of the flags word are the count, so a new object starts at 1; the task area
    // adds bit 0x20000000 to the 0x800001 of the other two.
    for (Case c : {Case{0, 0x800001, POOL_GLOBAL}, Case{1, 0x800001, POOL_FUNCTION}, Case{2, 0x20800001, POOL_TASK}}) {
        std::uint32_t o = obj_alloc(24, c.bits);
        EXPECT_EQ(obj_words(o)[0], c.flags);
        EXPECT_EQ(obj_words(o)[1] & 3, c.bits);
        std::uint32_t pool = obj_pool_id(o);
        ASSERT_NE(pool, HEAP_NO_POOL);
        EXPECT_EQ(pool_record(pool)->kind, static_cast<std::uint32_t>(c.kind));
    }
    EXPECT_NE(task.fnc_area, 0);
    EXPECT_NE(task.task_area, 0);
}

TEST_F(ObjectAreas, StrongReferencesAndDeletability)
{
    std::uint32_t o = obj_alloc(16, 0);
    obj_add_strong(o);   // takes the creator's reference
    // From 0x800001, the first strong reference trades bit 0x800000 for 0x20000000 and leaves the
    // count at 1; the second one raises it to 2.
    EXPECT_EQ(obj_words(o)[0], 0x20000001u);
    obj_add_strong(o);
    EXPECT_EQ(obj_words(o)[0] & 0xFFFF, 2u);
    obj_words(o)[0] &= ~0xFFFFu;
    EXPECT_TRUE(obj_deletable(o));
    obj_keep(o);
    EXPECT_FALSE(obj_deletable(o));   // count 0 with keep set is not deleted
    // Release with mode 1 keeps an object that still has a count.
    std::uint32_t p = obj_alloc(16, 0);
    obj_release_block(p, 0, 1);
    EXPECT_NE(obj_pool_id(p), HEAP_NO_POOL);
    obj_release_block(p, 0, 3);   // count 1 -> 0, then freed
    EXPECT_EQ(obj_pool_id(p), HEAP_NO_POOL);
}

TEST_F(ObjectAreas, ReleasingATaskKeepsWhatWasKept)
{
    TaskAreas task;
    set_current_areas(&task);
    std::uint32_t kept_fn = obj_alloc(16, 1);
    std::uint32_t lost_fn = obj_alloc(16, 1);
    std::uint32_t kept_task = obj_alloc(16, 2);
    std::uint32_t plain = pool_alloc(area_pool(2, true), 40, false);
    obj_words(kept_fn)[0] |= OBJ_KEEP;
    obj_words(kept_task)[0] |= OBJ_KEEP;
    // The release zeroes both fields, so the pool ids are copied first for the pool_in_use checks.
    int fnc = task.fnc_area, tsk = task.task_area;
    set_current_areas(nullptr);

    task_areas_release(&task);
    EXPECT_EQ(task.fnc_area, 0);
    EXPECT_EQ(task.task_area, 0);
    EXPECT_FALSE(pool_in_use(fnc));
    EXPECT_FALSE(pool_in_use(tsk));
    // A kept function object moves to the global pool and its area bits go from 1 to 0, so header
    // and pool agree.
    EXPECT_EQ(obj_pool_id(kept_fn), static_cast<std::uint32_t>(global_area()));
    EXPECT_EQ(obj_words(kept_fn)[1] & 3, 0u);
    EXPECT_EQ(block_header(kept_task)->marker, BLOCK_LIVE);   // left all tracking, still alive
    EXPECT_EQ(obj_pool_id(kept_task), 0u);
    EXPECT_EQ(block_header(plain)->marker, BLOCK_FREE);
    (void)lost_fn;
}

TEST_F(ObjectAreas, DeleteModeTwoCountsDownAndDeletesTheUnreferenced)
{
    int pool = pool_new(POOL_FUNCTION);
    std::uint32_t held = pool_alloc(pool, 16, true);
    std::uint32_t dropped = pool_alloc(pool, 16, true);
    // Mode 2 takes one from each count: 2 becomes 1 and the object moves to the global area, 1
    // becomes 0 and the object goes to delete_object.
    obj_words(held)[0] = 2;
    obj_words(dropped)[0] = 1;
    pool_delete(pool, global_area(), 2);
    EXPECT_EQ(obj_pool_id(held), static_cast<std::uint32_t>(global_area()));
    EXPECT_EQ(obj_words(held)[0], 1u);
    ASSERT_EQ(deleted_.size(), 1u);
    EXPECT_EQ(deleted_[0], dropped);
}

TEST_F(ObjectAreas, EscapeMovesAFunctionObjectToTheGlobalArea)
{
    TaskAreas task;
    set_current_areas(&task);
    std::uint32_t o = obj_alloc(16, 1);
    obj_escape(o);
    EXPECT_EQ(obj_pool_id(o), static_cast<std::uint32_t>(global_area()));
    EXPECT_TRUE(obj_words(o)[0] & OBJ_KEEP);
    EXPECT_EQ(obj_words(o)[1] & 3, 0u);
}

// The calling frame's area: an object of the call's area moves there and is not kept; one that is
// there already (the caller passed it in) stays where it is.
TEST_F(ObjectAreas, EscapeIntoTheCallersAreaKeepsNothing)
{
    static std::uint32_t caller_area;
    EscapeAreaHook saved = set_escape_area_hook([] { return &caller_area; });
    TaskAreas task;
    set_current_areas(&task);
    struct Case { bool made_before; bool from_caller; };
    for (Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        // With 0 here the escape has to create the caller's area itself and store its id through
        // the hook's pointer.
        caller_area = c.made_before ? static_cast<std::uint32_t>(pool_new(POOL_FUNCTION)) : 0;
        std::uint32_t o = obj_alloc(16, 1);
        if (c.from_caller) pool_move(static_cast<int>(caller_area), task.fnc_area, o, true);
        obj_escape(o);
        ASSERT_NE(caller_area, 0u);
        EXPECT_EQ(obj_pool_id(o), caller_area) << c.made_before << c.from_caller;
        EXPECT_FALSE(obj_words(o)[0] & OBJ_KEEP) << c.made_before << c.from_caller;
        // The caller's area is a function area too, so the bits stay 1 instead of becoming 0 as in
        // the global area.
        EXPECT_EQ(obj_words(o)[1] & 3, 1u);
    }
    set_escape_area_hook(saved);
}
