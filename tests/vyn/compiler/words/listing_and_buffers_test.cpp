#include "tests/vyn/compiler/back_end_fixture.h"

#include <sstream>
#include <string>

#include "vyn/compiler/words/code_listing.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {
namespace {

// The word list's primitives indexed, so that the listing names them.
class Listing : public BackEndWithPrimitives {};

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
    EXPECT_EQ(emitted(entry).front(), 0xE9);   // threaded: the near jmp goes to the ret
    EXPECT_EQ(entry + 5 + *reinterpret_cast<const std::int32_t*>(entry + 1), end);
    EXPECT_EQ(here(), range.end);

    back_end_pragmas().pr_asm = 1;
    ::testing::internal::CaptureStdout();
    function_code_finish("loud", &range, 1, false);
    std::vector<std::string> lines = lines_of(::testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 6u);   // name, jmp, jmp, nop, ret, blank
    EXPECT_EQ(lines[0], "loud:");
}

TEST_F(Listing, SymbolsOfPrimitivesAndOfTheirWords)
{
    std::uint32_t pop = emitter_primitive(EP_POP).code;
    EXPECT_STREQ(code_symbol_at(pop), "_vynRtPop");
    EXPECT_EQ(code_symbol_at(pop + 1), nullptr);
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
