// String, formatting and random words, run as made words.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vyn/runtime/machine/words_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/support/rx_format.h"
#include "vyn/support/rx_random.h"

namespace vyn::test {
namespace {

class StringRandomWords : public WordsTest {
protected:
    void SetUp() override
    {
        WordsTest::SetUp();
        names_init();
        compiler_.string = type_new("String", KIND_STRING, TYPE_OBJECT | TYPE_OWNS_BUFFER, 16);
        previous_ = set_compiler_services(&compiler_);
        saved_random_ = rx_random_state;
    }
    void TearDown() override
    {
        rx_random_state = saved_random_;
        set_compiler_services(previous_);
        WordsTest::TearDown();
    }
    struct Compiler final : BootCompilerServices {
        std::uint32_t string_type() override { return address(string); }
        std::uint32_t darr_incr() override { return reserve; }
        bool          function_active() override { return function; }
        int           allocation_mode() override { return mode; }
        TypeRecord* string = nullptr;
        std::uint32_t reserve = 2;
        bool          function = false;
        int           mode = 1;   // with function: the function's area; 2: the task's
    };
    static std::string text_(std::uint32_t s)
    {
        const char* chars = nullptr;
        int n = string_chars(s, &chars);
        return n < 0 ? "<none>" : std::string(chars, std::size_t(n));
    }
    // The two Strings alike: text, fields, zeroed room past the text, blocks, object words.
    static void expect_alike(std::uint32_t got_string, std::uint32_t want_string)
    {
        const StringBody& got = *reinterpret_cast<const StringBody*>(got_string);
        const StringBody& want = *reinterpret_cast<const StringBody*>(want_string);
        EXPECT_EQ(text_(got_string), text_(want_string));
        EXPECT_EQ(got.length, want.length);
        EXPECT_EQ(got.capacity, want.capacity);
        EXPECT_EQ(got.flags, want.flags);
        const bool inside = address(want.buffer) == want_string + sizeof want;   // else a block of its own
        EXPECT_EQ(address(got.buffer) == got_string + sizeof got, inside);
        if (!inside) {
            EXPECT_EQ(block_size(address(got.buffer)), block_size(address(want.buffer)));
        }
        EXPECT_EQ(std::memcmp(got.buffer, want.buffer, want.capacity), 0);
        EXPECT_EQ(obj_words(got_string - 8)[0], obj_words(want_string - 8)[0]);
        EXPECT_EQ(obj_words(got_string - 8)[1], obj_words(want_string - 8)[1]);
        EXPECT_EQ(block_size(got_string - 8), block_size(want_string - 8));
    }
    static std::uint32_t c_(const char* text) { return address(name_intern(text)); }
    std::uint32_t str_(const char* text) { return string_new(-1, text); }
    // Runs the word on the given cells (the last on top).
    int run_on(std::initializer_list<std::uint32_t> cells, const std::string& tokens)
    {
        return run_on(std::vector<std::uint32_t>(cells), tokens);
    }
    int run_on(const std::vector<std::uint32_t>& cells, const std::string& tokens)
    {
        vyn_saved_dp = task_.dp_top;
        for (std::uint32_t c : cells) push_cell(c);
        int r = builder_.run(tokens);
        EXPECT_NE(r, -1000) << builder_.error();
        return r;
    }

