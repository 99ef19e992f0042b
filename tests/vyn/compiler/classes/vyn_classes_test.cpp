// Classes through the vyn host: fields, bases, sizes, forward declarations, the declaration
// errors, and member access to objects of known and of run-time classes.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynClasses = orvel::test::VynTextRun;
using VynMemberAccess = orvel::test::VynTextRun;

const char* const kPoint = "class P { int x; int y = 7; }; ";

TEST_F(VynClasses, FieldsBasesAndSizes)
{
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {std::string(kPoint) + "P p = new P(); p.x = 3; printf(\"%d %d %d\\n\", p.x, p.y, sizeof P);", "3 7 8\n"},
        {std::string(kPoint) + "class D : P { int z; }; D d = new D(); d.x = 1; d.y = 2; d.z = 5;"
                               " printf(\"%d %d %d %d\\n\", d.x, d.y, d.z, sizeof D);",
         "1 2 5 12\n"},
        {"class G; class G { int a; }; printf(\"%d\\n\", sizeof G);", "4\n"},
        {"class B { int v = 3; }; class A = B; A a = new A(); printf(\"%d %d\\n\", a.v, sizeof A);", "3 4\n"},
        {"class S { Double d = 2.5; Int64 w = 5; Int8 b = 3; }; S s = new S(); s.w += 2;"
         " printf(\"%g %d %d %d\\n\", s.d, Int32(s.w), s.b, sizeof S);",
         "2.5 7 3 17\n"},
        // A second base's fields follow the first base's.
        {std::string(kPoint) + "class Q { int q = 9; }; class M : P, Q { int m = 4; }; M o = new M();"
                               " printf(\"%d %d %d %d\\n\", o.y, o.q, o.m, sizeof M);",
         "7 9 4 16\n"},
        // A base is read as a head: prefix words before it (and `class`) change nothing.
        {std::string(kPoint) + "class Q { int q = 9; }; class M : public virtual class P, protected private Q { }; M o = new M();"
                               " printf(\"%d %d %d\\n\", o.y, o.q, sizeof M);",
         "7 9 12\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// Methods see the fields of their object; a derived class's method hides its base's.
TEST_F(VynClasses, MethodsAndConstructors)
{
    const char* const sum = "class P { int x; int y = 7; int sum() { return x + y; } }; P p = new P(); p.x = 3; ";
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {std::string(sum) + "printf(\"%d %d\\n\", p.sum(), sizeof P);", "10 8\n"},
        {std::string(sum) + "class D : P { int z; }; D d = new D(); d.x = 1; d.y = 2; printf(\"%d %d\\n\", d.sum(), sizeof D);",
         "3 12\n"},
        {"class A1 { int f() { return 1; } }; class A2 : A1 { int f() { return 2; } }; A2 a2 = new A2(); A1 a1 = new A1();"
         " printf(\"%d %d\\n\", a2.f(), a1.f());",
         "2 1\n"},
        {"class C { int k; ctor(double d) { this.k = 1; } ctor(int i) { this.k = 2; } }; C c1 = new C(1); C c2 = new C(1.5);"
         " printf(\"%d %d\\n\", c1.k, c2.k);",
         "2 1\n"},
        {"class B { int v; ctor(int a) { this.v = a; } }; class E : B { }; E e = new E(5); printf(\"%d\\n\", e.v);", "5\n"},
        // A method named without parentheses is called; objects made in a function outlive it.
        {"class M { int x = 4; int get() { return x; } }; M mk(int v) { M o; o = new M(); o.x = v; return o; }"
         " M m = mk(9); printf(\"%d %d\\n\", m.get, mk(5).get());",
         "9 5\n"},
        {"class Q { int x; void set(int v) { x = v; } int dot(Q o) { return x * o.x; } }; Q a = new Q(); a.set(6);"
         " Q b = new Q(); b.set(7); printf(\"%d\\n\", a.dot(b));",
         "42\n"},
        // A static member is one variable of the class, reached by its methods and through the class.
        {"class K { int k = 1; glob int n = 5; int next() { n = n + 1; return n + k; } }; K a = new K(); K b = new K();"
         " Int32 x = a.next(); Int32 y = b.next(); printf(\"%d %d %d\\n\", x, y, K::n);",
         "7 8 7\n"},
        // A static method takes no object, through its class or through an object.
        {"class T { int x = 2; static int s(int a) { return a + 1; } }; T t = new T(); printf(\"%d %d\\n\", t.s(3), T::s(5));",
         "4 6\n"},
        // A method called before its declaration in the class body is found when the call runs.
        {"class F { int f() { return this.g() + 1; } int g() { return 3; } }; F o = new F(); printf(\"%d\\n\", o.f());", "4\n"},
        // Methods defined after the class body, declared in it or not.
        {"class T { int x = 2; int get(); }; int T::get() { return x * 10; } int T::more() { return x + 1; } T t = new T();"
         " printf(\"%d %d\\n\", t.get(), t.more());",
         "20 3\n"},
        {"class S { private int s = 4; int get() { return s; } int peek(S o) { return o.s; } }; S s = new S();"
         " printf(\"%d %d\\n\", s.get(), s.peek(s));",
         "4 4\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

TEST_F(VynClasses, ConstructorsAreNamedAndChosenByArguments)
{
    const char* const ctors = "class C { int k; ctor(double d) { this.k = 1; } ctor(int i) { this.k = 2; } }; ";
    Run r = vyn(std::string(ctors) + "new C(1, 2, 3);");
    EXPECT_NE(r.out.find("ctor with 3 parameters not found in class \"C\""), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
    // A `using` list restricts the base constructors a class offers; without one all are offered.
    const char* const named = "class B { int v; ctor make(int a) { this.v = a; } ctor sum(int a, int b) { this.v = a + b; } }; ";
    r = vyn(std::string(named) + "class E : B { using ctor B::make; }; E e = new E(5); printf(\"%d\\n\", e.v); E f = new E(1, 2);");
    EXPECT_EQ(r.out.substr(0, 2), "5\n") << r.out;
    EXPECT_NE(r.out.find("ctor with 2 parameters not found in class \"E\""), std::string::npos) << r.out;
    r = vyn(std::string(named) + "class F : B { }; F f = new F(1, 2); printf(\"%d\\n\", f.v);");
    EXPECT_EQ(r.out, "3\n");
    r = vyn(std::string("#pragma pr_pcode(1)\n") + ctors);
    EXPECT_NE(r.out.find("$FNC_ENTER $ctor$$C$0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("$FNC_ENTER $ctor$$C$1"), std::string::npos) << r.out;
}

// A private member is found from the methods of its own class, not from another class or a
// derived one.
TEST_F(VynMemberAccess, PrivateMembersStayInTheirClass)
{
    const char* const priv = "class S { private int s = 4; }; ";
    const std::string cases[] = {
        std::string(priv) + "class T { int peek(S o) { return o.s; } };",
        std::string(priv) + "class T : S { int peek() { return s; } };",
    };
    for (const std::string& text : cases) {
        Run r = vyn(text);
        EXPECT_NE(r.out.find("member \"s\" not found in class \"S\""), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << text;
    }
}

// A class derived from Task keeps its fields in the task's block while the task lives; `new` calls
// the task maker, and `exec` runs the task from top-level code and from a function.
TEST_F(VynClasses, TaskClassesKeepTheirFieldsInTheTask)
{
    const char* const task = "class W : Task { int n; int m; }; void job(int a) { printf(\"job %d\\n\", a); } ";
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {std::string(task) + "W w = new W(&job, 7); w.n = 3; w.m = 4; printf(\"%d %d %d\\n\", w.n, w.m, sizeof W);", "3 4 8\n"},
        {std::string(task) + "W w = new W(&job, 7); w.n = 3; printf(\"%d \", w.n); exec w;", "3 job 7\n"},
        {"class W : Task { int n; }; void job() { printf(\"in job\\n\"); suspend; }"
         " void go() { W w; w = new W(&job); w.n = 5; exec w; printf(\"%d\\n\", w.n); } go();",
         "in job\n5\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// Deleting an object of a class derived from Task runs the class's destructor on the task's
// fields and releases the objects they hold before the task goes; a task reused by the next `new`
// runs the destructor again when it is deleted.
TEST_F(VynClasses, DeletedTaskObjectsRunTheirDestructorOnTheirFields)
{
    expect_output({
        {"class T { Int32 id; dtor() { printf(\"d%d \", id); } }; "
         "class W : Task { T held; Int32 n; dtor() { printf(\"dW%d/%d \", n, held.id); } }; void job(Int32 a) { } "
         "for (Int32 i = 1; i <= 2; i++) { W w = new W(&job, i); w.n = i; w.held = new T(); w.held.id = 10 * i; delete w; } "
         "printf(\"end\\n\");",
         "dW1/10 d10 dW2/20 d20 end\n"},
    });
}

// A class template makes one class per argument list: by `class Name<...>;` or where a
// declaration names it; an expression only finds an instance made before.
TEST_F(VynClasses, ClassTemplates)
{
    const char* const box = "template <T> class Box { T v; T get() { return v; } }; ";
    const struct {
        std::string text;
        const char* out;
        int status;
    } cases[] = {
        {std::string(box) + "class Box<Int32>; Box<Int32> b = new Box<Int32>(); b.v = 5; printf(\"%d %d\\n\", b.get(), sizeof Box<Int32>);",
         "5 4\n", 0},
        {std::string(box) + "Box<Double> d = new Box<Double>(); d.v = 2.5; printf(\"%g %d\\n\", d.get(), sizeof Box<Double>);", "2.5 8\n", 0},
        {"template <K, V> class Pair { K k; V v; }; Pair<Int32, Double> p = new Pair<Int32, Double>(); p.k = 1; p.v = 0.5;"
         " printf(\"%d %g %d\\n\", p.k, p.v, sizeof Pair<Int32, Double>);",
         "1 0.5 12\n", 0},
        {"class Base { int b = 9; }; template <T> class D : Base { T v; }; D<Int32> x = new D<Int32>(); x.v = 4;"
         " printf(\"%d %d %d\\n\", x.b, x.v, sizeof D<Int32>);",
         "9 4 8\n", 0},
        {std::string(box) + "Univ u = new Box<Int8>();", "template \"Box\" has no class with specified parameters", 1},
        {std::string(box) + "class Box;", "arguments of template \"Box\" not specified", 1},
        {std::string(box) + "class Box<Int32, Int8>;", "incorrect number of template arguments, is 2, must be 1", 1},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.text << "\n" << r.out;
        EXPECT_EQ(r.status, c.status) << c.text << "\n" << r.err;
    }
}

// Locals of a body typed by a class template's instance, with and without an initial value: the
// arguments are read once, and the declaration read again finds the instance.
TEST_F(VynClasses, ClassTemplateLocalsInBodies)
{
    const std::string box = "template <T> class Box { T v; }; template <K, V> class Pair { K k; V v; }; ";
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {box + "Box<Int32> x = new Box<Int32>(); x.v = 3; void f() { Box<Int32> b = x; printf(\"%d\\n\", b.v); } f();", "3\n"},
        {box + "Box<Int32> x = new Box<Int32>(); x.v = 3; void f() { var b : Box<Int32> = x; printf(\"%d\\n\", b.v); } f();",
         "3\n"},
        {box + "void f() { Box<Int32> b; b = new Box<Int32>(); b.v = 4; printf(\"%d\\n\", b.v); } f();", "4\n"},
        {box + "void f() { Int32 k = 2; Box<Double> b = new Box<Double>(); b.v = 1.5; Box<Double> c = b, d = b;"
               " printf(\"%g %g %d\\n\", c.v, d.v, k); } f();",
         "1.5 1.5 2\n"},
        {box + "void f() { Pair<Int32, Double> p = new Pair<Int32, Double>(); p.k = 1; p.v = 0.5; printf(\"%d %g\\n\", p.k, p.v); } f();",
         "1 0.5\n"},
        {box + "void f() { for (Int32 i = 0; i < 2; i++) { Box<Int32> b = new Box<Int32>(); b.v = i; printf(\"%d\\n\", b.v); } } f();",
         "0\n1\n"},
        {box + "for (Int32 i = 0; i < 2; i++) { Box<Int32> b = new Box<Int32>(); b.v = i + 5; printf(\"%d\\n\", b.v); }", "5\n6\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// A class template of a namespace: N::Name<...> names its instance, made in N (where N's own
// classes are seen), at the top, in bodies and as a base; outside N the plain name is hidden.
TEST_F(VynClasses, ClassTemplatesOfANamespace)
{
    const std::string box = "namespace N { class Item { Int32 q; }; template <T> class Box { T v; Item it; }; } ";
    const struct {
        std::string text;
        const char* out;
        int status;
    } cases[] = {
        {box + "N::Box<Int32> b = new N::Box<Int32>(); b.v = 3; printf(\"%d %d\\n\", b.v, sizeof N::Box<Int32>);", "3 8\n", 0},
        {box + "void f() { N::Box<Int32> b = new N::Box<Int32>(); b.v = 4; printf(\"%d\\n\", b.v); } f();", "4\n", 0},
        {box + "void f() { var b : N::Box<Double> = new N::Box<Double>(); b.v = 1.5; printf(\"%g\\n\", b.v); } f();", "1.5\n", 0},
        {box + "using N; Box<Int32> b = new Box<Int32>(); b.v = 5; void f() { Box<Int32> c = b; printf(\"%d\\n\", c.v); } f();",
         "5\n", 0},
        {box + "class X : N::Box<Int32> { Int32 w; }; X x = new X(); x.v = 6; printf(\"%d\\n\", x.v);", "6\n", 0},
        {"namespace N { template <T> class Box { T v; }; void fnc g() { Box<Int32> b = new Box<Int32>(); b.v = 7;"
         " printf(\"%d\\n\", b.v); } } N::g(); N::Box<Int32> c = new N::Box<Int32>(); c.v = 8; printf(\"%d\\n\", c.v);",
         "7\n8\n", 0},
        {box + "Box<Int32> b;", "incorrect token \"b\" after <...>, must be 'fnc', 'op', or 'class'", 1},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.text << "\n" << r.out;
        EXPECT_EQ(r.status, c.status) << c.text << "\n" << r.err;
    }
}

TEST_F(VynClasses, DeclarationErrorsAreReported)
{
    const struct {
        std::string text;
        const char* message;
        const char* err;
    } cases[] = {
        {"class Q { int f(); int late; };", "all variables in class declaration \"Q\" must be defined before methods", "result -101\n"},
        {std::string(kPoint) + "class R : class class P { };", "'class' used twice", "result -153\n"},
        {std::string(kPoint) + "class F : P;", "forward definition of class \"F\" must be without base classes", "result -101\n"},
        {std::string(kPoint) + "class V : P { using ctor P::nosuch; };", "ctor \"P::nosuch\" not found", "result -101\n"},
        {"class A { int a; }; class A { int b; };", "previous declaration of class \"A\" already has local variables", "result -101\n"},
        {"class W : Nope { };", "expected name of class, found 'Nope'", "result -130\n"},
        {"class B { int a; ", "expected '}'", "result -115\n"},
        {"class C int a;", "expected '{'", "result -114\n"},
        {std::string(kPoint) + "class R : public public P { };", "word \"public\" is used twice", "result -101\n"},
        // A word that no member begins with is offered to the statement words, else misused.
        {"class K { int a; goto; };", "incorrect usage of word \"goto\"", "result -122\n"},
        {"class K { int a; ) };", "unexpected ')'", "result -136\n"},
        {"class K { int a; else };", "'else' without 'if'", "result -123\n"},
        {"class A = Nope;", "expected name of class, found 'Nope'", "result -130\n"},
        // A class is no base of itself, directly or through a forward-declared class: the base
        // lists would loop (creating such an object never ended).
        {"class A : A { int x; }; A a = new A();", "expected name of class, found 'A'", "result -130\n"},
        {"class G; class H : G { int a; }; class G : H { int b; };", "expected name of class, found 'H'", "result -130\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.text << "\n" << r.out;
        EXPECT_EQ(r.err, c.err) << c.text;
        EXPECT_EQ(r.status, 1) << c.text;
    }
}

// Objects of run-time classes are checked before their header is read.
TEST_F(VynMemberAccess, DynamicAccessChecksTheObject)
{
    const struct {
        std::string text;
        const char* out;
        int status;
    } cases[] = {
        {std::string(kPoint) + "P p = new P(); Univ q = p; q.x = 4; printf(\"%d %d\\n\", q.y, p.x);", "7 4\n", 0},
        {"class A1 { int f() { return 1; } int g(int a, int b) { return a - b; } }; class A2 : A1 { int f() { return 2; } };"
         " Univ u = new A2(); Univ v = new A1(); printf(\"%d %d %d\\n\", u.f(), v.f(), u.g(10, 3));",
         "2 1 7\n", 0},
        {std::string("#pragma debug(1)\n") + kPoint + "int f(P o) { return o.x + o.y; } P p = new P(); printf(\"%d\\n\", f(p));", "7\n", 0},
        {"Univ u = 12345; printf(\"%d\\n\", u.x);", "access to member \"x\" of bad or deleted object (0x00003039)", 1},
        {"Univ w = 0x7000000; printf(\"%d\\n\", w.x);", "access to member \"x\" of bad or deleted object (0x07000000)", 1},
        // The same in function bodies, where the member words are compiled.
        {"class P { int x = 6; int m(int k) { return x * k; } }; int f(Univ u) { return u.x + u.m(2); } P p = new P();"
         " printf(\"%d\\n\", f(p));",
         "18\n", 0},
        {"int f(Univ u) { return u.x; } printf(\"%d\\n\", f(12345));", "access to member \"x\" of bad or deleted object (0x00003039)", 1},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.text << "\n" << r.out;
        EXPECT_EQ(r.status, c.status) << c.text;
    }
}

// A run-time class's own name, or a base's, is a member of its objects: the object itself; a
// name the object's classes do not have is still reported.
TEST_F(VynMemberAccess, DynamicAccessByTheClassName)
{
    const char* const classes = "class B { int j = 2; }; class C : B { int k = 7; }; C c = new C(); Univ u = c; ";
    const struct {
        std::string text;
        const char* out;
        int status;
    } cases[] = {
        {std::string(classes) + "Univ v = u.C; Univ w = u.B; printf(\"%d %d %d %d\\n\", v == c, w == c, u.C.k, u.B.j);",
         "-1 -1 7 2\n", 0},
        {std::string(classes) + "int f(Univ o) { Univ v = o.C; return v == o; } int g(Univ o) { return o.C.k + o.B.j; }"
                                " printf(\"%d %d\\n\", f(c), g(c));",
         "-1 9\n", 0},
        {std::string(classes) + "class D { int d; }; Univ v = u.D;", "unknown member \"D\" in class \"C\"", 1},
        {std::string(classes) + "class D { int d; }; int f(Univ o) { Univ v = o.D; return 0; } f(c);",
         "unknown member \"D\" in class \"C\"", 1},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.text << "\n" << r.out;
        EXPECT_EQ(r.status, c.status) << c.text << "\n" << r.err;
    }
}

// Addresses of variables and fields, and stores and reads through them.
TEST_F(VynMemberAccess, AddressesOfVariablesAndFields)
{
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {"Int32 g = 5; Int32Ptr pp = &g; printf(\"%d\\n\", *pp); *pp = 6; printf(\"%d\\n\", g);", "5\n6\n"},
        {std::string(kPoint) + "P p = new P(); Int32Ptr pp = &p.y; *pp = 9; printf(\"%d %d\\n\", *pp, p.y);", "9 9\n"},
        {std::string(kPoint) + "int f(P o) { Int32Ptr q; q = &o.x; *q = 4; return o.x + o.y; } P p = new P();"
                               " printf(\"%d\\n\", f(p)); printf(\"%d\\n\", p.x);",
         "11\n4\n"},
        {std::string(kPoint) + "P p = new P(); P q = new P(); q.y = 1; printf(\"%d %d\\n\", p->y, q->y);", "7 1\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// An `inline` field holds its object in place: its members are reached through the field's
// address, each object has its own, and the fields around it keep their values.
TEST_F(VynMemberAccess, InlineFieldsHoldTheirObjectInPlace)
{
    const std::string classes = "class P { Int32 x; Int32 y; }; class Q { Int32 a; inline P p; Int32 b; }; ";
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {classes + "Q q = new Q(); q.a = 1; q.p.x = 2; q.p.y = 3; q.b = 4;"
                   " printf(\"%d %d %d %d %d\\n\", q.a, q.p.x, q.p.y, q.b, sizeof Q);",
         "1 2 3 4 16\n"},
        {classes + "Q q = new Q(); Q r = new Q(); q.p.x = 5; r.p.x = 6; printf(\"%d %d\\n\", q.p.x, r.p.x);", "5 6\n"},
        {classes + "void f() { Q q = new Q(); q.p.y = 8; q.p.y += 1; printf(\"%d %d\\n\", q.p.y, q.p.x); } f();", "9 0\n"},
        {classes + "class R { inline Q q; }; R o = new R(); o.q.p.x = 7; o.q.b = 2; printf(\"%d %d\\n\", o.q.p.x, o.q.b);",
         "7 2\n"},
        {"class H { Int32 a; inline TaskStack s; }; void job(Int32 k) { } Task u = new Task(&job, 2); H h = new H();"
         " h.s.push(u); printf(\"%d %d\\n\", h.s.is_empty(), h.s.top() == u);",
         "0 -1\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// `delete` of a variable deletes its object and clears it; `typeof` gives the object's class.
TEST_F(VynClasses, DeleteAndTypeof)
{
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {std::string(kPoint) + "P p = new P(); delete p; printf(\"%d\\n\", p == NULL);", "-1\n"},
        {std::string(kPoint) + "int f() { P o; o = new P(); delete o; return o == NULL; } printf(\"%d\\n\", f());", "-1\n"},
        {std::string(kPoint) + "class Q { int q; }; P a = new P(); P b = new P(); Q c = new Q();"
                               " printf(\"%d %d\\n\", typeof a == typeof b, typeof a == typeof c);",
         "-1 0\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// `has` also finds inherited members, `own` only those the class declares; known classes are
// answered while compiling, others at run time.
TEST_F(VynMemberAccess, HasAndOwn)
{
    const char* const classes = "class A { int a; int f() { return 1; } }; class B : A { int b; }; ";
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {std::string(classes) + "B o = new B(); Univ u = o; printf(\"%d %d %d %d %d %d\\n\", o has a, o has f, o own a, o own b,"
                                 " o has zz, u has b);",
         "-1 -1 0 -1 0 -1\n"},
        {std::string(classes) + "class C : B { int g() { return this has a; } int h(C x) { return x own a; } }; C o = new C();"
                                 " printf(\"%d %d\\n\", o.g(), o.h(o));",
         "-1 0\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// Members of namespaces (variables, functions, nested namespaces, also as assignment targets) and
// the constants of enumerations.
TEST_F(VynMemberAccess, NamespaceMembers)
{
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {"namespace N { Int32 k = 5; } cout << N::k << \" \" << sizeof Int32 << \" \" << sizeof Double << endl;", "5 4 8\n"},
        {"namespace N { Int32 k = 5; Int32 twice(Int32 a) { return a * 2; } namespace M { Int32 j = 3; } } N::k = 6;"
         " printf(\"%d %d %d\\n\", N::k, N::twice(4), N::M::j);",
         "6 8 3\n"},
        {"enum E { ea, eb, ec = 7 }; E v = E::ec; printf(\"%d %d %d\\n\", E::eb, v, E::ec + 1);", "1 7 8\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

TEST_F(VynMemberAccess, UnknownMembersAreReported)
{
    Run r = vyn(std::string(kPoint) + "P p = new P(); printf(\"%d\\n\", p.nope);");
    EXPECT_NE(r.out.find("member \"nope\" not found in class \"P\""), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

}  // namespace

// A template method is instantiated for the template arguments written after its name, as a method
// of its class (its object and fields reached as in every method); named without them, no
// definition can run.
TEST_F(VynMemberAccess, TemplateMethodsAreInstantiatedAsMethods)
{
    const std::string c = "class C { int k = 2; template <class T, N> T fnc m(T x) { return x * N + k; }"
                          " template <class T> static int s(T x) { return x + 1; } }; class D : C { }; ";
    expect_output({
        {c + "C o = new C(); printf(\"%d %d %g\\n\", o.m<int, 3>(5), o.m<int, 3>(1), o.m<Double, 2>(1.25));", "17 5 4.5\n"},
        // Through a derived class, the class name, and from a method of the class.
        {c + "D d = new D(); printf(\"%d %d %d\\n\", d.m<int, 10>(1), C::s<int>(4), d.s<int>(1));", "12 5 2\n"},
        {"class E { int k = 7; template <class T> int fnc m(T a) { return k + a; }"
         " int n() { return m<Int32>(5) + this.m<Int32>(1); } }; E e = new E(); printf(\"%d\\n\", e.n());",
         "20\n"},
        // A plain overload of the name stays callable beside the template.
        {"class F { template <class T> int fnc m(T a) { return 1; } int m(int a, int b) { return a + b; } }; F f = new F();"
         " printf(\"%d %d\\n\", f.m(2, 3), f.m<int>(0));",
         "5 1\n"},
    });
    expect_report({
        {c + "C o = new C(); printf(\"%d\\n\", o.m(5));", "call of uninstantiated template function \"m\""},
        {c + "C o = new C(); o.m;", "call of uninstantiated template function \"m\""},
        {c + "C o = new C(); printf(\"%d\\n\", o.m<int>(5));", "incorrect number of macro or template arguments, is 1, must be 2"},
    });
}

// `&obj.method` and `&Class::method` take the method's address (no call); a name with several
// definitions in its class is refused with each of them listed.
TEST_F(VynMemberAccess, MethodAddressesThroughObjectsAndClasses)
{
    const std::string c = "class C { int f(int a) { return a + 1; } }; class D : C { }; class E : C { int f(int a) { return a + 2; } }; ";
    expect_output({
        {c + "C o = new C(); D d = new D(); E e = new E(); Univ p = &o.f; Univ q = &C::f;"
             " printf(\"%d %d %d %d\\n\", p != 0, p == q, &d.f == q, &e.f == q);",
         "-1 -1 -1 0\n"},
        {"class F { int f(int a) { return a; } int g() { Univ p = &f; Univ q = &this.f; return (p == q) + (q == &F::f); } };"
         " F o = new F(); printf(\"%d\\n\", o.g());",
         "-2\n"},
    });
    const std::string two = "class G { int f(int a) { return 1; } int f(Double a) { return 2; } }; G g = new G(); ";
    const char* report = "cannot take address of method 'G::f', because of multiple definition of it:\n"
                         "  Int32 G::f(Int32)                       \n  Int32 G::f(Double)";
    expect_report({{two + "Univ p = &g.f;", report}, {two + "Univ p = &G::f;", report}});
}

// A member found at run time is looked for from no class's code: a private field of the object's
// class or of a base is found as a private method is.
TEST_F(VynMemberAccess, DynamicAccessFindsPrivateFields)
{
    expect_output({
        {"class A { private int x = 3; int y = 4; private int f() { return 7; } }; Univ u = new A();"
         " printf(\"%d %d %d %d %d\\n\", u.x, u.y, u.f(), u has x, u own x);",
         "3 4 7 -1 -1\n"},
        {"class A { private int x = 3; }; class B : A { int z = 6; }; Univ u = new B(); u.x = 9;"
         " printf(\"%d %d %d %d\\n\", u.x, u.z, u has x, u own x);",
         "9 6 -1 0\n"},
    });
    expect_report({{"class A { int xy = 3; }; Univ u = new A(); printf(\"%d\\n\", u.x);", "unknown member \"x\" in class \"A\""}});
}

// Prefix `::` names what stands outside every class, `.` a member of the current object: inside a
// method the global function, not the class's method of the name, is called.
TEST_F(VynMemberAccess, PrefixScopeNamesTheGlobal)
{
    expect_output({
        {"int x = 1; int g(int a) { return a; } class A { int x = 5; int g(int a) { return 7 + a; }"
         " int f() { return ::g(g(1)) * 100 + g(::g(2)) * 10 + .x + ::x; } }; A a = new A(); printf(\"%d\\n\", a.f());",
         "896\n"},
        {"int g() { return 3; } class A { int g() { return 7; } }; int A::f() { return ::g() * 10 + g(); } A a = new A();"
         " printf(\"%d\\n\", a.f());",
         "37\n"},
    });
}

// The address of a name not yet defined is warned about under "warn forward" only (the name, still
// unknown when the address is compiled, is then reported).
TEST_F(VynMemberAccess, AddressesOfUndefinedNamesAreWarnedAbout)
{
    const char* warning = "warning W0001: address of undefined or forward object \"zork\"";
    for (bool warn : {true, false}) {
        Run r = vyn(std::string(warn ? "#pragma warn forward\n" : "") + "void f() { Univ p = &zork; }");
        EXPECT_EQ(r.out.find(warning) != std::string::npos, warn) << r.out;
        EXPECT_NE(r.out.find("unknown word \"zork\""), std::string::npos) << r.out;
    }
}

// A type related to the class of a type or an object, named as its member, is that type.
TEST_F(VynMemberAccess, RelatedTypesNamedAsMembers)
{
    const std::string c = "class A { int x = 1; }; class B : A { }; class C { }; B b = new B(); ";
    expect_output({{c + "Type t = B::A; Type u = b.A; Type v = b.B; printf(\"%d %d %d\\n\", t == A, u == A, v == B);", "-1 -1 -1\n"}});
    expect_report({{c + "Type t = b.C;", "member \"C\" not found in class \"B\""}});
}

// `::` after an object of a known class is the static form: the class-level member of its class.
TEST_F(VynMemberAccess, ScopeAfterAnObjectNamesTheClassMember)
{
    const std::string c = "class A { int x = 3; glob int n = 4; static int s(int a) { return a + 1; } int f() { return 1; }"
                          " int g() { return this::n + this::s(1); } }; A a = new A(); ";
    expect_output({{c + "a::n = 7; printf(\"%d %d %d %d\\n\", a::n, A::n, a::s(5), a.g());", "7 7 6 9\n"}});
    expect_report({
        {c + "printf(\"%d\\n\", a::x);", "member \"x\" not found in class \"A\""},
        {c + "a::f();", "method \"f\" of class \"A\" is called without an object"},
    });
}
