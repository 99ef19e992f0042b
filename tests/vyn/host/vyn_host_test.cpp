// The vyn host as a user runs it: in a scratch folder, through the launcher; standard output,
// standard error and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

class VynHost : public orvel::test::VynTextRun {
protected:
    using HostRun = Run;
    HostRun vyn(const std::string& args) { return vyn_args(args); }
};

// The usage text of `vyn`.
#define USAGE "usage: vyn FILE.vyn...\n       vyn -e 'TEXT'\n       vyn -h | --help\n"

TEST_F(VynHost, TextsGiveTheirReportsResultsAndStatus)
{
    struct Case {
        const char* args;
        const char* out;   // the whole of standard output
        const char* err;
        int         status;
    };
    const Case cases[] = {
        {"-e ''", "", "", 0},
        {"-e ')'", "error C0136: unexpected ')'\n", "result -136\n", 1},
        {"-e '}'", "error C0116: unexpected '}'\n", "result -116\n", 1},
        {"-e ':'", "error C0119: unexpected ':'\n", "result -119\n", 1},
        {"-e 'static static x;'",
         "error C0101: word \"static\" is used twice or is not compatible with previous prefix\n", "result -101\n", 1},
        {"-e 'namespace N {'", "error C0101: unterminated namespace \"N\", expected '}'\n", "result -101\n", 1},
        {"-e 'namespace N {} N x;'", "error C0101: expected '::' or '.' after namespace \"N\"\n", "result -101\n", 1},
        {"-e '#pragma nope'", "warning W0001: 'pragma \"nope\" not found\n", "", 0},
        {"-e '#include \"nofile\"'", "error C0101: include file \"nofile\" not found\n", "result -101\n", 1},
        {"-e '#import \"../x\"'", "error C0101: include file \"../x\" not found\n", "result -101\n", 1},
        {"nofile.vyn", "error C0101: include file \"nofile.vyn\" not found\n", "result -101\n", 1},
        // The usage: asked for on standard output; for an unknown option on standard error.
        {"--help", USAGE, "", 0},
        {"-h", USAGE, "", 0},
        {"--nope", "", "vyn: unknown option '--nope'\n" USAGE, 2},
        {"a.vyn -x", "", "vyn: unknown option '-x'\n" USAGE, 2},
    };
    for (const Case& c : cases) {
        HostRun r = vyn(c.args);
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(r.status, c.status) << c.args;
    }
}

TEST_F(VynHost, FilesRunInTurnUntilOneFails)
{
    write("a.vyn", "namespace N { }\n");
    write("b.vyn", "N::q;\n");
    write("c.vyn", ")\n");
    HostRun r = vyn("a.vyn b.vyn c.vyn");
    std::string prefix = "b.vyn(1) : error C0101: ";
    std::size_t at = r.out.find(prefix + "namespace \"N\" has no object \"q\"");
    EXPECT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("C0136"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "result -101\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(vyn("a.vyn").status, 0);
}

// Modules: dynamic ones from bin/VYN_DLL beside the host, their exit entries at shutdown; the
// built-in ones by name; reports on standard output.
TEST_F(VynHost, ModulesOfUsingAndImport)
{
    struct Case {
        const char* args;
        const char* out;
        const char* err;
        int         status;
    };
    const Case cases[] = {
        {"-e 'using foo;'", "foo exit\n", "", 0},
        {"-e 'using foo, foo;'", "foo exit\n", "", 0},
        {"-e '#import \"foo\"'", "foo exit\n", "", 0},
        {"-e 'using io; using str;'", "", "", 0},
        {"-e '#import \"io\" using io;'", "", "", 0},
        {"-e 'using bad;'", "error C0101: can't find function 'bar' in dynamic module 'bad'\n", "result -101\n", 1},
        {"-e 'using nope;'", "error C0101: DLL-library \"vynnope.so\" or module \"nope\" not found\n", "result -101\n", 1},
        {"-e 'using ;'", "error C0101: expected name of imported module or namespace) \n", "result -101\n", 1},
    };
    for (const Case& c : cases) {
        HostRun r = vyn(c.args);
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(r.status, c.status) << c.args;
    }
}

TEST_F(VynHost, BackslashesOfAnIncludedPathBecomeSlashes)
{
    std::filesystem::create_directory(scratch_.path / "sub");
    write("sub/inc.vyn", "using io;\n");
    HostRun r = vyn("'sub\\inc.vyn'");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Nesting deep enough to exhaust the compiler's stack is an error of the text, not a crash.
TEST_F(VynHost, DeeplyNestedExpressionsAreTooComplexNotACrash)
{
    auto nested = [](int depth) {
        return "Int32 x = " + std::string(depth, '(') + "1" + std::string(depth, ')') + "; printf(\"%d\\n\", x);\n";
    };
    write("shallow.vyn", nested(100));
    HostRun r = vyn("shallow.vyn");
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.status, 0);
    write("deep.vyn", nested(20000));
    r = vyn("deep.vyn");
    EXPECT_NE(r.out.find("error C0140: expression is too complex, use local variables"), std::string::npos);
    EXPECT_EQ(r.err, "result -140\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
