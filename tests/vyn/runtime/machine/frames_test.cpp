/*
 * Runs hand-assembled machine code through the entry and exit helpers for functions, blocks and
 * try frames, and checks the frame layout, the data stack and the task fields they save. A helper
 * takes its parameters in registers, so each call is preceded by MOVs, and catch addresses are
 * patched in once the code behind them is assembled. Native probes called from the running word
 * copy the state into file variables, which the test reads after the run. A try frame records the
 * state at its opening, and a throw or fault has to bring exactly that state back. Loops reset
 * vyn_saved_dp to dp_top, because an error can leave cells behind.
 */
#include "tests/vyn/runtime/machine/machine_fixture.h"

#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {
namespace {

using Cells = std::vector<std::uint32_t>;

// Filled by snapshot_: six header cells, the two arguments and the local of the test function, and
// three cells of what lies above the frame.
std::uint32_t seen_frame_[12];
std::uint32_t seen_ebp_ = 0;
std::uint32_t seen_esp_ = 0;
// Copies the frame the running function built (ESP as the native call saw it).
void snapshot_()
{
    seen_ebp_ = vyn_saved_fp;
    seen_esp_ = vyn_native_sp + 12;   // the helper's own two cells and return address
    for (int i = 0; i < 12; ++i) seen_frame_[i] = reinterpret_cast<const std::uint32_t*>(seen_esp_)[i];
}

TEST_F(MachineTest, FunctionFrameWithArgumentsAndLocals)
{
    // Four different markers, so that each saved field can be recognised in the frame and a mix-up
    // of two would show.
    task_.fnc_word = 0xF0;
    task_.fnc_area = 0xF1;
    task_.dyn_blk_hd = 0xF2;
    task_.blk_lev = 3;
    CodeBuffer function;
    // EAX is the declared result count, ESI the number of arguments moved from the data stack into
    // the frame and ECX the number of locals, which start at zero.
    function.mov(EDX, 0x1234).mov(EAX, std::uint32_t(-1)).mov(ESI, 2).mov(ECX, 1)
        .call(&_vynRtFncLocsEnter)
        .native(&vyn_native_call0, &snapshot_)
        .literal(99)
        .jmp(&_vynRtFncExit);
    CodeBuffer caller;
    caller.literal(0xAA).literal(0xBB).call(function.start()).ret();
    EXPECT_EQ(run_word(caller.start()), 0);

    // [EBP] = b (the top cell), [EBP+4] = a, [EBP+8] = the local
    EXPECT_EQ(seen_ebp_, seen_esp_ + 24);
    // Six header cells make 24 bytes, and two arguments with one local make 12. EBP points just
    // behind the header, which is why it is 24 above ESP.
    EXPECT_EQ(seen_frame_[0], 24u + 12u);                        // frame size
    EXPECT_EQ(seen_frame_[2], 3u);                               // caller's blk_lev
    EXPECT_EQ(seen_frame_[3], 0xF0u);
    EXPECT_EQ(seen_frame_[4], 0xF1u);
    EXPECT_EQ(seen_frame_[5], 0xF2u);
    EXPECT_EQ(seen_frame_[6], 0xBBu);
    EXPECT_EQ(seen_frame_[7], 0xAAu);
    EXPECT_EQ(seen_frame_[8], 0u);
    EXPECT_EQ(seen_frame_[9], std::uint32_t(-1));                // declared results
    // Both argument cells were the only ones on the stack, so without them the level is the empty
    // stack's.
    EXPECT_EQ(seen_frame_[10], task_.dp_top);                    // the caller's level without the arguments
    // after the exit the arguments are gone, the result is there and the caller's state is back
    EXPECT_EQ(stack(), Cells{99});
    EXPECT_EQ(task_.fnc_word, 0xF0u);
    EXPECT_EQ(task_.blk_lev, 3);
    EXPECT_EQ(task_.dyn_blk_hd, 0xF2u);
}

// The function declares one result. The exception argument is the surplus in bytes: two cells left
// give (2 - 1) * 4 = 4, none gives -4, and a match reports nothing.
TEST_F(MachineTest, ReturningOtherThanTheDeclaredResults)
{
    struct Case {
        int cells_left;
        int argument;
    };
    for (Case c : {Case{2, 4}, Case{0, -4}, Case{1, 0}}) {
        vyn_saved_dp = task_.dp_top;
        CodeBuffer function;
        function.mov(EAX, 0x77).mov(ECX, 1).call(&_vynRtFncEnter);
        for (int i = 0; i < c.cells_left; ++i) function.literal(i);
        function.jmp(&_vynRtFncExit);
        int result = run_word(function.start());
        if (c.argument == 0) {
            EXPECT_EQ(result, 0);
        } else {
            EXPECT_EQ(result, ERR_STACK_MISMATCH);
            EXPECT_EQ(std::int32_t(vyn_exception_argument), c.argument);
        }
    }
}

TEST_F(MachineTest, TryBlockCatchesAFaultWithItsCodeOnTop)
{
    CodeBuffer faulting;   // a function that faults inside a block of its own
    faulting.mov(EAX, 0x55).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter)
        .mov(EAX, 1).mov(ESI, 0).mov(ECX, 2).mov(EDX, 0).call(&_vynRtBlkEnter)
        .literal(0x10).bytes({0x8B, 0x03, 0x8B, 0x00, 0x89, 0x03})   // plain load from 0x10
        .jmp(&_vynRtFncExit);
    CodeBuffer guarded;
    std::uint32_t catch_at = 0;
    guarded.literal(0x1111).mov(EAX, 0).call(&_vynRtTryBeg);   // no catch: no frame
    // Where the operand of the next MOV will be, one byte behind its opcode; the catch address
    // goes there later.
    std::uint32_t patch = guarded.here() + 1;
    guarded.mov(EAX, 0).call(&_vynRtTryBeg)
        .call(faulting.start())
        .mov(EAX, 0).call(&_vynRtTryEnd)
        .literal(0xBAD).ret();
    catch_at = guarded.here();
    guarded.literal(0xC0DE).ret();
    std::memcpy(reinterpret_cast<void*>(patch), &catch_at, 4);

