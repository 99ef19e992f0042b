// The task words run from threaded code, and the native methods of Task and TaskStack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/vyn/runtime/machine/task_fixture.h"
#include "vyn/runtime/machine/task_methods.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"

namespace vyn::test {
namespace {

// Adds to the shared fixture a way to run a word on the main task and get its remaining cells in
// one call.
class TaskWords : public TaskFixture {
protected:
    // Runs the word as the main task's step; its data stack afterwards, top first.
    Cells run_on_main(const CodeBuffer& word, int expected = 0)
    {
        // A null task stands for the main task. Setting the call anew also empties its data stack,
        // so a test can run several words in a row and see only the cells of the latest one.
        vynTskSetCall(nullptr, word.start(), 0, nullptr);
        EXPECT_EQ(vynTskRun(nullptr), expected);
        return stack_of(main_task());
    }
};

// Truth is a cell with all bits set. The suspended test goes by the saved return stack size and
// not by the flag, and it brings the flag up to date as it answers: with 8 bytes saved and no
// flags it yields true and leaves TASK_SUSPENDED set. The other two words only read their flag.
TEST_F(TaskWords, FlagTestsAnswerForTheTaskState)
{
    struct Case {
        const char*   name;
        void        (*word)();
        std::uint32_t flags;
        std::uint32_t rs_saved;
        std::uint32_t expected;
        std::uint32_t flags_after;
    };
    const Case cases[] = {
        {"busy is suspended", &_vy_TskSuspended, 0, 8, 0xFFFFFFFF, TASK_SUSPENDED},
        {"idle is not suspended", &_vy_TskSuspended, 0, 0, 0, 0},
        {"skipped", &_vy_TskSkiped, TASK_SKIPED, 0, 0xFFFFFFFF, TASK_SKIPED},
        {"not skipped", &_vy_TskSkiped, TASK_TERMINATED, 0, 0, TASK_TERMINATED},
        {"terminated", &_vy_TskTerminated, TASK_TERMINATED, 0, 0xFFFFFFFF, TASK_TERMINATED},
        {"alive", &_vy_TskTerminated, TASK_SKIPED, 8, 0, TASK_SKIPED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Task* task = vynTskNew();
        task->flags = c.flags;
        task->rs_saved = c.rs_saved;
        CodeBuffer word;
        word.literal(CodeBuffer::address(task)).call(c.word).ret();
        EXPECT_EQ(run_on_main(word), Cells{c.expected});
        EXPECT_EQ(task->flags, c.flags_after);
        // The size was made up, with nothing parked behind it, so it is taken back before the
        // engine deals with the task again.
        task->rs_saved = 0;
    }
}

// The setter takes the task from the top and the new owner from below it. Both reads must then
// give the same address: one from the task just changed, the other from the current task, which is
// the main task with its owner set directly.
TEST_F(TaskWords, OwnerIsReadAndWritten)
{
    Task* task = vynTskNew();
    Task* owner = vynTskNew();
    main_task()->owner = owner;
    CodeBuffer word;
    word.literal(CodeBuffer::address(owner)).literal(CodeBuffer::address(task)).call(&_vy_TskSetOwner)
        .literal(CodeBuffer::address(task)).call(&_vy_TSK_OWNER)
        .call(&_vy_TskCurrOwner).ret();
    EXPECT_EQ(run_on_main(word), (Cells{CodeBuffer::address(owner), CodeBuffer::address(owner)}));
    EXPECT_EQ(task->owner, owner);
}

// Each word gets a 0 as its task operand. The error ends the step and becomes its result, so it
// reaches the caller through vynTskRun.
TEST_F(TaskWords, NullTaskOperandIsANullPointer)
{
    for (void (*w)() : {&_vy_TskSuspended, &_vy_TskSkiped, &_vy_TskTerminated, &_vy_TSK_OWNER, &_vy_TSK_CLR,
                        &_vy_TskSetCurr}) {
        CodeBuffer word;
        word.literal(0).call(w).ret();
        run_on_main(word, -69);
    }
}

// The suspension word takes the 3 as its skip count, which leaves 1 and 2 parked with the task.
// Clearing drops these cells, the saved image and the count as well; task_abort, by contrast,
// keeps the skip count.
TEST_F(TaskWords, ClearedTaskIsTerminatedWithNothingParked)
{
    CodeBuffer child;
    child.literal(1).literal(2).literal(3).call(&_vy_SUSPNG).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, child.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
    ASSERT_EQ(task->suspend_count, 3);
    CodeBuffer word;
    word.literal(CodeBuffer::address(task)).call(&_vy_TSK_CLR).ret();
    run_on_main(word);
    EXPECT_EQ(vynTskIsBusy(task), 0);
    EXPECT_EQ(task->suspend_count, 0);
    EXPECT_TRUE(stack_of(task).empty());
    EXPECT_TRUE(task->flags & TASK_TERMINATED);
}

// Nothing after the abort runs, so the 2 is not pushed, and the 1 pushed earlier is dropped too.
// The step still counts as successful and returns 0.
TEST_F(TaskWords, AbortOfTheCurrentTaskLeavesAtOnce)
{
    CodeBuffer child;
    child.literal(1).call(&_vy_TskAbortCurr).literal(2).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, child.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), 0);
    EXPECT_TRUE(stack_of(task).empty());
    EXPECT_EQ(vynTskIsAlive(task), 0);
    EXPECT_EQ(vynTskIsBusy(task), 0);
    EXPECT_EQ(task->routine, 0u);
}

// Only the data stack changes hands, while the same word keeps running. The 5 pushed before the
// switch stays with the main task, and the 9 pushed after it goes to the new current task.
TEST_F(TaskWords, SetCurrentMovesTheDataStackToTheTask)
{
    Task* task = vynTskNew();
    CodeBuffer word;
    word.literal(5).literal(CodeBuffer::address(task)).call(&_vy_TskSetCurr).literal(9).ret();
    vynTskSetCall(nullptr, word.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nullptr), 0);
    EXPECT_EQ(current_task(), task);
    EXPECT_EQ(stack_of(task), Cells{9});
    EXPECT_EQ(stack_of(main_task()), Cells{5});
    // The word leaves the other task current, so the main task is made current again before the
    // test ends.
    vynTskSetCurrent(nullptr);
}

