// The code emitters: constants into registers, the slot into ESI, literals.
#include "tests/vyn/runtime/machine/families_fixture.h"
#include "vyn/runtime/machine/code_emitters.h"

namespace vyn::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Emitters : public FamiliesTest {
protected:
    // The bytes that the emission writes at here.
    template <class F> Bytes emitted(F emit)
    {
        // Reserve before start is read, because the bytes are taken as one run from start to
        // here(). The longest emission in these tests is ten bytes, two five-byte loads of ESI, so
        // 32 leaves room.
        code_reserve(32);
        std::uint32_t start = here();
        emit();
        return Bytes(reinterpret_cast<const std::uint8_t*>(start), reinterpret_cast<const std::uint8_t*>(here()));
    }
};

TEST_F(Emitters, ConstantsTakeTheShortestLoad)
{
    struct Case {
        Register      reg;
        std::uint32_t value;
        Bytes         bytes;
    };
    // Values within two of zero are expected as XOR of the register with itself plus INC or DEC:
    // -2 in ESI is 33 F6 4E 4E, four bytes against five for a MOV with a 32-bit immediate. At 3
    // and -3 the steps would also need five bytes, and the MOV is expected.
    const Case cases[] = {
        {REG_ESI, 0, {0x33, 0xF6}},
        {REG_ESI, std::uint32_t(-2), {0x33, 0xF6, 0x4E, 0x4E}},
        {REG_EAX, 3, {0xB8, 0x03, 0x00, 0x00, 0x00}},
        {REG_ECX, 1, {0x33, 0xC9, 0x41}},
        {REG_EDX, 2, {0x33, 0xD2, 0x42, 0x42}},
        {REG_EDI, std::uint32_t(-1), {0x33, 0xFF, 0x4F}},
        {REG_EBX, std::uint32_t(-3), {0xBB, 0xFD, 0xFF, 0xFF, 0xFF}},
        {REG_ESI, 0x12345678, {0xBE, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(emitted([&] { vyn_emit_operand(c.reg, c.value); }), c.bytes);
    }
}

struct Options final : BootCompilerServices {
    std::uint32_t optimize = 0x1F0;
    std::uint32_t optimize_option() override { return optimize; }
};

TEST_F(Emitters, TheSlotInEsiIsLoadedOnceWithReuseOn)
{
    Options options;
    CompilerServicesI* saved = set_compiler_services(&options);
    // The two option values differ only in bit 0x20.
    for (std::uint32_t optimize : {0x1F0u, 0x1D0u}) {
        options.optimize = optimize;
        // With no slot on record the first emission has to load, so one load is expected even with
        // reuse on.
        options.esi_record() = ESI_NONE;
        Bytes twice = emitted([] {
            emit_esi_slot(3);
            emit_esi_slot(3);
        });
        Bytes once = {0xBE, 3, 0, 0, 0};
        Bytes both = once;
        both.insert(both.end(), once.begin(), once.end());
        EXPECT_EQ(twice, optimize & OPTIMIZE_REUSE_ESI ? once : both);
        // The record is kept with reuse off as well.
        EXPECT_EQ(options.esi_record(), 3u);
    }
    // The services are a local object here, so the old pointer must be back before it goes out of
    // scope.
    set_compiler_services(saved);
}

TEST_F(Emitters, CompileLiteralWhileInterpretingLeavesTheStack)
{
    vyn_compile_state = 0;
    push_cell(42);
    std::uint32_t before = vyn_saved_dp;
    EXPECT_EQ(emitted([] { compile_literal(); }), Bytes{});
    EXPECT_EQ(vyn_saved_dp, before);
    EXPECT_EQ(stack(), Cells{42});
}

TEST_F(Emitters, CompiledLiteralPushesTheValueAtRunTime)
{
    vyn_compile_state = 1;
    push_cell(0xCAFE);
    code_reserve(64);
    std::uint32_t word = here();
    compile_literal();
    code_emit_byte(0xC3);
    vyn_compile_state = 0;
    // The cell was taken at compile time: the stack is empty before the word runs, and 0xCAFE
    // comes back only through the compiled load, whose first byte B8 is MOV EAX with an immediate.
    EXPECT_EQ(stack(), Cells{});
    EXPECT_EQ(*reinterpret_cast<const std::uint8_t*>(word), 0xB8);
    EXPECT_EQ(run_word(word), 0);
    EXPECT_EQ(stack(), Cells{0xCAFE});
}

}  // namespace
}  // namespace vyn::test
