// Suspension from native code, restored images, refused suspensions, nested runs and the trace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/vyn/runtime/machine/task_fixture.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {
namespace {

class TaskSuspension : public TaskFixture {};

int native_result_ = -1000;
int native_after_ = 0;
// ( -- ) a native routine that suspends its task out to the host and goes on when resumed
void suspend_natively_()
{
    native_after_ = 0;
    push_cell(10);
    native_result_ = vyn_task_suspend_native(1);
    push_cell(11 + std::uint32_t(native_after_++));
}

TEST_F(TaskSuspension, NativeRoutineSuspendsWithItsFrames)
{
    CodeBuffer word;
    word.literal(1).native(&vyn_native_call0, &suspend_natively_).literal(2).ret();
    Task* task = vynTskNew();
    for (int deeper : {0, 12}) {
        SCOPED_TRACE(deeper);
        native_result_ = -1000;
        vynTskSetCall(task, word.start(), 0, nullptr);
        EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
        EXPECT_TRUE(task->flags & TASK_C_SUSPENDED);
        EXPECT_EQ(native_result_, -1000);   // not returned yet
        EXPECT_EQ(run_deep(task, deeper), 0);
        EXPECT_EQ(native_result_, 0);
        EXPECT_FALSE(task->flags & TASK_C_SUSPENDED);
        EXPECT_EQ(stack_of(task), (Cells{2, 11, 10, 1}));
    }
}

TEST_F(TaskSuspension, NativeSuspensionOfAChildGoesOutToTheHost)
{
    CodeBuffer child;
    child.native(&vyn_native_call0, &suspend_natively_).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, child.start(), 0, nullptr);
    CodeBuffer parent;
    parent.literal(CodeBuffer::address(task)).call(&_vy_EXEC_TSK).literal(5).ret();
    vynTskSetCall(nullptr, parent.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nullptr), STEP_SUSPENDED);
    EXPECT_EQ(current_task(), task);
    EXPECT_EQ(vynTskRun(task), 0);   // the child ends and hands its results back to its owner
    EXPECT_EQ(native_result_, 0);
    EXPECT_EQ(current_task(), main_task());
    EXPECT_EQ(stack_of(main_task()), (Cells{5, 11, 10}));
}

TEST_F(TaskSuspension, ExecutingATaskWithNothingToRunGoesOn)
{
    Task* task = vynTskNew();
    CodeBuffer parent;
    parent.literal(1).literal(CodeBuffer::address(task)).call(&_vy_EXEC_TSK).literal(2).ret();
    vynTskSetCall(nullptr, parent.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nullptr), 0);
    EXPECT_EQ(stack_of(main_task()), (Cells{2, 1}));
    EXPECT_EQ(current_task(), main_task());
}

Task* nested_task_ = nullptr;
int nested_result_ = 0;
void run_nested_()
{
    Task* before = current_task();
    nested_result_ = vynTskRun(nested_task_);
    vynTskSetCurrent(before);
}

TEST_F(TaskSuspension, NativeFramesAreNeverMovedToADeeperEntry)
{
    CodeBuffer word;
    word.native(&vyn_native_call0, &suspend_natively_).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, word.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
    EXPECT_EQ(run_step_nested(task), ERR_SUSPEND_OVERFLOW);
    EXPECT_EQ(vynTskIsBusy(task), 1);   // still parked, resumable from the host
    EXPECT_EQ(vynTskRun(task), 0);
    EXPECT_EQ(stack_of(task), (Cells{11, 10}));
}

