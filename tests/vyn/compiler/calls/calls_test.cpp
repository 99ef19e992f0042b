// Calls of function words: the definition chosen by the argument costs, the word text of the
// arguments and the function, and the reports when no definition fits.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/vyn/compiler/expression_text_fixture.h"
#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"

namespace vyn::test {
namespace {

class Calls : public ExpressionTextTest {
protected:
    // Enters a definition: word is the word its calls name; kinds are the parameter types' kinds.
    static FunctionRecord* define(const char* name, const char* word, std::initializer_list<int> kinds,
                                  std::uint32_t flags = 0)
    {
        auto* f = static_cast<FunctionRecord*>(mem_alloc_zero(sizeof(FunctionRecord)));
        f->kind = KIND_FNC_PTR;
        f->size = 4;
        f->flags = flags;
        f->name = word;
        ParameterRecord** link = &f->parameters;
        for (int k : kinds) {
            auto* p = static_cast<ParameterRecord*>(mem_alloc_zero(sizeof(ParameterRecord)));
            p->type = kind_type(k);
            if (k == KIND_UNIV && (flags & FN_ELLIPSIS)) p->flags = PARAM_REST;
            *link = p;
            link = &p->next;
        }
        function_define(name, f);
        return f;
    }
    // Gives the definition default texts for its last parameters.
    static void defaults(FunctionRecord* f, int first, std::initializer_list<const char*> texts)
    {
        f->flags |= FUNC_DEFAULTS;
        f->first_default = first;
        f->defaults = static_cast<const char**>(mem_alloc_zero(sizeof(char*) * kCallArgumentsMax));
        int i = first;
        for (const char* t : texts) f->defaults[i++] = t;
    }
    // Gives the definition one result of the kind.
    static void returns(FunctionRecord* f, int kind)
    {
        auto* r = static_cast<ParameterRecord*>(mem_alloc_zero(sizeof(ParameterRecord)));
        r->type = kind_type(kind);
        f->results = r;
        f->result_count = 1;
    }
};

// The word texts end in the chosen definition's word; the run of the unknown word fails afterwards.
TEST_F(Calls, TheCheapestDefinitionIsWrittenWithItsArguments)
{
    define("f", "f_int_float", {KIND_INT32, KIND_FLOAT});
    define("f", "f_float_float", {KIND_FLOAT, KIND_FLOAT});
    // A native routine with '...', as printf: it takes its rest arguments and their count itself.
    define("g", "g_word", {KIND_INT32, KIND_UNIV}, std::uint32_t(FN_ELLIPSIS) | std::uint32_t(FUNC_EXTERN));
    returns(define("h", "h_word", {KIND_INT32}), KIND_INT32);
    define("r", "r_word", {KIND_INT32, KIND_REST32}, FN_REST32);
    define("s", "s_word", {KIND_INT32, KIND_DOUBLE}, FN_PASS_SIZE);
    define("t", "t_first", {KIND_INT32});
    define("t", "t_second", {KIND_INT32});
    const std::uint32_t rest_type = kind_type(KIND_REST32);
    ASSERT_EQ(vynExecStr("Float x = 1.5F; Int32 i = 2;"), 0);
    const struct {
        const char* text;
        std::string words;
    } cases[] = {
        {"f(1, x);", "x @ 1 f_int_float"},
        {"f(x, x);", "x @ x @ f_float_float"},
        {"t(i);", "i @ t_first"},
        {"g(10, 20, 30);", "30 20 2 10 g_word"},
        {"g(10);", "0 10 g_word"},
        {"g(i 20);", "20 1 i @ g_word"},
        {"Int32 k = h(i) + 1;", "1 i @ h_word +I_"},
        {"g(1, h(2), i);", "i @ 2 h_word 2 1 g_word"},
        {"r(1, i, 2.5);", "[]Y{ " + std::to_string(rest_type | 1) + ",0,i @,7,1074003968 0,16,} 1 r_word"},
        {"s(1, 2.5);", "1074003968 0 1 3 s_word"},
        {"undeclared(i, 2);", "2 i @ undeclared"},
        {"undeclared();", "undeclared"},
    };
    for (const auto& c : cases) {
        vynExecStr(c.text);
        EXPECT_EQ(last_text(), c.words) << c.text;
    }
    // A Float passed to '...' goes as its own cell, unconverted ("%r" and "%lf" read 4 bytes).
    vynExecStr("g(1, x);");
    EXPECT_EQ(last_text(), "x @ 1 1 g_word");
    // An argument converts to its parameter's type: Float to Int32 between the value and the word.
    vynExecStr("h(x);");
    const std::string text = last_text();
    EXPECT_EQ(text.rfind("x @ ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("x @ h_word").size()) << text;
    EXPECT_EQ(text.substr(text.size() - 7), " h_word") << text;
}

TEST_F(Calls, ErrorsSayWhyNoDefinitionFits)
{
    define("f", "f_word", {KIND_INT32, KIND_FLOAT});
    std::string args = "1";
    for (int i = 1; i < 33; ++i) args += ", 1";
    const std::string too_many = "f(" + args + ");";
    const struct {
        const char* text;
        int         code;
        const char* message;
    } cases[] = {
        {"f(1,, 2);", -144, "missing argument in call of function \"f\""},
        {"f(1, 2,);", -144, "missing argument in call of function \"f\""},
        {"f(1, 2, 3);", -148, "is 3, must be 2"},
        {"f(1 return);", -122, "incorrect usage of word \"return\""},
        {"f(1, void);", -122, "incorrect usage of word \"void\""},
        {"f(1, return);", -122, "incorrect usage of word \"return\""},
        {"f(Int32, 2);", -149, "type of argument 1 in call of function \"f_word(Int32, Float)\": is \"Type\", must be \"Int32\""},
        {too_many.c_str(), -101, "too many arguments in call of function \"f\" (at most 32)"},
    };
    for (const auto& c : cases) {
        g_reports.clear();
        EXPECT_EQ(vynExecStr(c.text), c.code) << c.text;
        EXPECT_HAS(last(), c.message);
    }
}

// Left-out parameters take their default texts, read at the call as further arguments.
TEST_F(Calls, DefaultsFillTheParametersLeftOut)
{
    defaults(define("d", "d_word", {KIND_INT32, KIND_INT32, KIND_INT32}), 1, {"5", "i + 1"});
    // The first candidate wins with a cost above 0, after the second read defaults of its own.
    defaults(define("e", "e_long", {KIND_INT64, KIND_INT32}), 1, {"7"});
    defaults(define("e", "e_float", {KIND_FLOAT, KIND_FLOAT}), 1, {"2.5F"});
    ASSERT_EQ(vynExecStr("Int32 i = 2;"), 0);
    const struct {
        const char* text;
        const char* words;
    } cases[] = {
        {"d(1);", "1 i @ +I_ 5 1 d_word"},
        {"d(1, 2);", "1 i @ +I_ 2 1 d_word"},
        {"d(1, 2, 3);", "3 2 1 d_word"},
    };
    // The word texts end in the chosen definition's word; the run of the unknown word fails afterwards.
    for (const auto& c : cases) {
        vynExecStr(c.text);
        EXPECT_EQ(last_text(), c.words) << c.text;
    }
    vynExecStr("e(i);");
    const std::string text = last_text();
    EXPECT_EQ(text.rfind("7 i @", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 7), " e_long") << text;
}

TEST_F(Calls, CallsThatCannotBeDecidedAreReported)
{
    defaults(define("d", "d_word", {KIND_INT32, KIND_INT32}), 1, {"5"});
    FunctionRecord* tp = define("tp", "tp_word", {KIND_INT32});
    tp->template_text = "(a) { return a; }";
    define("t", "t_first", {KIND_INT32});
    define("t", "t_second", {KIND_FLOAT});
    ASSERT_EQ(vynExecStr("Int32 i = 2;"), 0);
    const struct {
        const char* text;
        int         code;
        const char* message;
    } cases[] = {
        {"tp(1);", -101, "call of uninstantiated template function \"tp\""},
        {"d(^^i);", -145, "unknown number of arguments in call of function \"d\"\n(can't process default values at compile time)"},
        {"Univ p = &t;", -101, "cannot take address of function 't', because of multiple definition of it:\n  "},
    };
    for (const auto& c : cases) {
        g_reports.clear();
        EXPECT_EQ(vynExecStr(c.text), c.code) << c.text;
        EXPECT_HAS(last(), c.message);
    }
    // One line per definition, each padded to 40 columns.
    g_reports.clear();
    vynExecStr("Univ p = &t;");
    EXPECT_HAS(last(), "it:\n  t_first(Int32)                          \n  t_second(Float)");
}

// The address of a function with one definition is its code.
TEST_F(Calls, TheAddressOfAFunctionIsItsCode)
{
    ASSERT_EQ(vynExecStr("int one(int a) { return a; }"), 0);
    FunctionRecord* f = function_definitions(ident_lookup(name_intern("one"), TK_FNC_ID));
    ASSERT_NE(f, nullptr);
    EXPECT_NE(function_code(f), 0u);
    ASSERT_EQ(vynExecStr("Univ p = &one;"), 0);
    EXPECT_EQ(last_text().rfind(std::to_string(function_code(f)), 0), 0u) << last_text();
}

// The task and run keywords write the runtime's task words.
TEST_F(Calls, TaskKeywordsWriteTheTaskWords)
{
    ASSERT_EQ(vynExecStr("Univ t; Int32 n = 2;"), 0);
    const struct {
        const char* text;
        const char* words;
    } cases[] = {
        {"exec all;", "0 $EXEC_TSK_ALL"},
        {"exec all n;", "n @ $EXEC_TSK_ALL"},
        {"suspend;", "$SUSP"},
        {"suspend n;", "n @ $SUSPN"},
        {"suspend glob;", "$SUSPG"},
        {"suspend glob n;", "n @ $SUSPNG"},
    };
    for (const auto& c : cases) {
        vynExecStr(c.text);
        EXPECT_EQ(last_text(), c.words) << c.text;
    }
}

TEST_F(Calls, TaskKeywordsRefuseWhatTheyCannotWrite)
{
    ASSERT_EQ(vynExecStr("Int32 n = 2;"), 0);
    const struct {
        const char* text;
        int         code;
        const char* message;
    } refused[] = {
        {"suspend glob n glob n;", -101, "second 'glob' in 'suspend'"},
        {"suspend auto n auto n;", -101, "second 'auto' in 'suspend'"},
        {"suspend auto n;", -122, "incorrect usage of word \"auto\""},
        {"Int32 k = 1; Univ u = extern k;", -101, "Operator 'extern' is called with non-pointer type \"Int32\"."},
    };
    for (const auto& c : refused) {
        g_reports.clear();
        EXPECT_EQ(vynExecStr(c.text), c.code) << c.text;
        EXPECT_HAS(last(), c.message);
    }
}

}  // namespace
}  // namespace vyn::test
