// Function template instances through the vyn host: each list of template arguments names an
// instance of its own, made at top level or while a function body is compiled.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynTemplateInstances = orvel::test::VynTextRun;

const std::string kTimes = "template <class T, N> T fnc times(T x) { return x * N; } ";

TEST_F(VynTemplateInstances, ConstantArgumentsMakeInstancesOfTheirOwn)
{
    expect_output({
        {kTimes + "printf(\"%d\\n\", times<int, 3>(7)); printf(\"%d\\n\", times<int, 10>(7));", "21\n70\n"},
        {kTimes + "void f() { printf(\"%d %d\\n\", times<int, 3>(7), times<int, 10>(7)); } f();", "21 70\n"},
        // An instance made at top level is not the one a body asks for with other arguments.
        {kTimes + "Int32 a = times<int, 3>(3); void f() { printf(\"%d %d\\n\", a, times<int, 5>(3)); } f();", "9 15\n"},
        // The same arguments reach the same instance, wherever it was made.
        {kTimes + "void f() { Int32 k = times<int, 4>(2); printf(\"%d \", k); } f(); printf(\"%d\\n\", times<int, 4>(3));",
         "8 12\n"},
        {kTimes + "printf(\"%g %d\\n\", times<Double, 2>(1.25), times<int, 2>(5));", "2.5 10\n"},
    });
}

// Template formals are names (`class` before one is read over), and the list follows `template`:
// the formals carry no types, and a list standing first without `fnc`, `op` or `class` after it
// is refused.
TEST_F(VynTemplateInstances, FormalListsAreNamesAfterTemplate)
{
    const std::string times = "template <T, N> T fnc times(T x) { return x * N; } ";
    expect_output({
        {times + "printf(\"%d %d\\n\", times<int, 3>(7), times<int, 10>(7)); void f() { printf(\"%d %d\\n\", times<int, 3>(7), "
                 "times<int, 10>(7)); } f();",
         "21 70\n21 70\n"},
    });
    expect_report({
        {"<type T, Int32 N> T times(T x) { return x * N; }", "incorrect token \"T\" after <...>, must be 'fnc', 'op', or 'class'"},
        {"template <type T, Int32 N> T fnc times(T x) { return x * N; }", "illegal character 'T' in macro formals"},
    });
}

TEST_F(VynTemplateInstances, BodiesThatMakeInstancesKeepTheirOwnState)
{
    const std::string tw = "template <class T> T fnc tw(T x) { return x + x; } ";
    expect_output({
        // The call's value is dropped as a statement; the body's locals and frame stay whole.
        {tw + "void f(Int32 x) { Int32 k = 5; tw<int>(7); Int32 y = tw<int>(x + k); printf(\"%d %d\\n\", k, y); } f(1);",
         "5 12\n"},
        {tw + "Int32 g(Int32 n) { Int32 s = 0; for (Int32 i = 0; i < n; i++) { s = s + tw<int>(i); } return s; }"
              " printf(\"%d\\n\", g(4));",
         "12\n"},
        // Inside an instance the template's name alone is the instance (a recursion).
        {"template <class T> T fnc fact(T n) { if (n <= 1) return 1; return n * fact(n - 1); }"
         " printf(\"%d\\n\", fact<Int32>(5));",
         "120\n"},
        // ... and so is the template named with arguments: the instance under compile, made once.
        {"template <class T> T fnc dbl(T n) { if (n > 10) return n; return dbl<T>(n * 2); }"
         " void f() { printf(\"%d \", dbl<Int32>(3)); } f(); printf(\"%d\\n\", dbl<int>(1));",
         "12 16\n"},
        // The explicit instance of the template's own name still serves plain calls.
        {tw + "<Int32> fnc tw; printf(\"%d %d\\n\", tw(21), tw<Int32>(2));", "42 4\n"},
    });
}

// A template of a namespace makes its instances in that namespace: `N::name<...>` and, after
// `using N;`, the plain name find them, and the instance sees the namespace's own members.
TEST_F(VynTemplateInstances, InstancesBelongToTheTemplatesNamespace)
{
    const std::string pr = "namespace N { template <class T> void fnc pr(T a) { printf(\"pr %d\\n\", a); } } ";
    expect_output({
        {pr + "N::pr<Int32>(4); void f() { N::pr<Int32>(5); } f();", "pr 4\npr 5\n"},
        {pr + "using N; pr<Int32>(6); void f() { pr<Int32>(7); } f();", "pr 6\npr 7\n"},
        {pr + "namespace M { void fnc g() { N::pr<Int32>(8); } } M::g();", "pr 8\n"},
        {"namespace N { Int32 k = 5; Int32 fnc base() { return 10; } template <T> T fnc add(T x) { return x + k + base(); } }"
         " printf(\"%d \", N::add<Int32>(1)); void f() { printf(\"%d\\n\", N::add<Int32>(2)); } f();",
         "16 17\n"},
        {"namespace N { namespace P { template <T> T fnc id(T x) { return x * 3; } } } printf(\"%d\\n\", N::P::id<Int32>(2));",
         "6\n"},
        // A template of the top used inside a namespace stays the top's.
        {"template <T> T fnc tw(T x) { return x + x; } namespace M { void fnc g() { printf(\"%d \", tw<Int32>(3)); } } M::g();"
         " printf(\"%d\\n\", tw<Int32>(4));",
         "6 8\n"},
    });
    expect_report({
        {pr + "pr<Int32>(4);", "function \"pr$Int32\" not found or incorrect member name"},
    });
}