// The topmost 0 is the missing task. The start word consumes the three cells above the 4, so the 4
// stays at the bottom, with the 7 from the child and then the 8 above it.
TEST_F(TaskWords, StartWithoutATaskRunsInATemporaryOneThatIsRecycled)
{
    CodeBuffer child;
    child.literal(7).ret();
    CodeBuffer word;
    word.literal(4).literal(0).literal(routine_of(child)).literal(0).call(&_vy_TSK_START).literal(8).ret();
    EXPECT_EQ(run_on_main(word), (Cells{8, 7, 4}));
    ASSERT_NE(free_list().head, nullptr);
    // Recycling leaves the flags as they were at the end of the run, so TASK_TEMP and
    // TASK_TERMINATED can still be read here. They are reset when the task is next taken from the
    // pool.
    Task* temporary = free_list().head;
    EXPECT_TRUE(temporary->flags & TASK_TEMP);
    EXPECT_TRUE(temporary->flags & TASK_TERMINATED);
    EXPECT_EQ(temporary->routine, 0u);
    EXPECT_EQ(current_task(), main_task());
}

// The task is parked with 1 and 2 on its stack and a 3 still to come. None of them may reach the
// main task: the start discards the old run and hands back only the 6 of the new routine.
TEST_F(TaskWords, StartOfABusyTaskBeginsItsNewRoutineAfresh)
{
    CodeBuffer old_routine;
    old_routine.literal(1).literal(2).call(&_vy_SUSPG).literal(3).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, old_routine.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
    CodeBuffer new_routine;
    new_routine.literal(6).ret();
    CodeBuffer word;
    word.literal(0).literal(routine_of(new_routine)).literal(CodeBuffer::address(task)).call(&_vy_TSK_START).ret();
    EXPECT_EQ(run_on_main(word), Cells{6});
    EXPECT_EQ(vynTskIsBusy(task), 0);
    EXPECT_TRUE(stack_of(task).empty());
    EXPECT_EQ(vynTskIsAlive(task), 0);
}

