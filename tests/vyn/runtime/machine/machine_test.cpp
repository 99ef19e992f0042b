/*
 * Runs short hand-assembled x86 words on the machine and checks the result code, the data stack
 * and the machine's globals afterwards. Small builders emit words that either test their operands
 * and jump to a trap or let the processor fault, and both ways must end in the same kind of
 * machine error. In the emitted code EBX points at the top data stack cell, with older cells at
 * higher addresses. Native callbacks report through file-level variables, which most tests reset
 * before a run. A word leaves its cells behind, so tests that run several words set vyn_saved_dp
 * back to dp_top where they need an empty stack.
 */
#include "tests/vyn/runtime/machine/machine_fixture.h"

#include <climits>
#include <string>

#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {
namespace {

using Cells = std::vector<std::uint32_t>;

// ( address -- 1 ) with the assigning words' rule: the address must lie above 1 MB.
std::uint32_t checked_address_word()
{
    CodeBuffer c;
    // The comparison is unsigned and strict: 0x100000 itself falls through to the trap, 0x100001
    // passes. The skip is 6 because the indirect jump takes two opcode bytes and a four-byte
    // address; change one and the other must follow.
    c.bytes({0x8B, 0x03})                                 // mov eax, [ebx]
        .bytes({0x3D}).cell(MACHINE_LOW_ADDRESS)          // cmp eax, 0x100000
        .bytes({0x77, 0x06})                              // ja +6
        .bytes({0xFF, 0x25}).cell(CodeBuffer::address(&vyn_trap_null_vector))
        .bytes({0xC7, 0x03}).cell(1)                      // mov dword [ebx], 1
        .ret();
    // The word runs after c has gone out of scope, so the builders rely on emitted code outliving
    // its CodeBuffer.
    return c.start();
}

// ( a b -- a/b ), checked or plain
std::uint32_t division_word(bool checked)
{
    CodeBuffer c;
    // The divisor is on top, the dividend one cell deeper.
    c.bytes({0x8B, 0x43, 0x04})                           // mov eax, [ebx+4]
        .bytes({0x8B, 0x0B});                             // mov ecx, [ebx]
    // A nonzero divisor skips the six-byte jump through the trap vector. Without this test a zero
    // reaches idiv and the processor's fault has to be turned into the error.
    if (checked)
        c.bytes({0x85, 0xC9, 0x75, 0x06})                 // test ecx, ecx; jnz +6
            .bytes({0xFF, 0x25}).cell(CodeBuffer::address(&vyn_trap_divide_vector));
    // idiv divides the 64-bit EDX:EAX, so cdq must first spread the dividend's sign into EDX.
    // Dropping the divisor makes the dividend's cell the top, which the quotient then overwrites;
    // the drop must leave EAX alone.
    c.bytes({0x99, 0xF7, 0xF9})                           // cdq; idiv ecx
        .drop()
        .bytes({0x89, 0x03})                              // mov [ebx], eax
        .ret();
    return c.start();
}

// ( address -- value ), plain
std::uint32_t load_word()
{
    CodeBuffer c;
    // The top cell is written only after the load has succeeded, so a faulting load leaves the
    // address on the stack.
    c.bytes({0x8B, 0x03, 0x8B, 0x00, 0x89, 0x03}).ret();  // mov eax,[ebx]; mov eax,[eax]; mov [ebx],eax
    return c.start();
}

// A word that pushes its arguments and calls another.
std::uint32_t applying(Cells arguments, std::uint32_t word)
{
    CodeBuffer c;
    for (std::uint32_t a : arguments) c.literal(a);
    // A jump, not a call: the word's own ret then goes straight back to the entry. The last
    // argument ends up on top.
    c.jmp(word);
    return c.start();
}

TEST_F(MachineTest, WordOfEmittedInstructionsPushesItsLiteral)
{
    CodeBuffer c;
    c.literal(42).ret();
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(stack(), Cells{42});
}

TEST_F(MachineTest, FaultsAndChecksBecomeMachineErrorsRepeatedly)
{
    struct Case {
        const char*   what;
        Cells         arguments;
        std::uint32_t word;
        int           result;
    };
    // INT_MIN / -1 would be 2147483648, which does not fit in 32 bits; idiv raises the same
    // processor exception for that as for a zero divisor, hence the same error code.
    const Case cases[] = {
        {"checked address 1 MB", {0x100000}, checked_address_word(), ERR_NULL_POINTER},
        {"checked address 0", {0}, checked_address_word(), ERR_NULL_POINTER},
        {"checked address above 1 MB", {0x100001}, checked_address_word(), 0},
        {"checked division by zero", {7, 0}, division_word(true), ERR_DIVISION_BY_ZERO},
        {"checked division", {7, 2}, division_word(true), 0},
        {"plain division by zero", {7, 0}, division_word(false), ERR_DIVISION_BY_ZERO},
        {"plain INT_MIN / -1", {std::uint32_t(INT_MIN), std::uint32_t(-1)}, division_word(false), ERR_DIVISION_BY_ZERO},
        {"plain load from 0x10", {0x10}, load_word(), ERR_ACCESS_VIOLATION},
        {"execute 0", {0}, CodeBuffer::address(&_vy_EXECUTE), ERR_NULL_POINTER},
    };
    // Repeating the table shows that recovering from one fault leaves the machine able to take the
    // next, and that successes in between are not tainted by earlier errors.
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            vyn_saved_dp = task_.dp_top;
            EXPECT_EQ(run_word(applying(c.arguments, c.word)), c.result);
            EXPECT_EQ(machine().result, c.result);
            EXPECT_EQ(vyn_execute_depth, 0u);
        }
    }
    EXPECT_EQ(vyn_entry_level, 0u);
}

