/*
 * Runs small routines of emitted machine code as tasks and checks each step's result code along
 * with what it leaves in the task: data stack, flags, frames and schedule counts. A typical test
 * emits a word, attaches it with vynTskSetCall, drives it with vynTskRun and reads the cells back
 * through stack_of. Native callbacks called from the emitted code report through file-level
 * variables, which the tests inspect afterwards. The engine's state is global, so the fixture
 * starts it before a test and stops it after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/vyn/runtime/machine/code_buffer.h"
#include "tests/vyn/runtime/machine/task_fixture.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/support/vyn_print.h"

namespace vyn::test {
namespace {

class TaskTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tasks_start()); }
    void TearDown() override { tasks_stop(); }

    // The running task's stack pointer lives in vyn_saved_dp, and a task's own saved_dp counts
    // only while another one is current. The stack grows down in 4-byte cells towards dp_top,
    // which is its exclusive end, so the result lists the top first: pushing 1 and then 2 gives
    // {2, 1}.
    static Cells stack_of(const Task* task)
    {
        std::uint32_t sp = task == current_task() ? vyn_saved_dp : task->saved_dp;
        Cells cells;
        for (; sp < task->dp_top; sp += 4) cells.push_back(*reinterpret_cast<const std::uint32_t*>(sp));
        return cells;
    }
};

std::string printed_;
// ( value -- )
void print_top_()
{
    // The longest 32-bit value, -2147483648, needs 11 characters and a terminator.
    char text[32];
    vyn_sprintf(text, "%d", int(pop_cell()));
    printed_ += text;
}

// The native pops the 42 it prints, so the finished task has an empty stack. Finishing also clears
// the routine, which is why the second run request has nothing to start and still answers 0.
TEST_F(TaskTest, WordOfEmittedInstructionsRunsAsATask)
{
    CodeBuffer word;
    word.literal(42).native(&vyn_native_call0, &print_top_).ret();
    Task* task = vynTskNew();
    ASSERT_NE(task, nullptr);
    vynTskSetCall(task, word.start(), 0, nullptr);
    printed_.clear();
    EXPECT_EQ(vynTskRun(task), 0);
    EXPECT_EQ(printed_, "42");
    EXPECT_TRUE(task->flags & TASK_TERMINATED);
    EXPECT_EQ(vynTskIsAlive(task), 0);
    EXPECT_EQ(vynTskIsBusy(task), 0);
    EXPECT_EQ(task->routine, 0u);
    EXPECT_TRUE(stack_of(task).empty());
    EXPECT_EQ(vynTskRun(task), 0);   // nothing prepared: nothing runs
    EXPECT_EQ(printed_, "42");
}

// The counter is read after each creation, so the first task gives 1. The restart inside the test
// shows the count going back to 0, and it leaves a started engine for TearDown to stop.
TEST_F(TaskTest, AutomaticNamesCountFromOne)
{
    char name[16];
    vynTskNew();
    task_auto_name(task_name_counter(), name);
    EXPECT_STREQ(name, "_tsk000001");
    vynTskNew();
    task_auto_name(task_name_counter(), name);
    EXPECT_STREQ(name, "_tsk000002");
    tasks_stop();
    ASSERT_TRUE(tasks_start());
    EXPECT_EQ(task_name_counter(), 0u);
}

// The first argument ends up on top of the stack: the native takes the 7, and 8 and 9 stay in that
// order. The exact comparison also shows that no other cell was pushed.
TEST_F(TaskTest, PreparedArgumentsAreAllTheDataStackHolds)
{
    CodeBuffer word;
    word.native(&vyn_native_call0, &print_top_).ret();
    Task* task = vynTskNew();
    const std::uint32_t args[] = {7, 8, 9};
    vynTskSetCall(task, word.start(), 3, args);
    printed_.clear();
    EXPECT_EQ(vynTskRun(task), 0);
    EXPECT_EQ(printed_, "7");
    EXPECT_EQ(stack_of(task), (Cells{8, 9}));
}

// The 1 pushed before the suspension must still lie under the 2 pushed after it. Both rounds use
// the same task, so a finished task must also accept a new call; only the argument of run_deep
// differs between them.
TEST_F(TaskTest, SuspendedTaskFinishesOnTheNextStep)
{
    CodeBuffer word;
    word.literal(1).call(&_vy_SUSPG).literal(2).ret();
    Task* task = vynTskNew();
    for (int deeper : {0, 16}) {
        SCOPED_TRACE(deeper);
        vynTskSetCall(task, word.start(), 0, nullptr);
        EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
        EXPECT_EQ(vynTskIsBusy(task), 1);
        EXPECT_EQ(vynTskIsAlive(task), 1);
        EXPECT_EQ(run_deep(task, deeper), 0);
        EXPECT_EQ(vynTskIsBusy(task), 0);
        EXPECT_EQ(vynTskIsAlive(task), 0);
        EXPECT_EQ(stack_of(task), (Cells{2, 1}));
    }
}

Task* nested_task_ = nullptr;
// Starts at a value the test does not expect, so a native that was not reached cannot pass for a
// step that returned 0.
int   nested_result_ = -1000;
// The nested step makes another task current. The earlier one is set again before returning,
// because the calling word goes on with that task's data stack.
void run_nested_()
{
    Task* before = current_task();
    nested_result_ = vynTskRun(nested_task_);
    vynTskSetCurrent(before);
}

// The task is suspended in a step started by the test itself and resumed from inside a native
// call, where the machine stack is already deeper. That stack grows down, which fits the negative
// entry_shift. The host's own cells, 4 over 3, must come through the nested step unchanged.
TEST_F(TaskTest, TaskResumedFromADeeperEntryContinues)
{
    CodeBuffer function;
    emit_framed_suspension(function);
    CodeBuffer word;
    word.literal(0x5A).call(function.start()).ret();
    nested_task_ = vynTskNew();
    vynTskSetCall(nested_task_, word.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nested_task_), STEP_SUSPENDED);

    CodeBuffer host;   // the second step runs from inside a native call of another word
    host.literal(3).literal(4).native(&vyn_native_call0, &run_nested_).ret();
    vynTskSetCall(nullptr, host.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nullptr), 0);
    EXPECT_EQ(nested_result_, 0);
    EXPECT_LT(nested_task_->entry_shift, 0);
    EXPECT_EQ(stack_of(nested_task_), Cells{0x5A});
    EXPECT_EQ(stack_of(main_task()), (Cells{4, 3}));
}

TEST_F(TaskTest, TryBlockOfATaskResumedFromADeeperEntryCatches)
{
    CodeBuffer word;   // suspended inside a try block, throws once resumed
    // The value of the mov follows its one opcode byte, so it starts at offset 1. It is emitted as
    // 0 because the catch address is known only once the code before it has been laid down; the
    // memcpy below fills it in before the word runs.
    std::uint32_t patch = word.here() + 1;
    word.mov(EAX, 0).call(&_vynRtTryBeg).call(&_vy_SUSPG)
        .literal(std::uint32_t(-7)).literal(0).call(&_vy_THROW)
        .literal(0xBAD).ret();
    std::uint32_t catch_at = word.here();
    word.literal(1).ret();
    std::memcpy(reinterpret_cast<void*>(patch), &catch_at, 4);
    Task* task = vynTskNew();
    vynTskSetCall(task, word.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
    EXPECT_EQ(run_step_nested(task), 0);
    EXPECT_LT(task->entry_shift, 0);
    // Control reached the catch code: the thrown -7 lies under the 1 pushed there, and 0xBAD was
    // skipped.
    EXPECT_EQ(stack_of(task), (Cells{1, std::uint32_t(-7)}));
    EXPECT_EQ(task->ep, 0u);
}

void fail_now_() { vyn_fail(ERR_NULL_POINTER); }

// While the task is suspended, its try block and block level stay recorded in it. The failure
// after the resumption must clear them all, or the task would keep referring to frames of a
// machine stack that is gone.
TEST_F(TaskTest, ResumedTaskThatFailsKeepsNoFramesOfItsImage)
{
    FunctionRecord function("f");
    CodeBuffer unreached;
    unreached.ret();
    CodeBuffer word;   // suspended inside a function, a block and a try block; fails once resumed
    word.mov(EAX, function.address()).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter)
        .mov(EAX, 1).mov(ESI, 0).mov(ECX, 1).mov(EDX, 0xB10C).call(&_vynRtBlkEnter)
        .mov(EAX, unreached.start()).call(&_vynRtTryBeg)
        .call(&_vy_SUSPG)
        .native(&vyn_native_call0, &fail_now_)
        .literal(0xBAD).ret();
    // The replacement answers 1 without showing the message. It is a global setting, so the old
    // function is put back at the end.
    HostMessageFunction old = set_error_function([](const char*) { return 1; });
    Task* task = vynTskNew();
    vynTskSetCall(task, word.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
    EXPECT_NE(task->ep, 0u);
    EXPECT_EQ(task->blk_lev, 1);
    EXPECT_EQ(vynTskRun(task), ERR_NULL_POINTER);
    EXPECT_EQ(task->ep, 0u);
    EXPECT_EQ(task->fnc_word, 0u);
    EXPECT_EQ(task->blk_lev, 0);
    EXPECT_EQ(task->dyn_blk_hd, 0u);
    set_error_function(old);
    errors_shutdown();
}

// The locals alone take one cell more than the capacity holds: with 4096 bytes it would be 4096 /
// 4 + 1 = 1025 cells, or 4100 bytes. The suspension then fails with an error, and the task must
// not count as busy, since nothing resumable was saved.
TEST_F(TaskTest, ParkedImageLargerThanTheCapacityFails)
{
    CodeBuffer word;
    word.mov(EDX, 0).mov(EAX, std::uint32_t(-1)).mov(ESI, 0).mov(ECX, vyn_task_capacity / 4 + 1)
        .call(&_vynRtFncLocsEnter)
        .call(&_vy_SUSPG)
        .jmp(&_vynRtFncExit);
    Task* task = vynTskNew();
    vynTskSetCall(task, word.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), ERR_SUSPEND_OVERFLOW);
    EXPECT_EQ(vynTskIsBusy(task), 0);
}

// vynCallFnc must return with the routine finished, so the suspension word has no effect here and
// both literals are on the stack after a single call.
TEST_F(TaskTest, SuspensionForbiddenDuringASynchronousCall)
{
    CodeBuffer word;
    word.literal(1).call(&_vy_SUSPG).literal(2).ret();
    EXPECT_EQ(vynCallFnc(word.start(), 0, nullptr), 0);
    EXPECT_EQ(stack_of(current_task()), (Cells{2, 1}));
}

// The child's 7 lands on the parent's stack between the 5 pushed before the call and the 6 pushed
// after it. Control is back with the main task although the child ran inside its step.
TEST_F(TaskTest, ExecutedTaskGetsTheArgumentsAndHandsBackItsResults)
{
    CodeBuffer child;
    child.literal(7).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, child.start(), 0, nullptr);
    CodeBuffer parent;
    parent.literal(5).literal(CodeBuffer::address(task)).call(&_vy_EXEC_TSK).literal(6).ret();
    vynTskSetCall(nullptr, parent.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nullptr), 0);
    EXPECT_EQ(current_task(), main_task());
    EXPECT_EQ(stack_of(main_task()), (Cells{6, 7, 5}));
    EXPECT_TRUE(task->flags & TASK_TERMINATED);
}

// The first execution brings back 1 when the child suspends, the second resumes it behind that
// point and brings back 2, so the parent ends with {2, 1}.
TEST_F(TaskTest, SuspendingChildReturnsToItsOwnerAndIsResumedLater)
{
    CodeBuffer child;
    child.literal(1).call(&_vy_SUSP).literal(2).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, child.start(), 0, nullptr);
    CodeBuffer parent;
    parent.literal(CodeBuffer::address(task)).call(&_vy_EXEC_TSK)
        .literal(CodeBuffer::address(task)).call(&_vy_EXEC_TSK).ret();
    vynTskSetCall(nullptr, parent.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nullptr), 0);
    EXPECT_EQ(stack_of(main_task()), (Cells{2, 1}));
    EXPECT_EQ(vynTskIsBusy(task), 0);
    EXPECT_TRUE(task->flags & TASK_TERMINATED);
}

int passes_left_ = 0;
int runs_[2] = {0, 0};
// The result is tested after a pass has run, so a start value of 9 gives nine passes: the calls
// return 8 down to 0, and 0 ends the loop.
std::uint32_t next_pass_() { return std::uint32_t(--passes_left_); }
void count_a_() { ++runs_[0]; }
void count_b_() { ++runs_[1]; }

// The emitted loop has no exit: it counts, suspends, and on resumption jumps back to count again.
// Each run of the task therefore adds exactly one.
std::uint32_t counting_routine(void (*count)())
{
    CodeBuffer c;
    std::uint32_t loop = c.here();
    c.native(&vyn_native_call0, count).call(&_vy_SUSP).jmp(loop);
    return c.start();
}

// A task of priority n is run once in n + 1 passes. Over nine passes, priority 0 gives 9 runs and
// priority 2 gives 9 / 3 = 3.
TEST_F(TaskTest, SchedulingPassesFollowThePriorities)
{
    Task* a = vynTskNew();
    Task* b = vynTskNew();
    vynTskSetCall(a, counting_routine(&count_a_), 0, nullptr);
    vynTskSetCall(b, counting_routine(&count_b_), 0, nullptr);
    task_sched_append(a, 0);
    task_sched_append(b, 2);
    CodeBuffer host;
    std::uint32_t loop = host.here();
    // The callback's return value is taken straight from EAX by the emitted test. The jump
    // distance counts from the end of its own 4-byte field, hence the + 4, and host.here() has to
    // be read after the opcode bytes before it in the chain are emitted.
    host.literal(0).call(&_vy_EXEC_TSK_ALL)
        .native(&vyn_native_call0, reinterpret_cast<void (*)()>(&next_pass_))
        .bytes({0x85, 0xC0, 0x0F, 0x85}).cell(loop - (host.here() + 4))   // test eax, eax; jnz loop
        .ret();
    passes_left_ = 9;
    runs_[0] = runs_[1] = 0;
    vynTskSetCall(nullptr, host.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nullptr), 0);
    EXPECT_EQ(runs_[0], 9);
    EXPECT_EQ(runs_[1], 3);
    EXPECT_EQ(current_task(), main_task());
}

TEST_F(TaskTest, PassOverAnEmptyScheduleIsOverAtOnce)
{
    CodeBuffer host;
    host.literal(0).call(&_vy_EXEC_TSK_ALL).literal(8).ret();
    vynTskSetCall(nullptr, host.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nullptr), 0);
    EXPECT_EQ(schedule_pick(), PASS_OVER);
    EXPECT_EQ(stack_of(main_task()), Cells{8});
}

// The 3 is consumed as the number of run requests to skip. Skipped and finished runs both return
// 0, so only the flag and the busy state tell them apart; the fourth request resumes the task and
// ends it.
TEST_F(TaskTest, SkippedRunsCountDown)
{
    CodeBuffer word;
    word.literal(3).call(&_vy_SUSPNG).literal(2).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, word.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vynTskRun(task), 0);
        EXPECT_TRUE(task->flags & TASK_SKIPED);
        EXPECT_EQ(vynTskIsBusy(task), 1);
    }
    EXPECT_EQ(vynTskRun(task), 0);
    EXPECT_FALSE(task->flags & TASK_SKIPED);
    EXPECT_EQ(vynTskIsBusy(task), 0);
}

// The fault inside the step comes back as the result of vynTskRun. Repeating it on one task shows
// that a failed step leaves the task ready for another call.
TEST_F(TaskTest, ErrorInATaskStepIsItsResult)
{
    CodeBuffer word;
    word.literal(0x10).bytes({0x8B, 0x03, 0x8B, 0x00, 0x89, 0x03}).ret();
    Task* task = vynTskNew();
    for (int round = 0; round < 3; ++round) {
        vynTskSetCall(task, word.start(), 0, nullptr);
        EXPECT_EQ(vynTskRun(task), ERR_ACCESS_VIOLATION);
    }
}

// Taking a task from the pool resets its flags to TASK_POOLED alone, so whoever takes it has to
// mark it TASK_TEMP again. The main task is exempt from deletion: the call returns 0 and it stays
// in the ready list.
TEST_F(TaskTest, TemporaryTasksAreRecycled)
{
    Task* first = task_take_temporary();
    first->flags |= TASK_TEMP;
    task_recycle(first);
    EXPECT_EQ(first->list, &free_list());
    Task* again = task_take_temporary();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->flags, std::uint32_t(TASK_POOLED));
    EXPECT_EQ(again->list, &ready_list());
    EXPECT_EQ(vynTskDelete(main_task()), 0);
    EXPECT_EQ(main_task()->list, &ready_list());
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {

// A call of no routine (a lookup that found none) is reported and enters nothing.
TEST_F(TaskTest, CallOfNoRoutineIsANullPointerError)
{
    // The handler must convert to a plain function pointer, so it can capture nothing and needs a
    // static string. That string outlives the test body and is cleared for repeated runs.
    static std::string reported;
    reported.clear();
    HostMessageFunction old = set_error_function([](const char* text) {
        reported = text;
        return 1;
    });
    // An argument is supplied on purpose: the empty stack checked below shows that it was not left
    // behind by the refused call.
    const std::uint32_t args[1] = {5};
    EXPECT_EQ(vynCallFnc(0, 1, args), ERR_NULL_POINTER);
    EXPECT_NE(reported.find("NULL pointer"), std::string::npos) << reported;
    EXPECT_EQ(stack_of(current_task()), Cells{});
    set_error_function(old);
    errors_shutdown();
}

}  // namespace vyn::test