// A start runs at once whatever runs the task was asked to skip; those skips stay for the run
// requests that follow.
TEST_F(TaskWords, StartKeepsTheRunsToSkip)
{
    CodeBuffer old_routine;
    old_routine.literal(2).call(&_vy_SUSPNG).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, old_routine.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
    ASSERT_EQ(task->suspend_count, 2);
    CodeBuffer new_routine;
    new_routine.literal(6).ret();
    CodeBuffer word;
    word.literal(0).literal(routine_of(new_routine)).literal(CodeBuffer::address(task)).call(&_vy_TSK_START).ret();
    EXPECT_EQ(run_on_main(word), Cells{6});
    EXPECT_EQ(task->suspend_count, 2);
    // This is an ordinary run request, so it uses up one skip, 2 to 1, and the routine just set
    // does not run.
    vynTskSetCall(task, new_routine.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), 0);   // skipped
    EXPECT_TRUE(task->flags & TASK_SKIPED);
    EXPECT_EQ(task->suspend_count, 1);
}

// A run request meets the runs to skip before it looks for something to run: an aborted task
// (no routine) still counts its skips down, and the request after them clears the skip mark.
TEST_F(TaskWords, ExecuteCountsSkipsOfATaskWithNothingToRun)
{
    CodeBuffer routine;
    routine.literal(2).call(&_vy_SUSPNG).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, routine.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
    // Aborting takes away the routine but not the skip count, which gives the state this test
    // needs: runs to skip and nothing to run.
    task_abort(task);
    ASSERT_EQ(task->routine, 0u);
    ASSERT_EQ(task->suspend_count, 2);
    CodeBuffer word;
    word.literal(CodeBuffer::address(task)).call(&_vy_EXEC_TSK).ret();
    // The two requests take the count from 2 to 1 and then to 0, and both leave the skip mark set.
    // Only the third request, made after this loop, finds no skips left and clears the mark.
    for (int expected : {1, 0}) {
        EXPECT_EQ(run_on_main(word), Cells{});
        EXPECT_EQ(task->suspend_count, expected);
        EXPECT_TRUE(task->flags & TASK_SKIPED);
    }
    EXPECT_EQ(run_on_main(word), Cells{});
    EXPECT_FALSE(task->flags & TASK_SKIPED);
}

// ( -- ) the running task aborts itself through the script method
void abort_running_() { vynTask_abort(current_task()); }

// The abort only marks the task, because its code is still running. It goes on to push the 1 and
// ends at the suspension, the first point where control leaves it. The step therefore returns 0
// and not STEP_SUSPENDED, and the 1 remains on the stack, unlike after _vy_TskAbortCurr.
TEST_F(TaskWords, AbortOfTheRunningTaskWaitsUntilControlLeavesIt)
{
    CodeBuffer routine;
    routine.native(&vyn_native_call0, &abort_running_).literal(1).call(&_vy_SUSPG).literal(2).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, routine.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), 0);   // suspended, but the pending abort ends it
    EXPECT_EQ(stack_of(task), Cells{1});
    EXPECT_EQ(vynTskIsBusy(task), 0);
    EXPECT_EQ(vynTskIsAlive(task), 0);
    EXPECT_FALSE(task->flags & TASK_ABORT_PENDING);
    EXPECT_EQ(task->routine, 0u);
}

// The child marks itself aborted, pushes 1 and hands control back. The parent still receives that
// cell and carries on to push its 3, but the child cannot be resumed: its 2 is not pushed, its
// link to the owner is cut and it goes back to the pool.
TEST_F(TaskWords, AbortedChildIsLeftWhenItHandsControlBack)
{
    CodeBuffer child;
    child.native(&vyn_native_call0, &abort_running_).literal(1).call(&_vy_SUSP).literal(2).ret();
    Task* task = task_take_temporary();
    task->flags |= TASK_TEMP;
    vynTskSetCall(task, child.start(), 0, nullptr);
    CodeBuffer word;
    word.literal(CodeBuffer::address(task)).call(&_vy_EXEC_TSK).literal(3).ret();
    EXPECT_EQ(run_on_main(word), (Cells{3, 1}));
    EXPECT_EQ(vynTskIsBusy(task), 0);
    EXPECT_EQ(task->routine, 0u);
    EXPECT_EQ(task->owner, nullptr);
    EXPECT_FALSE(task->flags & TASK_ABORT_PENDING);
    EXPECT_EQ(task->list, &free_list());   // a temporary task is recycled
}

