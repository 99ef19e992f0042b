// The vyn host as a user runs it: in a scratch folder, through the launcher; standard output,
// standard error and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/test_files.h"

namespace {

struct HostRun {
    std::string out;
    std::string err;
    int         status;
};

class VynHost : public ::testing::Test {
protected:
    // args are passed to the shell as they are (quote them).
    HostRun vyn(const std::string& args)
    {
        std::string command = "cd '" + scratch_.path.string() + "' && '" ORVEL_TEST_BIN "/run-i386' '" ORVEL_TEST_BIN
                              "/bin/vyn' " + args + " 2>stderr.txt";
        HostRun r;
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        char buffer[512];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
        int status = pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = orvel::test::read_file(scratch_ / "stderr.txt");
        return r;
    }
    void write(const std::string& name, const std::string& text) { orvel::test::write_file(scratch_ / name, text); }

    orvel::test::ScratchFolder scratch_;
};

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

}  // namespace
