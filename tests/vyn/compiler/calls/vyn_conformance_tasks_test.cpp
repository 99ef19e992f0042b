// The task expressions that prepare a call on an existing task: `task fnc(tsk, f, args)` and
// `tsk task fnc(f, args)`; the next exec runs the prepared call, at top level and in a function.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceTasks = orvel::test::VynTextRun;

TEST_F(VynConformanceTasks, TaskFncPreparesTheCallThatTheNextExecRuns)
{
    const char* const job = "void job(int a, int b) { printf(\"job %d %d\\n\", a, b); } ";
    const char* const body = "Task t = new Task(&job, 1, 2); task t fnc(&job, 5, 6); exec t; task fnc(t, &job, 7, 8); exec t; "
                             "Task u = task fnc(t, &job, 3, 4); printf(\"%d\\n\", u == t); exec u;";
    expect_output({
        {std::string(job) + body, "job 5 6\njob 7 8\n-1\njob 3 4\n"},
        {std::string(job) + "void go() { " + body + " } go();", "job 5 6\njob 7 8\n-1\njob 3 4\n"},
    });
}

}  // namespace