    Compiler           compiler_;
    CompilerServicesI* previous_ = nullptr;
    RxRandomState      saved_random_{};
};

TEST_F(StringRandomWords, ConcatenationPutsTheTopStringFirst)
{
    EXPECT_EQ(run_on({str_("cd"), str_("ab")}, "+S_"), 0);
    ASSERT_EQ(depth(), 1u);
    EXPECT_EQ(text_(stack()[0]), "abcd");
    EXPECT_EQ(run_on({c_("cd"), str_("ab")}, "+Z_"), 0);
    EXPECT_EQ(text_(stack()[0]), "abcd");
}

TEST_F(StringRandomWords, AppendingToVariables)
{
    std::uint32_t s = str_("ab");
    EXPECT_EQ(run_on({c_("cd"), address(&s)}, "$S_+="), 0);
    EXPECT_EQ(text_(s), "abcd");
    std::uint32_t z = c_("x");
    EXPECT_EQ(run_on({c_("y"), address(&z)}, "$Z_+="), 0);
    EXPECT_EQ(z, c_("xy"));   // interned
    EXPECT_EQ(depth(), 0u);
}

TEST_F(StringRandomWords, ComparisonsUseUnsignedBytes)
{
    struct Case {
        const char* word;
        const char* left;
        const char* right;
        std::uint32_t flag;
    } cases[] = {
        {"$SuLT", "a", "\x80", 0xFFFFFFFF}, {"$SuGT", "\x80", "a", 0xFFFFFFFF}, {"$SuLT", "\x80", "a", 0},
        {"$SuGE", "b", "b", 0xFFFFFFFF},    {"$SuLE", "c", "b", 0},             {"$S_EQ", "ab", "ab", 0xFFFFFFFF},
        {"$S_NE", "ab", "ab", 0},           {"$SuLT", "ab", "abc", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_on({str_(c.right), str_(c.left)}, c.word), 0);
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{c.flag}) << c.word << " " << c.left << " " << c.right;
    }
}

// The case copies map Latin letters and the Cyrillic letters of code page 866 (upper case
// 0x80-0x9F, lower case 0xA0-0xAF and 0xE0-0xEF); every other byte stays.
TEST_F(StringRandomWords, CaseCopiesAreInterned)
{
    struct Case {
        const char* text;
        const char* word;
        const char* copy;
    };
    for (const Case& c : {Case{"aBc\xA0\xAF\xE0\xEF", "str_to_up", "ABC\x80\x8F\x90\x9F"},
                          Case{"aBc\x80\x8F\x90\x9F", "str_to_low", "abc\xA0\xAF\xE0\xEF"},
                          Case{"\xF1\xB8\xFF\x7F", "str_to_up", "\xF1\xB8\xFF\x7F"},
                          Case{"\xC0\xDF\xA8\xF0", "str_to_low", "\xC0\xDF\xA8\xF0"}}) {
        EXPECT_EQ(run_on({str_(c.text)}, c.word), 0) << c.word;
        EXPECT_EQ(stack()[0], c_(c.copy)) << c.word << " " << c.text;
        EXPECT_EQ(run_on({c_(c.text)}, c.word), 0) << c.word;
        EXPECT_EQ(stack()[0], c_(c.copy)) << c.word << " " << c.text;
    }
}

TEST_F(StringRandomWords, StrPrintfFormatsIntoANewString)
{
    // ( args.. count format ): the first argument nearest the count
    EXPECT_EQ(run_on({c_("x"), 3, 2, c_("%d-%s")}, "str_printf"), 0);
    ASSERT_EQ(depth(), 1u);
    EXPECT_EQ(text_(stack()[0]), "3-x");
}

// Plain formats (printable characters and "%d") are built without the formatter's per-character
// calls; they give its text, and every other format still takes its way.
TEST_F(StringRandomWords, StrPrintfOfPlainAndOtherFormatsGivesTheFormattersText)
{
    const std::string long_text(300, 'a');
    const std::string long_format = long_text + "%d";
    struct Case {
        const char*                format;
        std::vector<std::uint32_t> arguments;   // first argument first
        std::string                text;
    };
    const Case cases[] = {
        {"k%d", {0x80000000u}, "k-2147483648"},
        {"k%d", {0x7FFFFFFFu}, "k2147483647"},
        {"%d", {0}, "0"},
        {"a%db%d!", {10, std::uint32_t(-305)}, "a10b-305!"},
        {"", {}, ""},
        {"%d%%", {5}, "5%"},
        {"x\\ty%d", {1}, "x        y1"},    // an escape: tab expansion
        {"%5d|%x", {42, 255}, "   42|ff"},
        // Flags and other conversions of a number take the formatter's way.
        {"k%05d|%3d", {std::uint32_t(-42), 7}, "k-0042|  7"},
        {"k%-4d|%u|%i", {0x80000000u, 0xFFFFFFFFu, 12}, "k-2147483648|4294967295|12"},
        {"k%d%", {1}, "k1"},   // a lone "%" at the end
        {long_format.c_str(), {7}, long_text + "7"},   // beyond the plain path's buffer
    };
    // The format as a literal (an interned name), as a String and as a C string of no block.
    for (int form = 0; form < 3; ++form) {
        for (const Case& c : cases) {
            std::vector<std::uint32_t> cells(c.arguments.rbegin(), c.arguments.rend());
            cells.push_back(std::uint32_t(c.arguments.size()));
            cells.push_back(form == 0 ? c_(c.format) : form == 1 ? str_(c.format) : address(c.format));
            EXPECT_EQ(run_on(cells, "str_printf"), 0) << c.format << " form " << form;
            ASSERT_EQ(depth(), 1u) << c.format;
            EXPECT_EQ(text_(stack()[0]), c.text) << c.format << " form " << form;
        }
    }
    // A format that is no text is refused.
    EXPECT_NE(run_on({0, 0x1000}, "str_printf"), 0);
}

// The plain path's numbers against the formatter's own "%d" (the "-" flag with no width gives the
// same text and takes the formatter's way), at every change of digit count and at the ends.
TEST_F(StringRandomWords, StrPrintfPlainNumbersAreTheFormattersText)
{
    std::vector<std::int32_t> values = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (std::int64_t p = 10; p <= INT32_MAX; p *= 10)
        for (std::int64_t v : {p - 1, p, p + 1, -(p - 1), -p, -(p + 1)}) values.push_back(std::int32_t(v));
    for (std::int32_t v : values) {
        std::string texts[2];
        for (int way = 0; way < 2; ++way) {
            EXPECT_EQ(run_on({std::uint32_t(v), std::uint32_t(v), 2, c_(way ? "k%-d|%-d." : "k%d|%d.")}, "str_printf"), 0) << v;
            ASSERT_EQ(depth(), 1u) << v;
            texts[way] = text_(stack()[0]);
        }
        EXPECT_EQ(texts[0], "k" + std::to_string(v) + "|" + std::to_string(v) + ".");
        EXPECT_EQ(texts[0], texts[1]);
    }
}

// Texts at the end of the plain path's room (256 bytes; a number may take 12) and at the String's
// one-block limit (240) give the formatter's text, whichever way they take, with one number or
// two, the format a C string or a literal.
TEST_F(StringRandomWords, StrPrintfTextsAtTheSizeLimitsAreWhole)
{
    for (std::size_t prefix : {228u, 232u, 233u, 238u, 239u, 240u, 244u, 245u, 246u, 256u})
        for (std::int32_t v : {0, 10, INT32_MIN})
            for (int numbers = 1; numbers <= 2; ++numbers)
                for (bool literal : {false, true}) {
                    const std::string format = std::string(prefix, 'p') + (numbers == 1 ? "%d" : "%d%d");
                    const std::string text = std::string(prefix, 'p') + std::to_string(v) + (numbers == 1 ? "" : std::to_string(v));
                    std::vector<std::uint32_t> cells(static_cast<std::size_t>(numbers), static_cast<std::uint32_t>(v));
                    cells.push_back(std::uint32_t(numbers));
                    cells.push_back(literal ? c_(format.c_str()) : address(format.c_str()));
                    EXPECT_EQ(run_on(cells, "str_printf"), 0) << prefix;
                    ASSERT_EQ(depth(), 1u) << prefix;
                    EXPECT_EQ(text_(stack()[0]), text) << prefix << " " << v << " " << numbers << " " << literal;
                }
}

// A hook of the formatter on "%d" (or on the output of every conversion) acts on plain formats as
// on any other, from the call after it is set until the call after it is taken away.
int number_mark_(RxFormatWork* w)
{
    w->text = "<n>";
    w->text_end = nullptr;
    w->length = -1;
    return RX_HOOK_TEXT;
}
int nothing_(RxFormatWork*) { return RX_HOOK_NOTHING; }

TEST_F(StringRandomWords, StrPrintfPlainFormatsFollowTheFormattersHooks)
{
    struct Case {
        const char*  name;
        RxFormatHook conversion;   // else the output hook
        const char*  chars;
        std::string  text;
    };
    const Case cases[] = {
        {"on d", number_mark_, "d", "k<n>|<n>."},
        {"on M and d", number_mark_, "Md", "k<n>|<n>."},
        {"on M", number_mark_, "M", "k5|-6."},
        {"output", nullptr, nullptr, "k|-."},   // the sign is a prefix, not the output
    };
    const std::uint32_t format = c_("k%d|%d.");
    auto text_of = [&] {
        EXPECT_EQ(run_on({std::uint32_t(-6), 5, 2, format}, "str_printf"), 0);
        return depth() == 1 ? text_(stack()[0]) : "<depth>";
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_of(), "k5|-6.") << c.name;
        RxFormatHook old = nullptr;
        const char*  old_chars = nullptr;
        if (c.conversion) rx_format_set_conversion_hook(c.conversion, c.chars, &old, &old_chars);
        else old = rx_format_set_output_hook(nothing_);
        EXPECT_EQ(text_of(), c.text) << c.name;
        EXPECT_EQ(text_of(), c.text) << c.name;
        if (c.conversion) rx_format_set_conversion_hook(old, old_chars, nullptr, nullptr);
        else rx_format_set_output_hook(old);
        EXPECT_EQ(text_of(), "k5|-6.") << c.name;
    }
}

