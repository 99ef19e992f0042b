#include "tests/vyn/compiler/back_end_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/words/word_interpreter.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/word_maker.h"

namespace vyn::test {
namespace {

using Cells = std::vector<std::uint32_t>;

class WordInterpreter : public BackEndTest {
protected:
    void SetUp() override
    {
        BackEndTest::SetUp();
        dict_init();
        vyn_compile_state = 0;
        for (int i = 0; i < PRIMITIVE_TABLE_SIZE; ++i) primitive_table_set(i, nullptr);
    }
    void TearDown() override
    {
        set_local_word_hook(nullptr);
        set_forward_hook(nullptr);
        for (int i = 0; i < PRIMITIVE_TABLE_SIZE; ++i) primitive_table_set(i, nullptr);
        BackEndTest::TearDown();
        dict_forget_table();
        names_free();
    }
    // A word that pushes value.
    static WordRecord* constant_word(const char* name, std::uint32_t value, std::uint32_t flags = 0)
    {
        code_reserve(64);
        WordRecord* w = word_make_at_here(name, flags, false);
        code_emit_byte(0xB8);
        code_emit_u32(value);
        code_emit_bytes("\x83\xEB\x04\x89\x03\xC3", 6);
        return w;
    }
    // Compiles a line of word text into a word, runs it, and gives the data stack.
    Cells compiled(const char* text)
    {
        std::uint32_t entry = here();
        vyn_compile_state = 1;
        EXPECT_EQ(word_text_run("%s", text), 0);
        vyn_compile_state = 0;
        code_reserve(1);
        code_emit_byte(0xC3);
        EXPECT_EQ(run_word(entry), 0);
        return stack();
    }
};

TEST_F(WordInterpreter, NumberFormsOfWords)
{
    EXPECT_EQ(word_text_run("12ab -7 -+3 +4"), 0);
    EXPECT_EQ(stack(), (Cells{4, std::uint32_t(-3), std::uint32_t(-7), 12}));
    std::int32_t v = 0;
    EXPECT_FALSE(text_number_parse("-x", 2, &v));
    EXPECT_FALSE(text_number_parse("+", 1, &v));
}

TEST_F(WordInterpreter, LiteralsInABodyUseTheShortestLoad)
{
    std::uint32_t a = here();
    vyn_compile_state = 1;
    EXPECT_EQ(word_text_run("5"), 0);
    EXPECT_EQ(emitted(a), (Bytes{0xB8, 0x05, 0x00, 0x00, 0x00, 0x83, 0xEB, 0x04, 0x89, 0x03}));
    vyn_compile_state = 0;
    vyn_saved_dp = task_.dp_top;
    EXPECT_EQ(compiled("0 -1 2 -2 1 100000"), (Cells{100000, 1, std::uint32_t(-2), 2, std::uint32_t(-1), 0}));
}

std::uint32_t g_stub = 0;
std::uint32_t forward_(const char* name, int length) { return std::string(name, length) == "later" ? g_stub : 0; }

TEST_F(WordInterpreter, ForwardReferencesStandForUnknownWords)
{
    WordRecord* nine = constant_word("nine", 9);
    g_stub = nine->code;
    set_forward_hook(&forward_);
    EXPECT_EQ(word_text_run("later"), 0);
    EXPECT_EQ(stack(), (Cells{9}));
}

TEST_F(WordInterpreter, DictionaryWordsRunAtOnceOrAreCalled)
{
    WordRecord* seven = constant_word("seven", 7);
    EXPECT_EQ(word_text_run("seven 1 seven"), 0);
    EXPECT_EQ(stack(), (Cells{7, 1, 7}));
    vyn_saved_dp = task_.dp_top;

    std::uint32_t a = here();
    vyn_compile_state = 1;
    EXPECT_EQ(word_text_run("seven"), 0);
    EXPECT_EQ(emitted(a), with_rel32({0xE8}, seven->code - (a + 5)));
    EXPECT_EQ(emission().acc, 0);
    vyn_compile_state = 0;
    EXPECT_EQ(compiled("seven seven"), (Cells{7, 7}));
}

int g_immediate_runs = 0;
void immediate_() { ++g_immediate_runs; }

TEST_F(WordInterpreter, ImmediateWordsRunEvenInABody)
{
    code_reserve(64);
    word_make_at_here("now", WORD_IMMEDIATE, false);
    code_emit_byte(0xE9);   // jmp to a C function that returns to the caller
    code_emit_u32(address(reinterpret_cast<const void*>(&immediate_)) - (here() + 4));
    g_immediate_runs = 0;
    std::uint32_t a = here();
    vyn_compile_state = 1;
    EXPECT_EQ(word_text_run("now"), 0);
    EXPECT_EQ(g_immediate_runs, 1);
    EXPECT_EQ(here(), a);
}

int local_(const char* name, int length)
{
    if (std::string(name, length) != "i") return 0;
    if (vyn_compile_state) {
        code_reserve(5);
        code_emit_byte(0xB8);
        code_emit_u32(42);
        compile_push();
    } else {
        push_cell(42);
    }
    return 1;
}

TEST_F(WordInterpreter, LocalNamesGoThroughTheLocalHook)
{
    constant_word("i", 7);
    set_local_word_hook(&local_);
    EXPECT_EQ(word_text_run("i"), 0);
    EXPECT_EQ(stack(), (Cells{42}));
    vyn_saved_dp = task_.dp_top;
    EXPECT_EQ(compiled("i"), (Cells{42}));
    vyn_saved_dp = task_.dp_top;
    cctx().flags |= CFLAG_HIDDEN;   // the dictionary first
    EXPECT_EQ(word_text_run("i"), 0);
    cctx().flags &= ~CFLAG_HIDDEN;
    EXPECT_EQ(stack(), (Cells{7}));
}

TEST_F(WordInterpreter, CodedWordsAreTwoBytesWhateverTheyAre)
{
    WordTextBuffer& b = word_text();
    b.write = b.start;
    const char* s = word_text_append("%C", 205);
    EXPECT_EQ(std::string(s), "\x01\xCD");
    s = word_text_append("%C", 32);
    EXPECT_EQ(std::string(s), "\x01\x20");
    s = word_text_append("12 %C34", 1);
    EXPECT_EQ(std::string(s), "1234");
    s = word_text_append("a %s%Bb%B", "  x");
    EXPECT_EQ(std::string(s), "a x b ");

    PrimitiveDescriptor* p = primitive({0x83, 0xEB, 0x04, 0xC7, 0x03, 0x20, 0, 0, 0}, PD_INLINE);   // ( -- 32 )
    primitive_table_set(32, p);
    EXPECT_EQ(word_text_run("%C%C", 32, 32), 0);
    EXPECT_EQ(stack(), (Cells{32, 32}));
    vyn_saved_dp = task_.dp_top;
    std::uint32_t a = here();
    vyn_compile_state = 1;
    EXPECT_EQ(word_text_run("%C", 32), 0);
    EXPECT_EQ(emitted(a), (Bytes{0x83, 0xEB, 0x04, 0xC7, 0x03, 0x20, 0, 0, 0}));
}

// No object with a destructor may live where an error unwinds: the texts are made beforehand.
const std::string g_long(200, 'y');

TEST_F(WordInterpreter, OneLongPieceNeverRunsPastTheEnd)
{
    char buffer[160];
    std::memset(buffer, '#', sizeof buffer);
    word_text_push(buffer, 128);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = run_guarded([] { word_text_append("%s", g_long.c_str()); });
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, -140);
    EXPECT_EQ(buffer[128], '#');
    word_text_pop();
}

// A piece of the format's own text or of a %s argument: the text fills the buffer up to the byte
// its NUL needs, and one character more is refused without writing past the end.
const std::string g_126(126, 'z'), g_127(127, 'z'), g_128(128, 'z');

TEST_F(WordInterpreter, PiecesFillTheBufferToTheirNul)
{
    struct Case {
        const char* format;
        const char* argument;
        std::size_t length;   // of the text made
        int code;
    };
    const Case cases[] = {
        {"%s", g_127.c_str(), 127, 0},
        {"%s", g_128.c_str(), 0, -140},
        {g_127.c_str(), nullptr, 127, 0},
        {g_128.c_str(), nullptr, 0, -140},
        {"a%s", g_126.c_str(), 127, 0},
        {"a%s", g_127.c_str(), 0, -140},
        {"%sa", g_126.c_str(), 127, 0},
        {"%sa", g_127.c_str(), 0, -140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format).substr(0, 4) + " " + std::to_string(c.length));
        char buffer[160];
        std::memset(buffer, '#', sizeof buffer);
        word_text_push(buffer, 128);
        const Case* at = &c;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int code = run_guarded([at] { word_text_append(at->format, at->argument); });
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(std::strlen(buffer), c.length);
        }
        EXPECT_EQ(buffer[128], '#');
        word_text_pop();
    }
}

