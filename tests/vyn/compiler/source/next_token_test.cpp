// Conditional compilation, bracket counts, look-ahead marks and usage errors.
#include "tests/vyn/compiler/source/front_fixture.h"

#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {
namespace {

using Tokens = std::vector<std::string>;

// Drives the token reader over pushed texts and files and checks both the tokens and the state
// left in cctx(): bracket counts, mode bits, member context and the look-ahead list. A mark taken
// on the current token makes later reads replayable after a rewind, and names that were undefined
// are then looked up again in the identifier tables of that moment. Several tests change the local
// table or the condition evaluator and put them back before they end, so a new test has to do the
// same.
class NextToken : public FrontTest {};

TEST_F(NextToken, ConditionalBranches)
{
    // In the last row the skipped branch holds an overlong character literal and an unknown
    // directive; neither may raise an error while the branch is dead.
    struct { const char* text; const char* spelled; } rows[] = {
        {"#define X\n#ifdef X\nA\n#else\nB\n#endif\n", "A"},
        {"#if 0\nA\n#elif 1\nB\n#else\nC\n#endif\nD", "B D"},
        {"#if 1\nA\n#elif 1\nB\n#else\nC\n#endif\nD", "A D"},
        {"#if 0\n#if 1\nA\n#endif\nB\n#else\nC\n#endif", "C"},
        {"#if 0\n'too long' #frob\n#endif\nok", "ok"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(spell(r.text), r.spelled) << r.text;
        EXPECT_EQ(error_, 0) << r.text << last_message();
        restart();
    }
}

TEST_F(NextToken, DirectiveLineEndsWithItsFile)
{
    // The #if at the end of the file has no expression: "7" below it does not continue the line.
    write("cond.vyn", "#if");
    // The text is pushed first so that it lies beneath the file: when cond.vyn ends right after
    // #if, "7" is the next thing a reader could wrongly take as the condition.
    source_push_text("7 after", nullptr, 0, nullptr);
    ASSERT_EQ(source_push("cond.vyn", 0), 0);
    read_all(token_spelling);
    EXPECT_EQ(error_, -135) << last_message();
}

// The dead #elif after a taken branch is still evaluated.
std::vector<int> g_evaluated;
// Serves as the condition evaluator and expects the current token to be the first of the
// condition. It takes the value before reading on, because lex_token() replaces the token, then
// skips to the end of the expression so that the reader resumes there.
std::int32_t counting_condition()
{
    CompilerContext& c = cctx();
    std::int32_t value = c.token.value.i32;
    g_evaluated.push_back(value);
    while (c.token.kind != TK_END_OF_EXPR && c.token.kind != TK_END_OF_FILE) lex_token();
    return value;
}

TEST_F(NextToken, DeadElifIsEvaluated)
{
    g_evaluated.clear();
    set_condition_evaluator(counting_condition);
    EXPECT_EQ(spell("#if 1\nA\n#elif 7\nB\n#endif\n"), "A");
    set_condition_evaluator(nullptr);
    // The #if gives 1 and the dead #elif gives 7, in source order; the nonzero 7 does not open its
    // branch, as the spelling "A" shows.
    EXPECT_EQ(g_evaluated, (std::vector<int>{1, 7}));
}

TEST_F(NextToken, BracketCountsDoNotWrap)
{
    // 200 is more than a signed 8-bit counter holds and 300 more than an unsigned one, so a narrow
    // counter would wrap. The 301st ']' has no partner and must give -134.
    std::string text(200, '(');
    text += std::string(200, ')');
    spell(text.c_str());
    EXPECT_EQ(error_, 0) << last_message();
    EXPECT_EQ(cctx().parens, 0);
    restart();
    text = std::string(300, '[') + std::string(301, ']');
    spell(text.c_str());
    EXPECT_EQ(error_, -134);
}

TEST_F(NextToken, RewindReplaysTheMarkedTokens)
{
    source_push_text("start 1 \"two\" 3.5 four ( after", nullptr, 0, nullptr);
    next_token();
    TokenNode* mark = token_mark(nullptr);
    std::vector<std::string> first, again;
    for (int i = 0; i < 5; ++i) {
        next_token();
        first.push_back(token_describe(cctx().token));
    }
    token_rewind(mark);
    EXPECT_STREQ(cctx().token.text, "start");
    for (int i = 0; i < 5; ++i) {
        next_token();
        again.push_back(token_describe(cctx().token));
    }
    token_release(mark);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, (std::vector<std::string>{"<lit Int32> 1", "<lit String> two", "<lit Double> 3.5",
                                               "<undef id> four", "("}));
    EXPECT_EQ(cctx().parens, 1);   // counted once
    next_token();
    EXPECT_STREQ(cctx().token.text, "after");
    EXPECT_EQ(cctx().ahead_first, nullptr);
    EXPECT_EQ(cctx().mode & (LEX_REPLAY | LEX_RECORD), 0);
}

// A name read while undefined and replayed (after a rewind, or read on from a mark) means what it
// names when it is replayed: a record made or come into sight since, or nothing, the lookup
// context cleared as a lookup clears it.
IdentTable* g_locals = nullptr;

// Builds a table holding one record and pops it at once: the table stays usable through the
// returned pointer but is not current, so the name remains unseen until the caller sets it as the
// local table.
IdentTable* locals_holding_(const char* name, std::uint32_t kind)
{
    IdentTable* t = ident_table_push(16);
    ident_new(kind, name, 0);
    ident_table_pop();
    return t;
}

TEST_F(NextToken, ReplayedUndefinedNameMeansWhatItNamesNow)
{
    using Step = void (*)(const char* name);
    struct {
        const char* change;
        Step before;   // ahead of the name's first reading
        Step between;  // between that reading and the replay
        const char* replayed;
    } rows[] = {
        {"none", [](const char*) {}, [](const char*) {}, "<undef id> fresh"},
        {"a global made", [](const char*) {}, [](const char* n) { ident_make(n, TK_FNC_ID, 0); }, "<fnc id> fresh"},
        {"a local table set", [](const char* n) { g_locals = locals_holding_(n, 229); },
         [](const char*) { set_ident_table_local(g_locals); }, "<loc id> fresh"},
        {"a table pushed and made in", [](const char*) {},
         [](const char* n) {
             ident_table_push(16);
             ident_new(230, n, 0);
         },
         "<arg id> fresh"},
        {"a table popped", [](const char* n) {
             ident_make(n, TK_FNC_ID, 0);
             // The empty table hides the function made in the one below, so the first reading
             // finds the name undefined and the later pop brings it back into sight.
             ident_table_push(16);
         },
         [](const char*) { ident_table_pop(); }, "<fnc id> fresh"},
    };
    for (const auto& r : rows)
        for (bool mark_on_name : {false, true}) {
            restart();
            ident_table_first(64);
            IdentTable* global = ident_table_current();
            const char* name = name_intern("fresh");
            r.before(name);
            source_push_text("start fresh after", nullptr, 0, nullptr);
            next_token();
            // With the mark on the name, the rewind itself has to look it up again; with the mark
            // on "start", the next_token() after the rewind does. Both paths must give the same
            // result.
            if (mark_on_name) next_token();
            TokenNode* mark = token_mark(nullptr);
            if (!mark_on_name) next_token();
            ASSERT_EQ(token_describe(cctx().token), "<undef id> fresh") << r.change;
            next_token();
            r.between(name);
            token_rewind(mark);
            if (!mark_on_name) next_token();
            EXPECT_EQ(token_describe(cctx().token), r.replayed) << r.change << ", mark on the name " << mark_on_name;
            token_release(mark);
            next_token();
            EXPECT_STREQ(cctx().token.text, "after");
            while (ident_table_current() && ident_table_current() != global) ident_table_pop();
            set_ident_table_local(nullptr);
        }
    restart();
    ident_table_first(64);
    source_push_text("fresh after", nullptr, 0, nullptr);
    next_token();
    TokenNode* mark = token_mark(nullptr);
    next_token();
    // Flags left over from an earlier lookup must not survive: the rewind looks the name up again
    // and clears both.
    ident_context().member_access = ident_context().outer_only = true;
    token_rewind(mark);
    EXPECT_EQ(token_describe(cctx().token), "<undef id> fresh");
    EXPECT_FALSE(ident_context().member_access || ident_context().outer_only);
    token_release(mark);
}

TEST_F(NextToken, LexerStateRoundTrip)
{
    source_push_text("( x", nullptr, 0, nullptr);
    next_token();
    LexerState area;
    lexer_state_save(&area);
    next_token();
    cctx().parens = 9;
    lexer_state_restore(&area);
    EXPECT_EQ(cctx().token.kind, static_cast<std::uint32_t>(TK_LPAREN));
    EXPECT_EQ(cctx().parens, 1);
}

TEST_F(NextToken, MemberContextFollowsMemberOperators)
{
    ident_make(name_intern("ns"), TK_MODULE_ID, 0);
    source_push_text("a . b ns :: c d", nullptr, 0, nullptr);
    // The "." sets member_context and no_local_lookup, while "::" after a module name sets
    // LEX_MEMBER instead. Each lasts until the next token, so b and c already show them cleared.
    struct { const char* text; int member; bool namespace_member; bool no_local; } steps[] = {
        {"a", 0, false, false}, {".", 1, false, true}, {"b", 0, false, false},
        {"ns", 0, false, false}, {"::", 0, true, false}, {"c", 0, false, false}, {"d", 0, false, false},
    };
    for (const auto& s : steps) {
        next_token();
        EXPECT_STREQ(token_spelling(cctx().token).c_str(), s.text);
        EXPECT_EQ(cctx().member_context, s.member) << s.text;
        EXPECT_EQ((cctx().mode & LEX_MEMBER) != 0, s.namespace_member) << s.text;
        EXPECT_EQ(cctx().no_local_lookup != 0, s.no_local) << s.text;
    }
}

TEST_F(NextToken, MemberNamesSkipTheLocalTable)
{
    const char* x = name_intern("x");
    ident_make(x, TK_FNC_ID, 0);
    IdentTable* global = ident_table_current();
    IdentTable* locals = ident_table_push(16);
    ident_new(229, x, 0);   // a local x
    ident_table_pop();
    set_ident_table_local(locals);
    EXPECT_EQ(dump("x"), Tokens{"<loc id> x"});
    EXPECT_EQ(dump("a.x"), (Tokens{"<undef id> a", ".", "<fnc id> x"}));
    EXPECT_EQ(ident_table_current(), global);
    set_ident_table_local(nullptr);
}

TEST_F(NextToken, ExpectHelpers)
{
    struct { void (*expect)(); const char* text; int code; } rows[] = {
        {expect_lbrace, "x", -114}, {expect_rbrace, "x }", -115}, {expect_lparen, "x", -112},
        {expect_rparen, "x )", -133}, {expect_colon, "x", -124},
    };
    for (const auto& r : rows) {
        source_push_text(r.text, nullptr, 0, nullptr);
        next_token();
        ErrorGuard guard;
        int code = 0;
        // An error raised in r.expect() brings control back to this condition with its nonzero
        // code. The guard is popped here only when no error came; code then stays 0 and fails the
        // check.
        if (int c = VYN_GUARD(GUARD_COMPILER, guard)) code = c;
        else {
            r.expect();
            vyn_guard_pop(GUARD_COMPILER, &guard);
        }
        EXPECT_EQ(code, r.code) << r.text;
        restart();
    }
    // On a match the helper also reads on, leaving the token after the colon current.
    source_push_text(": {", nullptr, 0, nullptr);
    next_token();
    expect_colon();
    EXPECT_EQ(cctx().token.kind, static_cast<std::uint32_t>(TK_LBRACE));
}

}  // namespace
}  // namespace vyn::test