// The short literal way makes its String as string_new makes one of the same text (the same
// words, fields, block and zeroed room past the text), for reserves on both sides of the
// one-block limit, and leaves the formatter's state as the formatter's own call does.
TEST_F(StringRandomWords, StrPrintfShortLiteralStringsAreMadeAsStringNewMakesThem)
{
    for (std::uint32_t reserve : {0u, 2u, 13u, 239u, 240u, 1000u})
        for (std::int32_t v : {0, -7, 123456, INT32_MIN}) {
            SCOPED_TRACE(testing::Message() << "reserve " << reserve << " value " << v);
            compiler_.reserve = reserve;
            compiler_state_changed();   // the reserve is a kept answer
            const std::string text = "ab" + std::to_string(v) + "cdefgh";
            const std::uint32_t made = string_new(int(text.size()), text.c_str());
            for (int call = 0; call < 2; ++call) {   // the literal met, then kept
                ASSERT_EQ(run_on({std::uint32_t(v), 1, c_("ab%dcdefgh")}, "str_printf"), 0);
                ASSERT_EQ(depth(), 1u);
                const std::uint32_t s = stack()[0];
                EXPECT_EQ(text_(s), text);
                expect_alike(s, made);
                EXPECT_EQ(rx_format_state->result, int(text.size()));
                EXPECT_EQ(rx_format_state->destination, reinterpret_cast<void*>(-1));
            }
        }
}

