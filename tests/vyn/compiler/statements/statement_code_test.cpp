// Statements compiled into function bodies: each text defines functions, calls them, and what
// they print (or leave in a global) is compared; the code of a few statements is read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/vyn/compiler/decl_fixture.h"
#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/runtime/block_descriptor.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/runtime/runtime_errors.h"

#include "vyn/compiler/words/peephole.h"

namespace vyn::test {
namespace {

class StatementCode : public DeclTest {
protected:
    // Runs the text; what it printed (standard output).
    std::string run(const std::string& text, int* result = nullptr)
    {
        ::testing::internal::CaptureStdout();
        int r = vynExecStr(text.c_str());
        std::string out = ::testing::internal::GetCapturedStdout();
        if (result) *result = r;
        return out;
    }
    // A fresh start: each case defines its functions anew.
    void restart()
    {
        TearDown();
        SetUp();
    }
    // The code of a function: its entry up to the descriptor word of the function defined after it.
    static std::string code_between(const char* first, const char* next)
    {
        const FunctionRecord* a = function_definitions(ident_lookup(name_intern(first)));
        const FunctionRecord* b = function_definitions(ident_lookup(name_intern(next)));
        if (!a || !b || b->code <= a->code) return {};
        return std::string(reinterpret_cast<const char*>(std::uintptr_t(a->code)), b->code - 4 - a->code);
    }
    // The calls (E8 rel32) of a function's code to a runtime word.
    static int calls_to(const char* first, const char* next, void (*word)())
    {
        return calls_to(first, next, std::uint32_t(reinterpret_cast<std::uintptr_t>(word)));
    }
    static int calls_to(const char* first, const char* next, std::uint32_t target)
    {
        const FunctionRecord* a = function_definitions(ident_lookup(name_intern(first)));
        std::string code = code_between(first, next);
        int n = 0;
        for (std::size_t i = 0; i + 5 <= code.size(); ++i) {
            std::int32_t rel;
            std::memcpy(&rel, code.data() + i + 1, 4);
            if (std::uint8_t(code[i]) == 0xE8 && a->code + i + 5 + std::uint32_t(rel) == target) ++n;
        }
        return n;
    }
};

TEST_F(StatementCode, BodiesPrintWhatTheirStatementsCompute)
{
    const struct {
        const char* text;
        const char* printed;
    } cases[] = {
        {"void f() { for (i in 1 .. 3) { printf(\"%d\", i); } } f();", "123"},
        {"void f() { for (int i = 0; i < 3; i++) { printf(\"%d\", i); } } f();", "012"},
        {"void f() { for (Int32 i in 2 .. 4) { printf(\"%d\", i); } int j; for (j in 5 .. 6) { } printf(\" %d\", j); } f();", "234 7"},
        {"void f() { for (int i = 0, j = 10; i < j; i++, j--) { } printf(\"-\"); } f();", "-"},
        {"void f() { int i = 0; while (i < 9) { i++; if (i == 2) continue; if (i == 4) break; printf(\"%d \", i); } "
         "printf(\"end %d\", i); } f();",
         "1 3 end 4"},
        {"void f() { int k = 1; k = k + 4; printf(\"%d\", k); } f();", "5"},
        {"void f() { int s = 0; for (i in 1 .. 3) { s += i; printf(\"%d \", i); } printf(\"%d\", s); } f();", "1 2 3 6"},
        {"void f() { while (0) { printf(\"never\"); } goto past; printf(\"no\"); past: printf(\"here\"); } f();", "here"},
        {"void f() { int n; n = 0; again: n++; if (n < 3) goto again; printf(\"%d\", n); } f();", "3"},
        {"void f(int k) { switch (k) { case 1: printf(\"A\"); case 2: case 3: printf(\"B\"); case 4: printf(\"C\"); break; "
         "default: printf(\"D\"); } } f(2); f(7); f(1); f(3); f(4);",
         "BCDABCBCC"},
        {"void f() { switch { case 1 > 2: printf(\"x\"); break; case 2 > 1: printf(\"y\"); break; } } f();", "y"},
        {"void f() { int i; i = 0; loop { i++; switch (i) { case 2: break; default: printf(\"%d\", i); } if (i == 4) break; } } f();",
         "134"},
        {"void f() { int i, j; for (i = 0; i < 3; i++) { for (j = 0; j < 3; j++) { if (j == 1) continue; if (j == 2) break; "
         "printf(\"%d%d \", i, j); } } } f();",
         "00 10 20 "},
        {"void f() { outer: for (i in 1 .. 3) { for (j in 1 .. 3) { if (j == 2) continue outer; if (i == 3) break outer; "
         "printf(\"%d%d \", i, j); } } printf(\"out\"); } f();",
         "11 21 out"},
        {"void f() { { int x = 1; { int x = 2; printf(\"%d\", x); } printf(\"%d \", x); } { int y; printf(\"%d\", y); } } f();", "21 0"},
        // A later local of a function's own block is gone after the body: f is the function again.
        {"void f() { printf(\"\"); int f = 1; printf(\"%d\", f); } f(); f();", "11"},
        {"void f() { printf(\"a\"); int a = 1; printf(\"b\"); int b = 2, c = 3; printf(\"%d%d%d\", a, b, c); } f();",
         "ab123"},
        {"void f() { for (int i = 0; i < 3; i++) { int t = i * 2; printf(\"%d\", t); } } f();", "024"},
        // A 64-bit local takes two cells: its stores leave its neighbours alone.
        {"void f() { { int a = 1; Int64 x = 5; int b = 2; x = x + 1; printf(\"%d%d\", a, b); } printf(\" \"); int c = 3; "
         "Int64 y = 4; int d = 5; y = y - 1; printf(\"%d%d\", c, d); } f();",
         "12 35"},
        {"Int32 g(int k) { if (k > 1) { return k * 10; } else return 1; } void f() { printf(\"%d %d\", g(1), g(5)); } f();", "1 50"},
        {"Int32 g() { for (i in 1 .. 9) { { int x = i; if (x == 4) return x; } } return 0; } void f() { printf(\"%d\", g()); } f();", "4"},
        // Values that statements leave are dropped: the function's data stack stays balanced.
        {"Int32 g() { return 1; } void f() { g(); g(); 5; printf(\"ok\"); } f();", "ok"},
        {"void f() { if (1) printf(\"t\"); else printf(\"e\"); if (0) printf(\"t\"); else printf(\"e\"); } f();", "te"},
        {"void thrower(int k) { if (k) throw k; } void tc() { try { thrower(7); } catch (String s) { printf(\"S\"); } "
         "catch (Int32 i) { printf(\"I %d\", i); } } tc();",
         "I 7"},
        {"void f() { try { throw 5; } catch (String s) { printf(\"S\"); } catch (Int32 i) { printf(\"I%d\", i); } } f();", "I5"},
        {"void g() { try { throw 5; } catch (String s) { printf(\"S\"); } printf(\"not here\"); } "
         "void f() { try { g(); } catch (...) { printf(\"all\"); } printf(\" on\"); } f();",
         "all on"},
        {"Int32 g() { try { { int x = 3; return x; } } catch (...) { } return 0; } "
         "void f() { int a; a = g(); try { throw 1; } catch (Int32 e) { printf(\"%d %d\", a, e); } } f();",
         "3 1"},
        // break and continue out of try regions close them: a later throw reaches the right catch.
        {"void f() { for (i in 1 .. 3) { try { { int x = i; if (x == 1) continue; if (x == 2) break; } } catch (...) { } } "
         "try { throw 4; } catch (Int32 e) { printf(\"%d\", e); } } "
         "void g() { try { f(); throw 5; } catch (Int32 e) { printf(\" %d\", e); } } g();",
         "4 5"},
        {"void f() { try { int x = 2; { int y = 3; throw x + y; } } catch (Int32 e) { int z = 1; printf(\"%d\", e + z); } } f();", "6"},
    };
    for (const auto& c : cases) {
        restart();
        int result = 0;
        std::string out = run(c.text, &result);
        EXPECT_EQ(result, 0) << c.text << ": " << last();
        EXPECT_EQ(out, c.printed) << c.text;
    }
}

TEST_F(StatementCode, MisusedStatementsAreReported)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"void f() { switch (1) { default: ; case 1: ; } }", "'case' after 'default' not allowed"},
        {"void f() { switch (1) { default: ; default: ; } }", "second 'default' in 'switch'"},
        {"void f() { case 1: ; }", "'case' without 'switch'"},
        {"void f() { default: ; }", "\"default\" without \"switch\""},
        {"void f() { else ; }", "'else' without 'if'"},
        // A loop is the innermost statement of its body, also inside a switch or an if.
        {"void f(Int32 x) { switch (x) { case 1: while (1) { case 2: ; } } }", "'case' without 'switch'"},
        {"void f(Int32 x) { switch (x) { case 1: for (;;) { default: ; } } }", "\"default\" without \"switch\""},
        {"void f(Int32 x) { switch (x) { while (x) { case 2: ; } } }", "'case' without 'switch'"},
        {"void f(Int32 x) { if (x) loop { else ; } }", "'else' without 'if'"},
        {"void f() { while (0) printf(\"x\"); }", "expected '{'"},
        {"void f() { break; }", "'break' outside 'switch', 'loop', 'while', or 'for'"},
        {"void f() { switch (1) { case 1: continue; } }", "'continue' outside 'loop', 'while' or 'for'"},
        {"void f() { while (1) { switch S (1) { case 1: continue S; } } }", "'continue' outside 'loop', 'while' or 'for'"},
        {"void f() { while (1) { break Q; } }", "'break' outside 'switch', 'loop', 'while', or 'for'"},
        // break and continue are followed by ';' or a label: anything else names no statement.
        {"void f() { while (1) { break } }", "'break' outside 'switch', 'loop', 'while', or 'for'"},
        {"void f() { while (1) { continue } }", "'continue' outside 'loop', 'while' or 'for'"},
        {"void f() { while (1) { break 5; } }", "'break' outside 'switch', 'loop', 'while', or 'for'"},
        {"void f() { for (j = 0; j < 2; j++) { } }", "undefined variable \"j\" in \"for\" statement"},
        {"void f() { goto nowhere; }", "label \"nowhere\" not found"},
        {"void f() { { int x; int x; } }", "identifier \"x\" is already defined in local block"},
        {"void f() { { int a; { int x; int x; } } }", "identifier \"x\" is already defined in local block"},
        {"void f() { try { } catch (int x, ...) { } }", "catch(...) cannot have formal args"},
        {"void f() { try { } catch () { } }", "catch() must have one argument"},
        {"void f() { try { } catch (int a, int b) { } }", "catch() must have one argument"},
        {"void f() { try { } catch (Rest32 r, int b) { } }", "function \"f\", parameter type 'Rest' must be last in parameters list"},
        {"void f() { try { } }", "'try' without 'catch' in function"},
        {"void f() { const int k = 1; }", "'const' can be defined only at top level"},
        {"void f() { for (int i = 0; i < 2, i++) { } }", "expecting ';' in \"for\" statement"},
        {"void f() { int i; for (i = 0 i < 2; i++) { } }", "expecting ';' in \"for\" statement"},
        {"void f() { goto 5; }", "incorrect usage of word \"<unknown>\""},
        {"void f() { goto; }", "incorrect usage of reserved identifier \";\""},
    };
    for (const auto& c : cases) {
        restart();
        int result = 0;
        run(c.text, &result);
        EXPECT_NE(result, 0) << c.text;
        EXPECT_HAS(last(), c.message);
    }
}

