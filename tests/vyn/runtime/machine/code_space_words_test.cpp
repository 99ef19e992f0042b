/*
 * Checks the write position for compiled code, called here, as it is shared by generated machine
 * code and native functions. The tests emit bytes from both sides, switch between the temporary
 * and dictionary code spaces, run out of room in a segment, resolve a forward jump and reset the
 * machine in the middle of a definition. The words under test are called from CodeBuffer code,
 * which lies outside the code space being examined. A fresh code space is made for each test.
 */
#include "tests/vyn/runtime/machine/machine_fixture.h"

#include <cstring>

#include "vyn/runtime/code_space.h"

namespace vyn::test {
namespace {

using Cells = std::vector<std::uint32_t>;

class CodeSpaceWords : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        // The existing code space is dropped first, so each test starts in a new one with the
        // small capacity given here.
        code_space_free();
        code_space_init(2048);
    }
    void TearDown() override
    {
        code_space_free();
        vyn_pending_jump = 0;
        vyn_compile_state = 0;
        MachineTest::TearDown();
    }
    static std::uint8_t byte_at(std::uint32_t address) { return *reinterpret_cast<const std::uint8_t*>(address); }
    // Where the short or near jump at an address goes; 0 when there is none.
    static std::uint32_t jump_target(std::uint32_t at)
    {
        // Both distances are signed and count from the end of the instruction, 2 bytes for the
        // short form and 5 for the near one.
        if (byte_at(at) == 0xEB) return at + 2 + std::int8_t(byte_at(at + 1));
        if (byte_at(at) != 0xE9) return 0;
        std::int32_t distance = 0;
        std::memcpy(&distance, reinterpret_cast<const void*>(at + 1), 4);
        return at + 5 + distance;
    }
};

std::uint32_t seen_here_ = 0;
void emit_from_native_()
{
    seen_here_ = here();
    code_emit_byte(0x90);
}

// Generated code holds here in EDI, native code in vyn_here. The helper has to store EDI before
// the native call and load it again afterwards; otherwise the 0x90 would not land between the two
// 0xC3 bytes.
TEST_F(CodeSpaceWords, CompiledAndNativeCodeWriteAtOneHere)
{
    std::uint32_t start = here();
    CodeBuffer c;
    c.bytes({0xB0, 0xC3, 0xAA})                   // mov al, 0xC3; stosb: EDI is here
        .native(&vyn_native_call0, &emit_from_native_)
        .bytes({0xB0, 0xC3, 0xAA})
        .ret();
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(seen_here_, start + 1);
    EXPECT_EQ(here(), start + 3);
    EXPECT_EQ(vyn_here, here());
    EXPECT_EQ(byte_at(start), 0xC3);
    EXPECT_EQ(byte_at(start + 1), 0x90);
    EXPECT_EQ(byte_at(start + 2), 0xC3);
}

TEST_F(CodeSpaceWords, SwitchingCodeSpacesKeepsEachHere)
{
    std::uint32_t start = here();
    temporary_code_begin();
    std::uint32_t temporary = here();
    EXPECT_NE(temporary, start);
    code_emit_byte(0x90);
    // Entering the definition area from temporary code goes back to the dictionary's position;
    // leaving it resumes the temporary position after the byte already written there.
    enter_definition_area();
    EXPECT_EQ(here(), start);
    code_emit_byte(0x90);
    leave_definition_area();
    EXPECT_EQ(here(), temporary + 1);
    EXPECT_EQ(code_state_here(dictionary_code_state()), start + 1);
    temporary_code_end();
    EXPECT_EQ(here(), start + 1);
}

TEST_F(CodeSpaceWords, AlignmentPadsWithNops)
{
    struct Case {
        std::uint32_t offset;   // from a 4-aligned here
        std::uint32_t aligned;  // code_align
    };
    for (Case k : {Case{0, 0}, Case{1, 4}, Case{2, 4}, Case{3, 4}}) {
        // Aligning first gives a base divisible by 4. With offset 1, one 0xCC is written and three
        // 0x90 bytes then fill up to base + 4.
        code_align();
        std::uint32_t base = here();
        for (std::uint32_t i = 0; i < k.offset; ++i) code_emit_byte(0xCC);
        EXPECT_EQ(code_align(), base + k.aligned) << k.offset;
        for (std::uint32_t p = base + k.offset; p < here(); ++p) EXPECT_EQ(byte_at(p), 0x90);
    }
}

