/*
 * Checks the printf-like formatter behind rx_vformat: its conversions, line modes, hooks, error
 * codes and digit helpers. Test text mostly passes through fmt or format_into, which hand their
 * arguments to rx_vformat and collect its output in a string through put_string. The formatter
 * remembers the current line of a destination between calls; fmt discards that memory, format_into
 * keeps it. Hooks, mode and error code outlive a call too, so the fixture resets them around each
 * test.
 */
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// The formatter hands over one character at a time, and the destination given to rx_vformat comes
// back here as the string to extend. The cast keeps codes of 0x80 and above as single bytes.
void put_string(void* destination, int ch)
{
    static_cast<std::string*>(destination)->push_back(static_cast<char>(ch));
}

// Formats into out; the destination stays the same across calls with the same out.
int vformat_into(std::string& out, uint32_t flags, const char* format, va_list ap)
{
    // The formatter reads its arguments as a run of words, which is why the test on the argument
    // pointer can pass a plain uint32_t array instead.
    return rx_vformat(&out, put_string, format, flags, RX_VA_WORDS(ap));
}

// Returns the formatter's own result and leaves the line state alone, so several calls with one
// string behave like consecutive output to one line.
int format_into(std::string& out, uint32_t flags, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vformat_into(out, flags, format, ap);
    va_end(ap);
    return n;
}

// A fresh line state for every call.
std::string fmt(uint32_t flags, const char* format, ...)
{
    // No string has this address, so the formatter sees a change of destination. Without it a
    // local string placed where the last one was would inherit that call's column and pending
    // line.
    rx_format_state->destination = reinterpret_cast<void*>(-1);
    std::string out;
    va_list ap;
    va_start(ap, format);
    vformat_into(out, flags, format, ap);
    va_end(ap);
    return out;
}

// The double has to be fetched although its value is not used. Otherwise the next conversion, such
// as the %d in "x=%6f|%d", would read the double's bytes as its own argument.
int write_one_and_half(RxFormatWork* w)
{
    // A stand-in for the script system's floating-point formatter: takes a double, writes "1.5".
    rx_format_fetch(RX_FMT_INT64);
    std::strcpy(w->buffer, "1.5");
    w->text = w->buffer;
    // A negative length leaves it to the formatter to measure the zero-terminated text.
    w->length = -1;
    return RX_HOOK_TEXT;
}

// Every test starts and ends with the default hooks and mode (the printing routines of the
// library install their float hook as they go).
class RxFormatTest : public ::testing::Test {
protected:
    // Resets beforehand as well, since code outside this fixture may have left hooks installed in
    // the process.
    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        rx_format_set_float_hook(nullptr);
        rx_format_set_conversion_hook(nullptr, nullptr, nullptr, nullptr);
        rx_format_set_string_hook(nullptr);
        rx_format_set_output_hook(nullptr);
        rx_format_set_start_hook(nullptr);
        rx_format_set_mode(0);
        rx_context()->error_code = 0;
    }
};

TEST_F(RxFormatTest, IntegerConversions)
{
    EXPECT_EQ(fmt(0, "%5d", -42), "  -42");
    EXPECT_EQ(fmt(0, "%-5d|", -42), "-42  |");
    // Padding zeros go between the sign and the digits.
    EXPECT_EQ(fmt(0, "%05d", -42), "-0042");
    // "=" centres the text: width 6 less two digits leaves four blanks, two on each side.
    EXPECT_EQ(fmt(0, "%=6d|", 42), "  42  |");
    // Written as a difference because 2147483648 does not fit an int, so its negative cannot be
    // written directly.
    EXPECT_EQ(fmt(0, "%d %i", 0, -2147483647 - 1), "0 -2147483648");
    EXPECT_EQ(fmt(0, "%u", -1), "4294967295");
    EXPECT_EQ(fmt(0, "%#x %#x %x %X", 255, 0, 255, 255), "0xFF 0 ff FF");
    EXPECT_EQ(fmt(0, "%b %o %#o", 5, 8, 8), "101 10 010");
    // "z" counts in base 36, where 35 is the last single digit and 36 is written "10".
    EXPECT_EQ(fmt(0, "%z %Z %#z", 35, 36, 36), "z 10 0z10");
    // A negative width from the argument list means left alignment.
    EXPECT_EQ(fmt(0, "%*d|%*d", 5, 42, -5, 42), "   42|42   ");
    EXPECT_EQ(fmt(0, "%Ld %I64u", -5LL, 1ULL << 40), "-5 1099511627776");
    EXPECT_EQ(fmt(0, "%+d", 7), "7");
}

