// What a throw gives back through the vyn host: the calls it leaves release their strong locals
// and function areas as their exits would, and the call that catches keeps the function area it
// made inside the try body.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynUnwinding = orvel::test::VynTextRun;

// check(n) runs way n once, then 40 times more, and prints the memory those 40 calls kept. Every
// object is held by a strong local, so a call that is unwound completely keeps nothing.
const char* const kWays =
    "class Obj { Int n; }\n"
    "Obj made() { return new Obj(); }\n"
    "void in_try_() { try { strong Obj o = new Obj(); throw 5; } catch (...) { } }\n"
    "void thrower_() { strong Obj o = new Obj(); throw 6; }\n"
    "void callee_() { try { thrower_(); } catch (...) { } }\n"
    "void middle_() { strong Obj o = new Obj(); { strong Obj p = new Obj(); thrower_(); } }\n"
    "void two_() { try { middle_(); } catch (...) { } }\n"
    "void before_() { strong Obj o = new Obj(); try { strong Obj p = new Obj(); throw 5; } catch (...) { } }\n"
    "void divide_(Int k) { strong Obj o = new Obj(); printf(\"%d\", 5 / k); }\n"
    "void error_() { try { divide_(0); } catch (...) { } }\n"
    "void rethrow_() { try { try { thrower_(); } catch (Int e) { strong Obj o = new Obj(); throw -1; } } catch (...) { } }\n"
    "void escaped_() { try { strong Obj o = made(); throw 5; } catch (...) { } }\n"
    "void plain_() { try { strong Obj o = new Obj(); } catch (...) { } }\n"
    "void later_() { strong Obj o; Int k = 1; o = new Obj(); throw 7; }\n"
    "void assigned_() { try { later_(); } catch (...) { } }\n"
    "void inner_() { Int k; try { strong Obj o = new Obj(); thrower_(); } catch (Obj e) { } }\n"
    "void passed_() { try { inner_(); } catch (...) { } }\n"
    "void run(Int way)\n"
    "{\n"
    "    switch (way) {\n"
    "    case 0: in_try_(); break;\n"
    "    case 1: callee_(); break;\n"
    "    case 2: two_(); break;\n"
    "    case 3: before_(); break;\n"
    "    case 4: error_(); break;\n"
    "    case 5: rethrow_(); break;\n"
    "    case 6: escaped_(); break;\n"
    "    case 7: plain_(); break;\n"
    "    case 8: assigned_(); break;\n"
    "    case 9: passed_(); break;\n"
    "    }\n"
    "}\n"
    "void check(Int way)\n"
    "{\n"
    "    run(way);\n"
    "    Int before = mem_total();\n"
    "    for (Int i = 0; i < 40; i++) { run(way); }\n"
    "    printf(\"%d\", mem_total() - before);\n"
    "}\n";

TEST_F(VynUnwinding, ThrowsKeepNothingOfTheCallsTheyLeave)
{
    const struct {
        int         way;
        const char* what;
    } cases[] = {
        {0, "an area made inside the try body, thrown in the same call"},
        {1, "a called function's strong local and area"},
        {2, "two calls left, with a strong local in a block of the outer one"},
        {3, "an area made before the try"},
        {4, "a machine error (division by zero) in a called function"},
        {5, "rethrown from a catch clause that made an object"},
        {6, "an area made for an object a called function returned"},
        {7, "no throw"},
        {8, "a strong function local assigned after the call's first statement"},
        {9, "an inner try whose clauses do not match passes the exception on"},
    };
    for (const auto& c : cases) {
        Run r = vyn(std::string(kWays) + "check(" + std::to_string(c.way) + ");");
        EXPECT_EQ(r.out, "0") << "way " << c.way << ": " << c.what << "\n" << r.err;
        EXPECT_EQ(r.status, 0) << "way " << c.way;
    }
}

// A thrown object lives until its catch is done: the strong local that held it in a call the throw
// leaves (or in a block of the try body) gives it up without deleting it, and the catching call's
// end deletes it (the destructor prints d and the field).
TEST_F(VynUnwinding, ThrownObjectsLiveUntilTheirCatchIsDone)
{
    const std::string e = "class E { Int v; void dtor() { printf(\"d%d \", v); } }\n";
    const std::string g = "void g() { try { f(); } catch (E x) { printf(\"c%d \", x.v); } printf(\"a \"); }\ng(); printf(\"end\");";
    expect_output({
        {e + "void f() { strong E o = new E(); o.v = 7; throw o; }\n" + g, "c7 a d7 end"},
        {e + "void f() { strong E o = new E(); o.v = 6; { strong E p = o; throw p; } }\n" + g, "c6 a d6 end"},
        {e + "void h() { strong E o = new E(); o.v = 5; throw o; }\nvoid f() { strong E k; h(); }\n" + g, "c5 a d5 end"},
        {e + "void h() { strong E o = new E(); o.v = 9; throw o; }\n"
             "void f() { try { h(); } catch (E y) { printf(\"m%d \", y.v); throw; } }\n" + g,
         "m9 c9 a d9 end"},
        {e + "void g() { try { strong E o = new E(); o.v = 8; throw o; } catch (E x) { printf(\"c%d \", x.v); } printf(\"a \"); }\n"
             "g(); printf(\"end\");",
         "c8 a d8 end"},
        {e + "void f() { E o = new E(); o.v = 4; throw o; }\n" + g, "c4 a end"},
        {e + "void f() { strong E o = new E(); o.v = 3; throw o; }\n"
             "void g() { try { f(); } catch (E x) { strong E k = x; printf(\"c%d \", k.v); } printf(\"a \"); }\ng(); printf(\"end\");",
         "c3 d3 a end"},
    });
}

// The object a catch took is given back once the catching call ends.
TEST_F(VynUnwinding, CaughtObjectsLeaveNothingBehind)
{
    Run r = vyn("class Obj { Int n; }\n"
                "void thrower() { strong Obj o = new Obj(); throw o; }\n"
                "Int catcher() { Int n = 0; try { thrower(); } catch (Obj e) { n = e.n + 1; } return n; }\n"
                "void check() {\n"
                "    catcher();\n"
                "    Int before = mem_total();\n"
                "    for (Int i = 0; i < 40; i++) { catcher(); }\n"
                "    printf(\"%d %d\", catcher(), mem_total() - before);\n"
                "}\n"
                "check();");
    EXPECT_EQ(r.out, "1 0") << r.err;
    EXPECT_EQ(r.status, 0);
}

}  // namespace
