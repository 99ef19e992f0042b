// Classes through the vyn host: fields, bases, sizes, forward declarations, the declaration
// errors, and member access to objects of known and of run-time classes.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynClasses = orvel::test::VynTextRun;
using VynMemberAccess = orvel::test::VynTextRun;

// Put in front of a case's own text, hence the blank at its end. Two four-byte fields make P 8
// bytes; y starts at 7 and x has no initial value. As a plain pointer it must be wrapped in
// `std::string` before a literal can be added.
const char* const kPoint = "class P { int x; int y = 7; }; ";

TEST_F(VynClasses, FieldsBasesAndSizes)
{
    // The sizes show that fields are packed without padding: S holds 8 + 8 + 1 = 17 bytes. Base
    // fields count towards the derived class: D is P's 8 plus 4, so 12, and M is 8 + 4 + 4 = 16.
    // Initial values of both bases must survive in M, hence 7 and 9 before its own 4.
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {std::string(kPoint) + "P p = new P(); p.x = 3; printf(\"%d %d %d\\n\", p.x, p.y, sizeof P);", "3 7 8\n"},
        {std::string(kPoint) + "class D : P { int z; }; D d = new D(); d.x = 1; d.y = 2; d.z = 5;"
                               " printf(\"%d %d %d %d\\n\", d.x, d.y, d.z, sizeof D);",
         "1 2 5 12\n"},
        {"class G; class G { int a; }; printf(\"%d\\n\", sizeof G);", "4\n"},
        {"class S { Double d = 2.5; Int64 w = 5; Int8 b = 3; }; S s = new S(); s.w += 2;"
         " printf(\"%g %d %d %d\\n\", s.d, Int32(s.w), s.b, sizeof S);",
         "2.5 7 3 17\n"},
        // A second base's fields follow the first base's.
        {std::string(kPoint) + "class Q { int q = 9; }; class M : P, Q { int m = 4; }; M o = new M();"
                               " printf(\"%d %d %d %d\\n\", o.y, o.q, o.m, sizeof M);",
         "7 9 4 16\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// Each script breaks one rule of class declarations and must end with status 1, the message in the
// output and the result number on the error stream.
TEST_F(VynClasses, DeclarationErrorsAreReported)
{
    // Four of these cases share result -101, so the number alone can't tell which rule was broken;
    // the message does.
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
    // In the first case q and p refer to one object: the 4 stored through q is read back through
    // p, and y still has its initial 7. The other two hold plain numbers, which the report shows
    // as eight hex digits: 12345 is 0x00003039. The status is a column because success and failure
    // are mixed.
    const struct {
        std::string text;
        const char* out;
        int status;
    } cases[] = {
        {std::string(kPoint) + "P p = new P(); Univ q = p; q.x = 4; printf(\"%d %d\\n\", q.y, p.x);", "7 4\n", 0},
        {"Univ u = 12345; printf(\"%d\\n\", u.x);", "access to member \"x\" of bad or deleted object (0x00003039)", 1},
        {"Univ w = 0x7000000; printf(\"%d\\n\", w.x);", "access to member \"x\" of bad or deleted object (0x07000000)", 1},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.text << "\n" << r.out;
        EXPECT_EQ(r.status, c.status) << c.text;
    }
}

// Here the variable is declared as P, so the report can name the class as well as the member,
// unlike the bad-object report for a Univ, which gives an address.
TEST_F(VynMemberAccess, UnknownMembersAreReported)
{
    Run r = vyn(std::string(kPoint) + "P p = new P(); printf(\"%d\\n\", p.nope);");
    EXPECT_NE(r.out.find("member \"nope\" not found in class \"P\""), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

}  // namespace