    task_.fnc_word = 0x44;
    EXPECT_EQ(run_word(guarded.start()), 0);
    // 0x1111 was pushed before the try block and survives, while the 0x10 pushed by the faulting
    // function is dropped. The error code goes on top, and the catch code adds 0xC0DE.
    EXPECT_EQ(stack(), (Cells{0xC0DE, std::uint32_t(ERR_ACCESS_VIOLATION), 0x1111}));
    EXPECT_EQ(task_.ep, 0u);
    // The fault left a function and a block without their exits. The try frame brings back the
    // state of its opener, so neither 0x55 nor level 1 remains.
    EXPECT_EQ(task_.fnc_word, 0x44u);
    EXPECT_EQ(task_.blk_lev, 0);
}

TEST_F(MachineTest, TryEndClosesTheFrameAndSkipsTheCatch)
{
    CodeBuffer c;
    std::uint32_t patch_catch = c.here() + 1;
    c.mov(EAX, 0).call(&_vynRtTryBeg);
    std::uint32_t patch_end = c.here() + 1;
    // TryEnd goes on at the address in EAX after closing the frame, which is how a finished body
    // jumps over its catch code. With 0 it returns to the next instruction.
    c.mov(EAX, 0).call(&_vynRtTryEnd);
    std::uint32_t catch_at = c.here();
    c.literal(0xCA7).ret();
    std::uint32_t end_at = c.here();
    c.literal(0xE4D).ret();
    std::memcpy(reinterpret_cast<void*>(patch_catch), &catch_at, 4);
    std::memcpy(reinterpret_cast<void*>(patch_end), &end_at, 4);
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(stack(), Cells{0xE4D});
    EXPECT_EQ(task_.ep, 0u);
}

TEST_F(MachineTest, ThrowAndRethrowReachTheCatchCode)
{
    // try { throw 7 (type 0) } catch { rethrow } inside an outer try
    CodeBuffer c;
    std::uint32_t patch_outer = c.here() + 1;
    c.mov(EAX, 0).call(&_vynRtTryBeg);
    std::uint32_t patch_inner = c.here() + 1;
    c.mov(EAX, 0).call(&_vynRtTryBeg)
        .literal(std::uint32_t(-7)).literal(0).call(&_vy_THROW)
        .literal(0xBAD).ret();
    // The inner catch starts with -7 on the stack. $EXCEPT takes it, and the throw with type -1
    // raises the same exception again, now for the outer frame, as the inner one is already
    // closed.
    std::uint32_t inner_catch = c.here();
    c.call(&_vy_EXCEPT).literal(0).literal(std::uint32_t(-1)).call(&_vy_THROW).ret();
    std::uint32_t outer_catch = c.here();
    c.call(&_vy_errNo).ret();
    std::memcpy(reinterpret_cast<void*>(patch_outer), &outer_catch, 4);
    std::memcpy(reinterpret_cast<void*>(patch_inner), &inner_catch, 4);
    EXPECT_EQ(run_word(c.start()), 0);
    // One -7 is the code the catch received, the other was pushed by errNo, which leaves the first
    // in place.
    EXPECT_EQ(stack(), (Cells{std::uint32_t(-7), std::uint32_t(-7)}));
}

