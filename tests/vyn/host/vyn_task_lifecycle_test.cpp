// The lives of script tasks through the vyn host: how an error ends a task, what deleting one
// frees, and how tasks behave in scheduling passes and top-level loops.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using TaskErrors = orvel::test::VynTextRun;

// An error that a catch function takes ends the task it stopped, as an uncaught one would: the
// next exec runs nothing (the task does not start again), and the program goes on in its own task.
TEST_F(TaskErrors, ATaskWhoseErrorACatchFunctionTookHasEnded)
{
    Run r = vyn("catch (String e) { printf(\"caught\\n\"); } Int32 z = 0;"
                "void job() { printf(\"start\\n\"); suspend; Int32 q = 7 / z; printf(\"after\\n\"); }"
                "Task t = new Task(&job); exec t; exec t; printf(\"ended %d\\n\", t.is_terminated());"
                "exec t; exec t; printf(\"end\\n\");");
    EXPECT_EQ(r.out, "start\ncaught\nended -1\nend\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
