// Objects held in place (`inline` locals, fields, globals): the storage they take, the copy that
// a whole object stored into them makes, and the stores refused.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynInlineStorage = orvel::test::VynTextRun;

const std::string kP = "class P { Int32 x; Int32 y; Int32 z; }; ";

// An inline local takes the cells of its whole object in the frame, zeroed: its fields lie
// between its neighbours without touching them, wherever the local is declared.
TEST_F(VynInlineStorage, LocalsHoldTheirObjectInTheFrame)
{
    expect_output({
        // A call before leaves its values where the frame lies.
        {kP + "void d() { Int32 a = 11, b = 12, c = 13, e = 14, h = 15; } "
              "void f() { Int32 p = 1; inline P a; Int32 q = 2; printf(\"%d %d %d|\", a.x, a.z, a == NULL);"
              " a.x = 5; a.y = 6; a.z = 7; printf(\"%d %d %d %d %d %d\\n\", p, q, a.x, a.y, a.z, sizeof(a)); } d(); f();",
         "0 0 0|1 2 5 6 7 12\n"},
        // After a statement, and in a nested block.
        {kP + "void f() { Int32 p; p = 1; inline P a; Int32 q = 2; a.z = 7; printf(\"%d %d %d\\n\", p, q, a.z); } f();",
         "1 2 7\n"},
        {kP + "void f() { Int32 p = 1; { inline P a; Int32 q = 2; a.x = 5; a.z = 7; printf(\"%d %d %d %d\\n\", p, q, a.x, a.z); } } f();",
         "1 2 5 7\n"},
        // Wide neighbours, and an object whose size is no whole number of cells.
        {"class S { Double d; Int8 b; Int16 h; }; void f() { Int64 w = 5; inline S s; Double d = 1.5; s.d = 2.5; s.b = 3;"
         " s.h = 4; printf(\"%d %g %d %d %g %d\\n\", Int32(w), s.d, s.b, s.h, d, sizeof(s)); } f();",
         "5 2.5 3 4 1.5 11\n"},
        // The object itself is passed on, and a reference taken of it sees it.
        {kP + "void g(P v) { v.y = 8; } void f() { Int32 p = 1; inline P a; Int32 q = 2; g(a); P b = a; b.x = 4;"
              " printf(\"%d %d %d %d %d\\n\", p, a.x, a.y, q, typeof(a) == typeof(P)); } f();",
         "1 4 8 2 -1\n"},
        // An inline array is its own cells, not a reference to an array made for it.
        {"void f() { Int32 p = 1; inline Int32[3] a; Int32 q = 2; printf(\"%d|\", a[0]); a[0] = 4; a[2] = 5;"
         " printf(\"%d %d %d %d %d\\n\", a[0], a[2], p, q, sizeof(a)); } f();",
         "0|4 5 1 2 12\n"},
        {"void job(Int32 k) { } void f() { Int32 p = 1; inline TaskStack s; Int32 q = 2;"
         " Task u = new Task(&job, 2); s.push(u); printf(\"%d %d %d %d\\n\", s.is_empty(), s.top() == u, p, q); } f();",
         "0 -1 1 2\n"},
    });
}

