/*
 * Calls the x86 emitters directly and compares the machine code they write byte by byte; the last
 * test also runs it. A check notes here() before emitting, builds its targets from that address
 * and reads the bytes back with emitted(). Branch displacements count from the end of the
 * instruction, so the expected bytes hold the offset less the instruction's length.
 */
#include "tests/vyn/compiler/back_end_fixture.h"

namespace vyn::test {
namespace {

class Emitter : public BackEndTest {};

// Check 1: the short form reaches -127..125 bytes of displacement.
TEST_F(Emitter, JumpsTakeTheShortFormOnlyWithinItsReach)
{
    // The short form takes 2 bytes, the long one 5 for jmp and 6 for je and jne. So jmp +127
    // stores 127 - 2 = 0x7D, while jmp +128 stores 128 - 5 = 0x7B and je +128 stores 128 - 6 =
    // 0x7A.
    struct Case {
        const char*   what;
        void        (*emit)(std::uint32_t);
        std::int32_t  offset;   // from the instruction's address
        Bytes         expected;
    } cases[] = {
        {"jmp +127", &emit_jmp, 127, {0xEB, 0x7D}},
        {"jmp +128", &emit_jmp, 128, {0xE9, 0x7B, 0x00, 0x00, 0x00}},
        {"jmp -125", &emit_jmp, -125, {0xEB, 0x81}},
        {"jmp -126", &emit_jmp, -126, {0xE9, 0x7D, 0xFF, 0xFF, 0xFF}},
        {"jmp +126", &emit_jmp, 126, {0xEB, 0x7C}},
        {"jmp -127", &emit_jmp, -127, {0xE9, 0x7C, 0xFF, 0xFF, 0xFF}},
        {"je +128", &emit_je, 128, {0x0F, 0x84, 0x7A, 0x00, 0x00, 0x00}},
        {"je +127", &emit_je, 127, {0x74, 0x7D}},
        {"je -126", &emit_je, -126, {0x0F, 0x84, 0x7C, 0xFF, 0xFF, 0xFF}},
        {"jne +10", &emit_jne, 10, {0x75, 0x08}},
        {"jne -200", &emit_jne, -200, {0x0F, 0x85, 0x32, 0xFF, 0xFF, 0xFF}},
        {"jmp near to itself", &emit_jmp_near, 0, {0xE9, 0xFB, 0xFF, 0xFF, 0xFF}},
        {"je near +10", &emit_je_near, 10, {0x0F, 0x84, 0x04, 0x00, 0x00, 0x00}},
        {"jne near -1", &emit_jne_near, -1, {0x0F, 0x85, 0xF9, 0xFF, 0xFF, 0xFF}},
        {"call +5", &emit_call, 5, {0xE8, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        std::uint32_t a = here();
        c.emit(a + c.offset);
        EXPECT_EQ(emitted(a), c.expected) << c.what;
    }
}

TEST_F(Emitter, CompareWithMemoryAndPatchedDisplacements)
{
    emit_cmp_eax_mem(0x12345678);
    EXPECT_EQ(emitted(), (Bytes{0x3B, 0x05, 0x78, 0x56, 0x34, 0x12}));

    std::uint32_t a = here();
    emit_jne_near(a);
    // The displacement is the last four bytes of the six-byte jne, hence here() - 4; the new value
    // is 100 - 6 = 94, or 0x5E.
    patch_rel32(here() - 4, a + 100);
    EXPECT_EQ(emitted(a), (Bytes{0x0F, 0x85, 0x5E, 0x00, 0x00, 0x00}));
    patch_rel32(0, a);   // a null field is left alone
}

TEST_F(Emitter, JumpWrittenAtAnAddressLeavesTheCodePointer)
{
    std::uint32_t a = here();
    code_reserve(16);
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(a);
    EXPECT_EQ(write_jmp_at(a, a + 10), 2u);
    EXPECT_EQ(p[0], 0xEB);
    EXPECT_EQ(p[1], 0x08);
    // Written over the first jump: 300 is past the short reach, so it takes five bytes.
    EXPECT_EQ(write_jmp_at(a, a + 300), 5u);
    EXPECT_EQ(p[0], 0xE9);
    EXPECT_EQ(here(), a);
}

// A line marker replaces one right before it; a label between keeps both.
TEST_F(Emitter, LineMarkersWithNothingBetweenLeaveOne)
{
    back_end_pragmas().debug = 1;
    emit_line_marker(0x200000);
    emit_line_marker(0x300000);
    // One marker is a 5-byte mov ecx holding the record and a 5-byte call. Byte 3 is 0x30, so the
    // second record is the one kept.
    ASSERT_EQ(emitted().size(), 10u);
    EXPECT_EQ(emitted()[0], 0xB9);
    EXPECT_EQ(emitted()[1], 0x00);
    EXPECT_EQ(emitted()[3], 0x30);
    EXPECT_EQ(emitted()[5], 0xE8);
    std::int32_t d;
    std::memcpy(&d, reinterpret_cast<const void*>(start_ + 6), 4);
    EXPECT_EQ(start_ + 10 + d, address(reinterpret_cast<const void*>(&_vynRtDebLineP)));

    code_label();
    emit_line_marker(0x400000);
    EXPECT_EQ(emitted().size(), 20u);
}

TEST_F(Emitter, LineMarkersOnlyInDebugBodiesWithARecord)
{
    emit_line_marker(0x200000);   // debug off
    back_end_pragmas().debug = 1;
    emit_line_marker(0);
    vyn_compile_state = 0;
    emit_line_marker(0x200000);
    EXPECT_TRUE(emitted().empty());
}

// Code written across the end of a segment runs as one sequence.
TEST_F(Emitter, PushesAcrossSegmentEndsRunAsOneSequence)
{
    std::uint32_t entry = here();
    // A round leaves the stack as it found it, so only the final 77 remains. The movs alone come
    // to 7500 bytes, and the check on first and current confirms that the code left its first
    // segment.
    for (std::uint32_t i = 0; i < 1500; ++i) {
        code_reserve(5);
        code_emit_byte(0xB8);   // mov eax, i
        code_emit_u32(i);
        compile_push();
        compile_drop();
    }
    code_reserve(6);
    code_emit_byte(0xB8);
    code_emit_u32(77);
    compile_push();
    code_reserve(1);
    code_emit_byte(0xC3);
    EXPECT_NE(code_state().first, code_state().current);
    EXPECT_EQ(run_word(entry), 0);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{77}));
}

}  // namespace
}  // namespace vyn::test
