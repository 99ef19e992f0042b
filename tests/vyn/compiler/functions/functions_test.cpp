// Function definitions as the compiler records them: descriptors and their code words, stubs of
// prototypes and forward references, overloads, and the source breakpoint table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/vyn/compiler/decl_fixture.h"
#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/functions/function_breakpoints.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/message_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn::test {
namespace {

class Functions : public DeclTest {
protected:
    static FunctionRecord* first(const char* name) { return function_definitions(ident_lookup(name_intern(name))); }
    static std::int32_t global(const char* name)
    {
        IdentRecord* r = ident_lookup(name_intern(name));
        if (!r || !r->value) return -999999;
        return *reinterpret_cast<std::int32_t*>(word_data_cell(reinterpret_cast<WordRecord*>(r->value)));
    }
    // The target of the near jump at code.
    static std::uint32_t jump_target(std::uint32_t code)
    {
        std::int32_t rel;
        std::memcpy(&rel, reinterpret_cast<const void*>(code + 1), 4);
        return code + 5 + std::uint32_t(rel);
    }
};

TEST_F(Functions, TheDescriptorRecordsHeaderFrameAndCode)
{
    ASSERT_EQ(vynExecStr("Int32 f(Int32 a, Int64 b, Double c = 2.5) { Int32 x; Int64 y; return a; }"), 0) << last();
    FunctionRecord* d = first("f");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(parameter_count(d), 3);
    EXPECT_EQ(d->parameter_words, 5);
    EXPECT_EQ(d->local_words, 3);
    EXPECT_EQ(d->result_count, 1u);
    EXPECT_TRUE(d->flags & FUNC_HAS_BODY);
    ASSERT_TRUE(d->flags & FUNC_DEFAULTS);
    EXPECT_EQ(d->first_default, 2);
    ASSERT_NE(d->defaults, nullptr);
    EXPECT_STREQ(d->defaults[2], "2.5");
    ASSERT_NE(d->word, nullptr);
    EXPECT_STREQ(word_name(d->word), "f");
    EXPECT_EQ(d->word->code, d->code);
    EXPECT_EQ(reinterpret_cast<FunctionRecord*>(d->word->data), d);
    // The cell before the entry point leads back to the descriptor.
    EXPECT_EQ(*reinterpret_cast<FunctionRecord**>(d->code - 4), d);
    ASSERT_EQ(d->identifier_count, 5);   // a, b, c, x, y
    EXPECT_STREQ(d->identifiers[0], "a");
    EXPECT_STREQ(d->identifiers[4], "y");
}

// A prototype's word is a stub whose first jump is patched by the body; it is raw code until
// then, so that nothing threads a call through its unpatched jump.
TEST_F(Functions, APrototypeStubLeadsToTheLaterBody)
{
    ASSERT_EQ(vynExecStr("void g(); Int32 n = 0; void t() { g(); }"), 0) << last();
    FunctionRecord* d = first("g");
    ASSERT_NE(d, nullptr);
    WordRecord* w = d->word;
    ASSERT_NE(w, nullptr);
    std::uint32_t stub = w->code;
    EXPECT_TRUE(w->flags & WORD_RAW_CODE);
    EXPECT_EQ(*reinterpret_cast<const std::uint8_t*>(stub), 0xE9);
    EXPECT_EQ(jump_target(stub), stub + 5);
    ASSERT_EQ(vynExecStr("void g() { n = 7; } t();"), 0) << last();
    EXPECT_EQ(first("g"), d);
    EXPECT_FALSE(w->flags & WORD_RAW_CODE);
    EXPECT_EQ(jump_target(stub), d->code);
    EXPECT_EQ(global("n"), 7);
}

TEST_F(Functions, ForwardReferencesAreCountedUntilDefined)
{
    ASSERT_EQ(vynExecStr("Int32 n = 0; void t() { later(); later(); }"), 0) << last();
    EXPECT_EQ(message_services().unresolved_count(), 1);
    EXPECT_STREQ(message_services().unresolved(0).name, "later");
    ASSERT_EQ(vynExecStr("void later() { n += 1; } t();"), 0) << last();
    EXPECT_EQ(message_services().unresolved_count(), 0);
    EXPECT_EQ(global("n"), 2);
}

TEST_F(Functions, OverloadsHaveCodeWordsOfTheirOwn)
{
    ASSERT_EQ(vynExecStr("Int32 o(Int32 a) { return 1; } Int32 o(Double a) { return 2; } Int32 r1 = o(1); Int32 r2 = o(1.5);"), 0)
        << last();
    FunctionRecord* d = first("o");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->overload, nullptr);
    EXPECT_STRNE(word_name(d->word), word_name(d->overload->word));
    EXPECT_EQ(global("r1"), 1);
    EXPECT_EQ(global("r2"), 2);
}