TEST_F(RxFormatTest, AlternateFormPrefixes)
{
    // "0x" and "0z" only before a non-zero number; "0" before every octal number.
    struct Case { const char* format; int value; const char* text; };
    // 71 is 1 * 36 + 35, hence "1Z". The prefix counts towards the width: "%#5o" of 0 is "00"
    // after three blanks, and "%#05o" fills up to five zeros in all.
    const Case cases[] = {
        {"%#x", 0, "0"},
        {"%#x", 255, "0xFF"},
        {"%#z", 0, "0"},
        {"%#z", 71, "0z1Z"},
        {"%#o", 8, "010"},
        {"%#o", 0, "00"},
        {"%#05o", 0, "00000"},
        {"%#5o", 0, "   00"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt(0, c.format, c.value), c.text) << c.format << " " << c.value;
}

TEST_F(RxFormatTest, PointerCountAndIndirection)
{
    // A width on %p pads with zeros where other conversions use blanks.
    EXPECT_EQ(fmt(0, "%p %8p %P", 0x1234, 0x1234, 0xABC), "1234 00001234 ABC");
    EXPECT_EQ(fmt(0, "%lp", 0x1234), "0000:00001234");
    int count = 0;
    // %n stores the number of characters put out so far, here the three of "abc", and writes
    // nothing itself.
    EXPECT_EQ(fmt(0, "abc%n!", &count), "abc!");
    EXPECT_EQ(count, 3);
    int value = 77;
    // "N" and "&" take the address of the argument instead of the argument; for %s that is the
    // address of a char pointer.
    EXPECT_EQ(fmt(0, "%Nd %&d", &value, &value), "77 77");
    const char* text = "hi";
    EXPECT_EQ(fmt(0, "%Ns", &text), "hi");
}

TEST_F(RxFormatTest, CharacterAndStringConversions)
{
    EXPECT_EQ(fmt(0, "%.3c|%c|%C", 'a', 'b', 'q'), "aaa|b|Q");
    // Code 26 is spelled out instead of being sent as a control character.
    EXPECT_EQ(fmt(0, "%c", 26), "<eof>");
    EXPECT_EQ(fmt(0, "%s", static_cast<const char*>(nullptr)), "NULL");
    // An odd remainder puts the extra blank behind: 7 less 2 leaves five, two before and three
    // after.
    EXPECT_EQ(fmt(0, "%=7s|", "ab"), "  ab   |");
    EXPECT_EQ(fmt(0, "%-4s|%4s", "ab", "cd"), "ab  |  cd");
    EXPECT_EQ(fmt(0, "%.2s", "abcdef"), "ab");
    // Capitals cover code page 866 as well, where 0xA0 is a small letter and 0x80 its capital.
    EXPECT_EQ(fmt(0, "%S", "abc\xA0"), "ABC\x80");
    EXPECT_EQ(fmt(0, "%'s", "abc"), "\"abc\"");
    EXPECT_EQ(fmt(0, "[% s]", "  ab \t"), "[ ab ]");
    const char* range = "abcdef";
    // This form takes two pointers, the start and the position behind the last character, so no
    // terminating zero is needed.
    EXPECT_EQ(fmt(0, "%#s", range + 1, range + 4), "bcd");
    const char16_t wide[] = u"wide";
    EXPECT_EQ(fmt(0, "%ws", wide), "wide");
    EXPECT_EQ(fmt(0, "%%"), "%");
    // %B writes a blank only if the output does not already end in one: the first adds it after
    // "a", the second finds the blank after "b" and adds none.
    EXPECT_EQ(fmt(0, "a%Bb %Bc", 0), "a b c");
}

TEST_F(RxFormatTest, CharacterPrecisionIsARepeatCount)
{
    struct Case { const char* format; int precision; const char* text; };
    const Case cases[] = {
        {"[%.*c]", 3, "[qqq]"},
        {"[%.*c]", 1, "[q]"},
        {"[%.*c]", 0, "[]"},
        {"[%.*c]", -1, "[q]"},   // a negative precision is none
    };
    for (const Case& c : cases) EXPECT_EQ(fmt(0, c.format, c.precision, 'q'), c.text) << c.precision;
    // A count of zero writes no character but still pads to the width.
    EXPECT_EQ(fmt(0, "[%.0c][%3.0c]", 'q', 'q'), "[][   ]");
    // Counts beyond a conversion's buffer repeat it as often all the same.
    for (int count : {int(RX_FORMAT_BUFFER) - 1, int(RX_FORMAT_BUFFER), 3000})
        EXPECT_EQ(fmt(0, "%.*c|", count, 'q'), std::string(size_t(count), 'q') + "|") << count;
}

TEST_F(RxFormatTest, BlankFlagStringPadsBesideItsBlanks)
{
    // The padding is the width less the leading blank and the text; the trailing blank comes on
    // top, as the quotation marks do.
    struct Case { const char* format; const char* text; };
    // For "% 7s" the padding is 7 - 1 - 2 = 4; with the leading blank that makes five before "ab",
    // and the trailing blank brings the whole to eight. For "%= 8s" the padding is 5, split into
    // two before and three after.
    const Case cases[] = {
        {"[% 7s]", "[     ab ]"},
        {"[%- 7s]", "[ ab     ]"},
        {"[%= 8s]", "[   ab    ]"},
        {"[% 3s]", "[ ab ]"},
        {"[% '6s]", "[    \"ab\" ]"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt(0, c.format, " ab\t"), c.text) << c.format;
}

TEST_F(RxFormatTest, ResultCountsCharactersOutput)
{
    std::string out;
    rx_format_state->destination = reinterpret_cast<void*>(-1);
    EXPECT_EQ(format_into(out, 0, "a%Bb"), 2);   // the blank of B is not counted
    EXPECT_EQ(rx_format_result(), 2);
    EXPECT_EQ(out, "a b");
}

TEST_F(RxFormatTest, LineEndsTabsEscapesAndBlanks)
{
    // A line end that already has its "\r" does not get a second one.
    EXPECT_EQ(fmt(RX_OUT_CRLF, "a\nb\r\nc"), "a\r\nb\r\nc");
    EXPECT_EQ(fmt(RX_OUT_CRLF | RX_OUT_RAW_LINES, "a\nb"), "a\nb");
    // A tab runs to the next multiple of eight plus one: column 0 goes to 9, column 2 to 9 with
    // seven blanks, and column 10 to 17.
    EXPECT_EQ(fmt(RX_OUT_TABS, "\tx"), std::string(9, ' ') + "x");
    EXPECT_EQ(fmt(RX_OUT_TABS, "ab\tc\td"), "ab" + std::string(7, ' ') + "c" + std::string(7, ' ') + "d");
    EXPECT_EQ(fmt(RX_OUT_TABS, "\\tx"), std::string(9, ' ') + "x");
    // An unknown escape such as "\\q" loses its backslash and keeps its letter.
    EXPECT_EQ(fmt(RX_OUT_ESCAPES, "a\\nb\\tc\\q"), "a\nb\tcq");
    EXPECT_EQ(fmt(RX_OUT_ESCAPES | RX_OUT_TABS, "\\tx"), std::string(9, ' ') + "x");
    // Blanks of the format are dropped when the output already ends with one, here the blank that
    // came with the argument.
    EXPECT_EQ(fmt(RX_OUT_SQUEEZE, "%s   x", "a "), "a x");
    EXPECT_EQ(fmt(0, "%s   x", "a "), "a    x");
}

TEST_F(RxFormatTest, CodePageConversionOfEveryCharacter)
{
    // Both the format's own characters and those of the argument are converted.
    EXPECT_EQ(fmt(RX_OUT_TO_866, "\xC0\xFF%s", "\xE0\xA8"), "\x80\xEF\xA0\xF0");
    // 0xB3 is a vertical line in code page 866; it has no counterpart in 1251 and becomes "|".
    EXPECT_EQ(fmt(RX_OUT_TO_1251, "\x80\xB3\xF0"), "\xC0|\xB8");
    // The mode acts on later calls as if its flags were passed with them.
    rx_format_set_mode(RX_OUT_TO_866);
    EXPECT_EQ(fmt(0, "\xC1"), "\x81");
}

TEST_F(RxFormatTest, OverwriteAndNewLineModes)
{
    std::string out;
    // Only this first call starts a fresh line. The later ones continue with the state before
    // them, and clearing the string does not affect it.
    rx_format_state->destination = reinterpret_cast<void*>(-1);
    format_into(out, RX_OUT_OVERWRITE, "progress %d", 100);
    EXPECT_EQ(out, "progress 100\r");
    out.clear();
    // "progress 100" left 12 characters on the line, so "done" is followed by 8 blanks to cover
    // them.
    format_into(out, 0, "done");
    EXPECT_EQ(out, "done        ");   // the rest of the pending line is blanked
    out.clear();
    format_into(out, RX_OUT_NEW_LINE, "x");
    EXPECT_EQ(out, "\nx");
    out.clear();
    // After a line end the output already stands at the start of a line, so the next
    // RX_OUT_NEW_LINE adds nothing.
    format_into(out, 0, "\n");
    format_into(out, RX_OUT_NEW_LINE, "y");
    EXPECT_EQ(out, "\ny");
    out.clear();
    // A null format writes only the line end that is due, and the second call finds none due.
    format_into(out, RX_OUT_NEW_LINE, nullptr);
    format_into(out, RX_OUT_NEW_LINE, nullptr);
    EXPECT_EQ(out, "\n");
}

TEST_F(RxFormatTest, FloatWithoutHookStopsTheCall)
{
    RxContext* ctx = rx_context();
    ctx->error_code = 0;
    std::string out;
    rx_format_state->destination = reinterpret_cast<void*>(-1);
    // The result counts the two characters written before the stop; the rest of the format is
    // dropped.
    EXPECT_EQ(format_into(out, 0, "x=%f and more", 1.5), 2);
    EXPECT_EQ(out, "x=");
    EXPECT_EQ(ctx->error_code, RX_ERR_FORMAT_STOP);

    ctx->error_code = -17;   // an earlier error survives the call
    fmt(0, "%g", 1.0);
    EXPECT_EQ(ctx->error_code, -17);
    ctx->error_code = 0;

    rx_format_set_float_hook(write_one_and_half);
    // The hook's text is padded like any other: three blanks bring "1.5" to width 6.
    EXPECT_EQ(fmt(0, "x=%6f|%d", 1.5, 3), "x=   1.5|3");
    EXPECT_EQ(fmt(0, "%lk", 1.5), "1.5k");
    EXPECT_EQ(ctx->error_code, 0);
}

// Puts its string argument between angle brackets with the letters unchanged. It has to fetch that
// argument itself, and the formatter then applies the width, as "[<ab>  ]" shows.
int upper_m(RxFormatWork* w)
{
    const char* s = reinterpret_cast<const char*>(static_cast<uintptr_t>(rx_format_fetch(0)));
    std::snprintf(w->buffer, sizeof w->buffer, "<%s>", s);
    w->text = w->buffer;
    w->length = -1;
    return RX_HOOK_TEXT;
}

// This answer drops the conversion and also the blanks behind it in the format, so "a%M   b"
// becomes "ab".
int swallow(RxFormatWork*)
{
    return RX_HOOK_SWALLOW;
}

// Ends the whole call; what was written before the conversion stays.
int stop(RxFormatWork*)
{
    return RX_HOOK_STOP;
}

// Length may be negative, in which case the text is measured here. The reversed copy must fit the
// work buffer, and the old text is read in full before the pointer moves to the copy. The end
// pointer is cleared so that the new length alone describes the text.
int reverse_string(RxFormatWork* w)
{
    int n = w->length >= 0 ? w->length : static_cast<int>(std::strlen(w->text));
    for (int i = 0; i < n; ++i) w->buffer[i] = w->text[n - 1 - i];
    w->text = w->buffer;
    w->text_end = nullptr;
    w->length = n;
    return RX_HOOK_TEXT;
}

TEST_F(RxFormatTest, Hooks)
{
    rx_format_set_conversion_hook(upper_m, "M", nullptr, nullptr);
    EXPECT_EQ(fmt(0, "[%-6M]", "ab"), "[<ab>  ]");
    rx_format_set_conversion_hook(swallow, "M", nullptr, nullptr);
    EXPECT_EQ(fmt(0, "a%M   b", 0), "ab");
    rx_format_set_conversion_hook(stop, "M", nullptr, nullptr);
    EXPECT_EQ(fmt(0, "a%Mb", 0), "a");
    RxFormatHook old = nullptr;
    const char* old_chars = nullptr;
    // Removing a hook can hand back the previous one together with its letters, which lets a
    // caller put it back later.
    rx_format_set_conversion_hook(nullptr, nullptr, &old, &old_chars);
    EXPECT_EQ(old, stop);
    EXPECT_STREQ(old_chars, "M");

    rx_format_set_string_hook(reverse_string);
    EXPECT_EQ(fmt(0, "%s|%d", "abc", 5), "cba|5");
    rx_format_set_string_hook(nullptr);
    rx_format_set_output_hook(stop);
    // Literal text does not pass through the output hook, so "a" appears before the stop.
    EXPECT_EQ(fmt(0, "a%db", 5), "a");
}

// Stands for the script system's String objects: the hook puts an object's characters in place of
// the object, whose own first bytes are no text.
struct TextObject {
    char        head[4];
    const char* chars;
};
// The first byte of this head is a blank on purpose. If the formatter trimmed before calling the
// hook, the pointer would no longer equal the head and the object would not be recognised.
TextObject g_blank_head = {{' ', '\x01', 'z', 0}, "  ab  "};
TextObject g_plain_head = {{'x', 'y', 'z', 0}, "  abcdef  "};

// An object is recognised by the address of its head, not by its contents. Other text gets the
// default answer and is formatted unchanged.
int object_chars(RxFormatWork* w)
{
    for (const TextObject* o : {&g_blank_head, &g_plain_head}) {
        if (w->text != o->head) continue;
        w->text = o->chars;
        w->text_end = nullptr;
        w->length = -1;
        return RX_HOOK_TEXT2;
    }
    return RX_HOOK_DEFAULT;
}

// The blank flag trims, and the precision cuts, the text that the string hook leaves.
TEST_F(RxFormatTest, StringFlagsShapeTheStringHooksText)
{
    rx_format_set_string_hook(object_chars);
    struct Case { const char* format; const TextObject* object; const char* text; };
    // Trimming comes before cutting: "% .3s" turns "  abcdef  " into "abc", while "%.4s" without
    // the blank flag counts the two leading blanks and gives "  ab".
    const Case cases[] = {
        {"[% s]", &g_blank_head, "[ ab ]"},
        {"[% s]", &g_plain_head, "[ abcdef ]"},
        {"[%- 8s]", &g_blank_head, "[ ab      ]"},
        {"[%.4s]", &g_plain_head, "[  ab]"},
        {"[% .3s]", &g_plain_head, "[ abc ]"},
        {"[%.3S]", &g_blank_head, "[  A]"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt(0, c.format, c.object->head), c.text) << c.format;
    EXPECT_EQ(fmt(0, "[% .2s]", " \tcd "), "[ cd ]");   // texts the hook leaves alone as before
}

int nothing(RxFormatWork*)
{
    return RX_HOOK_NOTHING;
}

int go_on(RxFormatWork*)
{
    return RX_HOOK_DEFAULT;
}

TEST_F(RxFormatTest, OutputHookAnswers)
{
    // The output hook comes after the padding and before the text of every conversion.
    struct Case { RxFormatHook hook; const char* text; };
    // With width 3 and one digit, two blanks are out before the hook is asked, so every row begins
    // with "a" and two blanks. "swallow" also drops the three blanks of the format; "nothing"
    // drops just the digit and leaves 2 + 3 = 5.
    const Case cases[] = {
        {stop, "a  "},
        {swallow, "a  b"},
        {nothing, "a     b"},
        {go_on, "a  5   b"},
    };
    for (const Case& c : cases) {
        rx_format_set_output_hook(c.hook);
        EXPECT_EQ(fmt(0, "a%3d   b", 5), c.text) << c.text;
    }
}

TEST_F(RxFormatTest, MissingArgumentsAndEndAfterPercent)
{
    rx_format_state->destination = reinterpret_cast<void*>(-1);
    std::string out;
    // Without arguments a number reads as 0 and a string as "NULL", six characters with the bar.
    EXPECT_EQ(rx_vformat(&out, put_string, "%d|%s", 0, nullptr), 6);
    EXPECT_EQ(out, "0|NULL");
    EXPECT_EQ(rx_context()->error_code, 0);   // -73 lasts for the call only
    EXPECT_EQ(fmt(0, "%Nd", static_cast<int*>(nullptr)), "0");
    // A lone "%" at the end of the format is dropped.
    EXPECT_EQ(fmt(0, "ab%"), "ab");
}

TEST_F(RxFormatTest, ArgumentPointerIsKeptOrRestored)
{
    uint32_t words[] = {1, 2};
    std::string out;
    rx_vformat(&out, put_string, "%d", 0, words);
    // After a call the pointer stands behind the last word used, so a caller can go on reading
    // from there.
    EXPECT_EQ(rx_format_args(), words + 1);
    rx_format_set_args(words);
    // The call reads the word it is given but afterwards puts back the pointer set before it.
    rx_vformat(&out, put_string, "%d", RX_OUT_RESTORE_ARGS, words + 1);
    EXPECT_EQ(rx_format_args(), words);
    EXPECT_EQ(out, "12");
}

TEST_F(RxFormatTest, MessageBufferIsBounded)
{
    std::string big(2000, 'x');
    // A null buffer selects the shared message buffer. Longer text is cut to leave room for the
    // terminating zero.
    char* text = rx_format_message(nullptr, "%s", big.c_str());
    EXPECT_EQ(text, rx_message_buffer());
    EXPECT_EQ(std::strlen(text), size_t(RX_MESSAGE_BUFFER_SIZE - 1));
    char own[32];
    EXPECT_STREQ(rx_format_message(own, "%d-%s", 7, "z"), "7-z");
}

TEST(RxDigits, BackwardsIntoABuffer)
{
    char buf[40];
    // Digits are written backwards from the last byte, so the caller passes the end of the buffer
    // and the returned pointer is the start of the text.
    char* end = buf + sizeof buf - 1;
    EXPECT_STREQ(rx_utoa(end, uint32_t(-255), 16, RX_DIGITS_SIGNED | RX_DIGITS_UPPER), "-FF");
    EXPECT_STREQ(rx_utoa(end, 255, 16, 0), "ff");
    EXPECT_STREQ(rx_utoa(end, 0xABCD, 16, RX_DIGITS_SEGMENTED), "0000:0000abcd");
    uint64_t big = 0xFFFFFFFFFFFFFFFFull;
    EXPECT_STREQ(rx_u64toa(end, &big, 10, 0), "18446744073709551615");
    // The value is passed by address, and with the signed flag all 64 bits set read as -1.
    EXPECT_STREQ(rx_u64toa(end, &big, 10, RX_DIGITS_SIGNED), "-1");
    EXPECT_EQ(rx_sign_char(1, 0), '-');
    // The plus flag and the blank flag only choose the character for a number that is not
    // negative; a result of 0 means no sign character.
    EXPECT_EQ(rx_sign_char(0, RX_FMT_PLUS), '+');
    EXPECT_EQ(rx_sign_char(0, RX_FMT_BLANK), ' ');
    EXPECT_EQ(rx_sign_char(0, 0), 0);
}

}  // namespace
