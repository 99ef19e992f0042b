// Tasks started from script code and later resumed by the host from a nested entry.
#include <gtest/gtest.h>

#include "tests/vyn/runtime/machine/task_fixture.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {
namespace {

using TaskNestedResume = TaskFixture;

int child_steps_ = 0;
void child_step_() { ++child_steps_; }

Task* child_ = nullptr;
int   child_result_ = 0;
// The native function of the main task's second step: runs the child from the nested entry and
// leaves the current task to the engine.
void run_child_() { child_result_ = vynTskRun(child_); }

enum class Start { execute, start_word, pass };

TEST_F(TaskNestedResume, AChildStartedByScriptCodeResumesBelowTheNestedEntry)
{
    // child: step, suspend towards its owner, step, push 4, end
    CodeBuffer child;
    child.native(&vyn_native_call0, &child_step_).call(&_vy_SUSP)
        .native(&vyn_native_call0, &child_step_).literal(4).ret();
    set_error_function([](const char*) { return 1; });   // the report of a run inside a run
    for (Start how : {Start::execute, Start::start_word, Start::pass}) {
        SCOPED_TRACE(int(how));
        child_ = vynTskNew();
        child_steps_ = 0;
        CodeBuffer first;   // main's first step starts the child, which suspends back to main
        first.literal(1);
        switch (how) {
        case Start::execute:
            vynTskSetCall(child_, child.start(), 0, nullptr);
            first.literal(CodeBuffer::address(child_)).call(&_vy_EXEC_TSK);
            break;
        case Start::start_word:
            first.literal(0).literal(routine_of(child)).literal(CodeBuffer::address(child_)).call(&_vy_TSK_START);
            break;
        case Start::pass:
            vynTskSetCall(child_, child.start(), 0, nullptr);
            task_sched_append(child_, 0);
            first.literal(0).call(&_vy_EXEC_TSK_ALL);
            break;
        }
        first.literal(2).ret();
        vynTskSetCall(nullptr, first.start(), 0, nullptr);
        ASSERT_EQ(vynTskRun(nullptr), 0);
        ASSERT_EQ(child_steps_, 1);
        ASSERT_EQ(vynTskIsBusy(child_), 1);
        EXPECT_EQ(stack_of(main_task()), (Cells{2, 1}));

        // The second step runs the child from a native call: an entry below the child's image.
        CodeBuffer second;
        second.literal(8).native(&vyn_native_call0, &run_child_).literal(9).ret();
        child_result_ = -1000;
        vynTskSetCall(nullptr, second.start(), 0, nullptr);
        EXPECT_EQ(vynTskRun(nullptr), 0);
        EXPECT_EQ(child_result_, 0);
        EXPECT_EQ(child_steps_, 2);
        EXPECT_EQ(vynTskIsBusy(child_), 0);
        EXPECT_EQ(current_task(), main_task());
        EXPECT_EQ(stack_of(main_task()), (Cells{9, 8}));   // main went on with its own stack
        task_unlink(child_);
        vynTskDelete(child_);
    }
    set_error_function(nullptr);
}

TEST_F(TaskNestedResume, AChildThatSuspendsAgainFromTheNestedEntryGoesBackToTheHost)
{
    CodeBuffer child;
    child.native(&vyn_native_call0, &child_step_).call(&_vy_SUSP)
        .native(&vyn_native_call0, &child_step_).call(&_vy_SUSP)
        .native(&vyn_native_call0, &child_step_).ret();
    set_error_function([](const char*) { return 1; });
    child_ = vynTskNew();
    child_steps_ = 0;
    vynTskSetCall(child_, child.start(), 0, nullptr);
    CodeBuffer first;
    first.literal(CodeBuffer::address(child_)).call(&_vy_EXEC_TSK).ret();
    vynTskSetCall(nullptr, first.start(), 0, nullptr);
    ASSERT_EQ(vynTskRun(nullptr), 0);
    CodeBuffer second;
    second.native(&vyn_native_call0, &run_child_).literal(9).ret();
    vynTskSetCall(nullptr, second.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nullptr), 0);
    EXPECT_EQ(child_result_, STEP_SUSPENDED);   // its owner runs further up: the host gets it
    EXPECT_EQ(child_steps_, 2);
    EXPECT_EQ(stack_of(main_task()), Cells{9});
    EXPECT_EQ(vynTskRun(child_), 0);             // and the host finishes it at the top level
    EXPECT_EQ(child_steps_, 3);
    set_error_function(nullptr);
}

int native_result_ = -1000;
// ( -- ) suspends its task out to the host with this native frame in the image
void suspend_natively_() { native_result_ = vyn_task_suspend_native(1); }

TEST_F(TaskNestedResume, SwitchingToAnImageWithNativeFramesAboveTheNestedEntryIsRefused)
{
    CodeBuffer parked;   // suspended from native code at the top level
    parked.native(&vyn_native_call0, &suspend_natively_).literal(6).ret();
    Task* native_parked = vynTskNew();
    vynTskSetCall(native_parked, parked.start(), 0, nullptr);
    ASSERT_EQ(vynTskRun(native_parked), STEP_SUSPENDED);
    ASSERT_TRUE(native_parked->flags & TASK_C_SUSPENDED);

    CodeBuffer switching;   // run from a nested entry: executes the parked task
    switching.literal(3).literal(CodeBuffer::address(native_parked)).call(&_vy_EXEC_TSK).literal(4).ret();
    child_ = vynTskNew();
    vynTskSetCall(child_, switching.start(), 0, nullptr);
    set_error_function([](const char*) { return 1; });
    CodeBuffer host;
    host.native(&vyn_native_call0, &run_child_).literal(9).ret();
    vynTskSetCall(nullptr, host.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nullptr), 0);
    set_error_function(nullptr);
    EXPECT_EQ(child_result_, ERR_SUSPEND_OVERFLOW);
    EXPECT_EQ(stack_of(main_task()), Cells{9});
    EXPECT_EQ(vynTskIsBusy(native_parked), 1);   // untouched, and resumable from the top level
    native_result_ = -1000;
    EXPECT_EQ(vynTskRun(native_parked), 0);
    EXPECT_EQ(native_result_, 0);
    EXPECT_EQ(stack_of(native_parked), Cells{6});
}

}  // namespace
}  // namespace vyn::test