TEST_F(MachineTest, CheckedVariantsReachTheirResults)
{
    EXPECT_EQ(run_word(applying({0x100001}, checked_address_word())), 0);
    EXPECT_EQ(stack(), Cells{1});
    vyn_saved_dp = task_.dp_top;
    // idiv truncates towards zero: -7 / 2 is -3 with remainder -1, where rounding down would give
    // -4.
    EXPECT_EQ(run_word(applying({std::uint32_t(-7), 2}, division_word(true))), 0);
    EXPECT_EQ(stack(), Cells{std::uint32_t(-3)});
}

TEST_F(MachineTest, DeepRecursionHitsTheGuardPage)
{
    CodeBuffer c;
    // Taken before anything is emitted, so that the word can call its own start. Nothing ends the
    // recursion, and the jump to the exit is not reached.
    std::uint32_t word = c.here();
    c.mov(EAX, 0).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter).call(word).jmp(&_vynRtFncExit);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(run_word(word), ERR_ACCESS_VIOLATION);
        // The guard page is the 4096 bytes just below vyn_mstack_low; the faulting address must
        // lie inside it, not merely somewhere below the stack.
        EXPECT_GE(vyn_exception_argument, vyn_mstack_low - 4096);
        EXPECT_LT(vyn_exception_argument, vyn_mstack_low);
    }
    CodeBuffer after;
    after.literal(5).ret();
    vyn_saved_dp = task_.dp_top;
    EXPECT_EQ(run_word(after.start()), 0);
    EXPECT_EQ(stack(), Cells{5});
}

TEST_F(MachineTest, ExecuteCallsAboveOneMegabyte)
{
    CodeBuffer target;
    target.literal(9).ret();
    EXPECT_EQ(execute_token(target.start()), 0);
    EXPECT_EQ(stack(), Cells{9});
    // execute_token leaves the token itself as the current location.
    EXPECT_EQ(vyn_current_location, target.start());
    EXPECT_EQ(execute_token(0xFFFFF), ERR_NULL_POINTER);
}

TEST_F(MachineTest, Global64ActionLeavesTheLowHalfOnTop)
{
    // Low half first in memory. The 64-bit action must push 2 and then 1, so that the low half is
    // on top.
    static std::uint32_t pair[2] = {1, 2};
    CodeBuffer c;
    c.mov(EDX, CodeBuffer::address(pair)).call(&_vynRtXtGlob64Val)
        .mov(EDX, CodeBuffer::address(pair)).call(&_vynRtXtGlob32Val)
        .mov(EDX, 0x1234567B).call(&_vynRtXtAddrP).ret();
    // The expected 0x00001234 is this cell's content with the top bit and the two lowest bits
    // cleared. The address action above, by contrast, pushes EDX unchanged.
    static std::uint32_t type_cell = 0x80001237;
    CodeBuffer t;
    t.mov(EDX, CodeBuffer::address(&type_cell)).call(&_vynRtXtTypeP).ret();
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(stack(), (Cells{0x1234567B, 1, 1, 2}));
    vyn_saved_dp = task_.dp_top;
    EXPECT_EQ(run_word(t.start()), 0);
    EXPECT_EQ(stack(), Cells{0x00001234});
}

