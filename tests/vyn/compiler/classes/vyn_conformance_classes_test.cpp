// Conformance of classes and objects run through the vyn host: constructor choice with default
// arguments, static members reached through objects and bases, base methods called by class
// name, constructors and destructors defined outside their class, type names as arguments, the
// objects that fields hold.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceClasses = orvel::test::VynTextRun;

const char kCtorDefaultWarning[] = "warning W0001: in $ctor$$A$0 parameter 1 (\"x\") has initial value. It is forbidden for ctors\n";

// A constructor whose parameters have defaults is chosen by `new` with fewer arguments (the
// defaults fill the rest); with no arguments the first one that accepts none wins; an exact
// match of another constructor costs less than a defaulted one.
TEST_F(VynConformanceClasses, ConstructorsWithDefaultsAreChosenByNew)
{
    expect_output({
        {"class A { Int32 n; ctor(Int32 x = 5) { n = x; } }; A a = new A(); A b = new A(7); printf(\"%d %d\\n\", a.n, b.n);",
         std::string(kCtorDefaultWarning) + "5 7\n"},
        {"class A { Int32 n; Double d; ctor(Int32 x, Double y = 1.5, Int32 z = 4) { n = x + z; d = y; } }; "
         "A a = new A(1); A b = new A(1, 2.5); A c = new A(1, 2.5, 0); printf(\"%d %.1f %d %.1f %d\\n\", a.n, a.d, b.n, b.d, c.n);",
         "warning W0001: in $ctor$$A$0 parameter 2 (\"y\") has initial value. It is forbidden for ctors\n"
         "warning W0001: in $ctor$$A$0 parameter 3 (\"z\") has initial value. It is forbidden for ctors\n"
         "5 1.5 5 2.5 1\n"},
        {"class A { Int32 k; ctor(Int32 x = 1) { k = 10; } ctor() { k = 20; } }; A c = new A(); printf(\"%d\\n\", c.k);",
         std::string(kCtorDefaultWarning) + "10\n"},
        {"class A { Int32 k; ctor(Int32 x = 3) { k = x; } ctor(Int32 x) { k = -x; } }; A c = new A(4); printf(\"%d\\n\", c.k);",
         std::string(kCtorDefaultWarning) + "-4\n"},
    });
}

// A class-level member is reached through an object of its class or of a derived class, and
// through a derived class's name; all of them name the one variable.
TEST_F(VynConformanceClasses, StaticMembersThroughObjectsAndBases)
{
    expect_output({
        {"class A { glob Int32 n = 3; Int32 m; }; A a = new A(); printf(\"%d\\n\", a.n);", "3\n"},
        {"class A { glob Int32 n = 3; }; class B : A {}; B b = new B(); A a = new A(); a.n = 5; "
         "printf(\"%d %d %d %d|\", a.n, A::n, b.n, B::n); void f() { A x = new A(); x.n++; printf(\"%d\\n\", b.n); } f();",
         "5 5 5 5|6\n"},
    });
}

// Base::method() inside a method of a derived class runs on the current object; through the
// class name elsewhere a static method takes no object.
TEST_F(VynConformanceClasses, BaseMethodsCalledByClassNameRunOnThis)
{
    expect_output({
        {"class A { Int32 v; fnc show() { printf(\"A %d\\n\", v); } }; class B : A { fnc show() { printf(\"B|\"); A::show(); } }; "
         "B b = new B(); b.v = 4; b.show();",
         "B|A 4\n"},
        {"class A { Int32 v; void show(Int32 k) { printf(\"%d %d|\", v, k); } static void s() { printf(\"s|\"); } }; "
         "class B : A { void show(Int32 k) { A::show(k + 1); A::s(); } }; B b = new B(); b.v = 2; b.show(1); "
         "void g() { A::s(); } g(); printf(\"\\n\");",
         "2 2|s|s|\n"},
    });
}

