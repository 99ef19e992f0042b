#include "tests/vyn/compiler/back_end_fixture.h"

#include <algorithm>
#include <cstring>

#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/runtime/machine/code_emitters.h"

namespace vyn::test {
namespace {

// The runtime's code emitters go through the compiler's services: the emitter's junctions and its
// local cache serve them.
class BackEndServices : public BackEndTest {
protected:
    void SetUp() override
    {
        BackEndTest::SetUp();
        set_compiler_services(&front_compiler_services());
    }
    void TearDown() override
    {
        set_compiler_services(nullptr);
        BackEndTest::TearDown();
    }
};

TEST_F(BackEndServices, EsiSlotLoadsFollowTheLocalCache)
{
    PrimitiveDescriptor* keeps = primitive({0x90}, PD_INLINE | PD_KEEP_CACHE);
    PrimitiveDescriptor* clobbers = primitive({0x91}, PD_INLINE);
    emit_esi_slot(3);
    compiler_services().word_compile(*keeps, 0);
    emit_esi_slot(3);   // still in ESI
    compiler_services().word_compile(*clobbers, 0);
    emit_esi_slot(3);
    EXPECT_EQ(emitted(), (Bytes{0xBE, 0x03, 0x00, 0x00, 0x00, 0x90, 0x91, 0xBE, 0x03, 0x00, 0x00, 0x00}));

    back_end_pragmas().optimize = OPT_ON & ~OPT_LOC;
    std::uint32_t a = here();
    emit_esi_slot(3);
    EXPECT_EQ(emitted(a).size(), 5u);
}

TEST_F(BackEndServices, LiteralsMeetTheJunctionRules)
{
    push_cell(5);
    compile_literal();
    compile_pop();
    EXPECT_EQ(emitted(), (Bytes{0xB8, 0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(emission().acc, 1);
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

// The word list's variant groups through word text: the pragmas choose the variant of "/Is".
class RegistryVariants : public BackEndWithPrimitives {
protected:
    // Compiles "divisor dividend /Is" into a word and runs it: the machine result.
    int divide(const char* text)
    {
        std::uint32_t entry = here();
        vyn_compile_state = 1;
        EXPECT_EQ(word_text_run("%s /Is", text), 0);
        vyn_compile_state = 0;
        code_reserve(1);
        code_emit_byte(0xC3);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int result = run_word(entry);
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        return result;
    }
};

TEST_F(RegistryVariants, DivisionChecksFollowThePragmas)
{
    const PrimitiveDescriptor* checked = primitive_find("_vyChk_ISDIV");
    std::uint32_t a = here();
    EXPECT_EQ(divide("0 6"), -71);   // checked by default
    // Its copy, less the reload and pop the junction took.
    const std::uint8_t* copy = reinterpret_cast<const std::uint8_t*>(checked->code) + 5;
    const std::uint8_t* copy_end = reinterpret_cast<const std::uint8_t*>(checked->code) + checked->size;
    const std::uint8_t* from = reinterpret_cast<const std::uint8_t*>(a);
    const std::uint8_t* to = reinterpret_cast<const std::uint8_t*>(here());
    EXPECT_NE(std::search(from, to, copy, copy_end), to);

    vyn_saved_dp = task_.dp_top;
    back_end_pragmas().release = 1;   // plain: a zero divisor gives 0
    EXPECT_EQ(divide("0 6"), 0);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{0}));

    vyn_saved_dp = task_.dp_top;
    pragmas_reset();
    back_end_pragmas().debug = 1;     // the debug variant is called
    a = here();
    EXPECT_EQ(divide("2 6"), 0);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{3}));
    const PrimitiveDescriptor* debug = primitive_find("_vyDeb_ISDIV");
    const std::uint8_t* end = reinterpret_cast<const std::uint8_t*>(here()) - 1;   // the ret
    std::int32_t rel;
    std::memcpy(&rel, end - 4, 4);
    EXPECT_EQ(end[-5], 0xE8);
    EXPECT_EQ(std::uint32_t(reinterpret_cast<std::uintptr_t>(end)) + rel, debug->code);
}

// An element value pushed (sub ebx,4; mov [ebx],eax) and then code that loads EAX first: the value
// goes into EDX. The code before the push is loaded into EDX itself only where it is the element
// fetch recorded with the push; code that merely ends in a fetch's bytes (an immediate) is kept.
using PushedElementValue = BackEndTest;

TEST_F(PushedElementValue, OnlyTheRecordedFetchIsLoadedIntoEdx)
{
    static const struct {
        const char* what;
        Bytes       before;     // the code ending right before the push
        int         fetch;      // where the recorded fetch begins in it, -1: none recorded
        Bytes       rewritten;  // that code afterwards, then what stands for the push
    } kCases[] = {
        {"mov eax,[ecx+eax*4]", {0x8B, 0x04, 0x81}, 0, {0x8B, 0x14, 0x81}},
        {"movzx eax,byte [ecx+eax]", {0x0F, 0xB6, 0x04, 0x01}, 0, {0x0F, 0xB6, 0x14, 0x01}},
        {"lea eax,[ecx+eax*2]", {0x8D, 0x04, 0x41}, 0, {0x8D, 0x14, 0x41}},
        {"add eax,81048B05h", {0x05, 0x05, 0x8B, 0x04, 0x81}, -1, {0x05, 0x05, 0x8B, 0x04, 0x81, 0x8B, 0xD0}},
        {"mov ecx,0104B60Fh", {0xB9, 0x0F, 0xB6, 0x04, 0x01}, -1, {0xB9, 0x0F, 0xB6, 0x04, 0x01, 0x8B, 0xD0}},
        {"a fetch recorded before an immediate ending like one",
         {0x8B, 0x04, 0x81, 0x05, 0x05, 0x8B, 0x04, 0x01}, 0, {0x8B, 0x04, 0x81, 0x05, 0x05, 0x8B, 0x04, 0x01, 0x8B, 0xD0}},
    };
    const Bytes push = {0x83, 0xEB, 0x04, 0x89, 0x03};
    const Bytes load = {0x8B, 0x45, 0xF8};   // mov eax,[ebp-8]
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        code_reserve(64);
        std::uint32_t begin = here();
        code_emit_bytes(c.before.data(), std::uint32_t(c.before.size()));
        EmissionState& s = emission();
        s = EmissionState{};
        s.pushed_at[0] = here();
        s.pushed_labels[0] = s.labels;
        s.fetched_at[0] = c.fetch < 0 ? 0 : begin + std::uint32_t(c.fetch);
        code_emit_bytes(push.data(), std::uint32_t(push.size()));
        code_emit_bytes(load.data(), std::uint32_t(load.size()));
        ASSERT_TRUE(pushed_to_edx(32));
        Bytes expected = c.rewritten;
        expected.insert(expected.end(), load.begin(), load.end());
        EXPECT_EQ(emitted(begin), expected);
    }
}

}  // namespace
}  // namespace vyn::test
