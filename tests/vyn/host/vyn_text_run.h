// Fixture of the host tests that run `vyn` in a scratch folder (a text with -e, or arguments):
// standard output, standard error and the exit status.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <sys/wait.h>

#include "tests/test_files.h"

namespace orvel::test {

class VynTextRun : public ::testing::Test {
protected:
    struct Run {
        std::string out, err;
        int         status;
    };
    Run vyn(const std::string& text)
    {
        write("t.txt", text);
        return vyn_args("-e \"$(cat t.txt)\"");
    }
    // args are passed to the shell as they are (quote them).
    Run vyn_args(const std::string& args)
    {
        std::string command = "cd '" + scratch_.path.string() + "' && '" ORVEL_TEST_BIN "/run-i386' '" ORVEL_TEST_BIN
                              "/bin/vyn' " + args + " 2>stderr.txt";
        Run r;
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        char buffer[512];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
        int status = pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = read_file(scratch_ / "stderr.txt");
        return r;
    }
    void write(const std::string& name, const std::string& text) { write_file(scratch_ / name, text); }

    // A script text and what it prints: the whole of standard output, or a part of the report.
    struct Case {
        std::string text;
        std::string out;
    };
    // Each text prints exactly its output, nothing on standard error, and exits 0.
    void expect_output(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases) {
            Run r = vyn(c.text);
            EXPECT_EQ(r.out, c.out) << c.text;
            EXPECT_EQ(r.err, "") << c.text;
            EXPECT_EQ(r.status, 0) << c.text;
        }
    }
    // Each text stops with the report (a substring of the output) and exit status 1.
    void expect_report(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases) {
            Run r = vyn(c.text);
            EXPECT_NE(r.out.find(c.out), std::string::npos) << c.text << "\n" << r.out;
            EXPECT_EQ(r.status, 1) << c.text;
        }
    }
    ScratchFolder scratch_;
};

}  // namespace orvel::test