// A constructor or destructor declared in its class without a name and defined outside it
// (`A::ctor(...) {...}`) gives the body of that declaration, matched by its parameters.
TEST_F(VynConformanceClasses, UnnamedConstructorsDefinedOutsideTheirClass)
{
    expect_output({
        {"class A { Int32 n; ctor(Int32 x); }; A::ctor(Int32 x) { n = x; } A a = new A(9); printf(\"%d\\n\", a.n);", "9\n"},
        {"class A { Int32 n; ctor(Int32 x); ctor(); dtor(); }; A::ctor() { n = 1; } A::ctor(Int32 x) { n = x; } "
         "A::dtor() { printf(\"dtor %d\\n\", n); } A a = new A(9); A b = new A(); printf(\"%d %d\\n\", a.n, b.n); delete a;",
         "9 1\ndtor 9\ndtor 1\n"},   // b's destructor at the end, when the system shuts down
        {"class A { Int32 n; fnc g(); }; A::g() { printf(\"g %d\\n\", n); } A a = new A(); a.n = 2; a.g();", "g 2\n"},
        {"class A { Int32 n; }; A::ctor(Int32 k) { n = k; } A::ctor(Double k) { n = 2; } A a = new A(1); A b = new A(1.5); "
         "printf(\"%d %d\\n\", a.n, b.n);",
         "1 2\n"},
        // Calls compiled before the definition outside the class reach it.
        {"class A { Int32 n; fnc g(); fnc h() { g(); } }; void k(A x) { x.g(); } A::g() { printf(\"g%d|\", n); } "
         "A a = new A(); a.n = 3; a.h(); k(a); printf(\"\\n\");",
         "g3|g3|\n"},
    });
    // A second body of the same method or constructor is refused.
    expect_report({
        {"class A { fnc g() {} }; A::g() {}", "error C0101: method \"void A::g(void)\" already has body"},
        {"class A { Int32 n; ctor(Int32 k); }; A::ctor(Int32 k) { n = k; } A::ctor(Int32 k) { n = k; }",
         "error C0101: method \"void A::ctor(Int32)\" already has body"},
    });
}

// Prefix `.` names a member of the current object (fields, chains and methods); prefix `::` the
// global name that a field of the class hides.
TEST_F(VynConformanceClasses, PrefixMemberAndGlobalScopeInMethods)
{
    expect_output({
        {"class P { Int32 q; }; class A { Int32 x; P p; fnc set(Int32 v) { .x = v; .p = new P(); .p.q = v + 1; "
         "printf(\"%d %d|\", .x, .p.q); } }; A a = new A(); a.set(3); printf(\"%d\\n\", a.x);",
         "3 4|3\n"},
        {"class A { Int32 x; fnc g() { printf(\"g%d\\n\", .x); } fnc set(Int32 v) { .x = v * 2; .g(); } }; A a = new A(); a.set(3);",
         "g6\n"},
        {"Int32 g = 5; class A { Int32 g; fnc m() { g = 1; printf(\"%d %d|\", g, ::g); ::g = 7; } }; A a = new A(); a.m(); "
         "printf(\"%d %d\\n\", g, a.g);",
         "1 5|7 1\n"},
    });
}

// `new` of a text (a literal, a String variable or parameter) creates an object of the class of
// that name, found when it runs; an unknown name is reported.
TEST_F(VynConformanceClasses, NewOfATypeNamedByText)
{
    expect_output({
        {"class A { Int32 x = 4; ctor(Int32 k) { x = k; } }; Univ a = new \"A\"(6); printf(\"%T %d\\n\", typeof a, a.x);", "A 6\n"},
        {"class A { Int32 x = 4; }; String s = \"A\"; Univ a = new s(); printf(\"%T %d|\", typeof a, a.x); "
         "void f(String n) { Univ b = new n; printf(\"%T\\n\", typeof b); } f(\"A\");",
         "A 4|A\n"},
    });
    expect_report({{"Univ b = new \"Nope\"();", "error C0101: string type name \"Nope\" in 'new' not found"}});
}

// A class named alone as the argument of a Univ or Type parameter is its type record.
TEST_F(VynConformanceClasses, ClassNamesAsUntypedArguments)
{
    expect_output({
        {"class A {}; void f(Univ u) { printf(\"%T %d\\n\", u, u == A); } f(A);", "A -1\n"},
        {"class A {}; void h(Type t) { printf(\"%T\\n\", t); } h(A);", "A\n"},
    });
}