// The short literal way counts the number's characters before writing it: at every change of
// digit count and the ends, with characters on both sides and none, the text is the number's.
TEST_F(StringRandomWords, StrPrintfShortLiteralNumbersOfEveryWidth)
{
    std::vector<std::int32_t> values = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (std::int64_t p = 10; p <= INT32_MAX; p *= 10)
        for (std::int64_t v : {p - 1, p, -(p - 1), -p}) values.push_back(std::int32_t(v));
    for (const char* form : {"%d", "k%d", "%d.", "abcdefgh%dABCDEFGH"}) {
        const std::string format = form;
        const std::size_t at = format.find("%d");
        const std::uint32_t literal = c_(form);
        for (std::int32_t v : values)
            for (int call = 0; call < 2; ++call) {   // the literal met, then kept
                ASSERT_EQ(run_on({std::uint32_t(v), 1, literal}, "str_printf"), 0);
                ASSERT_EQ(depth(), 1u);
                const std::string text = format.substr(0, at) + std::to_string(v) + format.substr(at + 2);
                EXPECT_EQ(text_(stack()[0]), text) << form << " " << v;
                EXPECT_EQ(reinterpret_cast<const StringBody*>(stack()[0])->length, text.size()) << form << " " << v;
            }
    }
}

// A literal format is read once while it stands: names made again may hold another text where it
// was, and that text is read again.
TEST_F(StringRandomWords, StrPrintfLiteralFormatsMadeAgainAreReadAgain)
{
    const char* formats[] = {"k%d", "k%x", "k%d", "k%d%%"};
    const char* texts[] = {"k255", "kff", "k255", "k255%"};
    for (int i = 0; i < 4; ++i) {
        names_free();
        names_init();
        EXPECT_EQ(run_on({255, 1, c_(formats[i])}, "str_printf"), 0) << formats[i];
        ASSERT_EQ(depth(), 1u);
        EXPECT_EQ(text_(stack()[0]), texts[i]) << formats[i];
        EXPECT_EQ(run_on({255, 1, c_(formats[i])}, "str_printf"), 0) << formats[i];
        EXPECT_EQ(text_(stack()[0]), texts[i]) << formats[i];
    }
}

// Literal formats of one number with up to eight characters on each side are written by blocks
// once met: the text of the formatter's way (the "-" flag) at the lengths around that limit, for
// numbers of every width and the ends, and a hook on "d" acts on them as on any other.
TEST_F(StringRandomWords, StrPrintfShortLiteralFormatsAreTheFormattersText)
{
    const std::int32_t values[] = {0, 7, -7, 10, -99, 99999, 100000, -100000, 123456789, INT32_MAX, INT32_MIN};
    for (std::size_t before : {0u, 1u, 7u, 8u, 9u})
        for (std::size_t after : {0u, 1u, 8u, 9u}) {
            const std::string head = std::string("abcdefghi", before), tail = std::string("ABCDEFGHI", after);
            const std::uint32_t plain = c_((head + "%d" + tail).c_str()), formatter = c_((head + "%-d" + tail).c_str());
            for (std::int32_t v : values) {
                const std::string text = head + std::to_string(v) + tail;
                // The first call finds the literal, the second has it kept.
                for (int call = 0; call < 2; ++call) {
                    EXPECT_EQ(run_on({std::uint32_t(v), 1, plain}, "str_printf"), 0);
                    ASSERT_EQ(depth(), 1u);
                    EXPECT_EQ(text_(stack()[0]), text) << before << " " << after << " " << v << " " << call;
                }
                EXPECT_EQ(run_on({std::uint32_t(v), 1, formatter}, "str_printf"), 0);
                EXPECT_EQ(text_(stack()[0]), text) << "formatter";
            }
        }
    RxFormatHook old = nullptr;
    const char*  old_chars = nullptr;
    rx_format_set_conversion_hook(number_mark_, "d", &old, &old_chars);
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(run_on({5, 1, c_("k%d.")}, "str_printf"), 0);
        EXPECT_EQ(text_(stack()[0]), "k<n>.") << call;
    }
    rx_format_set_conversion_hook(old, old_chars, nullptr, nullptr);
    EXPECT_EQ(run_on({5, 1, c_("k%d.")}, "str_printf"), 0);
    EXPECT_EQ(text_(stack()[0]), "k5.");
}

// The word of a format and one argument cell ( value format -- string ), built once and run on
// those cells: what the fixture's str_printf leaves, the word's String and the formatter's
// state, at every call of the same code.
struct OneCellRun {
    std::uint32_t string, result, args, made;
    void*         destination;
};