std::uint32_t hook_answer_ = 0;
std::vector<std::pair<std::uint32_t, std::uint32_t>> hook_events_;
// The answer steers the gate: 0 lets the word go on, 1 makes it leave.
std::uint32_t recording_hook_(std::uint32_t event, std::uint32_t argument)
{
    hook_events_.emplace_back(event, argument);
    return hook_answer_;
}

TEST_F(MachineTest, HookGateCallsTheHookAndAbortsOnOne)
{
    static std::uint32_t value = 77;
    CodeBuffer c;
    c.mov(EDX, CodeBuffer::address(&value)).call(&_vynRtDebXtGlob32Val).literal(8).ret();
    // The return address of the gate call: five bytes of mov edx, imm32 and five of the near call.
    std::uint32_t after_call = c.start() + 10;

    EXPECT_EQ(run_word(c.start()), 0);   // no hook: the gate returns at once
    EXPECT_EQ(stack(), (Cells{8, 77}));

    hook_set(recording_hook_);
    hook_events_.clear();
    hook_answer_ = 0;
    vyn_saved_dp = task_.dp_top;
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(stack(), (Cells{8, 77}));
    ASSERT_EQ(hook_events_.size(), 1u);
    EXPECT_EQ(hook_events_[0].first, std::uint32_t(EVENT_DATA_ACCESS));
    EXPECT_EQ(hook_events_[0].second, CodeBuffer::address(&value));
    EXPECT_EQ(vyn_current_location, after_call);

    hook_answer_ = 1;
    vyn_saved_dp = task_.dp_top;
    // Leaving on the hook's answer is no error, so the result stays 0 although neither 77 nor 8
    // was pushed.
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(depth(), 0u);   // left before the push
}

TEST_F(MachineTest, LocatedGateKeepsTheLocationOfAnExecutedWord)
{
    static std::uint32_t value = 5;
    CodeBuffer c;
    c.mov(EDX, CodeBuffer::address(&value)).call(&_vynRtDebXtGlob32Val).ret();
    hook_set(recording_hook_);
    hook_events_.clear();
    hook_answer_ = 0;
    EXPECT_EQ(execute_token(c.start()), 0);   // inside execute the depth is 1
    EXPECT_EQ(hook_events_.size(), 1u);
    // The same gate under run_word records the address after its call; here the location set by
    // execute_token must stay.
    EXPECT_EQ(vyn_current_location, c.start());
    EXPECT_EQ(stack(), Cells{5});
}

TEST_F(MachineTest, SourceLineWordReportsItsPositionRecord)
{
    CodeBuffer c;
    // ECX carries the record that the hook receives as its argument. EDX only holds a marker, to
    // show that the call preserves it.
    c.mov(EDX, 0xED).mov(ECX, 0x5EC0).call(&_vynRtDebLineP);
    std::uint32_t after_call = c.here();
    // The literal makes a fresh cell, which EDX then overwrites.
    c.literal(0).bytes({0x89, 0x13})   // mov [ebx], edx: EDX survives
        .ret();
    hook_set(recording_hook_);
    for (std::uint32_t answer : {0u, 1u}) {
        hook_events_.clear();
        hook_answer_ = answer;
        vyn_saved_dp = task_.dp_top;
        EXPECT_EQ(run_word(c.start()), 0);
        ASSERT_EQ(hook_events_.size(), 1u);
        EXPECT_EQ(hook_events_[0], std::make_pair(std::uint32_t(EVENT_LINE), 0x5EC0u));
        EXPECT_EQ(vyn_current_location, after_call);
        EXPECT_EQ(stack(), answer == 1 ? Cells{} : Cells{0xED});   // an answer of 1 leaves at once
    }
}

std::uint32_t inner_word_ = 0;
int           inner_result_ = 0;
// Starts a second entry from within the outer word's native call. The result goes to a variable
// because the callback cannot return one.
void nested_entry_() { inner_result_ = run_word(inner_word_); }