// A number after a text of every length near the end: written in place while the longest number
// fits with room to spare, else digit by digit up to the byte the NUL needs, and refused after it.
TEST_F(WordInterpreter, NumbersNearTheEndFillTheBufferToTheirNul)
{
    struct Case {
        const char* format;
        unsigned    value;
        const char* digits;
    };
    const Case cases[] = {
        {"%s%d", 0, "0"},
        {"%s%d", 123456, "123456"},
        {"%s%d", 0x80000000u, "-2147483648"},
        {"%s%d", 0x7FFFFFFFu, "2147483647"},
        {"%s%u", 0xFFFFFFFFu, "4294967295"},
        {"%s%u", 7, "7"},
    };
    for (const Case& c : cases) {
        for (std::size_t prefix = 96; prefix <= 127; ++prefix) {
            SCOPED_TRACE(std::string(c.format) + " " + c.digits + " after " + std::to_string(prefix));
            std::size_t length = prefix + std::strlen(c.digits);
            bool fits = length <= 127;
            char buffer[160];
            std::memset(buffer, '#', sizeof buffer);
            word_text_push(buffer, 128);
            const Case* at = &c;
            const char* text = g_127.c_str() + (127 - prefix);
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            int code = run_guarded([at, text] { word_text_append(at->format, text, at->value); });
            ::testing::internal::GetCapturedStdout();
            ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(code, fits ? 0 : -140);
            if (fits) {
                EXPECT_EQ(std::string(buffer), std::string(prefix, 'z') + c.digits);
            }
            EXPECT_EQ(buffer[128], '#');
            word_text_pop();
        }
    }
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

TEST_F(WordInterpreter, PcodeTraceEchoesEachLine)
{
    back_end_pragmas().pr_pcode = 1;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(word_text_run("1 2"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1 2\n");
}

// A header at the next 4-aligned address; the resolving form takes over a forward declaration,
// whose code then jumps to the new word.
TEST_F(WordInterpreter, HeadersAreAlignedAndResolveForwardDeclarations)
{
    code_reserve(8);
    code_emit_byte(0x90);
    code_reserve(64);
    WordRecord* declared = word_make_at_here("later", WORD_RAW_CODE, false);
    code_emit_bytes("\xE9\x00\x00\x00\x00", 5);

    WordRecord* w = word_header_create_resolving("later", WORD_FUNCTION);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uint32_t>(w) % 4, 0u);
    EXPECT_EQ(declared->flags, std::uint32_t(WORD_FUNCTION));
    EXPECT_EQ(follow_jumps(declared->code), w->code);
    EXPECT_EQ(word_lookup("later"), w);
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

// A word whose code is a forward stub waiting for its definition is called at the stub: its
// E9 00000000 is patched later, so following it would skip the definition.
TEST_F(WordInterpreter, ForwardStubsAreCalledNotFollowed)
{
    code_reserve(64);
    WordRecord* stub = word_make_at_here("pending", 0, false);
    code_emit_bytes("\xE9\x00\x00\x00\x00\xC3", 6);
    std::uint32_t a = here();
    vyn_compile_state = 1;
    EXPECT_EQ(word_text_run("pending"), 0);
    EXPECT_EQ(emitted(a), with_rel32({0xE8}, stub->code - (a + 5)));
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

// A word run at compile time that leaves a result stops the line there.
TEST_F(WordInterpreter, AWordThatFailsStopsTheLine)
{
    constant_word("seven", 7);
    code_reserve(16);
    WordRecord* fails = word_make_at_here("fails", 0, false);
    (void)fails;
    code_emit_byte(0xE9);   // jmp to the null-pointer trap
    code_emit_u32(address(reinterpret_cast<const void*>(&vyn_trap_null)) - (here() + 4));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(word_text_run("seven fails seven"), -69);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stack(), (Cells{7}));
    EXPECT_EQ(cctx().error, -69);
    // The next line runs afresh.
    cctx().error = 0;
    vyn_saved_dp = task_.dp_top;
    EXPECT_EQ(word_text_run("seven"), 0);
    EXPECT_EQ(stack(), (Cells{7}));
}

TEST_F(WordInterpreter, QuietCompilationRunsNothing)
{
    cctx().quiet = 1;
    EXPECT_EQ(word_text_run("1 2"), 0);
    cctx().quiet = 0;
    EXPECT_TRUE(stack().empty());
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

TEST_F(WordInterpreter, WordNumbersNameTheRegistrysPrimitives)
{
    EXPECT_EQ(primitive_table_get(193), primitive_find("_vy_THROW"));
    EXPECT_EQ(primitive_table_get(11), nullptr);   // an empty number
    EXPECT_STREQ(front_message_services().coded_name(1, 193), "_vy_THROW");
    EXPECT_EQ(front_message_services().coded_name(1, 0), nullptr);
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

// An immediate word that takes the next number of its line as its operand and pushes it doubled.
std::int32_t g_operand = 0;
void doubled_()
{
    std::int32_t v = 0;
    if (text_number_read(&v)) g_operand = 2 * v;
}

TEST_F(WordInterpreter, ImmediateWordsReadTheirOperandsFromTheLine)
{
    code_reserve(64);
    word_make_at_here("twice", WORD_IMMEDIATE, false);
    code_emit_byte(0xE9);
    code_emit_u32(address(reinterpret_cast<const void*>(&doubled_)) - (here() + 4));
    g_operand = 0;
    EXPECT_EQ(word_text_run("twice 21 5"), 0);
    EXPECT_EQ(g_operand, 42);
    EXPECT_EQ(stack(), (Cells{5}));   // 21 was the operand, not a number of the line
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

// numbered_name writes in place when prefix, digits and NUL fit, and otherwise gives what
// snprintf gives: the same text either way, for every buffer size around the boundary.
TEST(NumberedName, MatchesFormattedTextForEverySize)
{
    const struct { const char* prefix; int number; } cases[] = {
        {"L$", 7}, {"G$", 12345}, {"", 0}, {"", -5}, {"abcdefgh", -2147483647 - 1},
        {"L$", 2147483647}, {"prefix_longer_than_four", 99},
    };
    for (const auto& c : cases) {
        for (std::size_t size = 1; size <= 40; ++size) {
            char got[48], want[48];
            std::memset(got, '#', sizeof got);
            std::memset(want, '#', sizeof want);
            std::snprintf(want, size, "%s%d", c.prefix, c.number);
            EXPECT_EQ(numbered_name(got, size, c.prefix, c.number), got);
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << c.prefix << c.number << " size " << size;
        }
    }
}

}  // namespace
}  // namespace vyn::test
