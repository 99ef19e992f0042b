// Tasks saved by one `vyn` process and loaded by another: real scripts (tests/data/vyn/saved_tasks)
// with their objects carried by "TskSaveCb" and "TskLoadCb" written in Vyn, across processes and
// across builds whose code lies elsewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

namespace fs = std::filesystem;

class SavedTasks : public orvel::test::VynTextRun {
protected:
    void SetUp() override
    {
        for (const char* name : {"tasks.vyn", "save.vyn", "load.vyn"})
            fs::copy_file(fs::path(ORVEL_TEST_DATA) / "vyn/saved_tasks" / name, scratch_.path / name);
    }
    // Runs a build of the host ("vyn", "vyn_padded") on the arguments.
    Run host(const char* program, const std::string& args)
    {
        std::string command = "cd '" + scratch_.path.string() + "' && '" ORVEL_TEST_BIN "/run-i386' '" ORVEL_TEST_BIN
                              "/bin/" + program + "' " + args + " 2>stderr.txt";
        Run r;
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        char buffer[512];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
        int status = pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = orvel::test::read_file(scratch_ / "stderr.txt");
        return r;
    }
    // What a run printed after its tasks were saved (or loaded): from the line "--" on.
    static std::string continuation(const std::string& out)
    {
        std::size_t at = out.find("--\n");
        return at == std::string::npos ? std::string() : out.substr(at);
    }
    // Saves with one build and loads with another: the loader goes on exactly as the saver did,
    // every task ends, and a further exec of each runs nothing.
    void expect_same_continuation(const char* saver, const char* loader)
    {
        Run saved = host(saver, "save.vyn");
        ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
        std::string expected = continuation(saved.out);
        ASSERT_NE(expected.find("leaf k=3 i=1"), std::string::npos) << saved.out;
        ASSERT_NE(expected.find("top k=3 r=32\nended -1 -1 -1\nend\n"), std::string::npos) << saved.out;
        EXPECT_EQ(saved.out.find("error"), std::string::npos) << saved.out;
        Run loaded = host(loader, "load.vyn");
        EXPECT_EQ(continuation(loaded.out), expected) << loaded.out;
        EXPECT_EQ(loaded.status, 0) << loaded.err;
    }
};

using SavedTaskResume = SavedTasks;
using SaveAcrossBuilds = SavedTasks;

// Three tasks suspended one, two and three calls deep, with numbers of every basic type, C strings,
// Strings, arrays and objects in their frames.
TEST_F(SavedTaskResume, ThreeTasksGoOnInANewProcessAsInTheProcessThatSavedThem)
{
    expect_same_continuation("vyn", "vyn");
}

// The continuations of the machine the images return into (the end of a task started by exec)
// are stored by kind, not by address: a build whose code moved loads them.
TEST_F(SaveAcrossBuilds, ASaveOfVynLoadsInABuildWithItsCodeMoved)
{
    expect_same_continuation("vyn", "vyn_padded");
    expect_same_continuation("vyn_padded", "vyn");
}

}  // namespace