class StrPrintfOneCell : public StringRandomWords {
protected:
    void SetUp() override
    {
        StringRandomWords::SetUp();
        one_cell_ = builder_.build("$STR_PRINTF1");
        general_ = builder_.build("str_printf");
        ASSERT_NE(one_cell_, 0u) << builder_.error();
        ASSERT_NE(general_, 0u) << builder_.error();
    }
    OneCellRun run_code(std::uint32_t code, std::initializer_list<std::uint32_t> cells)
    {
        vyn_saved_dp = task_.dp_top;
        for (std::uint32_t c : cells) push_cell(c);
        rx_format_state->destination = nullptr;
        rx_format_state->result = -1;
        rx_format_state->args = nullptr;
        EXPECT_EQ(run_word(code), 0);
        EXPECT_EQ(depth(), 1u);
        const RxFormatState& s = *rx_format_state;
        return {stack()[0], std::uint32_t(s.result), address(s.args), g_string_made.value, s.destination};
    }
    OneCellRun one_cell(std::uint32_t value, std::uint32_t format) { return run_code(one_cell_, {value, format}); }
    OneCellRun general(std::uint32_t value, std::uint32_t format) { return run_code(general_, {value, 1, format}); }
    std::uint32_t one_cell_ = 0, general_ = 0;
};