TEST_F(StatementCode, RangeLoopTestsTheBoundAgainstItsVariable)
{
    std::string out = run("#pragma pr_pcode 1\nvoid f() { for (i in 1 .. 3) { printf(\"%d\", i); } } f();");
    EXPECT_HAS(out, "123");
    std::size_t bound = out.find("\n3 ");
    ASSERT_NE(bound, std::string::npos) << out;
    std::size_t end = out.find('\n', bound + 1);
    std::string line = out.substr(bound + 1, end - bound - 1);
    std::size_t v = line.find(" i ");
    ASSERT_NE(v, std::string::npos) << line;
    EXPECT_NE(line.find("$IsLE", v), std::string::npos) << line;
}

TEST_F(StatementCode, BlocksWithVariablesAloneHaveEntryCode)
{
    std::string out = run("#pragma pr_pcode 1\nvoid f() { { int a; int b; int c; printf(\"x\"); } } f();");
    EXPECT_HAS(out, "$BLK_ENTER 1 0 3\n");
    EXPECT_HAS(out, "$BLK_EXIT 1\n");
    out = run("#pragma pr_pcode 1\nvoid g() { { printf(\"x\"); } } g();");
    EXPECT_EQ(out.find("$BLK_"), std::string::npos) << out;
}

// A switch keeps its value in a hidden local of a block of its own: that block's entry is traced
// as its exit is, with the value's slots (two for a 64-bit value).
TEST_F(StatementCode, ASwitchTracesTheBlockOfItsValue)
{
    const struct {
        const char* text;
        const char* trace;
    } cases[] = {
        {"void f() { switch (2) { case 1: break; } } f();", "$FNC_ENTER f 0 0\n$BLK_ENTER 1 0 1\n2\n1\n$BLK_EXIT 1\n"},
        {"void f() { switch { case 1: int q; break; } } f();", "$BLK_ENTER 1 0 1\n-1\n1\n$BLK_ENTER 2 1 1\n$BLK_EXIT 2\n$BLK_EXIT 1\n"},
        {"void f() { Int64 v = 1; switch (v) { } } f();", "$BLK_ENTER 1 2 2\nv\n$BLK_EXIT 1\n"},
    };
    for (const auto& c : cases) {
        restart();
        std::string out = run(std::string("#pragma pr_pcode 1\n") + c.text);
        EXPECT_HAS(out, c.trace);
    }
}

