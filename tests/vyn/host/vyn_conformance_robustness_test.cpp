// Scripts that hand the system wrong values stop with its own error report, never a crash: task
// words given a value that is not a task, a call without result as a variable argument.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceRobustness = orvel::test::VynTextRun;

// A number, a string or a function record where a task is expected (the task words, the methods
// of Task, a TaskStack) is a NULL pointer error, at top level and inside a function; live tasks
// keep working.
TEST_F(VynConformanceRobustness, TaskWordsRefuseValuesThatAreNotTasks)
{
    expect_report({
        {"void job() {} $TSK_START(&job, 2);", "NULL pointer"},
        {"void job() {} void f() { $TSK_START(&job, \"abc\"); } f();", "NULL pointer"},
        {"void job() {} Task t = new Task(&job); $TSK_START(t, &job, \"abc\");", "NULL pointer"},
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
        {"void job() {} push(5); Task t = $TSK_FNC(&job);", "NULL pointer"},
        {"Univ u = \"x\"; Task t = u; t.abort();", "NULL pointer"},
        {"Univ u = \"x\"; Task t = u; t.sched_append(1);", "NULL pointer"},
        {"Univ u = 12345678; Task t = u; printf(\"%d\\n\", t.sched_prior());", "NULL pointer"},
        {"TaskStack s = new TaskStack(); Univ u = \"x\"; s.push(u);", "NULL pointer"},
    });
    expect_output({
        {"Task t = Task::current(); printf(\"%d %d %d\\n\", t.is_terminated(), t.is_suspended(), t.owner());", "0 0 0\n"},
        {"Task t = Task::current(); t.set_owner(Task::main()); printf(\"%d\\n\", t.owner() == Task::main());", "-1\n"},
    });
}

// The fields of a class derived from Task live in the task's own block: a variable holding no task
// reports the NULL pointer at top level (inside a function the plain word reads through it and
// the access violation is reported).
TEST_F(VynConformanceRobustness, TaskClassFieldsOfNoTask)
{
    expect_report({
        {"class W : Task { Int32 n; }; W a; a.n = 5;", "NULL pointer"},
        {"class W : Task { Int32 n; }; W a; printf(\"%d\\n\", a.n);", "NULL pointer"},
        {"class W : Task { Int32 n; }; void f() { W a; a.n = 5; } f();", "access violation"},
    });
}

// A call of a function without result has no value to pass as a '...' argument: the compiler
// refuses it before anything runs; calls with results still pass theirs.
TEST_F(VynConformanceRobustness, VoidCallsAreNoVariableArguments)
{
    expect_report({
        {"void v() {} printf(\"%d\\n\", v());",
         "error C0101: type of argument 2 in call of function \"extern printf(const CString, ...)\": \"Void\" has no value"},
        {"void v() {} void f() { printf(\"%d %d\\n\", 1, v()); } printf(\"compiled\\n\"); f();",
         "type of argument 3 in call of function"},
        {"void v() {} String s = str_printf(\"%d\", v());", "\"Void\" has no value"},
    });
    EXPECT_EQ(vyn("void v() {} void f() { printf(\"%d\\n\", v()); } printf(\"compiled\\n\"); f();").out.find("compiled"),
              std::string::npos);
    expect_output({
        {"Int32 w() { return 4; } printf(\"%d\\n\", w());", "4\n"},
        {"Int32, Int32 fnc two() { return 3, 4; } printf(\"%d %d\\n\", two());", "3 4\n"},
    });
}

}  // namespace

// An extern bound to an address with no code behind it: the call faults at that address, and the
// fault is the calling script's access violation, not the end of the process.
TEST_F(VynConformanceRobustness, ExternsBoundToNoCodeFaultAsAccessViolations)
{
    expect_report({
        {"extern void f(void) new 4096; printf(\"a\\n\"); f(); printf(\"b\\n\");", "error C0249: access violation"},
        {"extern void f(void) new 4096; void g() { f(); } g();", "error C0249: access violation"},
    });
    expect_output({
        {"extern Int32 f(Int32 a) new 4096; void g() { try { Int32 x = f(3); } catch (Int32 e) { printf(\"e %d\\n\", e); } } "
         "g(); g(); printf(\"c\\n\");",
         "e -249\ne -249\nc\n"},
    });
}
