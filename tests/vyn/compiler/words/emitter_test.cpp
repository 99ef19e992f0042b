/*
 * Checks the bytes of emitted jumps and calls, the patching of displacements and the conditions
 * for line markers. Jumps are emitted at the current code pointer and read back from there, except
 * for write_jmp_at, which writes at a given address and leaves the pointer alone.
 */
#include "tests/vyn/compiler/back_end_fixture.h"

namespace vyn::test {
namespace {

class Emitter : public BackEndTest {};

// The short form reaches -127..125 bytes of displacement (the checks hold the stated cases).
TEST_F(Emitter, JumpsTakeTheShortFormOnlyWithinItsReach)
{
    // Displacements count from the instruction's end. jmp +126 is short with 126 - 2 = 124 (7C),
    // while jmp +128 would need 126 and goes near with 128 - 5 = 123 (7B). je -126 would need -128
    // and goes near with -126 - 6 = -132.
    struct Case {
        const char*   what;
        void        (*emit)(std::uint32_t);
        std::int32_t  offset;   // from the instruction's address
        Bytes         expected;
    } cases[] = {
        {"jmp +126", &emit_jmp, 126, {0xEB, 0x7C}},
        {"jmp -127", &emit_jmp, -127, {0xE9, 0x7C, 0xFF, 0xFF, 0xFF}},
        {"je +127", &emit_je, 127, {0x74, 0x7D}},
        {"jmp +128", &emit_jmp, 128, {0xE9, 0x7B, 0x00, 0x00, 0x00}},
        {"jne +129", &emit_jne, 129, {0x0F, 0x85, 0x7B, 0x00, 0x00, 0x00}},
        {"jmp -125", &emit_jmp, -125, {0xEB, 0x81}},
        {"je -126", &emit_je, -126, {0x0F, 0x84, 0x7C, 0xFF, 0xFF, 0xFF}},
        {"jne -200", &emit_jne, -200, {0x0F, 0x85, 0x32, 0xFF, 0xFF, 0xFF}},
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

TEST_F(Emitter, PatchedDisplacements)
{
    std::uint32_t a = here();
    emit_jne_near(a);
    // The field is the last four bytes of the six-byte jne, so the new displacement is 100 - 6 =
    // 94 (5E).
    patch_rel32(here() - 4, a + 100);
    EXPECT_EQ(emitted(a), (Bytes{0x0F, 0x85, 0x5E, 0x00, 0x00, 0x00}));
    patch_rel32(0, a);   // a null field is left alone
}

TEST_F(Emitter, JumpWrittenAtAnAddressLeavesTheCodePointer)
{
    std::uint32_t a = here();
    // Room is reserved first because write_jmp_at stores straight into the buffer without moving
    // the pointer.
    code_reserve(16);
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(a);
    EXPECT_EQ(write_jmp_at(a, a + 10), 2u);
    EXPECT_EQ(p[0], 0xEB);
    EXPECT_EQ(p[1], 0x08);
    EXPECT_EQ(write_jmp_at(a, a + 300), 5u);
    EXPECT_EQ(p[0], 0xE9);
    EXPECT_EQ(here(), a);
}

TEST_F(Emitter, LineMarkersOnlyInDebugBodiesWithARecord)
{
    emit_line_marker(0x200000);   // debug off
    back_end_pragmas().debug = 1;
    emit_line_marker(0);
    // Debug is on and the argument below is nonzero, so only the cleared compile state can hold
    // this marker back.
    vyn_compile_state = 0;
    emit_line_marker(0x200000);
    EXPECT_TRUE(emitted().empty());
}

}  // namespace
}  // namespace vyn::test