// A failure inside a body gives the function up; the next text compiles functions as before.
TEST_F(Functions, AFailedBodyLeavesTheCompilerReady)
{
    const char* failures[] = {
        "int bad(int a) { return a +; }",
        "int outer(int a) { int inner(int b) { return b +; } return a; }",
        "int bad2(int a) { int x; int x; }",
    };
    int n = 0;
    for (const char* text : failures) {
        EXPECT_NE(vynExecStr(text), 0) << text;
        EXPECT_EQ(current_function(), nullptr) << text;
        std::string good = "Int32 r" + std::to_string(n) + " = 0; int good" + std::to_string(n) + "(int a) { int t; t = a * 2; return t; } r" +
                           std::to_string(n) + " = good" + std::to_string(n) + "(4);";
        ASSERT_EQ(vynExecStr(good.c_str()), 0) << text << ": " << last();
        EXPECT_EQ(global(("r" + std::to_string(n)).c_str()), 8) << text;
        ++n;
    }
}

// Records of finished declarations serve later ones: nothing of an earlier function (its
// parameters, defaults, results, locals, a nested function, a failure half way) shows in the next.
TEST_F(Functions, ALaterDeclarationStartsClean)
{
    const char* earlier[] = {
        "Int32 e0(Int32 a, Int64 b, Double c = 2.5) { Int32 x; Int64 y; return a; }",
        "int e1(int a) { int inner(int b = 3) { int q; q = b; return q; } return inner(a); }",
        "int e2(int a = 1) { int z; return a +; }",
    };
    ASSERT_EQ(vynExecStr("void plain() { }"), 0) << last();
    const FunctionRecord* first_made = first("plain");
    ASSERT_NE(first_made, nullptr);
    int n = 0;
    for (const char* text : earlier) {
        vynExecStr(text);
        std::string name = "plain" + std::to_string(n++);
        std::string plain = "void " + name + "() { }";
        ASSERT_EQ(vynExecStr(plain.c_str()), 0) << text << ": " << last();
        FunctionRecord* d = first(name.c_str());
        ASSERT_NE(d, nullptr) << text;
        EXPECT_EQ(parameter_count(d), parameter_count(first_made)) << text;
        EXPECT_EQ(d->parameter_words, first_made->parameter_words) << text;
        EXPECT_EQ(d->local_words, first_made->local_words) << text;
        EXPECT_EQ(d->result_count, first_made->result_count) << text;
        EXPECT_EQ(d->flags, first_made->flags) << text;
        EXPECT_EQ(d->identifier_count, first_made->identifier_count) << text;
    }
}

