// Tasks run from scripts through the vyn host: `exec` of a task, `suspend` back to the exec that
// ran it, and the data stack left balanced by both.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynTasks = orvel::test::VynTextRun;

// A suspension returns to the exec that ran the task; the next exec resumes after it. As
// statements neither leaves a value to drop, at top level and in a function body alike.
TEST_F(VynTasks, SuspendReturnsToTheExecAndTheNextExecResumes)
{
    const char* const once = "void job(int a) { printf(\"job %d\\n\", a); } ";
    const char* const twice = "void job(int a) { printf(\"job %d\\n\", a); suspend; printf(\"again %d\\n\", a); } ";
    const char* const loop = "void job(int a) { for (int i = 0; i < 3; i++) { printf(\"%d.%d\\n\", a, i); suspend; } } ";
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {std::string(once) + "Task t = new Task(&job, 4); exec t; printf(\"end\\n\");", "job 4\nend\n"},
        {std::string(once) + "void go() { Task t = new Task(&job, 5); exec t; printf(\"in\\n\"); } go(); printf(\"end\\n\");",
         "job 5\nin\nend\n"},
        {std::string(twice) + "Task t = new Task(&job, 4); exec t; printf(\"mid\\n\"); exec t; printf(\"end\\n\");",
         "job 4\nmid\nagain 4\nend\n"},
        {std::string(twice) + "void go() { Task t = new Task(&job, 6); exec t; printf(\"mid\\n\"); exec t; printf(\"in\\n\"); }"
                              " go(); printf(\"end\\n\");",
         "job 6\nmid\nagain 6\nin\nend\n"},
        // The fourth exec ends the loop; a fifth finds the task ended and runs nothing.
        {std::string(loop) + "Task t = new Task(&job, 2); exec t; exec t; exec t; exec t; exec t; printf(\"end\\n\");",
         "2.0\n2.1\n2.2\nend\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// The arguments of `new Task(&f, ...)` travel as one array cell, however many there are (none too).
TEST_F(VynTasks, TaskArgumentsReachTheRoutineWhateverTheirNumber)
{
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"void job() { printf(\"job\\n\"); } void go() { Task t = new Task(&job); exec t; printf(\"in\\n\"); } go();", "job\nin\n"},
        {"void job() { printf(\"job\\n\"); } Task t = new Task(&job); exec t; printf(\"end\\n\");", "job\nend\n"},
        {"void job(int a, int b, int c) { printf(\"%d %d %d\\n\", a, b, c); } void go() { Task t = new Task(&job, 1, 2, 3); exec t; }"
         " go(); Task u = new Task(&job, 4, 5, 6); exec u;",
         "1 2 3\n4 5 6\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

}  // namespace