// A task that is not running can be ended on the spot, without a pending mark. It is put into the
// schedule first, so the abort also has to take it out of that list: a temporary task goes to the
// free list, an ordinary one to the ready list.
TEST_F(TaskWords, AbortOfAnotherTaskEndsItAtOnce)
{
    CodeBuffer routine;
    routine.call(&_vy_SUSPG).ret();
    for (bool temporary : {false, true}) {
        SCOPED_TRACE(temporary);
        Task* task = temporary ? task_take_temporary() : vynTskNew();
        // Taking a task does not set this mark, and it is what decides which list the abort sends
        // the task to.
        if (temporary) task->flags |= TASK_TEMP;
        vynTskSetCall(task, routine.start(), 0, nullptr);
        EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
        task_sched_append(task, 0);
        vynTask_abort(task);
        EXPECT_EQ(task->list, temporary ? &free_list() : &ready_list());
        EXPECT_TRUE(task->flags & TASK_TERMINATED);
        EXPECT_EQ(vynTskIsBusy(task), 0);
        EXPECT_EQ(task->routine, 0u);
    }
}

// Script arrays of argument words, as Rest and Array arguments arrive.
std::uint32_t script_array_(std::initializer_list<std::uint32_t> words)
{
    // The block starts with an 8-byte object header, and references to the object point behind it,
    // hence the payload + 8 for the fields and for the result.
    std::uint32_t payload = obj_alloc(8 + 16, 0);
    // The extra cell keeps the buffer from being empty when there are no words, and it leaves a
    // zero behind the last one.
    auto* buffer = static_cast<std::uint32_t*>(mem_alloc_zero(4 * words.size() + 4));
    std::uint32_t n = 0;
    for (std::uint32_t w : words) buffer[n++] = w;
    std::uint32_t* body = reinterpret_cast<std::uint32_t*>(payload + 8);
    body[0] = CodeBuffer::address(buffer);
    body[1] = body[2] = n;
    return payload + 8;
}

// A pending instance becomes the first slot and the words follow it. There are eight slots, so
// with an instance only seven of the nine words in the last case fit and the rest are dropped. The
// pending instance is reset by the call, or the next prepared call would pick it up too.
TEST_F(TaskWords, PreparedCallsFromScripts)
{
    CodeBuffer routine;
    routine.ret();
    std::uint32_t r = routine_of(routine);
    struct Case {
        const char*                     name;
        std::uint32_t                   pending;
        std::initializer_list<std::uint32_t> words;
        Cells                           slots;
        std::uint32_t                   this_flag;
    };
    const Case cases[] = {
        {"words in order", 0, {10, 11, 12}, {10, 11, 12}, 0},
        {"no words", 0, {}, {}, 0},
        {"this-object first", 0x200000, {10, 11}, {0x200000, 10, 11}, TASK_THIS_ARG},
        {"eight slots at most", 0x200000, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x200000, 1, 2, 3, 4, 5, 6, 7}, TASK_THIS_ARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyn_pending_instance = c.pending;
        Task* task = vynTask_prep(r, script_array_(c.words));
        EXPECT_EQ(vyn_pending_instance, 0u);
        // The number of filled slots is kept in the low bits of the flags, so the expected value
        // simply adds it: two words with an instance count as 3. TASK_TEMP is there because no
        // task was given and one was taken for the call.
        EXPECT_EQ(task->flags, TASK_POOLED | TASK_TEMP | TASK_TO_START | c.this_flag | c.slots.size());
        EXPECT_EQ(Cells(task->args, task->args + c.slots.size()), c.slots);
        EXPECT_EQ(task->routine, r);
        EXPECT_EQ(task->list, &ready_list());
    }
}