TEST_F(CodeSpaceWords, StackAndCodeCheckStartsANewSegmentWhenRoomRunsShort)
{
    CodeBuffer c;
    c.call(&vyn_check_stack_code).ret();
    struct Case {
        std::uint32_t room;   // bytes left in the segment from here
        bool          new_segment;
    };
    // The limit is exclusive: exactly CODE_STATEMENT_ROOM bytes left already counts as too few.
    for (Case k : {Case{CODE_STATEMENT_ROOM + 1, false}, Case{CODE_STATEMENT_ROOM, true}, Case{40, true}}) {
        CodeSegment* segment = code_state().current;
        // The capacity is measured from the segment's own address, header included, so this leaves
        // k.room bytes before the end.
        std::uint32_t at = reinterpret_cast<std::uint32_t>(segment) + code_state().capacity - k.room;
        here_set(at);
        EXPECT_EQ(run_word(c.start()), 0);
        EXPECT_EQ(code_state().current != segment, k.new_segment) << k.room;
        if (k.new_segment) {
            EXPECT_EQ(here(), reinterpret_cast<std::uint32_t>(code_state().current + 1));
            EXPECT_EQ(jump_target(at), here());   // the old segment goes on in the new one
        } else {
            EXPECT_EQ(here(), at);
        }
    }
    // the data stack is checked first
    vyn_saved_dp = task_.dp_top + 4;
    // The saved stack pointer is one cell past the empty position, and the code position plays no
    // part in the result.
    EXPECT_EQ(run_word(c.start()), ERR_STACK_EMPTY);
}

TEST_F(CodeSpaceWords, PendingJumpIsResolvedToHere)
{
    // Word 2 receives the address of the jump and word 3 holds flags. Resolving clears 0x800 and
    // sets 0x100, which turns 0x801 into 0x101.
    std::uint32_t record[4] = {0, 0, 0, 0x801};
    std::uint32_t jump = here();
    code_emit_byte(0xE9);
    code_emit_u32(0);
    // These are breakpoint instructions: had the distance stayed 0, execution would run into them.
    code_emit_bytes("\xCC\xCC\xCC", 3);   // skipped by the jump
    std::uint32_t target = here();
    record[2] = jump;
    vyn_pending_jump = CodeBuffer::address(record);
    code_resolve_pending();
    EXPECT_EQ(vyn_pending_jump, 0u);
    EXPECT_EQ(record[3], 0x101u);
    // Pushes 42 on the data stack and returns, so the result proves that the jump arrived here.
    const std::uint8_t literal[] = {0x83, 0xEB, 0x04, 0xC7, 0x03, 42, 0, 0, 0, 0xC3};
    code_emit_bytes(literal, sizeof literal);
    EXPECT_EQ(run_word(jump), 0);
    EXPECT_EQ(stack(), Cells{42});

    code_resolve_pending();   // nothing pending: nothing changes
    EXPECT_EQ(jump_target(jump), target);
}

// Reset is tried both as an abort from running code and as a direct call. Either way here returns
// to the start of the open definition, and the data stack and compile state are cleared.
TEST_F(CodeSpaceWords, ResetDropsTheHalfMadeDefinition)
{
    enter_definition_area();
    std::uint32_t start = here();
    code_emit_bytes("\x90\x90\x90", 3);
    CodeBuffer c;
    c.literal(1).literal(2)
        .bytes({0xB0, 0x90, 0xAA, 0xFD})   // more code at EDI; the direction flag set
        .call(&vyn_machine_abort)
        .literal(0xBAD).ret();
    vyn_compile_state = 1;
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(here(), start);
    EXPECT_EQ(vyn_compile_state, 0u);
    EXPECT_EQ(depth(), 0u);

    code_emit_byte(0x90);
    push_cell(7);
    vyn_compile_state = 1;
    machine().result = -5;
    machine_reset();
    EXPECT_EQ(here(), start);
    EXPECT_EQ(vyn_compile_state, 0u);
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(machine().result, 0);

    code_emit_byte(0x90);
    // Leaving the area marks the new end as complete, so the following reset goes back to start +
    // 1 and no further.
    leave_definition_area();   // complete: a reset keeps it
    machine_reset();
    EXPECT_EQ(here(), start + 1);
}

}  // namespace
}  // namespace vyn::test
