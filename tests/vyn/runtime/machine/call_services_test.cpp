/*
 * Runs generated machine code that opens function and block frames through the frame words, leaves
 * them again, and checks which objects lost a reference. SetUp puts a recorder in place of the
 * delete service and a small lookup in place of the compiler services; TearDown restores both.
 * Native functions called from inside the generated code copy the state of that moment into
 * file-level variables, which the tests read once run_word has returned. Object handles lie 8
 * bytes past the payload address that the object services work with.
 */
#include "tests/vyn/runtime/block_descriptor_fixture.h"
#include "tests/vyn/runtime/machine/machine_fixture.h"
#include "vyn/runtime/call_release.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/script_heap.h"

namespace vyn::test {
namespace {

// Frames built by the real frame words; the release services see them through the current task.
class CallServices : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        saved_services_ = object_services();
        // The recorder frees nothing, so a deletion shows up as an entry holding the payload
        // address. The lambda captures nothing, which is why deleted_ is static.
        object_services().delete_object = [](std::uint32_t payload) { deleted_.push_back(payload); };
        deleted_.clear();
        saved_compiler_ = set_compiler_services(&compiler_);
        set_current_areas(reinterpret_cast<TaskAreas*>(&task_.task_area));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp and before the base fixture goes, so that the
        // globals no longer point into this object when it is destroyed.
        set_current_areas(nullptr);
        set_compiler_services(saved_compiler_);
        object_services() = saved_services_;
        MachineTest::TearDown();
    }
    // Overwrites the object's first word with the strong mark and the wanted count, so a test can
    // choose how many releases the object survives.
    static std::uint32_t object(std::uint32_t count)
    {
        std::uint32_t payload = obj_alloc(16, 0);
        obj_words(payload)[0] = OBJ_STRONG | count;
        return payload + 8;
    }
    static std::uint32_t count(std::uint32_t handle) { return obj_words(handle - 8)[0] & OBJ_COUNT_MASK; }

    struct Compiler final : BootCompilerServices {
        // The record number is compared and not followed as an address. It has to match the value
        // the generated function loads into EDX before _vynRtFncLocsEnter.
        const LocalSlot* function_locals(std::uint32_t record) override { return record == 0x4321 ? locals : nullptr; }
        const LocalSlot* locals = nullptr;
    };
    Compiler           compiler_;
    CompilerServicesI* saved_compiler_ = nullptr;
    ObjectServices     saved_services_{};
    static std::vector<std::uint32_t> deleted_;
};
std::vector<std::uint32_t> CallServices::deleted_;

std::uint32_t area_seen_ = 0;
void allocate_in_function_area_()
{
    std::uint32_t o = obj_alloc(16, TYPE_AREA_FUNCTION);
    area_seen_ = obj_pool_id(o);
}

TEST_F(CallServices, FunctionExitReleasesTheArgumentTheBlockAndTheArea)
{
    // With a count of 1, a single release is enough to delete the object.
    std::uint32_t arg = object(1), in_block = object(1);
    LocalSlot arg_slot{nullptr, LOCAL_STRONG, 0};            // [EBP]: the only argument
    compiler_.locals = &arg_slot;
    TestBlock block(nullptr, 1, {{-28, SLOT_STRONG}}, 1);   // the block frame's cell under the function frame

    CodeBuffer function;
    // The exit word is reached by a jump, so the return address on the machine stack is still the
    // caller's and the exit returns there directly.
    function.mov(EDX, 0x4321).mov(EAX, std::uint32_t(-1)).mov(ESI, 1).mov(ECX, 0).call(&_vynRtFncLocsEnter)
        .mov(EAX, 1).mov(ESI, 1).mov(ECX, 0).mov(EDX, CodeBuffer::address(&block.d)).call(&_vynRtBlkEnter)
        .native(&vyn_native_call0, &allocate_in_function_area_)
        .jmp(&_vynRtFncExit);
    CodeBuffer caller;
    // The argument is pushed last and is therefore the top cell when the function starts; the
    // block's object lies under it.
    caller.literal(in_block).literal(arg).call(function.start()).ret();
    area_seen_ = 0;
    ASSERT_EQ(run_word(caller.start()), 0);

    // The order matters: the open block's cell is released before the argument. Both entries are
    // payload addresses, hence the 8 taken off.
    EXPECT_EQ(deleted_, (std::vector<std::uint32_t>{in_block - 8, arg - 8}));
    ASSERT_NE(area_seen_, 0u);
    EXPECT_FALSE(pool_in_use(int(area_seen_)));
    EXPECT_EQ(task_.fnc_area, 0u);   // the caller's, none
}

