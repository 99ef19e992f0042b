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

// `Task::abort_current()` ends the running task at once and leaves the threaded code: the
// statement that ran it ends there, and the program goes on in its own task, which is current and
// not suspended; the ended task runs nothing at its next exec.
TEST_F(TaskErrors, AbortCurrentEndsTheTaskAndTheProgramGoesOnInItsOwnTask)
{
    const std::string job = "void job() { printf(\"in\\n\"); Task::abort_current(); printf(\"never\\n\"); }";
    const std::string state = "printf(\"%d %d %d\\n\", t.is_terminated(), Task::current() == Task::main(), Task::main().is_suspended());";
    expect_output({
        {job + "Task t = new Task(&job); exec t; " + state + " exec t; printf(\"end\\n\");", "in\n-1 -1 0\nend\n"},
        {job + "Task t; void go() { t = new Task(&job); exec t; printf(\"never\\n\"); } go(); " + state + " exec t;"
               " printf(\"end\\n\");",
         "in\n-1 -1 0\nend\n"},
    });
}

// `Task::abort()` (or `sched_del()`) applied to the running task is carried out when control
// leaves it: the task is then terminated, so a loop waiting for that ends, and it runs no more.
TEST_F(TaskErrors, AnAbortOfTheRunningTaskTerminatesItWhenControlLeavesIt)
{
    expect_output({
        {"void job() { printf(\"in\\n\"); Task::current().abort(); printf(\"still\\n\"); suspend; printf(\"never\\n\"); }"
         "Task t = new Task(&job); exec t; printf(\"%d\\n\", t.is_terminated()); exec t; printf(\"end\\n\");",
         "in\nstill\n-1\nend\n"},
        {"void job() { Int32 k = 0; while (1) { k++; printf(\"k%d\\n\", k); if (k == 2) { Task::current().sched_del(); } suspend; } }"
         "Task u = new Task(&job); u.sched_append(0); Int32 n = 0; while (!u.is_terminated() && n < 5) { exec all; n++; }"
         "printf(\"%d\\n\", n);",
         "k1\nk2\n2\n"},
    });
}

using DerivedTasks = orvel::test::VynTextRun;

