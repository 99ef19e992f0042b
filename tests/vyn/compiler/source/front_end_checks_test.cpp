// The seven outside checks of the front end, each as it is stated: token dumps (kind name and
// value), errors with their texts, sources, the console, conditionals, macros and usage errors.
#include "tests/vyn/compiler/source/front_fixture.h"

#include "vyn/compiler/source/source_paths.h"

namespace vyn::test {
namespace {

using Tokens = std::vector<std::string>;

// A read that fails leaves through the guard with its input unfinished, so restart has to come
// before the next read. failure does this itself; after a direct dump or spell that failed, the
// test has to.
class FrontEndChecks : public FrontTest {
protected:
    // The message of reading text, which must fail.
    std::string failure(const char* text)
    {
        // The restart also empties g_messages, so the message returned cannot be one left by an
        // earlier text.
        restart();
        dump(text);
        EXPECT_NE(error_, 0) << text;
        return last_message();
    }
};

// When the check fails, text is evaluated a second time for the output, so a failure(...) argument
// reads its input again.
#define EXPECT_HAS(text, part) EXPECT_NE(std::string(text).find(part), std::string::npos) << (text)

TEST_F(FrontEndChecks, Check1_NumberLiterals)
{
    // "1..5" splits into a number, a range and a number, while in "1.e5" the Double ends at the
    // dot and e5 becomes a word. Hex and octal give unsigned kinds: 0x1F is 16 + 15 = 31 and 017
    // is 8 + 7 = 15.
    EXPECT_EQ(dump(".5 1..5 1.e5 0x1F 017 5D 5F 1.5 3000000000 2147483648 0x100000000L"),
              (Tokens{"<lit Double> 0.5", "<lit Int32> 1", "..", "<lit Int32> 5", "<lit Double> 1", "<undef id> e5",
                      "<lit UInt32> 31", "<lit UInt32> 15", "<lit Int32> 5", "<lit Float> 5", "<lit Double> 1.5",
                      "<lit Int64> 3000000000", "<lit UInt32> 2147483648", "<lit UInt64> 4294967296"}));
    EXPECT_EQ(error_, 0);
    // The same digits pass above with the suffix L; without it a hex value of 2^32 does not fit.
    EXPECT_HAS(failure("0x100000000"), "integer number overflow 0x100000000");
    restart();
    // This is 2^53 + 1, which a double cannot hold; a reader that went through double would give
    // ...992.
    EXPECT_EQ(dump("9007199254740993"), Tokens{"<lit Int64> 9007199254740993"});
}

TEST_F(FrontEndChecks, Check2_LiteralCommentMacroAndDirectiveErrors)
{
    EXPECT_HAS(failure("'ab'"), "character literal too long - 2 characters. Must be 1");
    restart();
    EXPECT_EQ(dump("/* a /* b */ c */ x"), Tokens{"<undef id> x"});
    EXPECT_HAS(failure("#define A A\nA"), "recursive macros not allowed");
    EXPECT_HAS(failure("#\n"), "illegal use of '#'");
    EXPECT_HAS(failure("#frob"), "unknown preprocessor directive 'frob'");
}

TEST_F(FrontEndChecks, Check3_Sources)
{
    write("dir/main.vyn", "main_text");
    // The name is given without its extension and must still find main.vyn.
    EXPECT_EQ(dump_file("dir/main"), Tokens{"<undef id> main_text"});

    std::filesystem::create_directories(file("a"));
    write_zip(file("a/b.vyz"), {{"c.vyn", "entry_of_b"}});
    EXPECT_EQ(dump_file("a/b/c.vyn"), Tokens{"<undef id> entry_of_b"});
    // The first archive has to go before the second is written, or a/b/c.vyn could still be
    // answered from it. The same path is then split one level higher, into a.zip and its entry
    // b/c.vyn.
    std::filesystem::remove(file("a/b.vyz"));
    write_zip(file("a.zip"), {{"b/c.vyn", "entry_of_a"}});
    EXPECT_EQ(dump_file("a/b/c.vyn"), Tokens{"<undef id> entry_of_a"});

    write("twice.vyn", "t");
    ASSERT_EQ(source_push("twice.vyn", 0), 0);
    SourceRecord* first = cctx().top;
    read_all(token_describe);
    // Opening a file already read to its end must give the same record again, not a second one;
    // the loop below counts the records with its identity to prove it.
    ASSERT_EQ(source_push("twice.vyn", 0), 0);
    EXPECT_EQ(cctx().top, first);
    read_all(token_describe);
    int records = 0;
    for (SourceRecord* r = cctx().all_sources; r; r = r->next) records += r->identity == first->identity;
    EXPECT_EQ(records, 1);

    write("quote.vyn", "x \"open");
    dump_file("quote.vyn");
    EXPECT_EQ(error_, -156);
    EXPECT_HAS(last_message(), "end of file in open quotes");
    restart();
    write("comment.vyn", "x /* open");
    dump_file("comment.vyn");
    EXPECT_EQ(error_, -155);
    EXPECT_HAS(last_message(), "end of file in open comment");
    restart();

    write("self.vyn", "again");
    ErrorGuard guard;
    volatile int code = 0;
    // Changed after the guard is set and read after an error has brought control back to the
    // guard's condition, so it must be volatile to keep its last value.
    volatile int pushed = 0;
    if (int c = VYN_GUARD(GUARD_COMPILER, guard)) {
        code = c;
    } else {
        // Each read of the file's word includes the file again.
        ASSERT_EQ(source_push("self.vyn", 0), 0);
        pushed = 1;
        // The push that goes too deep leaves before the increment, so pushed counts only the
        // pushes that went through.
        while (next_token() != TK_END_OF_FILE) {
            source_push("self.vyn", 0);
            pushed = pushed + 1;
        }
        vyn_guard_pop(GUARD_COMPILER, &guard);
    }
    EXPECT_NE(code, 0);
    EXPECT_EQ(pushed, SOURCE_FILE_DEPTH_MAX);
    EXPECT_HAS(last_message(), "include files nested too deeply (64 levels), \"self.vyn\" not opened");
    restart();

    write("dir/main.vyn", "one\ntwo\n'bad'\n");
    dump_file("Dir/Main.vyn");
    EXPECT_NE(error_, 0);
    std::string m = last_message();
    std::size_t at = m.find("Dir/Main.vyn(3) : ");
    ASSERT_NE(at, std::string::npos) << m;
    // "Dir/Main.vyn(3) : " has 12 + 3 + 3 = 18 characters, so the cut ends just behind it and the
    // message must begin with the full name.
    EXPECT_EQ(m.substr(0, at + 18), source_name_full("Dir/Main.vyn") + "(3) : ");
}

std::vector<int> g_keys;
std::size_t g_key_at = 0;
// When the list is used up, key goes on giving 1050, the value the list also ends with, so a
// reader that asks again stays inside the vector.
int key() { return g_key_at < g_keys.size() ? g_keys[g_key_at++] : 1050; }

TEST_F(FrontEndChecks, Check4_ConsoleSource)
{
    // The 8 takes back the b, so a, b, 8, c and 10 leave "ac", to which the reader adds ";" before
    // the line end: n is 4. The second call meets 1050 and returns 0.
    g_keys = {'a', 'b', 8, 'c', 10, 1050};
    g_key_at = 0;
    set_console_keys(key);
    testing::internal::CaptureStdout();
    char line[64];
    int n = console_read_line(line, sizeof line - 1);
    int end = console_read_line(line, sizeof line - 1);
    std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown.substr(0, 3), "-> ");
    EXPECT_EQ(std::string(line, std::size_t(n)), "ac;\n");
    EXPECT_EQ(end, 0);
}

TEST_F(FrontEndChecks, Check5_ConditionalsBracketsAndLookAhead)
{
    // The nested #ifdef is not counted while skipping: the first #endif ends the skipped part, so
    // AFTER is read although NOPE is not defined.
    EXPECT_EQ(spell("#ifdef NOPE\n#ifdef X\n#endif\nAFTER\n#endif\n"), "AFTER");
    EXPECT_EQ(spell("#ifndef NOPE\nA\n#else\nB\n#endif\nC\n"), "A C");
    spell("#ifdef NOPE\nx to the end");
    EXPECT_EQ(error_, -135);
    EXPECT_HAS(last_message(), "expected '#endif'");
    struct { const char* text; int code; } strays[] = {{")", -136}, {"]", -134}, {"}", -116}};
    for (const auto& s : strays) {
        restart();
        spell(s.text);
        EXPECT_EQ(error_, s.code) << s.text;
    }
    restart();
    source_push_text("m 1 'c' \"s\" 2.5 id next", nullptr, 0, nullptr);
    next_token();
    // The mark is set while m is the current token, so after the rewind the next token is 1 again.
    // Both loops read the five tokens from 1 to id, and "next" must then follow from the input
    // itself.
    TokenNode* mark = token_mark(nullptr);
    Tokens read, replayed;
    for (int i = 0; i < 5; ++i) read.push_back((next_token(), token_describe(cctx().token)));
    token_rewind(mark);
    for (int i = 0; i < 5; ++i) replayed.push_back((next_token(), token_describe(cctx().token)));
    token_release(mark);
    EXPECT_EQ(read, replayed);
    next_token();
    EXPECT_EQ(token_describe(cctx().token), "<undef id> next");
}

TEST_F(FrontEndChecks, Check6_Macros)
{
    EXPECT_HAS(failure("#define F(a,b) a+b\nF(1,2,3)"), "incorrect number of macro or template arguments, is 3, must be 2");
    restart();
    // The comma inside the inner brackets does not separate arguments, so F gets two: "(1,2)" and
    // "3".
    EXPECT_EQ(spell("#define F(a,b) a+b\nF((1,2),3)"), "( 1 , 2 ) + 3");
    // The blank after G makes "(x)" part of the body and not a parameter list.
    EXPECT_EQ(spell("#define G (x) x\nG"), "( x ) x");
    EXPECT_HAS(failure("#define S \"abc"), "open quote '\"' in macro definition of \"S\"");
    restart();
    EXPECT_EQ(spell("#define CAT(a,b) a##b\nCAT(x,1)"), "x1");
    EXPECT_EQ(dump("#define STR(a) #a\nSTR(hi)"), Tokens{"<lit String> hi"});
    EXPECT_EQ(spell("#macro M(a)\na a\n#endm\nM(z)"), "z z");
}

TEST_F(FrontEndChecks, Check7_IncorrectUsageReportsTheToken)
{
    struct { const char* text; int code; const char* message; } rows[] = {
        {"foo", -122, "incorrect usage of word \"foo\""},
        {"sizeof", -158, "incorrect usage of reserved identifier \"sizeof\""},
        {"if", -158, "incorrect usage of reserved identifier \"if\""},
    };
    for (const auto& r : rows) {
        restart();
        source_push_text(r.text, nullptr, 0, nullptr);
        // The error names the current token, so the word has to be read before
        // error_incorrect_usage is called.
        next_token();
        ErrorGuard guard;
        volatile int code = 0;
        if (int c = VYN_GUARD(GUARD_COMPILER, guard)) code = c;
        else {
            // If this call returned, code would stay 0 and the comparison below would fail.
            error_incorrect_usage();
            vyn_guard_pop(GUARD_COMPILER, &guard);
        }
        EXPECT_EQ(code, r.code);
        EXPECT_HAS(last_message(), r.message);
    }
}

}  // namespace
}  // namespace vyn::test