// Namespaces may each define a template of one name: the qualifier, the current namespace or an
// imported one chooses; twice in one namespace is refused.
TEST_F(VynTemplateInstances, TemplatesOfOneNameInSeveralNamespaces)
{
    const std::string two = "namespace N { template <T> T fnc id(T x) { return x + 1; } }"
                            " namespace M { template <T> T fnc id(T x) { return x + 2; } } ";
    expect_output({
        {two + "printf(\"%d %d \", N::id<Int32>(1), M::id<Int32>(1)); void f() { printf(\"%d %d\\n\", M::id<Int32>(5),"
               " N::id<Int32>(5)); } f();",
         "2 3 7 6\n"},
        {two + "using M; printf(\"%d \", id<Int32>(1)); <Double> fnc id; printf(\"%g\\n\", id(0.5));", "3 2.5\n"},
        {"template <T> T fnc id(T x) { return x; } namespace N { template <T> T fnc id(T x) { return x + 1; }"
         " void fnc g() { printf(\"%d \", id<Int32>(1)); } } N::g(); printf(\"%d %d\\n\", id<Int32>(1), N::id<Int32>(1));",
         "2 1 2\n"},
        // exec of a template takes the same one, and the instance of that template, whichever
        // namespace made its instance first.
        {two + "namespace M { printf(\"%d \", exec template id<Int32>(1)); void fnc g() { printf(\"%d \","
               " exec template id<Int32>(5)); } } M::g(); using N; printf(\"%d\\n\", exec template id<Int32>(1));",
         "3 7 2\n"},
        {"template <T> T fnc id(T x) { return x; } namespace N { template <T> T fnc id(T x) { return x + 1; }"
         " void fnc g() { printf(\"%d \", id<Int32>(1)); } } N::g(); printf(\"%d \", exec template id<Int32>(1));"
         " namespace N { printf(\"%d\\n\", exec template id<Int32>(1)); }",
         "2 1 2\n"},
    });
    expect_report({
        {"namespace N { template <T> T fnc id(T x) { return x; } template <T> T fnc id(T x) { return x; } }",
         "template \"id\" is already defined"},
        {"#pragma can_redef(1)\ntemplate <T> T fnc id(T x) { return x; } template <T> T fnc id(T x) { return x; }",
         "template \"id\" is already defined"},
    });
    // With can_redef at 2 the second definition is skipped without a report: the first stays.
    expect_output({
        {"#pragma can_redef(2)\ntemplate <T> T fnc id(T x) { return x + 1; } template <T> T fnc id(T x) { return x + 2; }"
         " printf(\"%d %d\\n\", id<Int32>(1), exec template id<Int32>(5));",
         "2 6\n"},
    });
}

// An explicit instance (`<...> fnc name;` or `<...> fnc other = name;`) needs a template visible
// where it stands: one of another namespace is refused unless that namespace is imported.
TEST_F(VynTemplateInstances, ExplicitInstancesNeedAVisibleTemplate)
{
    const std::string tw = "namespace N { template <T> T fnc tw(T x) { return x + x; } } ";
    expect_output({
        {tw + "using N; <Int32> fnc tw; printf(\"%d\\n\", tw(21));", "42\n"},
        {"namespace N { template <T> T fnc tw(T x) { return x + x; } <Int32> fnc tw; } printf(\"%d\\n\", N::tw(21));", "42\n"},
        {"template <T> T fnc tw(T x) { return x + x; } namespace M { <Int32> fnc tw; } printf(\"%d\\n\", tw(21));", "42\n"},
    });
    expect_report({
        {tw + "<Int32> fnc tw;", "template N::tw is not visible in current namespace"},
        {tw + "<Int32> fnc dbl = tw;", "template N::tw is not visible in current namespace"},
        {"<Int32> fnc nothere;", "template for \"nothere\" not found"},
    });
}

// Instances that use further templates nest their compilations: a chain of several levels is
// made whole; one that asks for ever new instances stops with a report.
TEST_F(VynTemplateInstances, NestedInstancesAreMadeToAFixedDepth)
{
    std::string chain = "template <T> T fnc a1(T x) { return x + 1; } ";
    for (int i = 2; i <= 8; ++i)
        chain += "template <T> T fnc a" + std::to_string(i) + "(T x) { return a" + std::to_string(i - 1) + "<T>(x) + 1; } ";
    expect_output({
        {chain + "printf(\"%d \", a8<Int32>(0)); void f() { printf(\"%d\\n\", a8<Int32>(1)); } f();", "8 9\n"},
        {"template <T> class B1 { T v; }; template <T> class B2 { B1<T> b; }; template <T> class B3 { B2<T> b; };"
         " template <T> class B4 { B3<T> b; }; template <T> class B5 { B4<T> b; }; template <T> class B6 { B5<T> b; };"
         " B6<Int32> x = new B6<Int32>(); printf(\"%d\\n\", sizeof B6<Int32>);",
         "4\n"},
    });
    expect_report({
        {"template <N> Int32 fnc g(Int32 x) { return g<N+1>(x + 1); } printf(\"%d\\n\", g<1>(0));",
         "error C0140: expression is too complex, use local variables"},
    });
}

}  // namespace
