// Calls decided at run time: the function chosen among overloads by the argument types the call
// leaves on the data stack ("$DYN_CALL", the call through a method pointer), and the template
// called with its template arguments ("$EXEC_TEMPL").
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/compiler/expression_text_fixture.h"
#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"

namespace vyn::test {
namespace {

class MemberAccessDynamicCalls : public ExpressionTextTest {
protected:
    static std::uint32_t definitions(const char* name)
    {
        return reinterpret_cast<std::uint32_t>(function_definitions(ident_lookup(name_intern(name), TK_FNC_ID)));
    }
    // Runs "arguments $DYN_CALL" with the candidates of the name; the cell the call leaves.
    int dynamic_call(const std::string& arguments, const char* name, std::uint32_t* result)
    {
        std::uint32_t depth = vyn_saved_dp;
        std::string text = arguments + " " + std::to_string(definitions(name)) + " $DYN_CALL";
        int code = text_run(text.c_str());
        *result = code == 0 && vyn_saved_dp < depth ? pop_cell() : 0xFFFFFFFFu;
        return code;
    }
    static std::string typed(int kind, const std::string& value) { return value + " " + std::to_string(kind_type(kind)) + " 0"; }
};

TEST_F(MemberAccessDynamicCalls, TheCheapestCandidateRunsWithItsArgumentsConverted)
{
    ASSERT_EQ(vynExecStr("int pick(int a) { return a + 100; }"
                         "int pick(double a) { return 200; }"
                         "int pick(int a, int b) { return a * b; }"
                         "int many(int a, ...) { return a; }"
                         "int many(int a, int b) { return 7; }"),
              0);
    const float half = 0.5f;
    std::uint32_t half_bits;
    std::memcpy(&half_bits, &half, 4);
    const struct {
        std::string arguments;   // values last to first, type pairs last to first, count, hidden
        const char* name;
        std::uint32_t result;
    } cases[] = {
        {"5 " + typed(KIND_INT32, "") + " 1 0", "pick", 105},
        // A Float argument fits the Double candidate better than the Int32 one.
        {std::to_string(half_bits) + " " + typed(KIND_FLOAT, "") + " 1 0", "pick", 200},
        {"6 7 " + typed(KIND_INT32, "") + " " + typed(KIND_INT32, "") + " 2 0", "pick", 42},
        // The fixed candidate wins the tie against the one with variable arguments.
        {"2 9 " + typed(KIND_INT32, "") + " " + typed(KIND_INT32, "") + " 2 0", "many", 7},
        {"3 2 9 " + typed(KIND_INT32, "") + " " + typed(KIND_INT32, "") + " " + typed(KIND_INT32, "") + " 3 0", "many", 9},
    };
    for (const auto& c : cases) {
        std::uint32_t result = 0;
        EXPECT_EQ(dynamic_call(c.arguments, c.name, &result), 0) << c.arguments;
        EXPECT_EQ(result, c.result) << c.arguments;
    }
}

// The candidate with '...' chosen at run time drops its rest arguments and their count itself: the
// call leaves its one result where its arguments were, however many rest arguments there are.
TEST_F(MemberAccessDynamicCalls, ARestCandidateLeavesOnlyItsResult)
{
    ASSERT_EQ(vynExecStr("int more(int a, ...) { return a * 2; } int more(double a) { return 0; }"), 0);
    const std::string a = typed(KIND_INT32, "");
    const struct {
        std::string arguments;
        std::uint32_t result;
    } cases[] = {
        {"4 " + a + " 1 0", 8},
        {"5 4 " + a + " " + a + " 2 0", 8},
        {"7 6 5 4 " + a + " " + a + " " + a + " " + a + " 4 0", 8},
    };
    for (const auto& c : cases) {
        std::uint32_t depth = vyn_saved_dp;
        std::uint32_t result = 0;
        EXPECT_EQ(dynamic_call(c.arguments, "more", &result), 0) << c.arguments << last();
        EXPECT_EQ(result, c.result) << c.arguments;
        EXPECT_EQ(vyn_saved_dp, depth) << c.arguments;
    }
}

// Parameters left out take their defaults, computed when the call runs as the parameter's type.
TEST_F(MemberAccessDynamicCalls, ParametersLeftOutTakeTheirDefaults)
{
    ASSERT_EQ(vynExecStr("int scale(int a, int b = 10) { return a * b; }"
                         "int mix(int a, double b = 2.5, int c = 3 * 4) { return a + Int32(b * 2.0) + c; }"
                         "int only(int a) { return a; }"),
              0);
    const struct {
        std::string arguments;
        const char* name;
        std::uint32_t result;
    } cases[] = {
        {"4 " + typed(KIND_INT32, "") + " 1 0", "scale", 40},
        {"4 3 " + typed(KIND_INT32, "") + " " + typed(KIND_INT32, "") + " 2 0", "scale", 12},
        {"1 " + typed(KIND_INT32, "") + " 1 0", "mix", 18},
    };
    for (const auto& c : cases) {
        std::uint32_t result = 0;
        EXPECT_EQ(dynamic_call(c.arguments, c.name, &result), 0) << c.arguments << last();
        EXPECT_EQ(result, c.result) << c.arguments;
    }
    // Without defaults the count must still match.
    std::uint32_t result = 0;
    EXPECT_NE(dynamic_call(typed(KIND_INT32, "") + " 0 0", "scale", &result), 0);
    EXPECT_HAS(last(), "compatible function \"scale\" with 0 parameters not found");
}

TEST_F(MemberAccessDynamicCalls, CallsThatFitNoCandidateAreReported)
{
    ASSERT_EQ(vynExecStr("int f(int a) { return a; } int f(double a) { return 2; }"), 0);
    std::uint32_t result = 0;
    EXPECT_NE(dynamic_call("1 2 " + typed(KIND_INT32, "") + " " + typed(KIND_INT32, "") + " 2 0", "f", &result), 0);
    EXPECT_HAS(last(), "compatible function \"f\" with 2 parameters not found");
    g_reports.clear();
    EXPECT_NE(dynamic_call("1 " + typed(30, "") + " 1 0", "f", &result), 0);   // a Type fits neither
    EXPECT_HAS(last(), "compatible function \"f\" with 1 parameters not found");
}

TEST_F(MemberAccessDynamicCalls, TemplateCallsCountTheirTemplateArguments)
{
    auto* t = static_cast<FunctionRecord*>(mem_alloc_zero(sizeof(FunctionRecord)));
    t->kind = KIND_FNC_PTR;
    t->name = name_intern("pair");
    t->template_text = "(a, b) { }";
    t->template_formal_count = 2;
    const std::string record = std::to_string(reinterpret_cast<std::uint32_t>(t));
    EXPECT_NE(text_run(("7 1 " + record + " $EXEC_TEMPL").c_str()), 0);
    EXPECT_HAS(last(), "incorrect number of template arguments, is 1, must be 2");
}

}  // namespace
}  // namespace vyn::test
