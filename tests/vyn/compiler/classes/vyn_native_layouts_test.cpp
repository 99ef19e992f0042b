// The declaration forms of native class texts: padding members (a fixed array stored in place by
// `inline` after its dimensions) and bases named by a namespace path.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynNativeLayouts = orvel::test::VynTextRun;

const std::string kBase = "class B { Int32 x; }; ";
const std::string kPath = "namespace orvel { namespace io { class Object { Int32 x; }; } } ";

// An inline array takes its whole size in the object; the fields after it move by that size.
// Without a binding word, or with a reference one, the array is held by reference (4 bytes).
TEST_F(VynNativeLayouts, PaddingMemberSizesAndOffsets)
{
    const std::string offset = "C c = new C(); printf(\"%d %d\\n\", sizeof(C), Int32(&c.y) - Int32(c));";
    expect_output({
        {kBase + "class C : B { UInt32[6] inline __24; Int32 y; }; " + offset, "32 28\n"},
        {kBase + "class C : B { UInt8[3] inline __7; Int32 y; }; " + offset, "11 7\n"},
        {kBase + "class C : B { UInt8[3] inline __7; UInt8 __8; UInt32[2] inline __16; Int32 y; }; " + offset, "20 16\n"},
        {"class C { UInt32[6] inline __24; Int32 y; }; " + offset, "28 24\n"},
        {"class C { inline UInt32[6] __24; Int32 y; }; " + offset, "28 24\n"},
        {"class C { UInt32[6] __24; Int32 y; }; " + offset, "8 4\n"},
        {"class C { UInt32[6] strong __24; Int32 y; }; " + offset, "8 4\n"},
        {"class C { UInt32[6] raw __24; Int32 y; }; " + offset, "8 4\n"},
        // A global array stored in place.
        {"UInt32[4] inline g; g[1] = 5; g[3] = 7; printf(\"%d %d %d\\n\", sizeof(g), g[1], g[3]);", "16 5 7\n"},
    });
}

// An extern class laid over a native buffer: its fields after the padding read and write the
// bytes at their native offsets; methods see the padding array's elements in place.
TEST_F(VynNativeLayouts, PaddingMembersOverNativeMemory)
{
    expect_output({
        {"extern class B { Int32 x; }; extern class N : B { UInt32[6] inline __24; Int32 y; };"
         " Int32[8] buf; buf[0] = 9; buf[7] = 1234; N n = N(&buf[0]);"
         " printf(\"%d %d %d\\n\", sizeof(N), n.x, n.y); n.y = 55; n.x = 8;"
         " printf(\"%d %d %d\\n\", buf[7], buf[0], buf[6]);",
         "32 9 1234\n55 8 0\n"},
        {"extern class E { Int32 head; UInt8[3] inline __7; UInt8 b; }; Int32[2] buf; buf[1] = 0x11223344;"
         " E e = E(&buf[0]); printf(\"%d %x\\n\", sizeof(E), e.b); e.b = 0x99; printf(\"%x\\n\", buf[1]);",
         "8 11\n99223344\n"},
        {"class C { Int32 k; UInt32[2] inline a; Int32 y; ctor() { a[1] = 1; y = 2; }"
         " Int32 s() { return a[1] + y + k; } }; C c = new C(); c.k = 4; printf(\"%d\\n\", c.s());",
         "7\n"},
    });
}

// A base named by a namespace path, joined by '::' or '.', alone or among other bases.
TEST_F(VynNativeLayouts, BasesNamedByNamespacePath)
{
    expect_output({
        {kPath + "class D : orvel::io::Object { Int32 y; }; D d = new D(); d.x = 4; d.y = 5;"
                 " printf(\"%d %d %d\\n\", sizeof(D), d.x, d.y);",
         "8 4 5\n"},
        {kPath + "class D : orvel.io.Object { Int32 y; }; D d = new D(); d.x = 6; printf(\"%d %d\\n\", sizeof(D), d.x);",
         "8 6\n"},
        {kPath + "class D : ::orvel::io::Object { }; D d = new D(); d.x = 2; printf(\"%d\\n\", d.x);", "2\n"},
        {kPath + "extern class Obj : orvel::io::Object { Int32 z; }; printf(\"%d\\n\", sizeof(Obj));", "8\n"},
        {kPath + "class A { Int32 a; }; class M : A, orvel::io::Object { Int32 m; }; M o = new M(); o.a = 1; o.x = 7;"
                 " printf(\"%d %d %d\\n\", sizeof(M), o.a, o.x);",
         "12 1 7\n"},
        // Inside a namespace its own nested namespaces are reached by the shorter path.
        {kPath + "namespace orvel { class Q : io::Object { Int32 q; }; } printf(\"%d\\n\", sizeof(orvel::Q));", "8\n"},
    });
}

// The forms that stay refused keep their own messages.
TEST_F(VynNativeLayouts, RefusedFormsKeepTheirMessages)
{
    expect_report({
        {"class C { inline Int32 x; };", "Object of type \"Int32\" can't be 'inline', 'strong', 'weak'"},
        {"class C { Int32 inline x; };", "error C0122: incorrect usage of word \"inline\""},
        {"class C { UInt32[6] inline inline x; };", "word \"inline\" is used twice or is not compatible with previous prefix"},
        {"class C { inline UInt32[6] inline x; };", "word \"inline\" is used twice or is not compatible with previous prefix"},
        {"class C { UInt32[6] inline weak x; };", "word \"weak\" is used twice or is not compatible with previous prefix"},
        {kPath + "class D : orvel::io::Nope { };", "namespace \"io\" has no object \"Nope\""},
        {kPath + "class D : orvel io { };", "expected '::' or '.' after namespace \"orvel\""},
        {"namespace orvel { Int32 v; } class D : orvel::v { };", "expected name of class, found 'v'"},
        {kPath + "class D : orvel::io { };", "expected '::' or '.' after namespace \"io\""},
    });
}

}  // namespace