TEST_F(MachineTest, NestedEntryReturnsItsOwnErrorToItsCaller)
{
    CodeBuffer inner;
    inner.literal(0x10).jmp(load_word());
    inner_word_ = inner.start();
    CodeBuffer outer;
    outer.native(&vyn_native_call0, &nested_entry_).literal(3).ret();
    EXPECT_EQ(run_word(outer.start()), 0);
    EXPECT_EQ(inner_result_, ERR_ACCESS_VIOLATION);
    // Both entries use one data stack: the inner load faulted before replacing its address, so
    // 0x10 remains beneath the outer word's 3.
    EXPECT_EQ(stack(), (Cells{3, 0x10}));
}

std::uint32_t seen_[3];
extern "C" void three_arguments_(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    seen_[0] = a; seen_[1] = b; seen_[2] = c;
    // ESP at the call was 16-aligned when the return address sits 12 mod 16.
    auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // frame + 8 skips the saved EBP and the return address. Any misalignment spoils the third
    // value: 3 stays 3 when aligned, but being 4 off gives 7.
    seen_[2] ^= (frame + 8) & 15;
    // The native code must find the word's 10 through the saved pointer, and the word must
    // afterwards go on with the changed stack, where 10 has become 11.
    push_cell(pop_cell() + 1);
}

TEST_F(MachineTest, NativeCallsPassRegistersAndSeeTheDataStack)
{
    CodeBuffer c;
    // EAX, ECX and ESI arrive as the first, second and third C arguments.
    c.literal(10).mov(EAX, 1).mov(ECX, 2).mov(ESI, 3)
        .native(&vyn_native_call3, reinterpret_cast<void (*)()>(&three_arguments_))
        .literal(0).bytes({0x89, 0x0B})   // mov [ebx], ecx: ECX survives
        .ret();
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(seen_[0], 1u);
    EXPECT_EQ(seen_[1], 2u);
    EXPECT_EQ(seen_[2], 3u);
    EXPECT_EQ(stack(), (Cells{2, 11}));
}

TEST_F(MachineTest, StackChecks)
{
    CodeBuffer under;
    // Dropping from an empty stack moves the pointer above dp_top, which the check must notice.
    under.drop().call(&vyn_check_underflow).ret();
    EXPECT_EQ(run_word(under.start()), ERR_STACK_EMPTY);
    vyn_saved_dp = task_.dp_top;
    vyn_dstack_size = 8;
    CodeBuffer over;
    over.literal(1).call(&vyn_check_stack).literal(2).call(&vyn_check_stack).ret();
    EXPECT_EQ(run_word(over.start()), ERR_DATA_OVERFLOW);
    // TearDown does not touch this global limit, so the small value must not stay for later tests.
    vyn_dstack_size = 132;
}