TEST_F(MachineTest, UncaughtThrowLeavesWithTheCode)
{
    CodeBuffer c;
    c.literal(std::uint32_t(-42)).literal(0).call(&_vy_THROW).literal(1).ret();
    // With no try frame open the code becomes the result of the run, and the literal after the
    // throw is not reached.
    EXPECT_EQ(run_word(c.start()), -42);
}

TEST_F(MachineTest, BlocksEnterOnceAndLeaveDownToALevel)
{
    static std::uint32_t seen_level = 0;
    // A local struct gives the native call a plain function; it reads the level while the blocks
    // are open.
    struct Probe { static void level() { seen_level = std::uint32_t(reinterpret_cast<Task*>(vyn_current_task)->blk_lev); } };
    CodeBuffer c;
    // Levels 1, 2 and 3 are opened in turn. The repeated entry at level 1 adds nothing, so the
    // probe sees 3 and not 4.
    c.mov(EAX, 0x10).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter)
        .literal(0xA1)
        .mov(EAX, 1).mov(ESI, 1).mov(ECX, 1).mov(EDX, 0xD1).call(&_vynRtBlkEnter)
        .mov(EAX, 1).mov(ESI, 0).mov(ECX, 3).mov(EDX, 0xD9).call(&_vynRtBlkEnter)   // already open
        .mov(EAX, 2).mov(ESI, 0).mov(ECX, 0).mov(EDX, 0xD2).call(&_vynRtBlkEnter)
        .mov(EAX, 3).mov(ESI, 0).mov(ECX, 4).mov(EDX, 0xD3).call(&_vynRtBlkEnter)
        .native(&vyn_native_call0, &Probe::level)
        .mov(EAX, 1).call(&_vynRtNBlksExit)
        .mov(EAX, 1).mov(EDX, 0xD0).call(&_vynRtBlkExit)
        .mov(EAX, 1).mov(EDX, 0xDF).call(&_vynRtBlkExit)   // none left: nothing happens
        .bytes({0x89, 0xE8}).literal(0).bytes({0x89, 0x03})   // push EBP: the frame survived
        .jmp(&_vynRtFncExit);
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(seen_level, 3u);
    EXPECT_EQ(task_.blk_lev, 0);
    // Only the pushed EBP is left: the first block has ESI 1 and so took the 0xA1 cell into its
    // frame.
    EXPECT_EQ(stack().size(), 1u);
    EXPECT_EQ(task_.dyn_blk_hd, 0u);
}

// The throw does not come back, so the return value never reaches the threaded code.
std::uint32_t native_throw_()
{
    vyn_throw_native(0, std::uint32_t(-5));
    return 1;
}

TEST_F(MachineTest, NativeThrowLeavesThreadedCodeWithoutATryFrame)
{
    CodeBuffer c;
    c.native(&vyn_native_call0, reinterpret_cast<void (*)()>(&native_throw_))
        .literal(0).bytes({0x89, 0x03}).ret();   // mov [ebx], eax
    EXPECT_EQ(run_word(c.start()), -5);   // reported, and the word ends there
    // The cell that would store the native result is not pushed either.
    EXPECT_TRUE(stack().empty());
}

TEST_F(MachineTest, NativeThrowReachesTheTryFrame)
{
    CodeBuffer c;
    std::uint32_t patch = c.here() + 1;
    c.mov(EAX, 0).call(&_vynRtTryBeg)
        .native(&vyn_native_call0, reinterpret_cast<void (*)()>(&native_throw_))
        .literal(0xBAD).ret();
    std::uint32_t catch_at = c.here();
    c.ret();
    std::memcpy(reinterpret_cast<void*>(patch), &catch_at, 4);
    EXPECT_EQ(run_word(c.start()), 0);
    // The cell is the thrown code alone. The 0xBAD behind the native call would show if the call
    // had returned.
    EXPECT_EQ(stack(), Cells{std::uint32_t(-5)});
}