// A field counts the object stored in it (through its object, or by name in a constructor or
// method): the object outlives the variable that held it, and deleting the holder releases it,
// the fields of its bases included. A weak field counts nothing, so deleting its holder leaves the
// object to its other owners.
TEST_F(VynConformanceClasses, FieldsCountTheObjectsTheyHold)
{
    const std::string cell = "class Cell { Int32 v; Cell next; ctor(Int32 k, Cell n) { v = k; next = n; } "
                             "dtor() { printf(\"free %d|\", v); } }; ";
    expect_output({
        {cell + "Cell head; for (Int32 i = 1; i <= 3; i++) { head = new Cell(i, head); } Int32 sum = 0; Cell p = head; "
                "while (p) { sum += p.v; p = p.next; } printf(\"%d %d\\n\", sum, head.next.next.v); delete head; printf(\"\\n\");",
         "6 1\nfree 3|free 2|free 1|\n"},
        {cell + "Cell one = new Cell(1, 0); Cell two = new Cell(2, 0); two.next = one; one = new Cell(0, 0); "
                "printf(\"%d|\", two.next.v); delete two; printf(\"\\n\");",
         "1|free 2|free 1|\nfree 0|"},
        // Bases without destructors of their own release what their fields hold too.
        {"class T { Int32 id; dtor() { printf(\"d%d \", id); } }; class A { T f; }; class B : A { T g; }; class C : B { }; "
         "C c = new C(); c.f = new T(); c.f.id = 1; c.g = new T(); c.g.id = 2; delete c; printf(\"|\\n\");",
         "d2 d1 |\n"},
        {"class Cell { Int32 v; weak Cell next; dtor() { printf(\"free %d|\", v); } }; Cell g = new Cell(); g.v = 1; "
         "Cell h = new Cell(); h.v = 2; h.next = g; delete h; printf(\"g %d\\n\", g.v);",
         "free 2|g 1\nfree 1|"},
    });
}

// A class-level member counts the object stored in it, by its class's name, through an object or
// a derived class, or by name in a method: storing another releases the one it held.
TEST_F(VynConformanceClasses, ClassLevelMembersCountTheObjectsTheyHold)
{
    expect_output({
        {"class T { Int32 id; dtor() { printf(\"d%d \", id); } }; "
         "class R { glob T keep; void put(Int32 k) { T t = new T(); t.id = k; keep = t; } }; class S : R { }; "
         "R r = new R(); r.put(1); r.put(2); printf(\"%d|\", R::keep.id); S::keep = new T(); printf(\"|\"); "
         "T u = new T(); u.id = 5; r.keep = u; u = R::keep; printf(\"|\\n\");",
         "d1 2|d2 |d0 |\nd5 "},
    });
}

// Result types listed before the name of a method (separated by ',') give it several results, as
// they do to a function outside classes.
TEST_F(VynConformanceClasses, MethodsOfSeveralResultsListedBeforeTheirName)
{
    expect_output({
        {"class P { Int32 x = 3; Int32 y = 4; Int32, Int32 fnc pos() { return x, y; } Int32, Double mix() { return x, 2.5; } }; "
         "P p = new P(); printf(\"%d %d %d %g\\n\", p.pos(), p.mix());",
         "3 4 3 2.5\n"},
        {"class P { Int32 k = 5; Int32, Int32 fnc pair() { return k, k + 1; } void show() { printf(\"%d %d\\n\", pair()); } }; "
         "P p = new P(); p.show();",
         "5 6\n"},
        {"class P { static Int32, Int32 fnc two() { return 1, 2; } }; printf(\"%d %d\\n\", P::two());", "1 2\n"},
    });
}

// A script exception thrown by a constructor and caught outside the creation ends the creation:
// deletions work again afterwards. A throw caught inside an outer constructor leaves the outer
// creation going, so deletions there still wait.
TEST_F(VynConformanceClasses, ConstructorThrowsCaughtOutsideTheirCreation)
{
    const std::string a = "class A { Int32 v; ctor(Int32 k) { if (k < 0) { throw 5; } v = k; } dtor() { printf(\"dA%d \", v); } }; ";
    expect_output({
        {a + "void f() { try { A x = new A(-1); } catch (Int32 e) { printf(\"caught %d|\", e); } } f(); "
             "A b = new A(1); delete b; printf(\"end\\n\");",
         "caught 5|dA1 end\n"},
        {a + "class B { ctor(A x) { try { A bad = new A(-1); } catch (Int32 e) { printf(\"inner %d \", e); } delete x; printf(\"B \"); } }; "
             "A a = new A(2); A keep = a; B b = new B(a); delete keep; printf(\"end\\n\");",
         "inner 5 B dA2 end\n"},
    });
}

}  // namespace