// Covers the forms that work on an existing task. They must wipe the traces of an earlier run,
// here set by hand as flags and a saved size, and put the new argument count in place. TASK_TEMP
// is not set, since the task belongs to the caller.
TEST_F(TaskWords, PreparingOnAGivenTask)
{
    CodeBuffer routine;
    routine.ret();
    std::uint32_t r = routine_of(routine);
    Task* task = vynTskNew();
    task->flags |= TASK_TERMINATED | TASK_SUSPENDED;
    task->rs_saved = 4;
    vynTask_fnc_set(task, r, script_array_({3}));
    EXPECT_EQ(task->flags, TASK_POOLED | TASK_TO_START | 1u);
    EXPECT_EQ(task->rs_saved, 0u);

    Task* other = vynTskNew();
    // vynTask_fnc has no task parameter: it takes the task from the data stack, so the address
    // must be pushed first.
    push_cell(CodeBuffer::address(other));
    EXPECT_EQ(vynTask_fnc(r, script_array_({4, 5})), other);
    EXPECT_EQ(other->flags & TASK_ARG_COUNT, 2u);

    // The checking form leaves a task with the same call exactly as it is.
    other->flags |= TASK_TERMINATED;
    // Preparing a call clears TASK_TERMINATED, so the flag serves as a marker: if it survives, the
    // task was left alone.
    vynTask_to_start_chk(other, r, script_array_({4, 5}));
    EXPECT_TRUE(other->flags & TASK_TERMINATED);
    // One differing argument, 6 in place of 5, is enough to make it a new call, and the marker
    // disappears.
    vynTask_to_start_chk(other, r, script_array_({4, 6}));
    EXPECT_FALSE(other->flags & TASK_TERMINATED);
    EXPECT_EQ(other->args[1], 6u);
    CodeBuffer second;
    second.ret();
    // A 0 in place of the argument array means no arguments, so the count drops from 2 to 0.
    vynTask_to_start(other, routine_of(second), 0);
    EXPECT_EQ(other->routine, second.start());
    EXPECT_EQ(other->flags & TASK_ARG_COUNT, 0u);
}

// Twelve bytes are the three cells which the test below reads back as cleared fields.
std::uint32_t ext_fields_(std::uint32_t) { return 12; }

// The task class asks a registered function for the size of the extra fields and puts them in a
// separate block, allocated in the task's own area. The class type itself is stored in the cell
// just before the task, where some bits serve other purposes and must be masked off.
TEST_F(TaskWords, TaskOfADerivedClassGetsItsFieldsAndType)
{
    static const std::uint32_t record[4] = {38, 0, 0, 0};
    const std::uint32_t type = CodeBuffer::address(record);
    set_task_class_fields(&ext_fields_);
    CodeBuffer routine;
    routine.ret();
    Task* task = vynTask_fnc_new(type, routine_of(routine), 0);
    // The function is a global setting that matters only while the task is created, so it is
    // removed at once and later tasks get no extra fields.
    set_task_class_fields(nullptr);
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(task)[-1] & TYPE_ADDRESS_MASK, type);
    // Stops the test here if there is no block, since the checks below read memory relative to its
    // address.
    ASSERT_NE(task->ext_block, 0u);
    EXPECT_NE(task->task_area, 0u);
    // The fields lie behind the block's object header, cleared.
    EXPECT_EQ(obj_pool_id(task->ext_block - 8), task->task_area);
    EXPECT_EQ(obj_words(task->ext_block - 8)[1] & TYPE_AREA_TASK, TYPE_AREA_TASK);
    const auto* fields = reinterpret_cast<const std::uint32_t*>(std::uintptr_t(task->ext_block));
    EXPECT_EQ(fields[0] | fields[1] | fields[2], 0u);
    EXPECT_TRUE(task->flags & TASK_TEMP);
    vynTskDelete(task);   // the block goes with the task's area
    EXPECT_EQ(task->task_area, 0u);
    EXPECT_EQ(task->ext_block, 0u);
}

