#include "tests/vyn/compiler/back_end_fixture.h"

#include <sstream>
#include <string>

#include "vyn/compiler/code_listing.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {
namespace {

// The word list's primitives indexed, so that the listing names them.
class Listing : public BackEndTest {
protected:
    void SetUp() override
    {
        BackEndTest::SetUp();
        ASSERT_EQ(primitive_words_start(), 0);
    }
    void TearDown() override
    {
        BackEndTest::TearDown();
        dict_forget_table();
        names_free();
    }
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Check 6: "name:", one line per instruction, " local" for targets inside the segment, a blank line.
TEST_F(Listing, FunctionListingNamesItsInstructions)
{
    std::uint32_t entry = here();
    emit_call(emitter_primitive(EP_PUSH).code);
    std::uint32_t loop = here();
    code_reserve(2);
    code_emit_byte(0x90);
    emit_jne(loop);
    code_reserve(1);
    code_emit_byte(0xC3);
    CodeRange range{entry, here()};

    ::testing::internal::CaptureStdout();
    list_function("count_down", &range, 1);
    std::vector<std::string> lines = lines_of(::testing::internal::GetCapturedStdout());

    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "count_down:");
    char address[16];
    std::snprintf(address, sizeof address, "%08X ", entry);
    EXPECT_EQ(lines[1].rfind(address, 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("E8"), std::string::npos);
    EXPECT_NE(lines[1].find("_vynRtPush"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find(" local"), std::string::npos);
    EXPECT_NE(lines[2].find("nop"), std::string::npos);
    EXPECT_EQ(lines[3].substr(lines[3].size() - 6), " local") << lines[3];
    EXPECT_NE(lines[4].find("ret"), std::string::npos);
    EXPECT_EQ(lines[5], "");
    // The bytes column is 22 characters wide.
    EXPECT_EQ(lines[2].substr(9, 22), "90" + std::string(20, ' '));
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
    EXPECT_EQ(emitted(entry).front(), 0xEB);   // threaded: jmp short to the ret
    EXPECT_EQ(here(), range.end);

    back_end_pragmas().pr_asm = 1;
    ::testing::internal::CaptureStdout();
    function_code_finish("loud", &range, 1, false);
    std::vector<std::string> lines = lines_of(::testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 9u);   // name, jmp short, three nops, jmp, nop, ret, blank
    EXPECT_EQ(lines[0], "loud:");
}

TEST_F(Listing, SymbolsOfPrimitivesAndOfTheirWords)
{
    std::uint32_t pop = emitter_primitive(EP_POP).code;
    EXPECT_STREQ(code_symbol_at(pop), "_vynRtPop");
    EXPECT_EQ(code_symbol_at(pop + 1), nullptr);
}

class FixedBuffer : public BackEndTest {};

// A fixed buffer that would overflow is an error; the byte after it is intact.
TEST_F(FixedBuffer, OverflowIsAnErrorNotAnOverwrite)
{
    CodeBuffer buffer(32);
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(buffer.start());
    std::memset(p, 0xCC, 32);
    // Each primitive reserves 16 bytes beyond its own.
    std::uint32_t end = buffer.start() + 24;
    int code = run_guarded([&] {
        code_fixed_begin(buffer.start(), end);
        compile_push();   // reserves 21 at 0
        compile_drop();   // 19 at 5
        compile_push();   // 21 at 8: past the end
    });
    code_fixed_end();
    EXPECT_EQ(code, -108);
    EXPECT_EQ(p[24], 0xCC);
    EXPECT_EQ(p[7], 0x04);   // the drop is there
    EXPECT_EQ(p[8], 0xCC);
    EXPECT_EQ(here(), start_);
}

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