TEST_F(MachineTest, X87ControlWordWhileScriptsRun)
{
    // Static, because its address is built into the emitted code.
    static std::uint16_t seen = 0;
    CodeBuffer c;
    c.bytes({0xD9, 0x3D}).cell(CodeBuffer::address(&seen)).ret();   // fnstcw [seen]
    std::uint16_t before;
    asm volatile("fnstcw %0" : "=m"(before));
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(seen, 0x027F);
    std::uint16_t after;
    asm volatile("fnstcw %0" : "=m"(after));
    // The control word set for scripts must not leak into the C++ caller's floating-point
    // arithmetic.
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

void failing_native_() { vyn_fail(-254); }

TEST_F(MachineTest, ErrorReportedByNativeCodeEndsTheEntry)
{
    CodeBuffer c;
    c.literal(1).native(&vyn_native_call0, &failing_native_).literal(2).ret();
    for (int round = 0; round < 2; ++round) {
        vyn_saved_dp = task_.dp_top;
        EXPECT_EQ(run_word(c.start()), -254);
        EXPECT_EQ(vyn_entry_level, 0u);
        // The literal 2 after the native call is not reached, while the 1 pushed before the
        // failure stays.
        EXPECT_EQ(stack(), Cells{1});
    }
    CodeBuffer after;
    after.literal(5).ret();
    EXPECT_EQ(run_word(after.start()), 0);
}

std::vector<int> nested_results_;
std::uint32_t    nested_inner_ = 0;
void run_nested_() { nested_results_.push_back(run_word(nested_inner_)); }

TEST_F(MachineTest, NestedEntryEndedByAGuardLeavesTheOuterResultAlone)
{
    CodeBuffer failing;
    failing.native(&vyn_native_call0, &failing_native_).ret();
    CodeBuffer exiting;
    exiting.call(&_vy_EXIT).ret();
    CodeBuffer outer;
    outer.native(&vyn_native_call0, &run_nested_).literal(3).ret();
    // The inner entry ends once through vyn_fail and once through _vy_EXIT. Both must give the
    // native caller a nonzero result and still let the outer word push its 3 and finish with 0.
    for (std::uint32_t inner : {failing.start(), exiting.start()}) {
        nested_inner_ = inner;
        nested_results_.clear();
        vyn_saved_dp = task_.dp_top;
        EXPECT_EQ(run_word(outer.start()), 0);
        EXPECT_EQ(machine().result, 0);
        EXPECT_EQ(nested_results_.size(), 1u);
        // The size check above does not stop the test, so at() is used: on an empty vector it
        // throws instead of reading out of bounds.
        EXPECT_NE(nested_results_.at(0), 0);
        EXPECT_EQ(stack(), Cells{3});
    }
    // TearDown leaves requests alone; clear whatever the exiting word set there before another
    // test runs.
    machine().requests = 0;
}

TEST_F(MachineTest, TrapsRaiseTheirErrorsWithTheirTexts)
{
    static const char name[] = "later";
    struct Case {
        void (*trap)();
        std::uint32_t argument;   // EDX
        int           code;
        const char*   text;
    };
    // For a stack mismatch EDX holds a signed difference in bytes: 8 / 4 gives 2 elements more, -4
    // / 4 gives 1 element less, with the singular wording. For an unresolved word it holds the
    // address of the name.
    const Case cases[] = {
        {&vyn_trap_null, 0, ERR_NULL_POINTER, "NULL pointer"},
        {&vyn_trap_zero_divide, 0, ERR_DIVISION_BY_ZERO, "division by zero"},
        {&vyn_trap_unresolved, CodeBuffer::address(name), ERR_UNRESOLVED, "later\" (unresolved forward reference)"},
        {&vyn_trap_dictionary_full, 0, ERR_DICTIONARY_FULL, "dictionary overflow"},
        {&vyn_trap_stack_mismatch, 8, ERR_STACK_MISMATCH, "return data stack has 2 elements more than declared."},
        {&vyn_trap_stack_mismatch, std::uint32_t(-4), ERR_STACK_MISMATCH, "return data stack has 1 element less than declared."},
    };
    for (const Case& k : cases) {
        CodeBuffer c;
        c.mov(EDX, k.argument).jmp(k.trap);
        EXPECT_EQ(run_word(c.start()), k.code) << k.text;
        // Only a part of the message is compared, so text around it does not matter.
        EXPECT_NE(std::string(error_message_text()).find(k.text), std::string::npos)
            << k.text << " / " << error_message_text();
    }
}

TEST_F(MachineTest, DebugTrapsRecordTheFailingCallAsTheLocation)
{
    for (void (*trap)() : {&vyn_trap_null_here, &vyn_trap_zero_divide_here}) {
        CodeBuffer variant;   // a debug variant that finds a bad operand
        // The trap's own return address lies inside the variant. The location expected below is
        // one level further out, the return address of the call to the variant.
        variant.call(trap).ret();
        CodeBuffer c;
        c.literal(1).call(variant.start());
        std::uint32_t after_call = c.here();
        c.ret();
        // Cleared so that a location left by the previous trap cannot pass for this one's.
        vyn_current_location = 0;
        EXPECT_NE(run_word(c.start()), 0);
        EXPECT_EQ(vyn_current_location, after_call);
    }
}

TEST_F(MachineTest, UncaughtMachineErrorIsReportedWithItsText)
{
    // 0x1000 lies below the 1 MB limit, so the word traps. The text must still be readable after
    // run_word has returned.
    EXPECT_EQ(run_word(applying({0x1000}, checked_address_word())), ERR_NULL_POINTER);
    EXPECT_NE(std::string(error_message_text()).find("NULL pointer"), std::string::npos);
}

}  // namespace
}  // namespace vyn::test
