// The compilation entry and the declaration loop: stray tokens, heads and their kinds, failures
// and what a failed text leaves behind.
#include "tests/vyn/compiler/decl_fixture.h"

#include <cstring>

#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/namespace_scopes.h"

namespace vyn::test {
namespace {

// Feeds short texts to the compilation entry and checks the return code, the reports and the state
// left afterwards. The tests mostly replace the declaration steps with small recorders, so what is
// checked is how the loop reads a head and picks its step, not what a real step would do. A
// recorder has no captures and hands its findings back through file-level variables or a static
// pointer. It must also consume tokens itself, and many read to the end of the text so that the
// loop has nothing further to dispatch.
TEST_F(DeclTest, StrayTokensAndUsageErrors)
{
    ident_make(name_intern("T"), TK_TY_ID, 0);
    EXPECT_EQ(vynExecStr(""), 0);
    // Semicolons and commas between declarations pass without a report, unlike the stray ')', '}'
    // and ':' below.
    EXPECT_EQ(vynExecStr(";;,;"), 0);
    EXPECT_TRUE(g_reports.empty());
    struct Case {
        const char* text;
        int         code;
        const char* message;
    };
    // Where the message carries a number, the code returned is its negative: C0136 comes back as
    // -136. Only a part of each report is compared, so file and line prefixes do not matter.
    const Case cases[] = {
        {")", -136, "error C0136: unexpected ')'"},
        {"}", -116, "error C0116: unexpected '}'"},
        {":", -119, "error C0119: unexpected ':'"},
        {"static static x;", -101, "word \"static\" is used twice or is not compatible with previous prefix"},
        {"inline weak x;", -101, "word \"weak\" is used twice"},
        {"const const const x;", -101, "word \"const\" is used twice"},
        {"extern extern extern x;", -101, "word \"extern\" is used twice"},
        {"namespace N {", -101, "unterminated namespace \"N\", expected '}'"},
        {"namespace N {} N x;", -101, "expected '::' or '.' after namespace \"N\""},
        {"namespace N {} N::q;", -101, "namespace \"N\" has no object \"q\""},
        {"namespace static;", -158, "incorrect usage of reserved identifier \"static\""},
        {"namespace B { namespace C {", -101, "unterminated namespace \"B::C\", expected '}'"},
        {"template <A> T v;", -101, "incorrect token \";\" after template, must be 'fnc', 'op' or 'class'"},
        // Punctuation and literals name no template.
        {"template <A> T \".\" (A x) { }", -101, "incorrect token \".\" after template, must be 'fnc', 'op' or 'class'"},
        {"template <A> T , (A x) { }", -101, "incorrect token \",\" after template, must be 'fnc', 'op' or 'class'"},
        {"<A> var x;", -101, "incorrect token \"var\" after <...>, must be 'fnc', 'op', or 'class'"},
        {"x y", -122, "incorrect usage of word \"y\""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that last() cannot answer with the report of an earlier text.
        g_reports.clear();
        EXPECT_EQ(vynExecStr(c.text), c.code) << c.text;
        EXPECT_HAS(last(), c.message);
    }
}

TEST_F(DeclTest, TwoConstsAndTwoExternsAreAccepted)
{
    std::uint32_t storage = 0;
    // The step is a lambda without captures; it can still use a static local, so the result
    // travels through this pointer.
    static std::uint32_t* seen = nullptr;
    seen = &storage;
    set_declaration_step(DECL_STEP_CONSTANT, [](DeclHead& h) {
        *seen = h.storage_flags;
        while (cctx().token.kind != TK_END_OF_FILE) next_token();
    });
    EXPECT_EQ(vynExecStr("extern extern const const x;"), 0);
    // The second const sets a bit of its own, while the second extern adds none, so four words
    // give three flags. A third const or extern is refused, as the usage cases above show.
    EXPECT_EQ(storage, STORE_EXTERN | STORE_CONST | STORE_CONST2);
}

// Each step records its kind and the token it was handed, then reads to the end of the text.
std::vector<std::pair<int, std::string>> g_steps;

// A step is handed only the head, so the kind it was registered for is built in as K, which gives
// one plain function per kind.
template <int K>
void record_(DeclHead&)
{
    const Token& t = cctx().token;
    // The text is copied before reading on, because t refers to the live token that next_token()
    // replaces. A token without text is stored as an empty string.
    g_steps.emplace_back(K, t.text ? t.text : "");
    while (cctx().token.kind != TK_END_OF_FILE) next_token();
}

// The fold registers record_<0>, record_<1> and so on up to the last kind. An ordinary loop could
// not do this, since its counter is no compile-time constant.
template <int... K>
void record_all_(std::integer_sequence<int, K...>)
{
    (set_declaration_step(DeclarationKind(K), record_<K>), ...);
}

TEST_F(DeclTest, HeadsReachTheStepOfTheirKind)
{
    record_all_(std::make_integer_sequence<int, DECL_STEP_COUNT>{});
    ident_make(name_intern("T"), TK_TY_ID, 0);
    // These words must be known before the texts run, because that decides the kind: "x = 5;" with
    // a known x is a statement, while "u = 1;" with an unknown u is a new global.
    ident_make(name_intern("x"), 226, 0);   // globals
    ident_make(name_intern("y"), 226, 0);
    ident_make(name_intern("k"), 227, 0);   // a constant
    struct Case {
        const char* text;
        int         kind;
        const char* token;   // the token the step is handed, "" for any
    };
    // A name followed by '(' is a statement, as in f(1), but with fnc, static, extern or a type in
    // front the same shape is a function head. Dimensions and stars are read before the step is
    // called: for "T v[2][3];" it is handed the ';'.
    const Case cases[] = {
        {"fnc f()", DECL_STEP_FUNCTION, ""},
        {"static g()", DECL_STEP_FUNCTION, ""},
        {"extern h()", DECL_STEP_FUNCTION, ""},
        {"T k2()", DECL_STEP_FUNCTION, ""},
        {"printf(\"x\\n\");", DECL_STEP_STATEMENT, "printf"},
        {"f(1);", DECL_STEP_STATEMENT, "f"},
        {"x = 5;", DECL_STEP_STATEMENT, "x"},
        {"x =, y = 1;", DECL_STEP_STATEMENT, "x"},
        {"x;", DECL_STEP_STATEMENT, "x"},
        {"k << 1;", DECL_STEP_STATEMENT, "k"},
        {"T v;", DECL_STEP_GLOBAL, ""},
        {"T v = 1;", DECL_STEP_GLOBAL, ""},
        {"T v[2][3];", DECL_STEP_GLOBAL, ";"},
        {"T[4] w;", DECL_STEP_GLOBAL, ";"},
        {"T* p;", DECL_STEP_GLOBAL, ";"},
        {"u = 1;", DECL_STEP_GLOBAL, ""},
        {"const c = 1;", DECL_STEP_CONSTANT, ""},
        {"class C {};", DECL_STEP_CLASS, "class"},
        {"typedef int I;", DECL_STEP_TYPEDEF, "typedef"},
        {"using io;", DECL_STEP_USING, "using"},
    };
    for (const Case& c : cases) {
        g_steps.clear();
        EXPECT_EQ(vynExecStr(c.text), 0) << c.text << ": " << last();
        // Exactly one entry means that the head went to a single step and that the loop stopped
        // once the step had used up the text.
        ASSERT_EQ(g_steps.size(), 1u) << c.text;
        EXPECT_EQ(g_steps[0].first, c.kind) << c.text;
        if (*c.token) {
            EXPECT_EQ(g_steps[0].second, c.token) << c.text;
        }
    }
    // A directive between declarations is carried out, and the declarations go on.
    g_steps.clear();
    EXPECT_EQ(vynExecStr("#pragma inline(7)\n;\nx;"), 0);
    EXPECT_EQ(g_steps.size(), 1u);
    EXPECT_EQ(cctx().pragmas.inline_, 7);
}

TEST_F(DeclTest, AnIdleStepReportsTheTokenAsMisused)
{
    // A null step makes its kind idle. The loop has already read u as the name of a global when it
    // finds no step, so the report names the '=' it stands at and not u.
    set_declaration_step(DECL_STEP_GLOBAL, nullptr);
    EXPECT_EQ(vynExecStr("u = 1;"), -122);
    EXPECT_HAS(last(), "error C0122: incorrect usage of word \"=\"");
}

TEST_F(DeclTest, AFailureLeavesNoNamespaceScopeOrTablesBehind)
{
    // The search order is copied because search_order() gives access to the live array; comparing
    // that array with itself later would prove nothing.
    Vocabulary* order[SEARCH_ORDER_SLOTS];
    std::memcpy(order, search_order(), sizeof order);
    Vocabulary* vocabulary = current_vocabulary();
    IdentTable* table = ident_table_current();
    // The text fails inside N's braces, so the '}' that would normally give the enclosing scope
    // back is never reached and the failure path has to restore it.
    EXPECT_EQ(vynExecStr("namespace N {\n )"), -136);
    EXPECT_EQ(namespace_current(), nullptr);
    EXPECT_EQ(current_vocabulary(), vocabulary);
    EXPECT_EQ(std::memcmp(order, search_order(), sizeof order), 0);
    EXPECT_EQ(ident_table_current(), table);
    EXPECT_EQ(cctx().flags & CFLAG_RUNNING, 0u);
    EXPECT_EQ(cctx().in_compilation, 0);
    // The next text compiles at the top: its namespace is no member of N.
    EXPECT_EQ(vynExecStr("namespace P;"), 0);
    IdentRecord* n = ident_lookup(name_intern("N"), TK_MODULE_ID);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(member_set_contains(n, reinterpret_cast<std::uint32_t>(namespace_current())), 0);
    // Two failing texts, each with its own code.
    EXPECT_EQ(vynExecStr(")"), -136);
    EXPECT_EQ(vynExecStr(":"), -119);
}

TEST_F(DeclTest, ANestedFailureResetsTheCallThenReachesTheEnclosingGuard)
{
    // Volatile, because the guard is left without a normal return from the inner call, and the
    // value must still be read reliably afterwards.
    volatile bool returned = false;
    // A nested compile that fails does not return its code to the caller. Control goes straight to
    // the enclosing run_guarded, which yields -136, so the assignment after the call is skipped.
    int code = run_guarded([&] {
        compiler_services().compile_text("namespace Q { )");
        returned = true;
    });
    EXPECT_EQ(code, -136);
    EXPECT_FALSE(returned);
    EXPECT_EQ(namespace_current(), nullptr);
    EXPECT_EQ(cctx().flags & CFLAG_RUNNING, 0u);
    EXPECT_EQ(vynExecStr(";"), 0);
}

// An expression a failure cut short (a drop pending for its operator, an element's expected type)
// leaves nothing to the expressions of the next text.
TEST_F(DeclTest, AFailureLeavesNoExpressionStateBehind)
{
    // The stub parser always yields "w", so anything else found in the operand at the end must
    // come from state left by the failed text.
    ExpressionParser parser = set_expression_parser([](ExpressionOperand* o, std::uint32_t) { o->text = "w"; });
    std::int32_t drop_res = cctx().pragmas.drop_res;
    cctx().pragmas.drop_res = 1;
    expression_drop_pending();
    expression_text_follows("tail");
    // Nonzero values are planted on purpose: the zero checks below pass only if the failing text
    // cleared them.
    expr_state().flags = EX_COMMA;
    expr_state().expected_type = 77;
    expr_state().expected_attributes = 0x40;
    EXPECT_EQ(vynExecStr(")"), -136);
    EXPECT_EQ(expr_state().flags, 0u);
    EXPECT_EQ(expr_state().expected_type, 0u);
    EXPECT_EQ(expr_state().expected_attributes, 0);
    ExpressionOperand o;
    expression_compile(&o);
    // An exact match shows that neither the pending drop nor "tail" was joined to the new
    // expression.
    EXPECT_STREQ(o.text, "w");
    cctx().pragmas.drop_res = drop_res;
    set_expression_parser(parser);
}

TEST_F(DeclTest, NamespacesEndedBySemicolonStayBracedOnesGiveTheEnclosingBack)
{
    // S stays current for the rest of the text: B is its member, and B's path is found after B's
    // braces gave S back.
    EXPECT_EQ(vynExecStr("namespace S; namespace B { namespace C { } } B::C::nothing;"), -101);
    // The report names C, so B and then C were both found from within S and only the last part of
    // the path was missing.
    EXPECT_HAS(last(), "namespace \"C\" has no object \"nothing\"");
    IdentRecord* s = ident_lookup(name_intern("S"), TK_MODULE_ID);
    ASSERT_NE(s, nullptr);
    IdentRecord* b = member_set_find(s, name_intern("B"));
    IdentRecord* c = b ? member_set_find(b, name_intern("C")) : nullptr;
    ASSERT_TRUE(b && c);
    EXPECT_EQ(member_set_contains(s, reinterpret_cast<std::uint32_t>(b)), 1);
    EXPECT_EQ(member_set_contains(b, reinterpret_cast<std::uint32_t>(c)), 1);
    // Membership is direct: S holds B and B holds C, but S does not hold C.
    EXPECT_EQ(member_set_contains(s, reinterpret_cast<std::uint32_t>(c)), 0);
    // The next text starts at the top, with the vocabulary S's text started with.
    Vocabulary* vocabulary = current_vocabulary();
    EXPECT_EQ(vynExecStr("namespace T;"), 0);
    EXPECT_EQ(namespace_current(), nullptr);
    EXPECT_EQ(current_vocabulary(), vocabulary);
    IdentRecord* t = ident_lookup(name_intern("T"), TK_MODULE_ID);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(member_set_contains(s, reinterpret_cast<std::uint32_t>(t)), 0);
}

TEST_F(DeclTest, IncludedFilesAreCompiledAndMissingOnesReported)
{
    // The fixture has made the scratch folder the working directory, so the relative names given
    // to vynInclude find the files written here.
    write("a.vyn", "namespace A;\n");
    EXPECT_EQ(vynInclude("a.vyn"), 0);
    EXPECT_NE(ident_lookup(name_intern("A"), TK_MODULE_ID), nullptr);
    EXPECT_EQ(namespace_current(), nullptr);   // the including text ended
    write("b.vyn", "\n\n)");
    EXPECT_EQ(vynInclude(".\\b.vyn"), -136);
    EXPECT_HAS(last(), "b.vyn(3) : error C0136: unexpected ')'");
    EXPECT_EQ(vynInclude("nofile.vyn"), -101);
    EXPECT_HAS(last(), "include file \"nofile.vyn\" not found");
    // A null name has a code of its own, distinct from the -101 of a file that is not found.
    EXPECT_EQ(vynInclude(nullptr), -142);
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

// Filled by the step and read once vynExecStr has returned. Each text that gets through both
// readers overwrites the values of the one before.
IdentRecord* g_type = nullptr;
int          g_kind = -1;
RenameClause g_rename{};

TEST_F(DeclTest, TypedNamesAndRenamingClauses)
{
    set_declaration_step(DECL_STEP_CONSTANT, [](DeclHead& h) {
        // The two readers run in the order of the text: the first takes ":Byte", the second "new
        // $X". Swapped, the renaming reader would be standing at the ':'.
        g_kind = read_typed_name(h, &g_type);
        g_rename = read_rename_clause(h);
        EXPECT_NE(h.decl_flags & DECL_TYPED_NAME, 0u);
    });
    EXPECT_EQ(vynExecStr("extern const c :Byte new $X;"), 0) << last();
    ASSERT_NE(g_type, nullptr);
    EXPECT_STREQ(g_type->name, "Byte");
    EXPECT_EQ(g_type->kind, TK_TY_ID);
    EXPECT_EQ(g_kind, 2);   // the kind of the built-in UInt8
    // The clause has three forms: a plain name fills target, "::Table::find" fills owner and
    // target, and a number such as 4096 fills address.
    ASSERT_NE(g_rename.target, nullptr);
    EXPECT_STREQ(g_rename.target->name, "$X");
    EXPECT_EQ(g_rename.target->flags & IDENT_RENAMED, 0u);
    EXPECT_EQ(vynExecStr("const d :Byte new ::Table::find;"), 0) << last();
    ASSERT_TRUE(g_rename.owner && g_rename.target);
    EXPECT_STREQ(g_rename.owner->name, "Table");
    EXPECT_STREQ(g_rename.target->name, "find");
    EXPECT_EQ(vynExecStr("const e :Byte new 4096;"), 0) << last();
    EXPECT_EQ(g_rename.address, 4096u);
    EXPECT_EQ(vynExecStr("const f : 5;"), -101);
    EXPECT_HAS(last(), "word \"\" after \":\" is not type identifier");
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

int g_statements = 0;

TEST_F(DeclTest, ExitAndReinitRequestsEndTheText)
{
    g_statements = 0;
    set_declaration_step(DECL_STEP_STATEMENT, [](DeclHead&) {
        ++g_statements;
        const char* text = cctx().token.text;
        // Stands in for running code that asks to stop: "leave" raises the exit request, any other
        // word the reinit request.
        machine().requests |= std::strcmp(text, "leave") == 0 ? REQUEST_EXIT : REQUEST_REINIT;
        // Only one token is consumed, so "(); never();" is still unread when the loop sees the
        // request. A count of 1 therefore shows that the request ended the text, not a lack of
        // tokens.
        next_token();
    });
    EXPECT_EQ(vynExecStr("leave(); never();"), 3);
    EXPECT_EQ(g_statements, 1);
    // Exit is answered with 3 and reinit with 4. Getting 4 here also shows that the earlier exit
    // request did not linger.
    EXPECT_EQ(vynExecStr("again();"), 4);
    EXPECT_EQ(g_statements, 2);
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

TEST_F(DeclTest, ARestartForgetsTheWordSlotsOfTheOldCodeSpace)
{
    // Stopping forgets the main task's name word: its slot lies in the code space that goes.
    runtime_startup_undo();
    // SetUp has already started the runtime once, so undoing it and running it again is a true
    // restart; TearDown undoes this second start.
    ASSERT_EQ(runtime_startup_run(), 0);
    EXPECT_EQ(reuse_word_slot("later", 1, 0, 0, 0, 4), nullptr);
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

IdentRecord* g_member = nullptr;

TEST_F(DeclTest, APathFindsTheMemberOfItsOwnNamespace)
{
    set_declaration_step(DECL_STEP_STATEMENT, [](DeclHead&) {
        bool stopped = false, found = false;
        // Resolving the path leaves the member it found as the word of the current token, which is
        // where g_member is taken from.
        resolve_namespace_path(true, &stopped, &found);
        EXPECT_TRUE(found);
        g_member = cctx().token.word;
        while (cctx().token.kind != TK_END_OF_FILE) next_token();
    });
    IdentRecord* x[2];
    const char* name = name_intern("x");
    // Each x is made while its namespace is current (a text's namespace ends with the text).
    EXPECT_EQ(vynExecStr("namespace A;"), 0);
    EXPECT_EQ(vynExecStr("namespace B;"), 0);
    for (int i = 0; i < 2; ++i) {
        namespace_set_current(ident_lookup(name_intern(i ? "B" : "A"), TK_MODULE_ID));
        ASSERT_NE(namespace_current(), nullptr);
        // Both records share the interned name and the kind 226, so only their namespace tells
        // them apart. That is why the checks below compare record pointers and not names.
        namespace_add_ident(nullptr, x[i] = ident_make(name, 226, 0));
        // Back to the top, so that the texts below can reach x only through the "A::" or "B::"
        // they spell out.
        namespace_set_current(nullptr);
    }
    EXPECT_EQ(vynExecStr("A::x;"), 0) << last();
    EXPECT_EQ(g_member, x[0]);
    EXPECT_EQ(vynExecStr("B::x;"), 0) << last();
    EXPECT_EQ(g_member, x[1]);
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

TEST_F(DeclTest, WithoutATextTheCurrentInputIsRead)
{
    // The input is pushed by hand, since a null text makes vynExecStr read the current input. The
    // first call uses it up, and the second finds nothing to read and still succeeds.
    source_push_text("namespace W;", nullptr, 0, nullptr);
    EXPECT_EQ(vynExecStr(nullptr), 0);
    EXPECT_NE(ident_lookup(name_intern("W"), TK_MODULE_ID), nullptr);
    EXPECT_EQ(vynExecStr(nullptr), 0);   // nothing left
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

// Names are kept as string copies, so they can be compared after the step has returned. A kind of
// -1 means that no step was reached.
struct SeenHead {
    int         kind = -1;
    std::string owner, type, name;
    std::uint32_t flags = 0;
};
SeenHead g_head;

// Both a missing word and DECL_ELLIPSIS give an empty name; the latter is ruled out before its
// name would be read.
const char* name_of_(const IdentRecord* r) { return r && r != DECL_ELLIPSIS ? r->name : ""; }

template <int K>
void head_(DeclHead& h)
{
    // The values follow the member order of SeenHead, so reordering its fields means changing this
    // line as well. The head is copied before the rest of the text is read.
    g_head = {K, name_of_(h.owner_word), name_of_(h.type_word), name_of_(h.name_word), h.decl_flags};
    while (cctx().token.kind != TK_END_OF_FILE) next_token();
}

template <int... K>
void heads_all_(std::integer_sequence<int, K...>)
{
    (set_declaration_step(DeclarationKind(K), head_<K>), ...);
}

TEST_F(DeclTest, BuiltInDeclarationFormsReadTheirHeads)
{
    heads_all_(std::make_integer_sequence<int, DECL_STEP_COUNT>{});
    for (const char* type : {"Task", "Table", "Univ", "Void", "Bool", "Any", "Array", "String"})
        ident_make(name_intern(type), TK_TY_ID, 0);
    struct Case {
        const char* text;
        int         kind;
        const char* owner;
        const char* type;
        const char* name;
    };
    // A path before the name is split: "::Table::find" gives owner Table and name find. The word
    // void comes back as the type Void, a ctor has an owner but neither type nor name, and a class
    // head arrives empty with its name still unread.
    const Case cases[] = {
        {"extern const ::Task::NONE;", DECL_STEP_CONSTANT, "Task", "", "NONE"},
        {"extern const Bool true;", DECL_STEP_CONSTANT, "", "Bool", "true"},
        {"extern void $scrWrCh(c:int);", DECL_STEP_FUNCTION, "", "Void", "$scrWrCh"},
        {"extern void ::Task::sched_set_prior(prior:Byte)", DECL_STEP_FUNCTION, "Task", "Void", "sched_set_prior"},
        {"extern String to_low(private String)new str_to_low;", DECL_STEP_FUNCTION, "", "String", "to_low"},
        {"extern ::Table::ctor(int) new $TblLenCtor;", DECL_STEP_FUNCTION, "Table", "", ""},
        {"extern Univ ::Table::find(private Univ key) new $TblFind;", DECL_STEP_FUNCTION, "Table", "Univ", "find"},
        {"class ::Array   : ::Any{};", DECL_STEP_CLASS, "", "", ""},
        {"inline class TaskStack{ Task head;Task tail;};", DECL_STEP_CLASS, "", "", ""},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a text that reaches no step cannot pass on the head of the case
        // before.
        g_head = {};
        EXPECT_EQ(vynExecStr(c.text), 0) << c.text << ": " << last();
        EXPECT_EQ(g_head.kind, c.kind) << c.text;
        EXPECT_EQ(g_head.owner, c.owner) << c.text;
        EXPECT_EQ(g_head.type, c.type) << c.text;
        EXPECT_EQ(g_head.name, c.name) << c.text;
    }
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

TEST_F(DeclTest, TextCompiledByRunningCodeLeavesTheEnclosingTextAsItWas)
{
    set_declaration_step(DECL_STEP_STATEMENT, [](DeclHead&) {
        // This compiles a second text while the outer one is halfway through a statement, so the
        // outer token and input must be back in place when it returns.
        EXPECT_EQ(compiler_services().compile_text("namespace Inner;\n;"), 0);
        // The flag must survive the inner text, because the outer one is still compiling; it is
        // clear only after the outer vynExecStr has ended.
        EXPECT_NE(cctx().flags & CFLAG_RUNNING, 0u);
        while (cctx().token.kind != TK_SEMICOLON && cctx().token.kind != TK_END_OF_FILE) next_token();
        // Unlike the recorders that read everything, this step stops just past the first ';', so
        // the outer loop goes on to "namespace After;".
        next_token();
    });
    EXPECT_EQ(vynExecStr("go();\nnamespace After;"), 0) << last();
    // The inner text's namespace ended with it: After was declared at the top.
    IdentRecord* inner = ident_lookup(name_intern("Inner"), TK_MODULE_ID);
    IdentRecord* after = ident_lookup(name_intern("After"), TK_MODULE_ID);
    ASSERT_TRUE(inner && after);
    EXPECT_EQ(member_set_contains(inner, reinterpret_cast<std::uint32_t>(after)), 0);
    EXPECT_EQ(namespace_current(), nullptr);
    EXPECT_EQ(cctx().flags & CFLAG_RUNNING, 0u);
}

}  // namespace
}  // namespace vyn::test
