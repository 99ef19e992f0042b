// extern declarations through the vyn host: the reports, results and exit status.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynExternChecks = orvel::test::VynTextRun;

TEST_F(VynExternChecks, DeclarationsThatCannotBind)
{
    struct Case {
        const char* text;
        // The two parts are searched for separately, so the text between them is not checked; in
        // the last case that is the quoted name.
        const char* out[2];   // parts of standard output
    };
    const Case cases[] = {
        {"extern int f2(int a) { return a; }", {"extern function \"f2\"", " can not have VYN body"}},
        {"extern int nosuch(int a);", {"extern C function \"nosuch\"", " is not found"}},
        {"extern int puts(CString s);", {"extern C function \"puts\"", " is not found"}},   // libc: never bound
        {"extern void f3(int a) new nosuch3;", {"old name of renamed C function \"", "\" is not found"}},
    };
    for (const Case& c : cases) {
        Run r = vyn(c.text);
        for (const char* part : c.out) EXPECT_NE(r.out.find(part), std::string::npos) << c.text << "\n" << r.out;
        // Standard error is compared whole, so the report must stay on standard output and leave
        // only this result line, the same for every case.
        EXPECT_EQ(r.err, "result -101\n") << c.text;
        EXPECT_EQ(r.status, 1) << c.text;
    }
}

TEST_F(VynExternChecks, RegisteredNativesAreCalled)
{
    // `debug` is declared under another name but never called: a failed binding would show as a
    // report in the output and a nonzero status.
    Run r = vyn("extern UInt32 fix_sin(UInt32 angle); extern void debug(void) new $debug_on;"
                "printf(\"%u\\n\", fix_sin(512));");
    EXPECT_EQ(r.out, "65534\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