// Appending adds at the tail and inserting at the head, so the order is c, a, b. Changing a
// priority also restarts the countdown with the new value, so a waits by 7 from now on and not by
// the 2 it was added with.
TEST_F(TaskWords, SchedulingMethods)
{
    Task* a = vynTskNew();
    Task* b = vynTskNew();
    Task* c = vynTskNew();
    vynTask_sched_append(a, 2);
    vynTask_sched_append(b, 0);
    vynTask_sched_ins(c, 5);
    EXPECT_EQ(sched_list().head, c);
    EXPECT_EQ(sched_list().tail, b);
    EXPECT_EQ(vynTask_sched_prior(c), 5u);
    vynTask_sched_set_prior(a, 7);
    EXPECT_EQ(a->prior, 7);
    EXPECT_EQ(a->countdown, 7);
    // Any value other than 0 will do, as the routine is not run here. The sweep takes a missing
    // routine as the sign of a finished task: a and c leave the schedule for the ready list, and b
    // stays as both head and tail.
    b->routine = 0x100010;
    vynTask_sched_del_terminated();   // a and c have no routine
    EXPECT_EQ(sched_list().head, b);
    EXPECT_EQ(sched_list().tail, b);
    EXPECT_EQ(a->list, &ready_list());
    EXPECT_TRUE(c->flags & TASK_TERMINATED);
}

