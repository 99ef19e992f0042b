// Errors of running code as exceptions: a machine error that a native word raises reaches the
// catches of an enclosing try block like one of compiled code; an exception that nothing catches
// ends the run with its error code, in a task as in the main program.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynThrownErrors = orvel::test::VynTextRun;

TEST_F(VynThrownErrors, MachineErrorsOfNativeWordsReachTheirCatches)
{
    expect_output({
        {"void f() { int[] none; try { int x = none[1]; } catch (int c) { printf(\"c %d\\n\", c); } } f();", "c -69\n"},
        {"void f() { int[] none; try { none[0] = 5; } catch (int c) { printf(\"c %d\\n\", c); } } f();", "c -69\n"},
        {"void f() { int[] none; try { none[0] = 5; } catch (...) { printf(\"all\\n\"); } } f();", "all\n"},
        // A bit array's element, and a caller's try block.
        {"void g() { Bit[] none; none[3] = 1; } void f() { try { g(); } catch (int c) { printf(\"c %d\\n\", c); } } f();",
         "c -69\n"},
        // The run goes on after the catch, with the function's state whole.
        {"Int32 f(Int32 k) { int[] none; Int32 r = k; try { r = none[0]; } catch (...) { r = r + 1; } return r; }"
         " printf(\"%d %d\\n\", f(1), f(41));",
         "2 42\n"},
    });
    // Without a try block the error is reported and ends the run, as before.
    Run r = vyn("void f() { int[] none; none[0] = 5; } f();");
    EXPECT_NE(r.out.find("error C0069: NULL pointer"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "result -69\n");
}

// A print word's format that is no text (an unset CString or String, an unreadable address) is
// the NULL pointer error, which the catches of an enclosing try take; the run goes on.
TEST_F(VynThrownErrors, APrintFormatThatIsNoTextReachesTheCatches)
{
    expect_output({
        {"void f() { try { CString c; printf(c); } catch (int e) { printf(\"c %d\\n\", e); } printf(\"on\\n\"); } f();",
         "c -69\non\n"},
        {"void f() { try { String s; String t = str_printf(s); } catch (...) { printf(\"all\\n\"); } } f();", "all\n"},
        {"void f() { try { String s; String t = s.printf(1); } catch (int e) { printf(\"m %d\\n\", e); } } f();", "m -69\n"},
        {"void f() { try { Univ u = 0x7FFF0000; dos_printf(u); } catch (int e) { printf(\"d %d\\n\", e); } } f();", "d -69\n"},
    });
    Run r = vyn("void f() { CString c; printf(c); printf(\"after\\n\"); } f();");
    EXPECT_NE(r.out.find("error C0069: NULL pointer"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("after"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "result -69\n");
}

// The debug address check throws its text as an exception: a try block's text catch takes it and
// the run goes on; a good address passes; without a try block it is reported and ends the run.
TEST_F(VynThrownErrors, DebugAddressCheckThrowsItsText)
{
    const char* const check = "#pragma debug(on)\nvoid f(Ptr p) { try { chk_addr(p); printf(\"no\\n\"); } "
                              "catch (CString s) { printf(\"S %s\\n\", s); } String t = \"x\"; chk_addr(t); printf(\"ok\\n\"); } ";
    expect_output({
        {std::string(check) + "f(Ptr(8));", "S incorrect object address (0x00000008)\nok\n"},
        {std::string(check) + "f(Ptr(0x12345));", "S incorrect object address (0x00012345)\nok\n"},
    });
    Run r = vyn("#pragma debug(on)\nvoid f(Ptr p) { chk_addr(p); printf(\"after\\n\"); } f(Ptr(8));");
    EXPECT_NE(r.out.find("error C0101: incorrect object address (0x00000008)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("after"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "result -101\n");
}

// A code thrown by the script carries no message argument: its report is the one it gives in a
// fresh run, whatever machine error was caught before it. A rethrow keeps the caught error's.
TEST_F(VynThrownErrors, AThrownCodeTakesNoArgumentOfAnEarlierError)
{
    const char* const earlier[] = {
        "void g(); void h() { try { g(); } catch (...) { } } h(); ",
        "class A { int x; } void h() { Univ u = new A; try { u.nosuch(); } catch (...) { } } h(); ",
    };
    for (const char* code : {"-109", "-4"}) {
        std::string thrower = std::string("void f() { throw ") + code + "; } f();";
        Run fresh = vyn(thrower);
        ASSERT_EQ(fresh.status, 1) << thrower;
        for (const char* before : earlier) {
            Run r = vyn(before + thrower);
            EXPECT_EQ(r.out, fresh.out) << before << thrower;
            EXPECT_EQ(r.err, fresh.err) << before << thrower;
        }
    }
    expect_report({
        {"void g(); void f() { try { g(); } catch (String s) { } } f();", "undefined word \"g\" (unresolved forward reference)"},
    });
}

TEST_F(VynThrownErrors, UncaughtThrowsEndTheRunWithTheirCode)
{
    struct Case {
        const char* text;
        const char* report;
        const char* err;
    };
    const char* const task = "Task t = new Task; t.start(w); exec t; printf(\"after\\n\");";
    const Case cases[] = {
        {"throw \"boo\";", "error C0101: boo", "result -101\n"},
        {"void w() { throw \"boo\"; } w();", "error C0101: boo", "result -101\n"},
        {"void w() { throw 5; } w();", "error C0005: unknown error", "result -101\n"},
        {"void w() { throw -7; } w();", "error C0007", "result -7\n"},
        // A code of 0 or above never reads as the script's exit (3).
        {"void w() { throw 3; } w();", "error C0003", "result -101\n"},
    };
    for (const Case& c : cases) {
        Run r = vyn(c.text);
        EXPECT_NE(r.out.find(c.report), std::string::npos) << c.text << "\n" << r.out;
        EXPECT_EQ(r.err, c.err) << c.text;
        EXPECT_EQ(r.status, 1) << c.text;
        // The same throw in a task.
        std::string in_task = std::string(c.text).substr(0, std::string(c.text).rfind("w();")) + task;
        if (in_task.find("void w()") == std::string::npos) continue;
        r = vyn(in_task);
        EXPECT_NE(r.out.find(c.report), std::string::npos) << in_task << "\n" << r.out;
        EXPECT_EQ(r.out.find("after"), std::string::npos) << in_task;
        EXPECT_EQ(r.err, c.err) << in_task;
    }
}

}  // namespace
