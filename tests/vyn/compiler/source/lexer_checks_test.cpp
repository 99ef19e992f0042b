// The token reader as an outside reader sees it: number forms, literals, comments, macros and
// directive words, read from texts.
#include "tests/vyn/compiler/source/front_fixture.h"

#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/runtime/name_tables.h"

namespace vyn::test {
namespace {

using Tokens = std::vector<std::string>;

class LexerChecks : public FrontTest {};

TEST_F(LexerChecks, LongDecimalLiteralsAreExact)
{
    struct { const char* text; const char* token; } rows[] = {
        {"9007199254740993", "<lit Int64> 9007199254740993"},
        {"18446744073709551615", "<lit Int64> -1"},
        {"18446744073709551615U", "<lit UInt64> 18446744073709551615"},
        {"2147483630", "<lit Int64> 2147483630"},
        {"2147483629", "<lit Int32> 2147483629"},
        {"0x7FFFFFFFFFFFFFFFL", "<lit UInt64> 9223372036854775807"},
        {"1e+5", "<lit Double> 100000"},
        {"1.5e-3F", "<lit Float> 0.00150000001"},
        {"0b101", "<lit UInt32> 5"},
        {"1152921504606846976", "<lit Int64> 1152921504606846976"},
        {"0xFFFFFFFFFFFFFFFFL", "<lit UInt64> 18446744073709551615"},
        {"01777777777777777777777L", "<lit UInt64> 18446744073709551615"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(dump(r.text), Tokens{r.token}) << r.text;
        EXPECT_EQ(error_, 0) << r.text;
    }
    // One past 64 bits, in each base, and far past.
    for (const char* text : {"18446744073709551616", "0x10000000000000000L", "02000000000000000000000L",
                             "184467440737095516150"}) {
        dump(text);
        EXPECT_NE(error_, 0) << text;
        EXPECT_NE(last_message().find(std::string("64-bit number overflow ") + text), std::string::npos) << last_message();
    }
    dump("09");
    EXPECT_NE(last_message().find("bad number 09"), std::string::npos);
}

// Short decimal words and what may follow them: digits alone, a leading zero (octal), ".", an
// exponent or a suffix in the word, a range, a sign, a blank before a fraction.
TEST_F(LexerChecks, ShortNumbersAndWhatFollowsThem)
{
    struct { const char* text; Tokens tokens; } rows[] = {
        {"0", {"<lit Int32> 0"}},
        {"7;", {"<lit Int32> 7", ";"}},
        {"123456789", {"<lit Int32> 123456789"}},
        {"(999999999)", {"(", "<lit Int32> 999999999", ")"}},
        {"1234567890", {"<lit Int32> 1234567890"}},
        {"00", {"<lit UInt32> 0"}},
        {"0777", {"<lit UInt32> 511"}},
        {"5.25", {"<lit Double> 5.25"}},
        {"4.;", {"<lit Double> 4", ";"}},
        {"5..7", {"<lit Int32> 5", "..", "<lit Int32> 7"}},
        {"1.e5", {"<lit Double> 1", "<undef id> e5"}},
        {"5e3", {"<lit Double> 5000"}},
        {"12L", {"<lit Int64> 12"}},
        {"12u", {"<lit UInt32> 12"}},
        {"5LF", {"<lit Int64> 5"}},
        {"5fl", {"<lit Int64> 5"}},
        {"7+1", {"<lit Int32> 7", "+", "<lit Int32> 1"}},
        {"3 .5", {"<lit Int32> 3", "<lit Double> 0.5"}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(dump(r.text), r.tokens) << r.text;
        EXPECT_EQ(error_, 0) << r.text;
    }
}

TEST_F(LexerChecks, LiteralAndDirectiveErrorsInMoreForms)
{
    struct { const char* text; const char* message; } rows[] = {
        {"x #\ny", "illegal use of '#'"},
        {"x\n  #frob y", "unknown preprocessor directive 'frob'"},
        {"5UF", "float literal cannot be unsigned"},
    };
    for (const auto& r : rows) {
        g_messages.clear();
        dump(r.text);
        EXPECT_NE(error_, 0) << r.text;
        EXPECT_NE(last_message().find(r.message), std::string::npos) << r.text << ": " << last_message();
        compiler_front_stop();
        compiler_front_start();
        cctx().in_compilation = 1;
    }
}

TEST_F(LexerChecks, LineComments)
{
    EXPECT_EQ(dump("a // b c\nd"), (Tokens{"<undef id> a", "<undef id> d"}));
}

TEST_F(LexerChecks, LiteralsAndOperators)
{
    EXPECT_EQ(dump("'a' '' \"x\\ty\" <<= ->  ::= === a:=b"),
              (Tokens{"<lit Char> a", "<lit Char> ", "<lit String> x\ty", "<<=", "->", "<undef id> ::=",
                      "<undef id> ===", "<undef id> a", ":=", "<undef id> b"}));
}

TEST_F(LexerChecks, KeywordsCarryTheirKindsAndFlags)
{
    struct { const char* text; int kind; std::uint32_t flags; } rows[] = {
        {"if", 96, 0x1000}, {"sizeof", 193, 0x1003}, {"fnc", 128, 0x401001}, {"(", 71, 0x4000002},
        {"+=", 26, 0x6}, {"catch", 116, 0x1001}, {"NULL", 90, 0x1001}, {"in", 24, 0x1003},
        // Literals: numbers 0x4, 32-bit integers and characters 0x20000000, strings nothing.
        {"'a'", 80, 0x20000000}, {"\"s\"", 89, 0}, {"5", 83, 0x20000004}, {"0x5", 84, 0x20000004},
        {"5L", 85, 0x4}, {"1.5", 88, 0x4}, {"1.5F", 87, 0x4},
    };
    for (const auto& r : rows) {
        source_push_text(r.text, nullptr, 0, nullptr);
        EXPECT_EQ(next_token(), r.kind) << r.text;
        EXPECT_EQ(cctx().token.flags, r.flags) << r.text;
        sources_reset();
        next_token_reset();
    }
}

// A ^Z byte in a text is a blank, also after an earlier input has ended.
TEST_F(LexerChecks, ControlZInTextIsABlank)
{
    EXPECT_EQ(dump("a"), Tokens{"<undef id> a"});
    EXPECT_EQ(dump("b \x1A c"), (Tokens{"<undef id> b", "<undef id> c"}));
}

TEST_F(LexerChecks, HiddenWordsAreFoundOnlyWhenAsked)
{
    ident_make(name_intern("secret"), TK_FNC_ID, IDENT_HIDDEN);
    EXPECT_EQ(dump("secret"), Tokens{"<undef id> secret"});
    cctx().flags |= CFLAG_HIDDEN;
    EXPECT_EQ(dump("secret"), Tokens{"<fnc id> secret"});
}

TEST_F(LexerChecks, ReleasePragmaReadsKeywordsWithoutExpansion)
{
    cctx().pragmas.release = 1;
    EXPECT_EQ(spell("#define if while\nif"), "if");
    cctx().pragmas.release = 0;
    EXPECT_EQ(spell("#define for while\nfor"), "while");
}

// A word ends at the first byte that is no word character; a backslash before a line end joins
// the word across it, and a quote right after a word is dropped with it.
TEST_F(LexerChecks, WordsEndAtTheirFirstOtherByte)
{
    struct { const char* text; Tokens tokens; } rows[] = {
        {"abc\\\ndef g", {"<undef id> abcdef", "<undef id> g"}},
        {"abc\\\r\ndef", {"<undef id> abcdef"}},
        {"ab\\ cd", {"<undef id> ab", "<undef id> \\", "<undef id> cd"}},
        {"ab'c' d", {"<undef id> ab", "<undef id> c", "<undef id> d"}},
        {"ab\"c d", {"<undef id> ab", "<undef id> c", "<undef id> d"}},
        {"ab(c)", {"<undef id> ab", "(", "<undef id> c", ")"}},
        {"x_1$y\xC3\xA9z+w", {"<undef id> x_1$y\xC3\xA9z", "+", "<undef id> w"}},
        {"tail", {"<undef id> tail"}},
        {"a`bc+`d \x7F" "e", {"<undef id> a", "<undef id> `bc", "+", "<undef id> `d", "<undef id> \x7F" "e"}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(dump(r.text), r.tokens) << r.text;
        EXPECT_EQ(error_, 0) << r.text << last_message();
    }
}

// A file is read through a buffer refilled as it goes: words that reach the end of the bytes read,
// or are joined across a line there, read as the same text read at once does.
TEST_F(LexerChecks, FileWordsAcrossBufferEndsReadAsTheText)
{
    std::string text;
    for (int i = 0; text.size() < 20000; ++i) {
        text += "w" + std::to_string(i * 7919 % 100003);
        text += i % 13 == 0 ? "\\\nj " : i % 5 == 0 ? "\n" : i % 3 == 0 ? "  " : " ";
    }
    write("long.vyn", text);
    Tokens from_file = dump_file("long.vyn");
    EXPECT_EQ(error_, 0) << last_message();
    restart();
    Tokens from_text = dump(text.c_str());
    EXPECT_EQ(error_, 0) << last_message();
    ASSERT_GT(from_text.size(), 2000u);
    EXPECT_EQ(from_file, from_text);
}

}  // namespace
}  // namespace vyn::test