// A task is in one list at a time, and its list field names it. Pushing a task therefore first
// takes it out of the list it was in, as the emptied other list shows further down. A null stack
// counts as an empty one, popping an empty stack does nothing, and pushing a null task is ignored.
TEST_F(TaskWords, TaskStacks)
{
    TaskList stack{};
    TaskList other{};
    Task* a = vynTskNew();
    Task* b = vynTskNew();
    EXPECT_EQ(vynTaskStack_top(nullptr), nullptr);
    EXPECT_EQ(vynTaskStack_is_empty(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(vynTaskStack_is_empty(&stack), 0xFFFFFFFFu);
    EXPECT_EQ(vynTaskStack_pop(&stack), nullptr);
    vynTaskStack_pop_to(&stack, &other);   // empty: nothing happens
    vynTaskStack_push(&stack, nullptr);

    vynTaskStack_push(&stack, a);
    vynTaskStack_push(&stack, b);
    EXPECT_EQ(a->list, &stack);
    EXPECT_EQ(vynTaskStack_top(&stack), b);
    EXPECT_EQ(vynTaskStack_is_empty(&stack), 0u);
    vynTaskStack_pop_to(&stack, &other);
    EXPECT_EQ(other.head, b);
    EXPECT_EQ(b->list, &other);
    vynTaskStack_pop_to_sched(&stack);
    EXPECT_EQ(sched_list().tail, a);
    EXPECT_EQ(stack.head, nullptr);
    EXPECT_EQ(stack.tail, nullptr);
    vynTaskStack_push(&stack, a);
    vynTaskStack_pop_to_ready(&stack);
    EXPECT_EQ(ready_list().tail, a);
    vynTaskStack_push(&stack, b);
    EXPECT_EQ(other.head, nullptr);
    EXPECT_EQ(other.tail, nullptr);
    EXPECT_EQ(vynTaskStack_pop(&stack), b);
    // A plain pop leaves the task in no list at all, so the caller has to put it somewhere, as the
    // next push does.
    EXPECT_EQ(b->list, nullptr);
    vynTaskStack_push(&stack, b);
    vynTaskStack_pop_to_free(&stack);
    EXPECT_EQ(b->list, &free_list());
    // Pushing takes the main task out of the ready list. The pop then removes it from the stack
    // without adding it to the free list, so it ends up in no list.
    vynTaskStack_push(&stack, main_task());
    vynTaskStack_pop_to_free(&stack);   // the main task is never recycled
    EXPECT_EQ(main_task()->list, nullptr);
    // Puts the main task back where the engine keeps it, so that the engine stops from its usual
    // state.
    task_append(ready_list(), main_task());
}

// Setting a null current task selects the main task.
TEST_F(TaskWords, CurrentAndMain)
{
    Task* task = vynTskNew();
    EXPECT_EQ(vynTask_main(), main_task());
    vynTskSetCurrent(task);
    EXPECT_EQ(vynTask_current(), task);
    vynTskSetCurrent(nullptr);
    EXPECT_EQ(vynTask_current(), main_task());
}

// Handing over an object moves it from the area of the current task to that of the given one,
// which is seen by the pool id in its header changing to the other task's area. Objects with no
// references left are refused with an error before anything is moved.
TEST_F(TaskWords, ObjectsHandedToATask)
{
    std::uint32_t in_task = obj_alloc(8 + 8, TYPE_AREA_TASK) + 8;   // "in task new" on the main task
    int main_area = int(main_task()->task_area);
    ASSERT_NE(main_area, 0);
    Task* task = vynTskNew();
    vynTask_add_object(main_task(), in_task);   // the current task: nothing happens
    EXPECT_EQ(obj_pool_id(in_task - 8), std::uint32_t(main_area));
    vynTask_add_object(task, in_task);
    ASSERT_NE(task->task_area, 0u);
    EXPECT_EQ(obj_pool_id(in_task - 8), task->task_area);
    EXPECT_TRUE(obj_words(in_task - 8)[0] & 0x20000000u);

    std::uint32_t released = obj_alloc(8 + 8, TYPE_AREA_TASK) + 8;
    // Only the reference count is set to zero, so the object looks released while its block is
    // still allocated.
    obj_words(released - 8)[0] &= ~OBJ_COUNT_MASK;
    // The error would otherwise leave the test; run_guarded turns it into a code, and the message
    // text is examined afterwards.
    int code = run_guarded([&] { vynTask_add_object(task, released); });
    EXPECT_NE(code, 0);
    EXPECT_NE(std::string(error_message_text()).find("is being associated with task but was not allocated with 'in task new' or was deleted"),
              std::string::npos);

    // A freed object is reported the same way, its freed block left as it is.
    std::uint32_t freed = obj_alloc(8 + 8, TYPE_AREA_TASK);
    obj_words(freed)[0] &= ~OBJ_COUNT_MASK;
    // Here the block is really given back, which puts TYPE_DELETED into its first header word. The
    // same word is compared again after the refused call, to show that nothing was written to the
    // freed block.
    obj_release_block(freed, TYPE_AREA_TASK, 1);
    ASSERT_EQ(obj_words(freed)[0], TYPE_DELETED);
    code = run_guarded([&] { vynTask_add_object(task, freed + 8); });
    EXPECT_NE(code, 0);
    EXPECT_NE(std::string(error_message_text()).find("or was deleted"), std::string::npos);
    EXPECT_EQ(obj_words(freed)[0], TYPE_DELETED);
    // Deleting the task also gives up its area, and with it the object that was handed over.
    vynTskDelete(task);
    EXPECT_EQ(task->task_area, 0u);
}

// Compares the flag constants offered to scripts with fixed numbers and not with the C++ names, so
// renumbering a flag on the C++ side alone is noticed here.
TEST_F(TaskWords, VocabularyOfTasksHoldsTheFlagValuesAndEveryMethod)
{
    struct Constant {
        const char*   name;
        std::uint32_t value;
    };
    const Constant constants[] = {
        {"Task::NONE", 0},           {"Task::C_SUSPENDED", 0x80000000}, {"Task::SUSPENDED", 0x4000000},
        {"Task::TERMINATED", 0x40000000}, {"Task::TO_START", 0x100},     {"Task::TEMP", 0x200},
        {"Task::LOADED", 0x2000},    {"Task::SKIPED", 0x1000000},
    };
    const WordTableEntry* table = task_vocabulary();
    // The table has no length and ends at the entry whose name is null. A name that is not found
    // gives a null result, so it is checked before use.
    auto find = [&](const char* name) -> const WordTableEntry* {
        for (const WordTableEntry* e = table; e->name; ++e)
            if (std::strcmp(e->name, name) == 0) return e;
        return nullptr;
    };
    for (const Constant& c : constants) {
        SCOPED_TRACE(c.name);
        const WordTableEntry* e = find(c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, std::uint32_t(VOCABULARY_CONSTANT));
        EXPECT_EQ(e->value, c.value);
    }
    int natives = 0;
    for (const WordTableEntry* e = table; e->name; ++e) {
        if (e->kind != VOCABULARY_NATIVE) continue;
        // The bound only rules out a 0 or a small number standing where a function address
        // belongs.
        EXPECT_GT(e->value, 0x100000u) << e->name;
        ++natives;
    }
    EXPECT_EQ(natives, 25);   // the three preparing words, fourteen Task methods, eight TaskStack methods
    EXPECT_EQ(find("Task::SAVED"), nullptr);   // declared by the text, without a value here
}

}  // namespace
}  // namespace vyn::test