// Declarations after a block's first statement share an auxiliary block while its six spare cells
// last.
TEST_F(StatementCode, LaterDeclarationsShareAuxiliaryBlocks)
{
    std::string out = run("#pragma pr_pcode 1\nInt32 r; void f() { printf(\"\"); int a; printf(\"\"); int b, c; printf(\"\"); "
                          "int d, e, h; printf(\"\"); int g; g = a + b + c + d + e + h + 7; r = g; } f();");
    std::size_t at = 0;
    for (const char* line : {"$BLK_ADD_VARS 1 1\n", "$BLK_ADD_VARS 1 2\n", "$BLK_ADD_VARS 1 3\n", "$BLK_ADD_VARS 2 1\n"}) {
        at = out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << out;
    }
    const IdentRecord* r = ident_lookup(name_intern("r"));
    ASSERT_TRUE(r && r->value);
    EXPECT_EQ(*reinterpret_cast<const std::int32_t*>(word_data_cell(reinterpret_cast<WordRecord*>(r->value))), 7);
}

// if (v) { } with nothing between the test and its target: only the pop stays, unless every
// placeholder must become a jump.
TEST_F(StatementCode, AnEmptyIfKeepsOnlyThePop)
{
    run("#pragma debug off\n#pragma optimize body off\nInt32 v; void f() { if (v) { } } void f2() { }");
    std::string plain = code_between("f", "f2");
    run("#pragma debug off\n#pragma optimize body on\nvoid g() { if (v) { } } void g2() { }");
    std::string body = code_between("g", "g2");
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(body.empty());
    // The accumulator test is test eax, eax.
    EXPECT_EQ(plain.find("\x85\xC0"), std::string::npos);
    EXPECT_EQ(plain.size() + 8, body.size());
    EXPECT_NE(body.find(std::string("\x85\xC0\x0F\x84\x00\x00\x00\x00", 8)), std::string::npos);
}