std::uint32_t nested_word_ = 0;
// Enters the machine again from native code, with an error frame of its own in between. The frame
// lives on this function's stack, so it must be off the context's list on every way out: popped
// after a normal return, or removed when a throw passes over it.
void nested_run_()
{
    RxContext* context = rx_context();
    RxErrorFrame frame;
    if (RX_TRY(context, frame)) {
        rx_catch(context, &frame);
        return;
    }
    run_word(nested_word_);
    rx_frame_pop(context, &frame);
}

TEST_F(MachineTest, ThrowFromANestedEntryCaughtByTheOuterLeavesNoStaleGuard)
{
    CodeBuffer inner;
    inner.literal(std::uint32_t(-7)).literal(0).call(&_vy_THROW).ret();
    nested_word_ = inner.start();
    CodeBuffer c;
    std::uint32_t patch = c.here() + 1;
    c.mov(EAX, 0).call(&_vynRtTryBeg)
        .native(&vyn_native_call0, &nested_run_)
        .literal(0xBAD).ret();
    std::uint32_t catch_at = c.here();
    c.ret();
    std::memcpy(reinterpret_cast<void*>(patch), &catch_at, 4);
    // The second round meets whatever the first left behind, so a stale guard or frame would show
    // there.
    for (int round = 0; round < 2; ++round) {
        vyn_saved_dp = task_.dp_top;
        EXPECT_EQ(run_word(c.start()), 0);
        EXPECT_EQ(stack(), Cells{std::uint32_t(-7)});
        // The throw jumps over the inner entry's normal exit, yet the level, the run guard and the
        // error frame list must all be as before the outer run.
        EXPECT_EQ(vyn_entry_level, 0u);
        EXPECT_EQ(vyn_guard(GUARD_RUN), nullptr);
        EXPECT_EQ(rx_context()->frame, nullptr);
    }
    // an error reported by native code later ends its own entry
    vyn_saved_dp = task_.dp_top;
    CodeBuffer failing;
    failing.literal(1).native(&vyn_native_call0, reinterpret_cast<void (*)()>(&vyn_no_memory)).literal(2).ret();
    EXPECT_EQ(run_word(failing.start()), VYN_ERR_NO_MEMORY);
    // The 1 pushed before the failure stays and the 2 is not reached, so the error ended this
    // entry and not one from the rounds above.
    EXPECT_EQ(stack(), Cells{1});
}

std::vector<std::uint32_t> seen_eps_;
// Notes the innermost open try frame at the moment of the call.
void record_ep_() { seen_eps_.push_back(reinterpret_cast<Task*>(vyn_current_task)->ep); }

TEST_F(MachineTest, LeavingAFunctionClosesItsOwnTryFramesOnly)
{
    // caller: try { F } ... ; F: try { block { block { leave F } } }
    CodeBuffer f;
    std::uint32_t patch_f = f.here() + 1;
    // Opens a try frame and two nested blocks, then leaves from the inside. ChkTryEnd closes the
    // try frame that belongs to F, and FncExit drops the blocks that are still open.
    f.mov(EAX, 0x77).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter)
        .mov(EAX, 0).call(&_vynRtTryBeg)
        .mov(EAX, 1).mov(ESI, 0).mov(ECX, 2).mov(EDX, 0xD1).call(&_vynRtBlkEnter)
        .mov(EAX, 2).mov(ESI, 0).mov(ECX, 1).mov(EDX, 0xD2).call(&_vynRtBlkEnter)
        .call(&_vynRtChkTryEnd)
        .native(&vyn_native_call0, &record_ep_)
        .literal(0x600D)
        .jmp(&_vynRtFncExit);
    std::uint32_t f_catch = f.here();
    f.literal(0xBAD).jmp(&_vynRtFncExit);
    std::memcpy(reinterpret_cast<void*>(patch_f), &f_catch, 4);

    CodeBuffer c;
    std::uint32_t patch_c = c.here() + 1;
    // The caller's own frame stays open across the call and is closed by TryEnd, where 0 means
    // going on with the next instruction.
    c.mov(EAX, 0).call(&_vynRtTryBeg)
        .native(&vyn_native_call0, &record_ep_)
        .call(f.start())
        .native(&vyn_native_call0, &record_ep_)
        .mov(EAX, 0).call(&_vynRtTryEnd)
        .ret();
    std::uint32_t c_catch = c.here();
    c.literal(0xBAD0).ret();
    std::memcpy(reinterpret_cast<void*>(patch_c), &c_catch, 4);

    seen_eps_.clear();
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(stack(), Cells{0x600D});
    // One record before the call, one inside F after the check and one back in the caller.
    ASSERT_EQ(seen_eps_.size(), 3u);
    EXPECT_NE(seen_eps_[0], 0u);
    EXPECT_EQ(seen_eps_[1], seen_eps_[0]);   // inside F after the check: the caller's frame is next
    EXPECT_EQ(seen_eps_[2], seen_eps_[0]);
    EXPECT_EQ(task_.ep, 0u);
    EXPECT_EQ(task_.blk_lev, 0);
}