TEST_F(TaskSuspension, RestoredImageIsRebasedWhereItResumes)
{
    CodeBuffer function;   // a frame with an argument, suspended inside
    function.mov(EDX, 0x99).mov(EAX, std::uint32_t(-1)).mov(ESI, 1).mov(ECX, 0)
        .call(&_vynRtFncLocsEnter)
        .call(&_vy_SUSPG)
        .bytes({0x8B, 0x45, 0x00})   // mov eax, [ebp]: the argument, through the re-based frame
        .literal(0).bytes({0x89, 0x03})
        .jmp(&_vynRtFncExit);
    CodeBuffer word;   // inside a try block; the function's result is thrown as the code
    std::uint32_t patch = word.here() + 1;
    word.mov(EAX, 0).call(&_vynRtTryBeg).literal(0x5A).call(function.start())
        .literal(0).call(&_vy_THROW).literal(0xBAD).ret();
    std::uint32_t catch_at = word.here();
    word.ret();
    std::memcpy(reinterpret_cast<void*>(patch), &catch_at, 4);
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested);
        nested_task_ = vynTskNew();
        vynTskSetCall(nested_task_, word.start(), 0, nullptr);
        EXPECT_EQ(vynTskRun(nested_task_), STEP_SUSPENDED);
        // As a save leaves it: stack addresses of another run, the rebase bit set.
        nested_task_->flags |= TASK_REBASE;
        ASSERT_NE(nested_task_->ep, 0u);
        nested_task_->ep = 0x00400000 - (nested_task_->rs_base - nested_task_->ep);
        nested_task_->rs_base = 0x00400000;
        nested_task_->rs_sp = 0x00400000 - nested_task_->rs_saved;
        nested_task_->entry_sp = 0x00500000;
        nested_task_->entry_shift = 0;
        if (nested) {
            CodeBuffer host;
            host.native(&vyn_native_call0, &run_nested_).ret();
            vynTskSetCall(nullptr, host.start(), 0, nullptr);
            EXPECT_EQ(vynTskRun(nullptr), 0);
        } else {
            nested_result_ = vynTskRun(nested_task_);
        }
        EXPECT_EQ(nested_result_, 0);
        EXPECT_FALSE(nested_task_->flags & TASK_REBASE);
        EXPECT_NE(nested_task_->rs_base, 0x00400000u);
        EXPECT_EQ(stack_of(nested_task_), Cells{0x5A});
    }
}

TEST_F(TaskSuspension, RefusedSuspensionIsReported)
{
    static const FunctionRecord worker("worker");
    capture_printing();
    CodeBuffer plain;
    plain.literal(1).call(&_vy_SUSPG).literal(2).ret();
    EXPECT_EQ(vynCallFnc(plain.start(), 0, nullptr), 0);
    EXPECT_EQ(printed(), "attempt to suspend task while suspend is forbiden\n");

    printed().clear();
    CodeBuffer in_function;   // inside a function: the warning names it
    in_function.mov(EAX, worker.address()).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter)
        .native(&vyn_native_call0, &suspend_natively_)
        .jmp(&_vynRtFncExit);
    EXPECT_EQ(vynCallFnc(in_function.start(), 0, nullptr), 0);
    EXPECT_EQ(printed(), "attempt to suspend task while suspend is forbiden,  task main funcion is \"worker\"\n");
    EXPECT_EQ(native_result_, 0);
}

// Only the warning "suspend" (0x100) reports a refused suspension; the other warnings do not.
TEST_F(TaskSuspension, RefusedSuspensionIsReportedUnderTheSuspendWarningOnly)
{
    struct Warnings : BootCompilerServices {
        std::uint32_t bits = 0;
        std::uint32_t warning_option() override { return bits; }
    } warnings;
    CompilerServicesI* old = set_compiler_services(&warnings);
    capture_printing();
    CodeBuffer plain;
    plain.literal(1).call(&_vy_SUSPG).literal(2).ret();
    for (std::uint32_t bits : {0x0u, 0x20u, 0xA20u, 0x100u}) {
        warnings.bits = bits;
        printed().clear();
        EXPECT_EQ(vynCallFnc(plain.start(), 0, nullptr), 0);
        EXPECT_EQ(printed(), bits & 0x100 ? "attempt to suspend task while suspend is forbiden\n" : "") << bits;
        pop_cell();
        pop_cell();
    }
    set_compiler_services(old);
}

TEST_F(TaskSuspension, RunWhileThreadedCodeRunsIsReportedAndGoesOn)
{
    static const FunctionRecord worker("worker");
    CodeBuffer child;
    child.literal(4).ret();
    nested_task_ = vynTskNew();
    struct Case {
        bool        in_function;
        const char* text;
    };
    for (const Case& c : {Case{false, "attempt to run two or more VYN programs simultaneosly"},
                          Case{true, "attempt to run two or more VYN programs simultaneoslytask main funcion is \"worker\""}}) {
        SCOPED_TRACE(c.text);
        vynTskSetCall(nested_task_, child.start(), 0, nullptr);
        CodeBuffer host;
        if (c.in_function) host.mov(EAX, worker.address()).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter);
        host.native(&vyn_native_call0, &run_nested_);
        if (c.in_function) host.jmp(&_vynRtFncExit);
        else host.ret();
        vynTskSetCall(nullptr, host.start(), 0, nullptr);
        EXPECT_EQ(vynTskRun(nullptr), 0);
        EXPECT_EQ(nested_result_, 0);
        EXPECT_EQ(stack_of(nested_task_), Cells{4});
        EXPECT_NE(std::string(error_message_text()).find(c.text), std::string::npos);
    }
}