std::uint32_t inner_seen_ = 0, outer_seen_ = 0;
std::uint32_t inner_handle_ = 0, outer_handle_ = 0;
std::uint32_t head_seen_ = 0;
// Runs between _vynRtNBlksExit and _vynRtFncExit, the one point where the inner block is closed
// and the outer one still open.
void counts_()
{
    head_seen_ = reinterpret_cast<const Task*>(vyn_current_task)->dyn_blk_hd;
    inner_seen_ = obj_words(inner_handle_ - 8)[0] & OBJ_COUNT_MASK;
    outer_seen_ = obj_words(outer_handle_ - 8)[0] & OBJ_COUNT_MASK;
}

TEST_F(CallServices, LeavingSeveralBlocksReleasesOnlyTheDeeperOnes)
{
    // Starting from 2, one release leaves 1 and a second would leave 0, so a double release can be
    // told from a single one.
    outer_handle_ = object(2);
    inner_handle_ = object(2);
    TestBlock outer(nullptr, 1, {{-28, SLOT_STRONG}}, 1);
    TestBlock inner(&outer.d, 2, {{-36, SLOT_STRONG}}, 1);

    CodeBuffer function;   // no arguments: EBP points at the declared-results cell
    function.mov(EAX, 0x77).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter)
        .mov(EAX, 1).mov(ESI, 1).mov(ECX, 0).mov(EDX, CodeBuffer::address(&outer.d)).call(&_vynRtBlkEnter)
        .mov(EAX, 2).mov(ESI, 1).mov(ECX, 0).mov(EDX, CodeBuffer::address(&inner.d)).call(&_vynRtBlkEnter)
        .mov(EAX, 1).call(&_vynRtNBlksExit)
        .native(&vyn_native_call0, &counts_)
        .jmp(&_vynRtFncExit);
    CodeBuffer caller;
    caller.literal(inner_handle_).literal(outer_handle_).call(function.start()).ret();
    ASSERT_EQ(run_word(caller.start()), 0);

    EXPECT_EQ(inner_seen_, 1u);   // released by the jump out of the inner block
    EXPECT_EQ(outer_seen_, 2u);   // still open
    EXPECT_EQ(head_seen_, CodeBuffer::address(&outer.d));   // the innermost block left open heads the chain
    // The inner object went from 2 to 1 at the block exit and stays there; the outer one makes the
    // same step at the function exit.
    EXPECT_EQ(count(inner_handle_), 1u);   // not released a second time by the exit
    EXPECT_EQ(count(outer_handle_), 1u);
}

int exit_calls_ = 0;
void count_exit_() { ++exit_calls_; }

TEST_F(CallServices, FunctionExitCallsTheReleaseServiceOnlyWhenTheCallHoldsSomething)
{
    struct Case {
        const char*   what;
        std::uint32_t bits;        // function bits of the record, 0xFFFFFFFF: no record
        bool          block;       // a block left open at the exit
        bool          area;        // a function area made by the call
        int           calls;
    };
    const Case cases[] = {
        {"no record", 0xFFFFFFFF, false, false, 0},
        {"record without strong locals", 0x24, false, false, 0},
        {"record with strong locals", FNC_STRONG_LOCALS, false, false, 1},
        {"an open block", 0xFFFFFFFF, true, false, 1},
        {"a function area", 0x24, false, true, 1},
    };
    std::uint32_t saved_service = vyn_fnc_exit_service;
    vyn_fnc_exit_service = CodeBuffer::address(&count_exit_);
    // Three words of 4 bytes precede the bits, so offset 12 selects record[3].
    vyn_fnc_bits_offset = 12;   // the bits in the record's fourth word
    TestBlock block(nullptr, 1, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t record[4] = {36, 0, 0, c.bits};
        CodeBuffer function;
        function.mov(EAX, c.bits == 0xFFFFFFFF ? 0 : CodeBuffer::address(record)).mov(ECX, std::uint32_t(-1))
            .call(&_vynRtFncEnter);
        if (c.block) function.mov(EAX, 1).mov(ESI, 0).mov(ECX, 1).mov(EDX, CodeBuffer::address(&block.d)).call(&_vynRtBlkEnter);
        if (c.area) function.native(&vyn_native_call0, &allocate_in_function_area_);
        function.literal(7).jmp(&_vynRtFncExit);
        CodeBuffer caller;
        caller.call(function.start()).literal(8).ret();
        exit_calls_ = 0;
        // Empties the data stack, since the cells 8 and 7 of the previous case would otherwise
        // still be on it.
        vyn_saved_dp = task_.dp_top;
        ASSERT_EQ(run_word(caller.start()), 0);
        EXPECT_EQ(exit_calls_, c.calls);
        // Listed from the top: the function's 7 survives the exit, and the 8 shows that the caller
        // went on after the call.
        EXPECT_EQ(stack(), (std::vector<std::uint32_t>{8, 7}));
        EXPECT_EQ(task_.blk_lev, 0);
        // count_exit_ releases nothing, so the field is cleared by hand and the next case begins
        // without a function area.
        task_.fnc_area = 0;
    }
    vyn_fnc_bits_offset = 0;
    vyn_fnc_exit_service = saved_service;
}

}  // namespace
}  // namespace vyn::test
