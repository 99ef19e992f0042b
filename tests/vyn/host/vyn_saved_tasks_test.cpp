// Tasks saved by one `vyn` process and loaded by another: real scripts (tests/data/vyn/saved_tasks)
// with their objects carried by "TskSaveCb" and "TskLoadCb" written in Vyn, across processes and
// across builds whose code lies elsewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
        // The second task's error is caught by the try frame of its saved outermost frame.
        ASSERT_NE(expected.find("top k=2 caught 42\n"), std::string::npos) << saved.out;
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

// Damaged copies of the real save (bench/save_mutations, a short run): every copy loads and runs
// or is refused; none crashes or hangs the tool, and some load (the check refuses only damage).
TEST_F(SavedTaskResume, DamagedCopiesOfARealSaveLoadOrAreRefused)
{
    Run saved = host("vyn", "save.vyn");
    ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
    std::string command = "cd '" + scratch_.path.string() + "' && '" ORVEL_TEST_BIN "/run-i386' '" ORVEL_TEST_BIN
                          "/bench/save_mutations' tasks.vyn 2000 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::size_t at = out.find("2000 mutations (seed ");
    ASSERT_NE(at, std::string::npos) << out;
    at = out.find("): ", at);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_GT(std::atol(out.c_str() + at + 3), 0) << out;
}

}  // namespace

namespace {

using SaveTemporaryFiles = orvel::test::VynTextRun;

// The temporary files "<name>.<pid>.tmp" in the folder.
std::vector<std::string> temporaries(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".tmp") found.push_back(e.path().filename().string());
    return found;
}

const char* const kCounter = "using io;\n#pragma saveable(on)\nvoid count() { for (Int32 i = 0; i < 3; i++) { suspend; } }\n"
                             "#pragma saveable(off)\nvoid plain() { suspend; }\n";

// A save that fails (refused, or the script stops between `<<` and `fclose`, or ends without
// `fclose`) leaves no temporary file, and the earlier save as it was.
TEST_F(SaveTemporaryFiles, NoneStaysAfterAFailedOrUnclosedSave)
{
    write("task.sav", "earlier");
    const char* const cases[] = {
        "Task t = new Task(&plain); exec t; SysFile f = fopen(\"task.sav\", \"wbs\"); f << t; fclose(f);",
        "Task t = new Task(&count); exec t; SysFile f = fopen(\"task.sav\", \"wbs\"); f << t; Pt p; p.x = 1; fclose(f);",
        "Task t = new Task(&count); exec t; SysFile f = fopen(\"task.sav\", \"wbs\"); f << t;",
    };
    for (const char* text : cases) {
        Run r = vyn(std::string(kCounter) + "class Pt { Int32 x; }\n" + text);
        EXPECT_EQ(temporaries(scratch_.path), std::vector<std::string>{}) << text << "\n" << r.out;
        EXPECT_EQ(orvel::test::read_file(scratch_ / "task.sav"), "earlier") << text;
    }
}

// A temporary file of a process that no longer runs (killed while saving) goes with the next save
// of that name; one of a running process stays.
TEST_F(SaveTemporaryFiles, TheNextSaveRemovesThoseOfEndedProcesses)
{
    pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    std::string stale = "task.sav." + std::to_string(ended) + ".tmp";
    std::string running = "task.sav." + std::to_string(::getpid()) + ".tmp";
    write(stale, "half");
    write(running, "half");
    write("other.sav." + std::to_string(ended) + ".tmp", "half");
    Run r = vyn(std::string(kCounter) + "Task t = new Task(&count); exec t; SysFile f = fopen(\"task.sav\", \"wbs\"); f << t; fclose(f);");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(scratch_.path / stale));
    EXPECT_TRUE(fs::exists(scratch_.path / running));
    EXPECT_TRUE(fs::exists(scratch_.path / ("other.sav." + std::to_string(ended) + ".tmp")));
    EXPECT_TRUE(fs::exists(scratch_.path / "task.sav"));
}

using SavedScheduledTasks = orvel::test::VynTextRun;

const char* const kJob = "using io;\n#pragma saveable(on)\n"
                         "void job(Int32 k) { for (Int32 i = 0; i < 3; i++) { printf(\"job %d.%d\\n\", k, i); suspend; } }\n"
                         "#pragma saveable(off)\n";

