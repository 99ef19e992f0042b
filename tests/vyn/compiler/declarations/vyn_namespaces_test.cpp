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

// Constants, variables and classes belong to their namespace: N::name everywhere, the plain name
// inside N (and namespaces nested in it) or after `using N;`; a global of the same name stays apart.
TEST_F(VynNamespaces, NamespaceDataAndClassesBelongToTheirNamespace)
{
    expect_output({
        {"namespace N { Int32 x = 2; const Int32 C = 5; } printf(\"%d %d\\n\", N::x, N::C);", "2 5\n"},
        // Inside a class of the namespace its own field hides the namespace's variable of the name.
        {"namespace N { Int32 v = 5; class C { Int32 v; Int32 tw() { return v * 2; } } } N::C o = new N::C; o.v = 21; "
         "printf(\"%d %d\\n\", o.tw(), N::v);",
         "42 5\n"},
        // A global of the same name, declared before or after, is another variable.
        {"Int32 x = 1; namespace N { Int32 x = 2; Int32 g() { return x; } } N::x = N::x + 10;"
         "printf(\"%d %d %d\\n\", x, N::x, N::g());",
         "1 12 12\n"},
        {"namespace N { Int32 x = 2; } Int32 x = 1; namespace N { Int32 g() { return x; } }"
         "printf(\"%d %d %d\\n\", x, N::x, N::g());",
         "1 2 2\n"},
        {"const Int32 C = 1; namespace N { const Int32 C = 2; } printf(\"%d %d\\n\", C, N::C);", "1 2\n"},
        {"namespace N { Int32 x = 2; const Int32 C = 7; } using N; x = x + 1; printf(\"%d %d %d\\n\", x, C, N::x);",
         "3 7 3\n"},
        // Classes: N::T in declarations and `new`, T inside N, a global T kept apart.
        {"namespace N { class T { Int32 a; } T mk() { T t = new T; t.a = 4; return t; } }"
         "N::T t = N::mk(); N::T u = new N::T; u.a = 3; printf(\"%d %d\\n\", t.a, u.a);",
         "4 3\n"},
        {"class T { Int32 a; } namespace N { class T { Int32 b; Int32 c; } } T t = new T; N::T u = new N::T();"
         "t.a = 1; u.c = 2; printf(\"%d %d\\n\", t.a, u.c);",
         "1 2\n"},
        {"namespace N { class T { Int32 a; } } using N; T t = new T; t.a = 6; printf(\"%d\\n\", t.a);", "6\n"},
        // A nested namespace sees the names of the namespaces around it, its own first.
        {"namespace A { const Int32 K = 7; Int32 g() { return 9; } namespace B { Int32 f() { return K + g(); } } }"
         "printf(\"%d\\n\", A::B::f());",
         "16\n"},
        {"Int32 g() { return 1; } namespace A { Int32 g() { return 9; } namespace B { Int32 f() { return g(); } } }"
         "printf(\"%d %d\\n\", A::B::f(), g());",
         "9 1\n"},
        {"namespace A { Int32 v = 4; namespace B { Int32 v = 5; Int32 f() { return v; } } Int32 h() { return v; } }"
         "printf(\"%d %d %d %d\\n\", A::v, A::B::v, A::B::f(), A::h());",
         "4 5 5 4\n"},
        // A function's locals, parameters and catch parameters hide a namespace member of their name.
        {"namespace N { Int32 c = 5; Int32 f(Int32 c) { return c; } Int32 g() { Int32 c = 7; return c; } }"
         "printf(\"%d %d %d\\n\", N::f(6), N::g(), N::c);",
         "6 7 5\n"},
        {"namespace N; Int32 c = 5; void t() { Int32 k = 0; try { k = 1 / k; } catch (int c) { printf(\"t%d \", c); }"
         " if (1) { Int32 c = 8; printf(\"%d \", c); } printf(\"%d\\n\", c); } t();",
         "t-71 8 5\n"},
        // ... and a namespace of their name, a parameter as a local.
        {"namespace n { Int32 k = 4; } Int32 s(Int32 n) { Int32 t = 0; for (Int32 i = 1; i <= n; i++) { t += i; } return t; }"
         "void u() { Int32 n = 2; printf(\"%d \", n); } u(); printf(\"%d %d\\n\", s(3), n::k);",
         "2 6 4\n"},
    });
    expect_report({
        {"namespace N { Int32 x = 2; } printf(\"%d\\n\", x);", "undefined word \"x\""},
        {"namespace N { const Int32 C = 5; } printf(\"%d\\n\", C);", "undefined word \"C\""},
        {"namespace N { Int32 x = 2; } printf(\"%d\\n\", N::y);", "namespace \"N\" has no object \"y\""},
        {"Int32 y = 1; namespace N { Int32 x = 2; } printf(\"%d\\n\", N::y);", "namespace \"N\" has no object \"y\""},
        {"namespace N { class T { Int32 a; } } T t = new T;", "undefined type \"T\""},
        {"namespace A { namespace B { Int32 v = 5; } } printf(\"%d\\n\", A::v);", "namespace \"A\" has no object \"v\""},
        {"namespace n { } Int32 n = 3;", "expected '::' or '.' after namespace \"n\""},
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

// A namespace is named by a word, a string literal or a constant holding a text; a constant of
// another value names none.
TEST_F(VynNamespaces, NamespaceNamedByStringConstant)
{
    expect_output({
        {"namespace \"abc\" { Int32 z = 4; } printf(\"%d\\n\", abc::z);", "4\n"},
        {"const S = \"nm\"; namespace S { Int32 z = 4; } printf(\"%d\\n\", nm::z);", "4\n"},
        {"const String S = \"nm\"; namespace S; Int32 z = 5; printf(\"%d\\n\", nm::z);", "5\n"},
    });
    expect_report({
        {"const S = 5; namespace S { }", "expected identifier (name of namespace)"},
        {"namespace 5 { }", "expected identifier (name of namespace)"},
        // A text that names punctuation, a keyword or a type names no namespace: they keep their meaning.
        {"namespace \",\" { } printf(\"%d %d\\n\", 1, 2);", "expected identifier (name of namespace)"},
        {"namespace \"while\" { }", "expected identifier (name of namespace)"},
        {"const S = \"Int32\"; namespace S { }", "expected identifier (name of namespace)"},
        {"Int32 v = 1; namespace \"v\";", "expected identifier (name of namespace)"},
    });
    expect_output({{"namespace \"q\" { } namespace \"q\" { Int32 z = 6; } printf(\"%d\\n\", q::z);", "6\n"}});
}

// A type named after ':' before its class is declared is a forward class of the namespace: no
// undefined type is reported, and the class declared later is the same type. A type that is no
// template takes no arguments.
TEST_F(VynNamespaces, TypedNameOfAnUnknownWordIsAForwardClass)
{
    expect_output({
        {"void f(a:Bar) { printf(\"in\\n\"); } class Bar { Int32 q; } Bar b = new Bar; f(b);", "in\n"},
        {"var x:Foo; class Foo { Int32 a; } x = new Foo; x.a = 3; printf(\"%d\\n\", x.a);", "3\n"},
        {"namespace N { var x:Foo; } N::Foo y; printf(\"%d\\n\", sizeof(y));", "4\n"},
        // With template arguments the instance's name is the type, one for both declarations.
        {"var x:Zork<Int32>; var y:Zork<Int32>; x = y; printf(\"%d\\n\", sizeof(x));", "4\n"},
    });
    expect_report({{"var x:Int32<Int32>;", "word \"Int32\" after \":\" is not template"}});
}

}  // namespace
}  // namespace orvel::test
