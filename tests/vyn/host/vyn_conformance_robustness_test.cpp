// Scripts that hand the system wrong values stop with its own error report, never a crash: task
// words given a value that is not a task.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceRobustness = orvel::test::VynTextRun;

// A number, a string or a function record where a task is expected is a NULL pointer error, at
// top level and inside a function; live tasks keep working.
TEST_F(VynConformanceRobustness, TaskWordsRefuseValuesThatAreNotTasks)
{
    expect_report({
        {"void job() {} $TSK_START(&job, 2);", "NULL pointer"},
        {"void job() {} void f() { $TSK_START(&job, \"abc\"); } f();", "NULL pointer"},
        {"$EXEC_TSK(2);", "NULL pointer"},
        {"void f() { Univ u = \"text\"; $EXEC_TSK(u); } f();", "NULL pointer"},
        {"printf(\"%d\\n\", $TskSuspended(0x7000000));", "NULL pointer"},
        {"printf(\"%d\\n\", $TskSkiped(\"x\"));", "NULL pointer"},
        {"printf(\"%d\\n\", $TskTerminated(\"x\"));", "NULL pointer"},
        {"printf(\"%d\\n\", $TSK_OWNER(0x7000000));", "NULL pointer"},
        {"$TskSetOwner(\"x\", Task::current());", "NULL pointer"},
        {"$TskSetOwner(Task::current(), \"x\");", "NULL pointer"},
        {"$TSK_CLR(7);", "NULL pointer"},
        {"$TskSetCurr(\"s\");", "NULL pointer"},
    });
    expect_output({
        {"Task t = Task::current(); printf(\"%d %d %d\\n\", t.is_terminated(), t.is_suspended(), t.owner());", "0 0 0\n"},
        {"Task t = Task::current(); t.set_owner(Task::main()); printf(\"%d\\n\", t.owner() == Task::main());", "-1\n"},
    });
}

}  // namespace
