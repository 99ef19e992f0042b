// Macros: arguments, stringizing, pasting, multi-line bodies, and their limits.
#include "tests/vyn/compiler/source/front_fixture.h"

namespace vyn::test {
namespace {

using Tokens = std::vector<std::string>;

// Feeds whole texts of definitions and uses through spell() and compares the joined token
// spellings, error_ and last_message() with what is expected. The tables cover ordinary expansion
// and malformed input, and the limit tests build texts at a bound or past it. Cases reuse macro
// names and read error_ afresh, so a restart() separates one from the next.
class Macros : public FrontTest {};

TEST_F(Macros, Expansions)
{
    // The expected text is the token spellings joined by single blanks, not the raw expansion:
    // W(x) becomes F(x, 1), then x+1, and is spelled "x + 1".
    struct { const char* text; const char* spelled; } rows[] = {
        {"#define CAT3(a,b,c) a ## b ## c\nCAT3(p,q,r)", "pqr"},
        {"#define E\nx E y", "x y"},
        {"#define H(a) [a]\nH( \"x,y\" ) H('(') H({1,2})", "[ x,y ] [ ( ] [ { 1 , 2 } ]"},
        {"#define F(a,b) a+b\nF(1,\n2)", "1 + 2"},
        {"#define T(a) a /* c */ a // d\nT(q)", "q q"},
        {"#define L(a) \\\n a-a\nL(5)", "5 - 5"},
        {"#define N(a) a\nN(#x,y#)", "x , y"},
        {"#define O(a) a\n#define P O(1)\nP", "1"},
        {"#define F(a,b) a+b\n#define W(a) F(a, 1)\nW(x)", "x + 1"},
        {"#define ID(a) a\nID(ID(2))", "2"},
        {"#define Q(a) #a\n#define R(a) Q(a)\nR(k)", "k"},
        // A stringized argument keeps its quotes and backslashes.
        {"#define S(a) #a\nS(\"x\") S(\"y\\nz\") S(p q)", "\"x\" \"y\\nz\" p q"},
        // Escapes in a quoted argument reach the literal as written.
        {"#define ID(a) a\nID(\"a\\\"b\") ID(\"c\\\\d\") ID(\"e\\nf\")", "a\"b c\\d e\nf"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(spell(r.text), r.spelled) << r.text;
        EXPECT_EQ(error_, 0) << r.text << " " << last_message();
        restart();
    }
}

TEST_F(Macros, Errors)
{
    struct { const char* text; const char* message; } rows[] = {
        {"#define F(a,b) a+b\nF(1)", "incorrect number of macro or template arguments, is 1, must be 2"},
        {"#define S \"abc\nnext", "open quote '\"' in macro definition of \"S\""},
        {"#define F(a,) a", "empty macro parameter"},
        {"#define F(a b) a", "illegal character 'b' in macro formals"},
        {"#define F(a/b) a", "illegal character '/' in macro formals"},
        {"#define F(a\n) a", "expected ')'"},
        {"#macro M\nbody", "unexpected end of file in body of macro \"M\""},
        {"#define F(a) a\nF(1", "unexpected end of file in macro or template arguments"},
        {"#define F(a) a\nF((1)", "unexpected end of file in macro or template arguments"},
        {"#define F(a) a\nF(1])", "expected '['"},
    };
    for (const auto& r : rows) {
        spell(r.text);
        EXPECT_NE(error_, 0) << r.text;
        // Only part of the message is compared, since a position may precede it.
        EXPECT_NE(last_message().find(r.message), std::string::npos) << r.text << ": " << last_message();
        restart();
    }
}

TEST_F(Macros, LimitsAreReportedNotOverrun)
{
    std::string formals;
    // Gives p0 to p32, 33 formals, one more than the 32 allowed.
    for (int i = 0; i < 33; ++i) formals += (i ? ",p" : "p") + std::to_string(i);
    std::string text = "#define F(" + formals + ") x\n";
    spell(text.c_str());
    EXPECT_NE(last_message().find("too many macro or template formals - more than 32"), std::string::npos)
        << last_message();
    restart();

    text = "#define F(a) a\nF(" + std::string(MACRO_ARG_MAX + 1, 'q') + ")";
    spell(text.c_str());
    EXPECT_NE(last_message().find("macro or template argument too long - more than 16375 characters"),
              std::string::npos)
        << last_message();
    restart();

    // Each "q " adds two characters, so the length stays even until the last q makes it odd; the
    // exact fit asserted below needs an odd MACRO_ARG_MAX. At 16375 characters the argument holds
    // (16375 + 1) / 2 = 8188 one-letter tokens.
    std::string longest;
    while (longest.size() + 2 < MACRO_ARG_MAX) longest += "q ";
    longest += "q";
    ASSERT_EQ(longest.size(), std::size_t(MACRO_ARG_MAX));
    text = "#define F(a) a\nF(" + longest + ")";
    spell(text.c_str());
    EXPECT_EQ(error_, 0) << last_message();
    EXPECT_EQ(tokens_.size(), (longest.size() + 1) / 2);
    restart();

    // Each half fits the argument limit alone, so it is the 10000 characters after pasting that
    // exceed 8193.
    std::string half(5000, 'h');
    text = "#define CAT(a,b) a##b\nCAT(" + half + "," + half + ")";
    spell(text.c_str());
    EXPECT_NE(last_message().find("pasted macro text too long - more than 8193 characters"), std::string::npos)
        << last_message();
}

TEST_F(Macros, ScannerBuffersAreReportedNotOverrun)
{
    // The first three texts are one character past their bound, for example "1" with 255 zeros is
    // 256 digits against 255. The character literal reports its full count of 200, so counting
    // goes on past the one character allowed.
    struct { std::string text; const char* message; } rows[] = {
        {std::string(1020, 'w'), "word too long - more than 1019 characters"},
        {"\"" + std::string(16384, 's') + "\"", "string literal too long - more than 16383 characters"},
        {"1" + std::string(255, '0'), "number too long - more than 255 characters"},
        {"'" + std::string(200, 'c') + "'", "character literal too long - 200 characters. Must be 1"},
    };
    for (const auto& r : rows) {
        spell(r.text.c_str());
        EXPECT_NE(error_, 0);
        EXPECT_NE(last_message().find(r.message), std::string::npos) << last_message().substr(0, 200);
        restart();
    }
    // The longest allowed word comes back whole as a single token; a split would add a blank and
    // change the size.
    EXPECT_EQ(spell(std::string(1019, 'w').c_str()).size(), 1019u);
    EXPECT_EQ(error_, 0);
}

TEST_F(Macros, RedefinitionReplacesTheBody)
{
    EXPECT_EQ(spell("#define A 1\n#define A 2\nA"), "2");
}

}  // namespace
}  // namespace vyn::test