TEST_F(Functions, BreakpointTableSetsTogglesAndAsks)
{
    breakpoints_clear();
    int a = breakpoint_table(BREAK_TOGGLE, "a.vyn", 10);
    ASSERT_EQ(a, 0);
    int count = 0;
    const BreakpointEntry* e = breakpoint_entries(&count);
    EXPECT_EQ(e[a].state, BP_ACTIVE);
    EXPECT_EQ(e[a].line, 10);
    EXPECT_EQ(breakpoint_table(BREAK_ASK, "a.vyn", 10), a);
    EXPECT_EQ(breakpoint_table(BREAK_ASK, "a.vyn", 11), -1);
    EXPECT_EQ(breakpoint_table(BREAK_ASK | BREAK_NEIGHBOUR, "a.vyn", 11), a);
    EXPECT_EQ(breakpoint_table(BREAK_ASK_ACTIVE, "a.vyn", 10), a);
    // Toggling the active-state switches it off, then on; a plain toggle removes it.
    EXPECT_EQ(breakpoint_table(BREAK_TOGGLE_ACTIVE, "a.vyn", 10), a);
    EXPECT_EQ(e[a].state, BP_INACTIVE);
    EXPECT_EQ(breakpoint_table(BREAK_ASK_ACTIVE, "a.vyn", 10), -1);
    EXPECT_EQ(breakpoint_table(BREAK_TOGGLE, "a.vyn", 10), -1);
    EXPECT_EQ(breakpoint_table(BREAK_ASK, "a.vyn", 10), -1);
    // A one-shot entry is the run-to entry; a fixed one is not toggled away.
    int b = breakpoint_table(BREAK_SET | BREAK_ONE_SHOT, "b.vyn", 3);
    EXPECT_EQ(breakpoint_run_to(), b);
    EXPECT_EQ(e[b].state, BP_ONE_SHOT);
    int c = breakpoint_table(BREAK_SET | BREAK_FIXED, "b.vyn", 30);
    EXPECT_EQ(e[c].state, BP_FIXED);
    EXPECT_EQ(breakpoint_current(), c);
    EXPECT_EQ(breakpoint_table(BREAK_TOGGLE, "b.vyn", 30), c);
    EXPECT_EQ(e[c].state, BP_FIXED);
    // Sixteen entries at most; a freed entry is taken again first.
    breakpoints_clear();
    for (int i = 0; i < kBreakpointsMax; ++i) ASSERT_EQ(breakpoint_table(BREAK_TOGGLE, "c.vyn", i + 1), i);
    EXPECT_EQ(breakpoint_table(BREAK_TOGGLE, "c.vyn", 100), -1);
    EXPECT_EQ(breakpoint_table(BREAK_TOGGLE, "c.vyn", 5), -1);
    EXPECT_EQ(breakpoint_table(BREAK_TOGGLE, "c.vyn", 100), 4);
    breakpoints_clear();
}

// The runtime keeps the area for new objects and the String type while the compiler's state
// stands: each step below changes that state after a String was made under the one before, and
// the next String goes where the new state names, its type word and pool agreeing.
TEST_F(Functions, NewStringsFollowTheCompilersStateIntoTheirArea)
{
    FunctionState compiled{};
    struct Step {
        const char*          what;
        std::function<void()> change;
        std::uint32_t        area;
    };
    const Step steps[] = {
        {"at run time", [] {}, 0},
        {"while a function is compiled", [&] { function_enter(&compiled); }, TYPE_AREA_FUNCTION},
        {"after it", [&] { function_leave(&compiled); }, 0},
        {"mem_area(task)", [] { vynExecStr("#pragma mem_area(task)"); }, TYPE_AREA_TASK},
        {"pushed, mem_area(glob)", [] { vynExecStr("#pragma push\n#pragma mem_area(glob)"); }, 0},
        {"popped", [] { vynExecStr("#pragma pop"); }, TYPE_AREA_TASK},
        {"mem_area(fnc)", [] { vynExecStr("#pragma mem_area(fnc)"); }, 0},
        {"a function made current", [&] { function_set_current(&compiled); }, TYPE_AREA_FUNCTION},
        {"none current", [] { function_set_current(nullptr); }, 0},
    };
    for (const Step& step : steps) {
        step.change();
        std::uint32_t s = string_new(2, "ab");
        std::uint32_t type = obj_words(s - 8)[1];
        EXPECT_EQ(type & (TYPE_AREA_FUNCTION | TYPE_AREA_TASK), step.area) << step.what;
        EXPECT_EQ(type & TYPE_ADDRESS_MASK, builtin_type_address(KIND_STRING)) << step.what;
        EXPECT_EQ(obj_pool_id(s - 8), static_cast<std::uint32_t>(area_pool(step.area, false))) << step.what;
    }
    EXPECT_TRUE(g_reports.empty()) << last();
}

}  // namespace
}  // namespace vyn::test