// The fields of a class derived from Task start cleared and hold what the script stores in them,
// none of them sharing a cell with the header of the block that holds them; a method reads them.
// Once the task has ended its block is gone with its area: a field read then is an error, not a
// read of freed memory.
TEST_F(DerivedTasks, FieldsOfATaskClassAreItsOwnUntilTheTaskEnds)
{
    const std::string cls = "class MyTask : Task { Int32 v; Int32 w; Int32 x; void show() { printf(\"%d %d %d\\n\", v, w, x); } }"
                            " void j(Int32 a) { printf(\"j %d\\n\", a); suspend; printf(\"j2\\n\"); }";
    expect_output({
        {cls + " MyTask m = new MyTask(&j, 7); m.show(); m.v = 5; m.w = 6; m.x = 7; m.show(); exec m; m.show();",
         "0 0 0\n5 6 7\nj 7\n5 6 7\n"},
        {cls + " MyTask m = new MyTask(&j, 1); MyTask n = new MyTask(&j, 2); m.w = 3; n.w = 4;"
               " printf(\"%d %d\\n\", m.w, n.w); delete m; delete n; printf(\"end\\n\");",
         "3 4\nend\n"},
    });
    Run r = vyn(cls + " MyTask m = new MyTask(&j, 7); m.w = 6; exec m; exec m; printf(\"ended\\n\"); printf(\"%d\\n\", m.w);");
    EXPECT_EQ(r.out.substr(0, 13), "j 7\nj2\nended\n") << r.out;
    EXPECT_NE(r.out.find("NULL pointer"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1) << r.out << r.err;
}

using TaskObjects = orvel::test::VynTextRun;

// An object deleted before it is handed to a task is reported by the message of objects not made
// for tasks; one that lives is taken.
TEST_F(TaskObjects, AnObjectDeletedBeforeItIsHandedToATaskIsReported)
{
    const std::string cls = "class A { Int32 x; } void j() { } ";
    expect_output({{cls + "void f() { Task t = new Task(&j); A a = new A; t.add_object(a); printf(\"ok\\n\"); } f();", "ok\n"}});
    expect_report({{cls + "void f() { Task t = new Task(&j); A a = new A; A b = a; delete a; t.add_object(b); } f();",
                    "error C0101: object of type \"Univ\" is being associated with task but was not allocated with 'in task new' "
                    "or was deleted"}});
}

using TaskDelete = orvel::test::VynTextRun;

// `delete` of a task deletes it whatever its state: a suspended or never-run task no longer runs
// (through another variable, or from the sched list), and its memory is reused.
TEST_F(TaskDelete, ADeletedTaskRunsNoMoreWhateverItsState)
{
    Run r = vyn("void job(Int32 k) { printf(\"job %d\\n\", k); suspend; printf(\"again %d\\n\", k); }"
                "void suspended() { Task t = new Task(&job, 1); exec t; Task w = t; delete t; exec w; }"
                "void unstarted() { Task u = new Task(&job, 2); u.sched_append(0); Task w = u; delete u; exec w; }"
                "suspended(); unstarted(); exec all; printf(\"end\\n\");");
    EXPECT_EQ(r.out, "job 1\nend\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(TaskDelete, MemoryStaysFlatOverManyDeletedTasks)
{
    Run r = vyn("void job(Int32 k) { suspend; } void go(Int32 k) { Task t = new Task(&job, k); if (k % 2 == 0) { exec t; } delete t; }"
                "Int32 before = mem_total(); for (Int32 i = 0; i < 5000; i++) { go(i); }"
                "printf(\"%d\\n\", mem_total() - before < 65536);");
    EXPECT_EQ(r.out, "-1\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

using DataStackOverflow = orvel::test::VynTextRun;

// Recursion that leaves a cell on the data stack at every level overflows it: -254 "data stack
// overflow", caught by `try` like the return stack's overflow (-249, the guard page), twice in a
// row, at top level and in a task; the process goes on. An inline function (no frame) overflows
// it too, before it runs past the stack's end (a call's later argument is pushed before the
// earlier one, a recursion of the inline function, runs).
TEST_F(DataStackOverflow, IsCaughtByTryAtTopLevelAndInATask)
{
    const std::string functions =
        "Int32 down(Int32 n) { if (n == 1000000) return 7; return down(n + 1) + 1; }"
        "Int32 deep(Int32 n) { if (n == 1000000) return 7; Int32 r = deep(n + 1); return r + 1; }"
        "Int32 m = 1; void two(Int32 a, Int32 b) { } inline Int32 up() { two(up(), m); return 0; }"
        "void both() { try { printf(\"%d\\n\", down(0)); } catch (Int32 e) { printf(\"data %d\\n\", e); }"
        " try { printf(\"%d\\n\", deep(0)); } catch (Int32 e) { printf(\"return %d\\n\", e); }"
        " try { up(); } catch (Int32 e) { printf(\"inline %d\\n\", e); } }";
    const std::string twice = "data -254\nreturn -249\ninline -254\ndata -254\nreturn -249\ninline -254\n";
    for (const char* run : {"both(); both();", "Task t = new Task(&both); exec t; Task u = new Task(&both); exec u;"}) {
        Run r = vyn(functions + run + " printf(\"on\\n\");");
        EXPECT_EQ(r.out, twice + "on\n") << run;
        EXPECT_EQ(r.status, 0) << run << "\n" << r.err;
    }
}

// The reach of the data stack leaves deep recursion with pending operands its room.
TEST_F(DataStackOverflow, RecursionWithinTheStacksRoomRuns)
{
    expect_output({{"Int32 fib(Int32 n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } printf(\"%d\\n\", fib(24));",
                    "46368\n"},
                   {"Int32 sum(Int32 n) { if (n == 0) return 0; return n + sum(n - 1); } printf(\"%d\\n\", sum(100));", "5050\n"}});
}

using TopLevelTasks = orvel::test::VynTextRun;

// A task made in a top-level loop's body (the body is read again for every round) leaves the
// statements after the loop as they are.
TEST_F(TopLevelTasks, TasksMadeInTopLevelLoopsLeaveTheNextStatementAlone)
{
    expect_output({
        {"void f(Int32 k) { printf(\"f %d\\n\", k); } for (Int32 k = 0; k < 3; k++) { Task t = new Task(&f, k); exec t; }"
         " printf(\"after %d\\n\", 1);",
         "f 0\nf 1\nf 2\nafter 1\n"},
        {"void f(Int32 k) { printf(\"f %d\\n\", k); } Int32 i = 0; while (i < 2) { i++; new Task(&f, i); }"
         " printf(\"after %d\\n\", i);",
         "after 2\n"},
        {"void f(Int32 k) { printf(\"f %d\\n\", k); } for (Int32 k = 0; k < 2; k++) { Task p = Task.prep(&f, k); exec p; }"
         " printf(\"after %d\\n\", 3);",
         "f 0\nf 1\nafter 3\n"},
    });
}

}  // namespace