TEST_F(TaskSuspension, TraceShowsTheParkedImage)
{
    static const FunctionRecord worker("worker");
    CodeBuffer function;   // a frame and a try frame, suspended inside both
    function.mov(EDX, worker.address()).mov(EAX, std::uint32_t(-1)).mov(ESI, 1).mov(ECX, 1)
        .call(&_vynRtFncLocsEnter)
        .mov(EAX, 0x100020).call(&_vynRtTryBeg)
        .call(&_vy_SUSPG)
        .mov(EAX, 0).call(&_vynRtTryEnd)
        .jmp(&_vynRtFncExit);
    CodeBuffer word;
    word.literal(3).call(function.start()).ret();
    Task* task = vynTskNew();
    capture_printing();
    task_trace_dump(task, "Task");
    char head[64];
    std::snprintf(head, sizeof head, "Task task %08X", unsigned(CodeBuffer::address(task)));
    EXPECT_EQ(printed(), std::string(head) + " is started.\n");

    vynTskSetCall(task, word.start(), 0, nullptr);
    ASSERT_EQ(vynTskRun(task), STEP_SUSPENDED);
    printed().clear();
    task_trace_dump(task, "Task");
    const std::string& text = printed();
    EXPECT_EQ(text.rfind(std::string(head) + " fnc \"worker\" is suspended:\n", 0), 0u);
    std::size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_EQ(lines, 1 + task->rs_saved / 4 + 1);
    const char* marks[] = {" <-- return after suspend", " <-- vynTskTermRet", " <-- lp", " <-- frame old rp",
                           " <-- frame old lp", " <-- frame old blk lev", " <-- frame old fnc word",
                           " <-- frame old fnc area", " <-- frame old dyn blk hd", " <-- sp", " <-- ep old rp",
                           " <-- ep old ep", " <-- ep old lp", " <-- ep old blk lev", " <-- ep old fnc word",
                           " <-- ep old fnc area", " <-- ep old dyn blk hd", " <-- ep old sp", " <-- ep exc dp"};
    for (const char* mark : marks) {
        SCOPED_TRACE(mark);
        EXPECT_NE(text.find(std::string(mark) + "\n"), std::string::npos);
    }
    char first[48];
    std::snprintf(first, sizeof first, "  %08X: ", unsigned(task->rs_sp));
    EXPECT_NE(text.find(first), std::string::npos);

    EXPECT_EQ(vynTskRun(task), 0);
    printed().clear();
    task_trace_dump(task, "Task");
    EXPECT_EQ(printed(), std::string(head) + " is terminated.\n");
}

TEST_F(TaskSuspension, TraceFollowsRunsAndSwitches)
{
    CodeBuffer child;
    child.ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, child.start(), 0, nullptr);
    CodeBuffer parent;
    parent.literal(CodeBuffer::address(task)).call(&_vy_EXEC_TSK).ret();
    vynTskSetCall(nullptr, parent.start(), 0, nullptr);
    capture_printing();
    set_task_trace(true);
    EXPECT_EQ(vynTskRun(nullptr), 0);
    set_task_trace(false);
    const std::string& text = printed();
    std::size_t run = text.find("Task task ");
    std::size_t parent_at = text.find("Parent task ");
    std::size_t child_at = text.find("Child task ");
    EXPECT_NE(run, std::string::npos);
    EXPECT_LT(run, parent_at);
    EXPECT_LT(parent_at, child_at);
    EXPECT_NE(parent_at, std::string::npos);
    EXPECT_NE(child_at, std::string::npos);
}