// A loaded task on the sched list takes part in the passes of `exec all` like any other: it
// suspends back to the pass, runs to its end, and the program goes on.
TEST_F(SavedScheduledTasks, ALoadedTaskRunsInPassesToItsEnd)
{
    write("save.vyn", std::string(kJob) + "void go() { Task t = new Task(&job, 1); t.sched_append(0); exec all;"
                                          " SysFile f = fopen(\"s.sav\", \"wbs\"); f << t; fclose(f); } go();\n");
    Run r = vyn_args("save.vyn");
    ASSERT_EQ(r.out, "job 1.0\n");
    ASSERT_EQ(r.status, 0) << r.err;
    write("load.vyn", std::string(kJob) + "void go() { Task t; SysFile f = fopen(\"s.sav\", \"rbs\"); f >> t; fclose(f);"
                                          " for (Int32 i = 0; i < 4; i++) { exec all; printf(\"pass %d\\n\", i); } } go();"
                                          " printf(\"end\\n\");\n");
    r = vyn_args("load.vyn");
    EXPECT_EQ(r.out, "job 1.1\npass 0\njob 1.2\npass 1\npass 2\npass 3\nend\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// What a task record cannot carry is refused by name: the routine of a task prepared but not
// started, and the fields of an instance of a class derived from Task.
TEST_F(SavedScheduledTasks, TasksTheRecordCannotCarryAreRefused)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"void go() { Task u = new Task(&job, 2); SysFile f = fopen(\"s.sav\", \"wbs\"); f << u; fclose(f); } go();",
         "' prepared but not started"},
        {"class Worker : Task { Int32 n; } void go() { Worker w = new Worker(&job, 1); exec w;"
         " SysFile f = fopen(\"s.sav\", \"wbs\"); f << w; fclose(f); } go();",
         "' of class 'Worker' derived from Task"},
    };
    for (const auto& c : cases) {
        Run r = vyn(std::string(kJob) + c.text);
        EXPECT_NE(r.out.find("cannot save task '"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("result -"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(scratch_.path / "s.sav"));
    }
}

using ChangedProgramLoads = orvel::test::VynTextRun;

// A task saved in "count", which calls "twice", loads only into a program whose functions still
// fit its frames: a callee that became a variable or changed its parameters, and a function
// whose locals were reordered, refuse the load with a negative result and run nothing; the same
// program, or one without "count", resumes it.
TEST_F(ChangedProgramLoads, AChangedFunctionRefusesTheLoad)
{
    auto count = [](const char* locals) {
        return std::string("#pragma saveable(on)\nInt32 count(Int32 n) { ") + locals +
               " for (Int32 i = 1; i <= n; i++) { printf(\"n=%d %d %d\\n\", twice(i), a, b); suspend; } return 0; }\n"
               "#pragma saveable(off)\n";
    };
    const std::string twice = "Int32 twice(Int32 x) { return 2 * x; }\n";
    const std::string load = "Task t; SysFile f = fopen(\"c.sav\", \"rbs\"); f >> t; fclose(f); exec t; exec t; printf(\"end\\n\");\n";
    write("save.vyn", "using io;\n" + twice + count("Int32 a = 10; Int32 b = 20;") +
                          "Task t = new Task(&count, 3); exec t; SysFile f = fopen(\"c.sav\", \"wbs\"); f << t; fclose(f);\n");
    Run r = vyn_args("save.vyn");
    ASSERT_EQ(r.out, "n=2 10 20\n");
    const struct {
        std::string program;
        const char* out;   // what the load prints: the refusal, or the resumed task's lines
    } cases[] = {
        {"Int32 twice = 5;\n", "cannot load task: cannot relink 'twice' (no longer a function of the saved parameters)"},
        {"Int32 twice(Double x) { return 3; }\n", "cannot load task: cannot relink 'twice' (no longer a function of the saved parameters)"},
        {twice + count("Int32 b = 20; Int32 a = 10;"), "cannot load task: function 'count' changed since the save: its locals changed"},
        {twice + "Int32 count(Int32 n, Int32 m) { Int32 a = 10; Int32 b = 20; return 0; }\n",
         "cannot load task: function 'count' changed since the save: its parameters or results changed"},
        {"Int32 count = 1;\n" + twice, "cannot load task: 'count' is no longer a function"},
        {twice + count("Int32 a = 10; Int32 b = 20;"), "n=4 10 20\nn=6 10 20\nend\n"},
        {"Int32 twice(Int32 x) { return 3 * x; }\n", "n=6 10 20\nn=9 10 20\nend\n"},
    };
    for (const auto& c : cases) {
        write("load.vyn", "using io;\n" + c.program + load);
        r = vyn_args("load.vyn");
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.program << "\n" << r.out;
        if (std::string(c.out).find("cannot") == 0) {
            EXPECT_EQ(r.out.find("n="), std::string::npos) << c.program << "\n" << r.out;
            EXPECT_NE(r.err.find("result -"), std::string::npos) << c.program << "\n" << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << c.program << "\n" << r.err;
        }
    }
}

}  // namespace
