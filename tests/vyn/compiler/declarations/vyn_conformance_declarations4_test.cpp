// Conformance of scripts run through the vyn host: private members, functions named alone as
// values, class-local types, `new` of a type held in a variable, template instances under a
// name of their own, typed names of template instances and `using` of nested namespaces.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceDeclarations4 = orvel::test::VynTextRun;

// A private member is found from its own class's methods and from code outside every class (top
// level, plain functions), fields and methods alike; a derived class reaches neither.
TEST_F(VynConformanceDeclarations4, PrivateMembersOutsideClassesAndInDerivedOnes)
{
    const std::string priv = "class A { private Int32 f = 3; private void p() { printf(\"p%d\\n\", f); } void r() { p(); } }; ";
    expect_output({
        {priv + "A a = new A(); a.f = 5; a.p(); printf(\"%d\\n\", a.f);", "p5\n5\n"},
        {priv + "Int32 g(A a) { a.p(); return a.f + 1; } printf(\"%d\\n\", g(new A()));", "p3\n4\n"},
        {priv + "class B : A { }; B b = new B(); b.r();", "p3\n"},
    });
    expect_report({
        {priv + "class B : A { void q() { p(); } };", "function \"p\" not found or incorrect member name"},
        {priv + "class B : A { void q() { this.p(); } };", "member \"p\" not found in class \"B\""},
        {priv + "class C { void q(A a) { a.p(); } };", "member \"p\" not found in class \"A\""},
    });
}

// A function named alone where a value is stored is called without arguments: its result type
// decides the store, so a void function's "value" is refused when compiled.
TEST_F(VynConformanceDeclarations4, FunctionNamedAloneIsCalledForItsValue)
{
    expect_output({
        {"Int32 w() { return 4; } Int32 x = w; Int32 y; y = w; Double d = w; printf(\"%d %d %g\\n\", x, y, d);", "4 4 4\n"},
        {"Int32 w() { return 4; } Int32 f() { Int32 x = w; return x + w; } printf(\"%d\\n\", f());", "8\n"},
    });
    expect_report({
        {"void v() {} Int32 x = v;", "cannot assign value of type \"Void\" to variable of type \"Int32\""},
        {"void v() {} Int32 x; x = v;", "cannot assign value of type \"Void\" to variable of type \"Int32\""},
        {"void v() {} Int32 f() { Int32 x = v; return x; }", "cannot assign value of type \"Void\" to variable of type \"Int32\""},
        {"Int32 g(Int32 a) { return a; } Int32 x = g;", "incorrect number of arguments in call of function"},
    });
}

// An enumeration type declared in a class is named outside it as Class::Enum: for variables,
// parameters, fields and sizeof.
TEST_F(VynConformanceDeclarations4, ClassEnumerationTypeNamedThroughItsClass)
{
    const std::string c = "class C { enum F { A, B }; }; ";
    expect_output({
        {c + "C::F f = C::B; printf(\"%d %d\\n\", f, sizeof C::F);", "1 4\n"},
        {c + "C::F f; f = C::B; printf(\"%d\\n\", f);", "1\n"},
        {c + "Int32 h(C::F x) { return x + 10; } printf(\"%d\\n\", h(C::B));", "11\n"},
        {c + "class D { C::F k; }; D d = new D(); d.k = C::B; printf(\"%d\\n\", d.k);", "1\n"},
    });
}

// `new` of a Type value makes an object of the type the value holds, with constructor arguments
// when they follow; the object is typed Any.
TEST_F(VynConformanceDeclarations4, NewOfTypeValue)
{
    expect_output({
        {"class C { Int32 a; ctor() { a = 3; } }; Type t = C; C c = new t(); printf(\"%d\\n\", c.a);", "3\n"},
        {"class C { Int32 a; ctor(Int32 x) { a = x; } }; Type t = C; C c = new t(7); printf(\"%d\\n\", c.a);", "7\n"},
        {"class C { Int32 a = 5; }; Type t = C; Univ u = new t; C c = u; printf(\"%d\\n\", c.a);", "5\n"},
        {"class C { Int32 a = 5; }; Int32 f(Type t) { C c = new t(); return c.a; } printf(\"%d\\n\", f(C));", "5\n"},
        {"class C { Int32 a = 5; }; C c = new C(); c.a = 6; Type t = typeof c; C d = new t(); printf(\"%d %d\\n\", d.a, d == c);",
         "5 0\n"},
    });
}

// `<args> fnc name = tmpl;` compiles the instance of tmpl's template for those arguments as the
// function name; tmpl itself still makes its own instances.
TEST_F(VynConformanceDeclarations4, TemplateInstanceUnderItsOwnName)
{
    const std::string tw = "template <class T> T fnc tw(T a) { return a + a; } ";
    expect_output({
        {tw + "<Int32> fnc dbl = tw; printf(\"%d\\n\", dbl(4));", "8\n"},
        {tw + "<Double> fnc dd = tw; <Int32> fnc di = tw; printf(\"%g %d %d\\n\", dd(1.25), di(5), tw<Int32>(6));", "2.5 10 12\n"},
    });
    expect_report({
        {"Int32 tw(Int32 a) { return a; } <Int32> fnc dbl = tw;", "template for \"tw\" not found"},
        {"<Int32> fnc dbl = nothere;", "template for \"nothere\" not found"},
    });
}

// `using` takes a path of nested namespaces; a path that ends at a member that is no namespace
// is refused.
TEST_F(VynConformanceDeclarations4, UsingNestedNamespacePath)
{
    const std::string nm = "namespace N { namespace M { Int32 z = 5; Int32 f() { return 7; } } } ";
    expect_output({
        {nm + "using N::M; printf(\"%d %d\\n\", z, f());", "5 7\n"},
        {nm + "using N.M; printf(\"%d\\n\", f());", "7\n"},
        {"namespace N { Int32 f() { return 3; } } namespace P { Int32 g() { return 4; } } using N, P; printf(\"%d %d\\n\", f(), g());",
         "3 4\n"},
    });
    expect_report({
        {"namespace N { Int32 M = 5; } using N::M; printf(\"%d\\n\", M);", "expected name of imported module or namespace)"},
        {"namespace N { } using N::Q;", "expected name of imported module or namespace)"},
    });
}

// A typed name after ':' names a class template's instance by its arguments, for globals
// and parameters; arguments after a type that is no template are refused.
TEST_F(VynConformanceDeclarations4, TypedNameOfTemplateInstance)
{
    const std::string box = "template <T> class Box { T v; }; ";
    expect_output({
        {box + "var b : Box<Int32>; b = new Box<Int32>(); b.v = 3; printf(\"%d\\n\", b.v);", "3\n"},
        {box + "Int32 f(b : Box<Int32>) { return b.v; } Box<Int32> x = new Box<Int32>(); x.v = 6; printf(\"%d\\n\", f(x));",
         "6\n"},
    });
    expect_report({
        {"var b : Int32<Int32>;", "word \"Int32\" after \":\" is not template"},
        {"class K { Int32 v; }; var b : K<Int32>;", "word \"K\" after \":\" is not template"},
    });
}

}  // namespace