// A task run by a lean exec leaves its owner's image on the machine stack. Whatever the task turns
// on meanwhile that the switch must heed (the trace, the debugger, its own abort) sends its next
// suspension through the general path, which puts that image in its block first; the owner then
// goes on with its own stack; its next exec of the child, with the trace on, is traced too, and
// resumes the child (an aborted one has ended).
TEST_F(TaskSuspension, WhatATaskTurnsOnBelowItsParkedOwnerReachesItsNextSuspension)
{
    enum class TurnOn { trace, debugger, abort };
    static TurnOn how;
    static int    resumed;
    const struct {
        TurnOn turn;
        int    traces;   // switches and ends traced in the owner's step
        int    resumed;  // by the third exec
    } cases[] = {
        {TurnOn::trace, 3, 1},
        {TurnOn::debugger, 0, 1},
        {TurnOn::abort, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.turn));
        how = c.turn;
        resumed = 0;
        CodeBuffer code;   // suspend; turn it on, suspend; count, end
        code.call(&_vy_SUSP)
            .native(&vyn_native_call0, +[] {
                if (how == TurnOn::trace) set_task_trace(true);
                if (how == TurnOn::debugger) machine().flags |= MACHINE_DEBUG;
                if (how == TurnOn::abort) task_abort(current_task());
            })
            .call(&_vy_SUSP)
            .native(&vyn_native_call0, +[] { ++resumed; })
            .ret();
        Task* child = vynTskNew();
        vynTskSetCall(child, code.start(), 0, nullptr);
        CodeBuffer parent;   // the second exec is the lean one that parks main in place
        parent.literal(1);
        for (int i = 0; i < 3; ++i) parent.literal(CodeBuffer::address(child)).call(&_vy_EXEC_TSK);
        parent.literal(2).ret();
        vynTskSetCall(nullptr, parent.start(), 0, nullptr);
        capture_printing();
        EXPECT_EQ(vynTskRun(nullptr), 0);
        set_task_trace(false);
        machine().flags &= ~MACHINE_DEBUG;
        EXPECT_EQ(vyn_parked_in_place, 0u);
        EXPECT_EQ(stack_of(main_task()), (Cells{2, 1}));
        int traces = 0;
        for (std::size_t at = 0; (at = printed().find("Parent task ", at)) != std::string::npos; ++at) ++traces;
        EXPECT_EQ(traces, c.traces) << printed();
        EXPECT_EQ(resumed, c.resumed);
        EXPECT_EQ(vynTskIsBusy(child), 0);
        task_unlink(child);
        vynTskDelete(child);
    }
}

// The lean switches copy a child's image out at its suspension and back at the next exec, short
// and long images by different code: every cell of an image of each size comes back as it was,
// in both rounds (the second resumed by the exec that leaves its owner parked in place).
TEST_F(TaskSuspension, ImagesOfEverySizeComeBackWholeThroughTheLeanSwitches)
{
    static int           pushed;   // cells the child pushes on the machine stack before suspending
    static int           rounds;
    static int           whole;    // rounds whose cells all came back
    static std::uint32_t parked;   // the task parked in place while the second round checks
    for (int n : {0, 6, 7, 14, 15, 40}) {
        SCOPED_TRACE(n);
        pushed = n;
        rounds = whole = 0;
        parked = 0;
        CodeBuffer child(4096);
        for (std::uint32_t round = 1; round <= 2; ++round) {
            for (int i = 0; i < n; ++i) child.bytes({0x68}).cell(round * 0x100 + std::uint32_t(i));   // push imm32
            child.call(&_vy_SUSP);
            for (int i = 0; i < n; ++i) child.bytes({0x58, 0x83, 0xEB, 0x04, 0x89, 0x03});   // pop eax; to the data stack
            child.native(&vyn_native_call0, +[] {
                ++rounds;
                bool all = true;
                for (int i = 0; i < pushed; ++i) all &= pop_cell() == std::uint32_t(rounds) * 0x100 + std::uint32_t(i);
                whole += all;
                if (rounds == 2) parked = vyn_parked_in_place;
            });
        }
        child.ret();
        Task* task = vynTskNew();
        vynTskSetCall(task, child.start(), 0, nullptr);
        CodeBuffer parent;
        parent.literal(1);
        for (int i = 0; i < 3; ++i) parent.literal(CodeBuffer::address(task)).call(&_vy_EXEC_TSK);
        parent.literal(2).ret();
        vynTskSetCall(nullptr, parent.start(), 0, nullptr);
        EXPECT_EQ(vynTskRun(nullptr), 0);
        EXPECT_EQ(rounds, 2);
        EXPECT_EQ(whole, 2);
        EXPECT_EQ(parked, CodeBuffer::address(main_task()));
        EXPECT_EQ(stack_of(main_task()), (Cells{2, 1}));
        EXPECT_EQ(vynTskIsBusy(task), 0);
        task_unlink(task);
        vynTskDelete(task);
    }
}

}  // namespace
}  // namespace vyn::test