// Every width of number and the ends, with parts before and after the number of every length the
// short way takes and one beyond it: the word's String is str_printf's own (made the short way or
// the general one), its text is the general formatter's (the "-" flag takes that way) and the
// formatter's state is left as str_printf leaves it, whether the literal is met for the first time
// or kept.
TEST_F(StrPrintfOneCell, MakesStrPrintfsStringOfTheFormattersText)
{
    std::vector<std::int32_t> values = {0, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (std::int64_t p = 1; p <= INT32_MAX; p *= 10)
        for (std::int64_t v : {p - 1, p, -p, -(p + 1)}) values.push_back(std::int32_t(v));
    for (std::size_t before : {0u, 1u, 2u, 7u, 8u, 9u})
        for (std::size_t after : {0u, 1u, 5u, 8u, 9u}) {
            const std::string head = std::string("abcdefghi", before), tail = std::string("ABCDEFGHI", after);
            const std::uint32_t plain = c_((head + "%d" + tail).c_str()), formatter = c_((head + "%-d" + tail).c_str());
            for (std::int32_t v : values) {
                SCOPED_TRACE(testing::Message() << head << "%d" << tail << " of " << v);
                const OneCellRun first = one_cell(std::uint32_t(v), plain);
                const OneCellRun want = general(std::uint32_t(v), plain);
                const OneCellRun kept = one_cell(std::uint32_t(v), plain);
                const std::string text = text_(general(std::uint32_t(v), formatter).string);
                EXPECT_EQ(text, head + std::to_string(v) + tail);
                for (const OneCellRun& got : {first, kept}) {
                    EXPECT_EQ(text_(got.string), text);
                    expect_alike(got.string, want.string);
                    EXPECT_EQ(got.made, got.string);
                    EXPECT_EQ(got.result, want.result);
                    EXPECT_EQ(got.args, want.args);
                    EXPECT_EQ(got.destination, want.destination);
                }
            }
        }
}

// Between two calls of the same code, a hook on "d", an output hook or a reserve that takes the
// buffer apart is followed from the call after it is set until the call after it is taken away;
// the debug form always takes the general way.
TEST_F(StrPrintfOneCell, FollowsHooksAndReservesSetBetweenCalls)
{
    const std::uint32_t format = c_("k%d.");
    auto text_of = [&] { return text_(one_cell(5, format).string); };
    EXPECT_EQ(text_of(), "k5.");
    EXPECT_EQ(text_of(), "k5.");
    RxFormatHook old = nullptr;
    const char*  old_chars = nullptr;
    rx_format_set_conversion_hook(number_mark_, "d", &old, &old_chars);
    EXPECT_EQ(text_of(), "k<n>.");
    EXPECT_EQ(text_of(), "k<n>.");
    rx_format_set_conversion_hook(old, old_chars, nullptr, nullptr);
    EXPECT_EQ(text_of(), "k5.");
    old = rx_format_set_output_hook(nothing_);
    EXPECT_EQ(text_of(), "k.");
    rx_format_set_output_hook(old);
    EXPECT_EQ(text_of(), "k5.");
    for (std::uint32_t reserve : {240u, 2u}) {
        compiler_.reserve = reserve;
        compiler_state_changed();
        const OneCellRun got = one_cell(5, format);
        const OneCellRun want = general(5, format);
        expect_alike(got.string, want.string);
        EXPECT_EQ(address(reinterpret_cast<const StringBody*>(got.string)->buffer) == got.string + sizeof(StringBody), reserve < 240);
    }
    const std::uint32_t debug = builder_.build("$_vyDeb_STR_PRINTF1");
    rx_format_set_conversion_hook(number_mark_, "d", &old, &old_chars);
    EXPECT_EQ(text_(run_code(debug, {5, format}).string), "k<n>.");
    rx_format_set_conversion_hook(old, old_chars, nullptr, nullptr);
    EXPECT_EQ(text_(run_code(debug, {5, format}).string), "k5.");
    // A format of no short form, or no literal, is formatted as str_printf formats it.
    EXPECT_EQ(text_(one_cell(255, c_("k%x.")).string), "kff.");
    EXPECT_EQ(text_(one_cell(255, address("k%d.")).string), "k255.");
}

// What a call of the one-cell word and the same call of str_printf leave when each starts from the
// same heap: the heap's state, every pool record, every byte of the String's block (filled with a
// pattern first, so a byte written past the String's capacity shows), the String made last and the
// formatter's state.
class StrPrintfOneCellRecords : public StrPrintfOneCell {
protected:
    // The areas' pools are made anew by each test's heap.
    void SetUp() override
    {
        StrPrintfOneCell::SetUp();
        *current_areas() = TaskAreas{};
    }
    void TearDown() override
    {
        *current_areas() = TaskAreas{};
        StrPrintfOneCell::TearDown();
    }
    using Bytes = std::vector<unsigned char>;
    static Bytes bytes_(const void* at, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(at);
        return Bytes(p, p + n);
    }
    static Bytes pools_() { return bytes_(vyn_heap_state.pools, std::size_t(vyn_heap_state.pool_count) * sizeof(PoolRecord)); }
    struct Left {
        Bytes      heap, pools, block;
        MadeString made;
        OneCellRun run;
    };
    void expect_ways_alike(std::int32_t value, std::uint32_t format)
    {
        // From a heap where the String's class has room in its chunk (a new chunk's place in the
        // arena is no part of the records), with the headers of the blocks a call may take (the
        // heads of the free lists, the next ones cut) as they were.
        Bytes         heap, pools;
        std::vector<std::pair<std::uint32_t, Bytes>> headers;
        std::uint32_t block = 0;
        for (bool room = false; !room;) {
            heap = bytes_(&vyn_heap_state, sizeof vyn_heap_state);
            pools = pools_();
            headers.clear();
            for (int k = 0; k < HEAP_CLASSES; ++k) {
                const std::uint32_t next = vyn_heap_state.cut_next[k], free = vyn_heap_state.free_heads[k];
                if (free) headers.emplace_back(free, bytes_(reinterpret_cast<void*>(free), 8));
                if (next != vyn_heap_state.cut_end[k]) headers.emplace_back(next, bytes_(reinterpret_cast<void*>(next), 8));
            }
            block = one_cell(std::uint32_t(value), format).string - 16;
            HeapState start;
            std::memcpy(static_cast<void*>(&start), heap.data(), heap.size());
            const int cls = block_header(block + 8)->cls;
            room = start.cut_end[cls] == vyn_heap_state.cut_end[cls];
        }
        const std::uint32_t size = block_size(block + 8);
        auto from_start = [&](bool one) {
            std::memcpy(static_cast<void*>(&vyn_heap_state), heap.data(), heap.size());
            std::memcpy(vyn_heap_state.pools, pools.data(), pools.size());
            for (const auto& [at, bytes] : headers) std::memcpy(reinterpret_cast<void*>(at), bytes.data(), bytes.size());
            std::memset(reinterpret_cast<void*>(block + 8), 0xA5, size - 8);
            const OneCellRun run = one ? one_cell(std::uint32_t(value), format) : general(std::uint32_t(value), format);
            return Left{bytes_(&vyn_heap_state, sizeof vyn_heap_state), pools_(), bytes_(reinterpret_cast<void*>(block), size),
                        g_string_made, run};
        };
        const Left got = from_start(true), want = from_start(false);
        EXPECT_EQ(got.run.string, block + 16);
        EXPECT_EQ(want.run.string, block + 16);
        EXPECT_TRUE(got.heap == want.heap) << "heap state";
        EXPECT_TRUE(got.pools == want.pools) << "pool records";
        EXPECT_TRUE(got.block == want.block) << "block";
        EXPECT_EQ(got.made.value, want.made.value);
        EXPECT_EQ(got.made.stamp, want.made.stamp);
        EXPECT_EQ(got.run.result, want.run.result);
        EXPECT_EQ(got.run.args, want.run.args);
        EXPECT_EQ(got.run.destination, want.run.destination);
    }
    // The area's pool made, and the literal met and its answers kept.
    void area(bool function, int mode, std::uint32_t format)
    {
        compiler_.function = function;
        compiler_.mode = mode;
        compiler_state_changed();
        for (int call = 0; call < 2; ++call) one_cell(1, format);
    }
};

// Numbers at every width's edges, 10^6 and 10^8 and the ends, in literals of no part, a part on
// either side, both, and the longest parts, in each area, with reserves of each length of zeroed
// tail the word writes itself.
TEST_F(StrPrintfOneCellRecords, LeavesWhatStrPrintfLeaves)
{
    const std::int32_t values[] = {0,        7,         -7,         9,         10,        -10,        99,
                                   100,      999999,    -999999,    1000000,   -1000000,  12345678,   99999999,
                                   -99999999, 100000000, -100000000, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    const char* formats[] = {"%d", "k%d", "%d.", "ab%dcd", "abcdefgh%dABCDEFGH"};
    struct Area {
        bool function;
        int  mode;
    } areas[] = {{false, 1}, {true, 1}, {false, 2}};
    for (const Area& a : areas)
        for (std::uint32_t reserve : {2u, 6u, 7u, 14u})
            for (const char* form : formats) {
                compiler_.reserve = reserve;
                area(a.function, a.mode, c_(form));
                for (std::int32_t v : values) {
                    SCOPED_TRACE(testing::Message() << form << " of " << v << " reserve " << reserve << " area " << a.mode
                                                    << a.function);
                    expect_ways_alike(v, c_(form));
                }
            }
}

// After each way the word leaves to the C code: a free block of the String's class, another
// task's areas, a hook on "d", a new literal, reserves beyond the word's, a pool not made yet, a
// full chunk; and the call after it.
TEST_F(StrPrintfOneCellRecords, LeavesWhatStrPrintfLeavesAfterEachWayOut)
{
    const std::uint32_t format = c_("k%d");
    area(true, 1, format);
    // A String's block freed: the next one of its class is that block.
    const std::uint32_t freed = general(12345, format).string;
    ASSERT_EQ(pool_free(current_areas()->fnc_area, freed - 8, true), block_size(freed - 8));
    expect_ways_alike(54321, format);
    expect_ways_alike(54321, format);
    // Another task's areas: its function area made by the call, then its pool; and back.
    TaskAreas  other;
    TaskAreas* own = set_current_areas(&other);
    EXPECT_EQ(text_(one_cell(8, format).string), "k8");
    EXPECT_NE(other.fnc_area, 0);
    expect_ways_alike(8, format);
    set_current_areas(own);
    expect_ways_alike(9, format);
    RxFormatHook old = nullptr;
    const char*  old_chars = nullptr;
    rx_format_set_conversion_hook(number_mark_, "d", &old, &old_chars);
    expect_ways_alike(5, format);
    rx_format_set_conversion_hook(old, old_chars, nullptr, nullptr);
    expect_ways_alike(5, format);
    for (const char* other : {"x%d.", "k%x", "k%d"}) expect_ways_alike(255, c_(other));
    for (std::uint32_t reserve : {0u, 1u, 15u, 239u, 240u, 2u}) {
        compiler_.reserve = reserve;
        compiler_state_changed();
        SCOPED_TRACE(testing::Message() << "reserve " << reserve);
        expect_ways_alike(-42, format);
        expect_ways_alike(-42, format);
    }
    // A task area made by the call itself, then kept.
    compiler_.mode = 2;
    compiler_state_changed();
    current_areas()->task_area = 0;
    EXPECT_EQ(text_(one_cell(3, format).string), "k3");
    EXPECT_NE(current_areas()->task_area, 0);
    expect_ways_alike(3, format);
    // The class's chunk cut to its end: the call cuts the first block of a new chunk, as
    // str_printf does; the calls after it cut the blocks next to it.
    const int cls = heap_class_for(8 + sizeof(StringBody) + 5 + 2 + 2);   // "k1234"
    while (vyn_heap_state.cut_next[cls] != vyn_heap_state.cut_end[cls]) one_cell(1234, format);
    const OneCellRun first = one_cell(1234, format);
    EXPECT_EQ((first.string - 16) % 0x1000, 0u);
    expect_alike(first.string, general(1234, format).string);
    expect_ways_alike(1234, format);
}

// The word's format is a literal; a null one is refused as str_printf refuses it, also once the
// short way's answers are dropped by another literal.
TEST_F(StrPrintfOneCell, RefusesANullFormat)
{
    for (const char* before : {"k%d", "k%x"}) {
        one_cell(5, c_(before));
        vyn_saved_dp = task_.dp_top;
        push_cell(5);
        push_cell(0);
        EXPECT_EQ(run_word(one_cell_), VYN_ERR_NULL) << before;
    }
}

// "%n" stores the count so far into a writable target; a read-only or low target is left alone
// and the format goes on.
const char kReadOnlyTarget[4] = {1, 2, 3, 4};

TEST_F(StringRandomWords, StrPrintfWritesThroughPercentNOnlyIntoWritableMemory)
{
    std::uint32_t target = 0x12345678;
    EXPECT_EQ(run_on({address(&target), 1, c_("a%nb")}, "str_printf"), 0);
    EXPECT_EQ(text_(stack()[0]), "ab");
    EXPECT_EQ(target, 1u);
    for (std::uint32_t refused : {address(kReadOnlyTarget), std::uint32_t(0x10), std::uint32_t(0)}) {
        EXPECT_EQ(run_on({refused, 1, c_("a%nb")}, "str_printf"), 0);
        EXPECT_EQ(text_(stack()[0]), "ab");
    }
    EXPECT_EQ(std::memcmp(kReadOnlyTarget, "\x01\x02\x03\x04", 4), 0);
}

TEST_F(StringRandomWords, PrintWordsWriteThroughPercentNOnlyIntoWritableMemory)
{
    for (const char* word : {"printf", "sys_printf"}) {
        std::uint32_t target = 0x12345678;
        EXPECT_EQ(run_on({address(&target), 1, c_("%n")}, word), 0) << word;
        EXPECT_EQ(target, 0u) << word;
        EXPECT_EQ(depth(), 0u);
        EXPECT_EQ(run_on({address(kReadOnlyTarget), 1, c_("%n")}, word), 0) << word;
        EXPECT_EQ(depth(), 0u);
    }
}

TEST_F(StringRandomWords, AggregateComparisonsAndHash)
{
    EXPECT_EQ(run_on({0, str_("a")}, "$COMP_GT"), 0);   // a string against a null value: as strings
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{0xFFFFFFFF});
    EXPECT_EQ(run_on({str_("b"), str_("b")}, "$COMP_EQ"), 0);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{0xFFFFFFFF});
    EXPECT_EQ(run_on({16, str_("key")}, "str_hash"), 0);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{str_hash(str_("key"), 16)});
}