// A whole object stored into inline storage is copied in: later changes of the source do not
// reach it, and the fields around it keep their values.
TEST_F(VynInlineStorage, WholeObjectsAreCopiedIn)
{
    const std::string o = kP + "class O { Int32 k; inline P p; Int32 m; }; O o = new O(); o.k = 8; o.m = 9; "
                               "P q = new P(); q.x = 5; q.y = 6; q.z = 7; ";
    const std::string show = "printf(\"%d %d %d %d %d\\n\", o.p.x, o.p.y, o.p.z, o.k, o.m);";
    expect_output({
        {o + "o.p = q; q.x = 1; " + show, "5 6 7 8 9\n"},
        {o + "o.p := q; q.x = 1; " + show, "5 6 7 8 9\n"},
        // The store's value is the field's own object.
        {o + "P r = (o.p = q); q.x = 1; r.y = 2; " + show, "5 2 7 8 9\n"},
        {o + "O r = new O(); r.p = q; o.p = r.p; r.p.x = 1; " + show, "5 6 7 8 9\n"},
        {o + "void f() { P v = new P(); v.y = 3; o.p = v; } f(); " + show, "0 3 0 8 9\n"},
        // The base part of a derived object.
        {o + "class D : P { Int32 e; }; D d = new D(); d.x = 1; d.z = 2; d.e = 4; o.p = d; " + show, "1 0 2 8 9\n"},
        // Through the fields of the object a method runs for, and to several targets at once.
        {kP + "class T { inline P a; Int32 m = 4; inline P b; void set(P v) { a = v; } void both(P v) { a =, b = v; } };"
              " T t = new T(); P v = new P(); v.x = 1; v.z = 3; t.set(v); v.x = 2; t.both(v); v.x = 0;"
              " printf(\"%d %d %d %d %d\\n\", t.a.x, t.a.z, t.b.x, t.b.z, t.m);",
         "2 3 2 3 4\n"},
        // Bytes past the last whole cell, and the field after them.
        {"class S { Int32 a; Int8 b; Int16 h; }; class U { inline S s; Int8 t; }; U u = new U(); u.t = 7; S v = new S();"
         " v.a = 1; v.b = 2; v.h = 3; u.s = v; printf(\"%d %d %d %d\\n\", u.s.a, u.s.b, u.s.h, u.t);",
         "1 2 3 7\n"},
        {"class C { Int32 k; UInt32[2] inline a; Int32 y; }; C c = new C(); c.y = 3; UInt32[2] b; b[0] = 5; b[1] = 6;"
         " c.a = b; b[0] = 1; printf(\"%d %d %d\\n\", c.a[0], c.a[1], c.y);",
         "5 6 3\n"},
        // Inline globals: an initial value is copied in; an inline array starts empty.
        {kP + "P q = new P(); q.x = 1; q.y = 2; q.z = 3; inline P g = q; q.y = 0; printf(\"%d %d %d\\n\", g.x, g.y, g.z);", "1 2 3\n"},
        {kP + "P q = new P(); q.x = 1; q.z = 3; inline P g := q; printf(\"%d %d %d\\n\", g.x, g.y, g.z);", "1 0 3\n"},
        {"Int32 a = 7; UInt32[4] inline g; printf(\"%d %d %d\\n\", g[0], sizeof(g), a);", "0 16 7\n"},
        // An inline parameter is the object the call passes.
        {kP + "void f(inline P a) { a.y = 9; printf(\"%d %d %d|\", a.x, a.y, a.z); } P q = new P(); q.x = 1; q.z = 3; f(q);"
              " printf(\"%d\\n\", q.y);",
         "1 9 3|9\n"},
        {"#option debug(on)\n" + o + "o.p = q; q.x = 1; " + show, "5 6 7 8 9\n"},
    });
}

// A new object's inline fields start as objects of their class do: with the field defaults and
// the fixed-count arrays of that class, through inherited and nested inline fields too.
TEST_F(VynInlineStorage, InlineFieldsOfNewObjectsTakeTheirClassDefaults)
{
    const std::string c = "class P { Int32 x = 5; Int32 y = 6; Int32[2] arr; }; class D : P { Int32 z = 9; };"
                          " class O { Int32 k = 3; inline P p; inline D d; Int32 m = 4; }; ";
    expect_output({
        {c + "O o = new O(); o.p.arr[1] = 7;"
             " printf(\"%d %d %d %d %d %d %d\\n\", o.k, o.p.x, o.p.y, o.m, o.d.x, o.d.z, o.p.arr[1]);",
         "3 5 6 4 5 9 7\n"},
        {c + "class R { Int32 r = 1; inline O o; }; R r = new R(); printf(\"%d %d %d %d\\n\", r.r, r.o.k, r.o.p.y, r.o.d.z);",
         "1 3 6 9\n"},
        {c + "class E : O { Int32 e = 2; }; void f() { E e = new E(); printf(\"%d %d %d %d\\n\", e.p.x, e.d.z, e.m, e.e); } f();",
         "5 9 4 2\n"},
    });
}

// A variable that is its object takes no other object; a copy needs an object of its class.
TEST_F(VynInlineStorage, StoresThatAreRefused)
{
    const std::string o = kP + "class O { inline P p; }; O o = new O(); ";
    expect_report({
        {kP + "void f() { inline P a; a = new P(); } f();", "assignment to inline variable \"a\""},
        {kP + "void f() { P q = new P(); inline P a = q; } f();", "assignment to inline variable \"a\""},
        {kP + "inline P g; g = new P();", "assignment to inline variable \"g\""},
        {o + "P n; o.p = n;", "NULL pointer"},
        {o + "class Q { Int32 w; }; Q n = new Q(); o.p = n;", "can't assign value of class \"Q\" to variable of class \"P\""},
    });
}

}  // namespace
