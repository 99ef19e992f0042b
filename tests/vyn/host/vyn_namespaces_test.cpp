// Functions owned by namespaces: qualified and unqualified calls, `using`, the global function of
// the same name kept apart; the words of a module unknown until it is imported.
#include "tests/vyn/host/vyn_text_run.h"

namespace orvel::test {
namespace {

class VynNamespaces : public VynTextRun {};

TEST_F(VynNamespaces, NamespaceFunctionsAreCalledByTheirNamespace)
{
    expect_output({
        // Same name and signature, other bodies: the global stays, N::f is N's.
        {"Int32 f() { return 1; } namespace N { Int32 f() { return 2; } Int32 g() { return f(); } }"
         "printf(\"%d %d %d\\n\", f(), N::f(), N::g());",
         "1 2 2\n"},
        // Inside N its own f wins over a global defined later, in another namespace block.
        {"namespace N { Int32 f() { return 2; } } Int32 f() { return 1; } namespace N { Int32 g() { return f(); } }"
         "printf(\"%d %d\\n\", f(), N::g());",
         "1 2\n"},
        // A recursive call inside N stays in N.
        {"Int32 fib(Int32 n) { return 0; } namespace N { Int32 fib(Int32 n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } }"
         "printf(\"%d %d\\n\", N::fib(20), fib(20));",
         "6765 0\n"},
        // Declared in N, defined outside as N::f: N's, and its body calls as inside N.
        {"Int32 f() { return 1; } namespace N { Int32 f(); Int32 g(); } Int32 N::f() { return 4; } Int32 N::g() { return f(); }"
         "printf(\"%d %d %d\\n\", f(), N::f(), N::g());",
         "1 4 4\n"},
        // Overloads inside a namespace; a global overload that fits better still serves.
        {"namespace N { Int32 f(Int32 a) { return a + 100; } Int32 f(String s) { return 5; } }"
         "printf(\"%d %d\\n\", N::f(1), N::f(\"s\"));",
         "101 5\n"},
        {"Int32 f(String s) { return 7; } namespace N { Int32 f(Int32 a) { return a + 100; } Int32 g() { return f(\"x\"); } }"
         "printf(\"%d %d\\n\", N::g(), N::f(1));",
         "7 101\n"},
        // After `using` the namespace's functions serve unqualified calls; with a global of the
        // same signature the global one is taken, N::f stays N's.
        {"namespace N { Int32 f(Int32 a) { return a + 100; } } using namespace N; printf(\"%d\\n\", f(1));", "101\n"},
        {"namespace N { Int32 f(Int32 a) { return a + 100; } } using N; printf(\"%d\\n\", f(1));", "101\n"},
        {"Int32 f(Int32 a) { return a; } namespace N { Int32 f(Int32 a) { return a + 100; } } using N;"
         "printf(\"%d %d\\n\", f(1), N::f(1));",
         "1 101\n"},
        {"namespace N { Int32 w() { return 80; } } using N; Int32 w() { return 5; } printf(\"%d %d\\n\", w(), N::w());",
         "5 80\n"},
        // Methods of a class in a namespace are found through the class.
        {"namespace N { class C { Int32 k; Int32 get() { return 9; } Int32 twice() { return get() * 2; } }; }"
         "using N; C c = new C(); printf(\"%d %d\\n\", c.get(), c.twice());",
         "9 18\n"},
        // The string module's printf is its own, beside the printing word.
        {"using str; String s = str::printf(\"%d-%s\", 4, \"x\"); printf(\"%s %s\\n\", s, to_up(\"ab\"));", "4-x AB\n"},
        {"namespace N { Int32 f() { return 3; } } using namespace N, str; printf(\"%d %s\\n\", f(), str::to_low(\"Q\"));",
         "3 q\n"},
    });
}

TEST_F(VynNamespaces, UnknownOrForeignFunctionsAreReported)
{
    expect_report({
        {"namespace N { Int32 g() { return 2; } } printf(\"%d\\n\", N::h());", "namespace \"N\" has no object \"h\""},
        {"namespace N { Int32 g() { return 2; } } Int32 h() { return 1; } printf(\"%d\\n\", N::h());",
         "namespace \"N\" has no object \"h\""},
        // Outside its namespace, without `using`, a namespace's function is not called.
        {"namespace N { Int32 g() { return 2; } } printf(\"%d\\n\", g());", "function \"g\" not found"},
        {"Int32 f() { return 1; } Int32 f() { return 2; }", "already has body"},
        {"namespace N { Int32 f() { return 1; } Int32 f() { return 2; } }", "already has body"},
    });
}

// A module's words are known only after `using`.
TEST_F(VynNamespaces, ModuleWordsWaitForTheirImport)
{
    expect_report({
        {"printf(\"%d\\n\", SYS);", "undefined word \"SYS\""},
        {"printf(\"%s\\n\", str::printf(\"%d\", 1));", "error"},
        {"printf(\"%s\\n\", to_up(\"a\"));", "undefined word \"to_up\""},
        {"printf(\"%d\\n\", foo_answer());", "undefined word \"foo_answer\""},
    });
    expect_output({
        {"using io; printf(\"%d\\n\", SYS);", "16384\n"},
        {"using foo; printf(\"%d %d\\n\", foo::foo_answer(), foo_answer());", "42 42\nfoo exit\n"},
    });
}

}  // namespace
}  // namespace orvel::test