TEST_F(StatementCode, ManyLocalsStopAtTheLimits)
{
    std::string text = "void f() { { ";
    for (int i = 0; i < 513; ++i) text += "int v" + std::to_string(i) + "; ";
    text += "} }";
    run(text);
    EXPECT_HAS(last(), "too many local variables in f max is 512 32-bit words");
    restart();
    text = "void g() { { ";
    for (int i = 0; i < 300; ++i) text += "int w" + std::to_string(i) + "; ";
    text += "{ ";
    for (int i = 0; i < 245; ++i) text += "int u" + std::to_string(i) + "; ";
    text += "} } }";
    run(text);
    EXPECT_HAS(last(), "too many parameters or local variables in g total max is 544 32-bit words");
    // The limits come before the name check.
    restart();
    text = "void h() { { ";
    for (int i = 0; i < 512; ++i) text += "int t" + std::to_string(i) + "; ";
    text += "int t7; } }";
    run(text);
    EXPECT_HAS(last(), "too many local variables in h max is 512 32-bit words");
}

}  // namespace
}  // namespace vyn::test

namespace vyn::test {
namespace {

// Blocks whose locals hold no strong reference are entered and left by inline code; a strong
// local, a catch argument's cells or debug code take the runtime words.
TEST_F(StatementCode, OnlyBlocksThatNeedThemCallTheBlockWords)
{
    run("class Obj { Int n; }\n"
        "void loops() { Int s = 0; for (Int i = 0; i < 3; i++) { Int k = i; if (k) { Int j = k; s += j; } } printf(\"%d\", s); }\n"
        "void strong_() { for (Int i = 0; i < 3; i++) { strong Obj o; } }\n"
        "void caught() { try { throw 5; } catch (Int e) { printf(\"%d\", e); } }\n"
        "#pragma debug on\n"
        "void debugged() { { Int k = 1; } }\n"
        "#pragma debug off\n"
        "void end() { }\n"
        "loops(); caught();");
    EXPECT_EQ(last(), "");
    struct Case {
        const char* function;
        const char* next;
        int         enter, exits;   // calls of _vynRtBlkEnter; of _vynRtBlkExit and _vynRtNBlksExit
    };
    for (Case c : {Case{"loops", "strong_", 0, 0}, Case{"caught", "debugged", 1, 2}, Case{"debugged", "end", 1, 2}}) {
        EXPECT_EQ(calls_to(c.function, c.next, &_vynRtBlkEnter), c.enter) << c.function;
        EXPECT_EQ(calls_to(c.function, c.next, &_vynRtBlkExit) + calls_to(c.function, c.next, &_vynRtNBlksExit), c.exits) << c.function;
    }
    // A strong local's blocks are left through the runtime words (the loop body's inner release too).
    EXPECT_EQ(calls_to("strong_", "caught", &_vynRtBlkEnter), 0);
    EXPECT_GE(calls_to("strong_", "caught", &_vynRtBlkExit), 2);
    EXPECT_GE(calls_to("strong_", "caught", &_vynRtNBlksExit), 3);
}

// Where the first inline store of a descriptor into dyn_blk_hd ends (mov dword [esi+68], descriptor,
// with an 8-bit offset or, in an entry without a level test, through a SIB byte and a 32-bit offset).
std::size_t descriptor_store_end(const std::string& code)
{
    std::size_t near = code.find("\xC7\x46\x44");
    std::size_t wide = code.find(std::string("\xC7\x84\x26\x44\x00\x00\x00", 7));
    if (wide != std::string::npos && (near == std::string::npos || wide < near)) return wide + 11;
    return near == std::string::npos ? near : near + 7;
}

const BlockDescriptor* first_descriptor(const std::string& code)
{
    std::size_t end = descriptor_store_end(code);
    if (end == std::string::npos || end > code.size()) return nullptr;
    std::uint32_t d;
    std::memcpy(&d, code.data() + end - 4, 4);
    return reinterpret_cast<const BlockDescriptor*>(std::uintptr_t(d));
}

TEST_F(StatementCode, BlockDescriptorsListTheSlotsOfTheirFrame)
{
    run("class Obj { Int n; }\nvoid d() { { Int a; Int64 b; strong Obj c; Int e; { Int f; } } } void d2() { }");
    EXPECT_EQ(last(), "");
    std::string code = code_between("d", "d2");
    const BlockDescriptor* b = first_descriptor(code);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->outer, nullptr);
    EXPECT_EQ(b->level, 1);
    EXPECT_EQ(b->function, std::uint32_t(reinterpret_cast<std::uintptr_t>(function_definitions(ident_lookup(name_intern("d"))))));
    EXPECT_EQ(b->first_slot, 0u);
    EXPECT_EQ(b->total_slots, 5u);
    EXPECT_EQ(b->cells, 5u);
    EXPECT_EQ(b->flags & BLOCK_DESC_STRONG, BLOCK_DESC_STRONG);
    ASSERT_EQ(b->count, 5u);
    // Below the function frame's 6 header cells: a 64-bit variable's low cell lies lowest.
    const struct {
        const char*   name;
        std::int32_t  offset;
        std::uint16_t attributes;
    } slots[] = {{"a", -28, 0}, {"b", -36, 0}, {"$L", -32, 0}, {"c", -40, SLOT_STRONG}, {"e", -44, 0}};
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(b->names[i], slots[i].name) << i;
        EXPECT_EQ(b->offsets[i], slots[i].offset) << i;
        EXPECT_EQ(b->attributes[i], slots[i].attributes) << i;
    }
    EXPECT_EQ(b->types[2], b->types[1]);   // the hidden cell takes its variable's type
    EXPECT_STREQ(b->names[5], "");
    EXPECT_EQ(b->attributes[5], 0);
    // The inner block's descriptor links to it: its frame lies below the outer one and its size cell.
    const BlockDescriptor* inner = first_descriptor(code.substr(descriptor_store_end(code)));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->outer, b);
    EXPECT_EQ(inner->level, 2);
    ASSERT_EQ(inner->count, 1u);
    EXPECT_EQ(inner->offsets[0], -4 * (6 + 5 + 1 + 1));
}