std::uint32_t g_getter_calls = 0;
std::uint32_t getter_(const void*) { return ++g_getter_calls; }

TEST_F(StringRandomWords, StrPrintfNeverCallsAnArgument)
{
    std::uint32_t getter = std::uint32_t(reinterpret_cast<std::uintptr_t>(&getter_));
    // "%l" before an unknown conversion formats a Float: its getter is refused too.
    for (const char* format : {"<%^d|%d>", "<%l^|%d>"}) {
        EXPECT_EQ(run_on({7, getter, 2, c_(format)}, "str_printf"), 0) << format;
        EXPECT_EQ(text_(stack()[0]), "<|7>") << format;
    }
    EXPECT_EQ(g_getter_calls, 0u);
}

TEST_F(StringRandomWords, UnreadableAddressesPrintNothing)
{
    std::uint32_t value = 42;
    const std::uint32_t unreadable = 0x00001000;   // never mapped
    struct Case {
        const char*   format;
        std::uint32_t argument;
        const char*   text;
    } cases[] = {
        {"[%s]", unreadable, "[]"},
        {"[%&d]", unreadable, "[]"},
        {"[%Nd]", unreadable, "[]"},
        {"[%&d]", address(&value), "[42]"},
        {"[%s]", c_("ok"), "[ok]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_on({7, c.argument, 2, c_(c.format)}, "str_printf"), 0) << c.format;
        EXPECT_EQ(text_(stack()[0]), c.text) << c.format;
    }
    // the argument after a refused one is still the next one
    EXPECT_EQ(run_on({5, unreadable, 2, c_("%s%d")}, "str_printf"), 0);
    EXPECT_EQ(text_(stack()[0]), "5");
}

TEST_F(StringRandomWords, RandomWordsStepTheSharedStates)
{
    struct Case {
        const char*   word;
        std::uint32_t top;
    } cases[] = {{"rand", 65538}, {"$_vy_URand", 0x10002}};
    for (const Case& c : cases) {
        rx_random_state = {1, 1};
        EXPECT_EQ(run_on({}, c.word), 0);
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{c.top}) << c.word;
        EXPECT_EQ(rx_random_state.s1, 40014u);
        EXPECT_EQ(rx_random_state.s2, 40692u);
    }
    rx_random_state = {1, 1};
    EXPECT_EQ(run_on({10}, "randn"), 0);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{8});
    rx_random_state = {1, 1};
    EXPECT_EQ(run_on({}, "rrand"), 0);
    float f;
    std::memcpy(&f, reinterpret_cast<const void*>(vyn_saved_dp), 4);
    EXPECT_EQ(f, 65538.0f / 8388608.0f);
    // the library's generator continues the same sequence
    rx_random_state = {1, 1};
    EXPECT_EQ(run_on({}, "rand"), 0);
    EXPECT_EQ(run_on({}, "rand"), 0);
    std::uint32_t second = stack()[0];
    rx_random_state = {1, 1};
    rx_rand();
    EXPECT_EQ(std::uint32_t(rx_rand()), second);
}

TEST_F(StringRandomWords, RandnOfZeroIsADivisionByZero)
{
    rx_random_state = {1, 1};
    EXPECT_EQ(run_on({0}, "randn"), -71);
    EXPECT_EQ(rx_random_state.s1, 1u);
}

}  // namespace
}  // namespace vyn::test
