#include "tests/vyn/compiler/back_end_fixture.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "vyn/compiler/words/code_listing.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {
namespace {

// The word list's primitives indexed, so that the listing names them.
class Listing : public BackEndWithPrimitives {};

std::string hex_(std::uint32_t value)
{
    char t[16];
    std::snprintf(t, sizeof t, "%08X", value);
    return t;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(Listing, FinishedFunctionsAreThreadedAndListedUnderPrAsm)
{
    std::uint32_t entry = here();
    std::uint32_t jump = here();
    emit_jmp_near(0);                  // patched below to a jump to the ret
    std::uint32_t hop = here();
    emit_jmp_near(0);
    code_reserve(2);
    code_emit_byte(0x90);
    std::uint32_t end = here();
    code_emit_byte(0xC3);
    patch_rel32(jump + 1, hop);
    patch_rel32(hop + 1, end);
    CodeRange range{entry, here()};

    ::testing::internal::CaptureStdout();
    function_code_finish("quiet", &range, 1, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(emitted(entry).front(), 0xEB);   // threaded: a short jmp to the ret, three nops
    EXPECT_EQ(entry + 2 + *reinterpret_cast<const std::int8_t*>(entry + 1), end);
    EXPECT_EQ(here(), range.end);

    back_end_pragmas().pr_asm = 1;
    ::testing::internal::CaptureStdout();
    function_code_finish("loud", &range, 1, false);
    std::vector<std::string> lines = lines_of(::testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 9u);   // name, jmp, three nops, jmp, nop, ret, blank
    EXPECT_EQ(lines[0], "loud:");
    // "address bytes instruction": the bytes padded to 22 columns, the target's note at column 40
    // of the instruction, " local" for a target inside the listed code.
    char head[64], bytes[16], instruction[48];
    std::snprintf(bytes, sizeof bytes, "EB%02X", end - (entry + 2));
    std::snprintf(head, sizeof head, "%08X %-22s", entry, bytes);
    std::snprintf(instruction, sizeof instruction, "%-40s", (std::string("jmp    ") + hex_(end) + "h").c_str());
    EXPECT_EQ(lines[1], std::string(head) + instruction + "; \x1F local");
    std::snprintf(head, sizeof head, "%08X %-22s", entry + 2, "90");
    EXPECT_EQ(lines[2], std::string(head) + "nop");
    std::snprintf(head, sizeof head, "%08X %-22s", end, "C3");
    EXPECT_EQ(lines[7], std::string(head) + "ret");
    EXPECT_EQ(lines[8], "");
}

TEST_F(Listing, SymbolsOfPrimitivesAndOfTheirWords)
{
    std::uint32_t pop = emitter_primitive(EP_POP).code;
    EXPECT_STREQ(code_symbol_at(pop), "_vynRtPop");
    EXPECT_EQ(code_symbol_at(pop + 1), nullptr);

    // The frame routines the compiler calls directly are words of their own: listed by name.
    struct Case {
        void (*primitive)();
        const char* name;
    } cases[] = {
        {&_vynRtFncEnter, "$FNC_ENTER"}, {&_vynRtFncExit, "$FNC_EXIT"},   {&_vynRtBlkEnter, "$BLK_ENTER"},
        {&_vynRtBlkExit, "$BLK_EXIT"},   {&_vynRtNBlksExit, "$NBLK_EXIT"}, {&_vynRtTryBeg, "$TRY_BEG"},
        {&_vynRtTryEnd, "$TRY_END"},     {&_vynRtChkTryEnd, "$CHK_TRY_END"},
    };
    for (const Case& c : cases) {
        std::uint32_t code = address(reinterpret_cast<const void*>(c.primitive));
        const WordRecord* w = word_lookup(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->code, code) << c.name;
        EXPECT_STREQ(code_symbol_at(code), c.name);
    }
}

class FixedBuffer : public BackEndTest {};

TEST_F(FixedBuffer, CodeThatFitsIsWrittenInPlace)
{
    CodeBuffer buffer(32);
    EXPECT_EQ(run_guarded([&] {
                  code_fixed_begin(buffer.start(), buffer.start() + 21);
                  compile_push();
              }),
              0);
    EXPECT_EQ(here(), buffer.start() + 5);
    code_fixed_end();
    EXPECT_EQ(here(), start_);
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

// A word rebuilt in place never writes past the end of its segment.
TEST_F(FixedBuffer, InPlaceCodeStopsAtTheSegmentEnd)
{
    std::uint32_t end = code_segment_end(code_state().current);
    std::uint32_t saved = here();
    here_set(end - 8);
    code_flags() |= CODE_IN_PLACE;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int fits = run_guarded([] { code_reserve(8); });
    int past = run_guarded([] { code_reserve(9); });
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    code_flags() &= ~CODE_IN_PLACE;
    here_set(saved);
    EXPECT_EQ(fits, 0);
    EXPECT_EQ(past, -108);
}

}  // namespace
}  // namespace vyn::test