TEST_F(MachineTest, ThrowInACalledFunctionRestoresTheOpenersState)
{
    CodeBuffer thrower;
    // The function leaves three things open when it throws: its frame, a block and the cell 0x99.
    // The catch in the caller must see none of them.
    thrower.mov(EAX, 0x55).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter)
        .mov(EAX, 1).mov(ESI, 0).mov(ECX, 1).mov(EDX, 0xD1).call(&_vynRtBlkEnter)
        .literal(0x99).literal(std::uint32_t(-3)).literal(0).call(&_vy_THROW)
        .jmp(&_vynRtFncExit);
    CodeBuffer c;
    c.literal(0x1111);
    std::uint32_t patch = c.here() + 1;
    c.mov(EAX, 0).call(&_vynRtTryBeg).call(thrower.start()).ret();
    std::uint32_t catch_at = c.here();
    // Stores EBP in a new cell, so the test can see the frame pointer the catch code runs with.
    c.literal(0).bytes({0x89, 0x2B}).ret();   // mov [ebx], ebp
    std::memcpy(reinterpret_cast<void*>(patch), &catch_at, 4);
    // The machine loads EBP from here on entry. The value is a marker and is never used as an
    // address, because the outer word has no frame of its own.
    vyn_saved_fp = 0x5150;
    task_.fnc_word = 0x44;
    task_.dyn_blk_hd = 0x66;
    EXPECT_EQ(run_word(c.start()), 0);
    // From the top: the restored EBP, the thrown code, and the cell from before the try block;
    // 0x99 is gone.
    EXPECT_EQ(stack(), (Cells{0x5150, std::uint32_t(-3), 0x1111}));
    EXPECT_EQ(task_.fnc_word, 0x44u);
    EXPECT_EQ(task_.dyn_blk_hd, 0x66u);
    EXPECT_EQ(task_.blk_lev, 0);
    EXPECT_EQ(task_.ep, 0u);
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

std::vector<std::uint32_t> entry_events_;
// Stores event and argument as two cells in a row, so one event gives two entries. The answer 0
// lets the run go on.
std::uint32_t entry_hook_(std::uint32_t event, std::uint32_t argument)
{
    entry_events_.push_back(event);
    entry_events_.push_back(argument);
    return 0;
}

TEST_F(MachineTest, DebugEntryRaisesItsEventAndRefusesTooFewArguments)
{
    CodeBuffer function;
    function.mov(EDX, 0x1234).mov(EAX, std::uint32_t(-1)).mov(ESI, 2).mov(ECX, 1)
        .call(&_vynRtDebFncLocsEnter);
    // The address right behind the call, which is both the event's argument and the location the
    // machine records.
    std::uint32_t continuation = function.here();
    function.bytes({0x8B, 0x45, 0x04})   // mov eax, [ebp+4]: the deeper argument
        .literal(0).bytes({0x89, 0x03})
        .jmp(&_vynRtFncExit);
    hook_set(entry_hook_);
    entry_events_.clear();
    CodeBuffer two;
    two.literal(0xA).literal(0xB).call(function.start()).ret();
    EXPECT_EQ(run_word(two.start()), 0);
    // Of the arguments 0xA and 0xB the last pushed is at [ebp], so [ebp+4] holds 0xA.
    EXPECT_EQ(stack(), Cells{0xA});
    EXPECT_EQ(entry_events_, (Cells{EVENT_FNC_ENTER, continuation}));
    EXPECT_EQ(vyn_current_location, continuation);

    vyn_saved_dp = task_.dp_top;
    // The function asks for two arguments through ESI, and the stack holds one; the entry refuses
    // before the body runs.
    CodeBuffer one;
    one.literal(0xA).call(function.start()).ret();
    EXPECT_EQ(run_word(one.start()), ERR_TOO_FEW_ARGS);
}

}  // namespace
}  // namespace vyn::test