// What a catch function that takes each report (so that the report returns) sees of the task.
struct Seen {
    std::int32_t level;        // blk_lev
    std::int32_t head_level;   // the level of the block dyn_blk_hd names
    std::string  first;        // that block's first variable
};
std::vector<Seen> g_seen;

int note_task_(int, std::uint32_t)
{
    const Task* t = reinterpret_cast<const Task*>(std::uintptr_t(vyn_current_task));
    const auto* d = reinterpret_cast<const BlockDescriptor*>(std::uintptr_t(t->dyn_blk_hd));
    g_seen.push_back({t->blk_lev, d ? d->level : -1, d && d->count ? d->names[0] : ""});
    return 0;
}

// A block that calls nothing but the refused ways of its element code sets blk_lev and dyn_blk_hd
// on those ways alone: a report of a bad index made there, at any of its element reads and writes
// of any width, before and after its first variable is set, in any round, sees the block as the
// task's innermost at its depth (a catch function that takes it ends the run).
TEST_F(StatementCode, RefusedWaysInLeanBlocksNameTheirBlock)
{
    const char* const functions =
        "Int32 g[4]; UInt8 h[3]; Int16 k[2]; Int64 e[2]; Double q[2];\n"
        "Int f(Int j, Int r) { Int s = 0; for (Int i = 0; i < 3; i++) { if (i == r) { Int t, u; Double v; Int64 w;\n"
        " t = g[j / 100 % 10]; u = h[j / 10 % 10]; v = q[j / 1000 % 10]; w = e[0]; g[0] = t + k[j % 10]; e[j / 10000] = w; s += u; } { Int x = 5; s += x; } } return s; }\n"
        "Int n(Int j) { Int s = 0; { Int a = 1; { Int b = h[j] + 1; s += a + b; } } return s; }\nvoid f2() { }\n";
    const struct {
        const char* call;
        const char* block;   // the first variable of the block the report sees
        int         level;
    } cases[] = {
        {"f(400, 0)", "t", 2},     // the first read, before t is set (depth 2: below the loop's block)
        {"f(30, 1)", "t", 2},      // the UInt8 read, the second round
        {"f(2, 2)", "t", 2},       // the Int16 read after t is set, the third round
        {"f(-1, 0)", "t", 2},      // a negative index
        {"f(2000, 0)", "t", 2},    // the Double read
        {"f(20000, 1)", "t", 2},   // the Int64 store
        {"n(3)", "b", 2},          // a block inside a block of its own
    };
    for (const auto& c : cases) {
        restart();
        g_seen.clear();
        std::string text = std::string(functions) + "printf(\"%d\\n\", " + c.call + ");";
        CatchFunction saved = set_catch_function(note_task_);
        std::string out = run(text);
        set_catch_function(saved);
        EXPECT_EQ(out, "") << c.call;
        // Every width's refused way in f, the byte's in n, call the entries that set the block.
        for (std::uint32_t size : {1u, 2u, 4u, 8u}) EXPECT_GT(calls_to("f", "n", element_refused_in_block(size)), 0) << size;
        EXPECT_EQ(calls_to("n", "f2", element_refused_in_block(1)), 1);
        ASSERT_EQ(g_seen.size(), 1u) << c.call;
        EXPECT_EQ(g_seen[0].level, c.level) << c.call;
        EXPECT_EQ(g_seen[0].head_level, c.level) << c.call;
        EXPECT_EQ(g_seen[0].first, c.block) << c.call;
    }
}

}  // namespace
}  // namespace vyn::test
