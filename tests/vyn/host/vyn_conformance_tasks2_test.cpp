// Conformance of scripts run through the vyn host, second group of the task and error area:
// labels, task words, exceptions and the reports of run-time errors.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceTasks2 = orvel::test::VynTextRun;

// A name that already means something (local, parameter, global, function, type) cannot become a
// label: "name:" is error -117 in bodies and at top level; a catch function that takes it lets the
// statement after the label run.
TEST_F(VynConformanceTasks2, KnownNamesBeforeAColonAreNoLabels)
{
    expect_report({
        {"void f() { Int32 x = 1; x: printf(\"a\\n\"); } f();", "error C0117: before ':' expected label"},
        {"void f(Int32 a) { if (a) { a: printf(\"a\\n\"); } } f(1);", "error C0117: before ':' expected label"},
        {"Int32 g; void f() { g: printf(\"x\\n\"); } f();", "error C0117: before ':' expected label"},
        {"void h() {} void f() { h: printf(\"x\\n\"); } f();", "error C0117: before ':' expected label"},
        {"Int32 g; g: printf(\"x\\n\");", "error C0117: before ':' expected label"},
    });
    expect_output({
        {"catch (String e) { printf(\"caught\\n\"); } Int32 g; g: printf(\"x\\n\");", "caught\nx\n"},
        {"void f() { Int32 n = 0; a: n++; if (n < 3) goto a; printf(\"%d\\n\", n); } f();", "3\n"},
    });
}

// The pragma "pr_task" (also "pr_tsk") has switches dump the tasks involved: the task left
// ("Parent") and the task entered ("Child"), a parked one word by word with the marks of its
// image; "pop" and "off" end the trace.
TEST_F(VynConformanceTasks2, TheTaskPragmaTracesSwitches)
{
    const std::string job = "void job() { printf(\"job\\n\"); suspend; printf(\"again\\n\"); } ";
    const std::string run = "Task t = new Task(&job); exec t; printf(\"mid\\n\"); exec t;";
    for (const char* pragma : {"#pragma pr_task(on)\n", "#pragma pr_tsk(1)\n"}) {
        Run r = vyn(pragma + job + run);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* part : {"Parent task ", " fnc \"Main\" is suspended:\n", "Child task ", " is started.\njob\n",
                                 " fnc \"job\" is suspended:\n", " <-- return after suspend\n", " <-- frame old rp\n",
                                 " <-- vynTskTermRet\n", "again\nParent task ", " is terminated.\n"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    }
    expect_output({
        {job + run, "job\nmid\nagain\n"},
        {"#pragma push\n#pragma pr_task(on)\n#pragma pop\n" + job + run, "job\nmid\nagain\n"},
        {"#pragma pr_task(on)\n#pragma pr_task(off)\n" + job + run, "job\nmid\nagain\n"},
    });
}

// t.execute() runs the task now (resuming it where it suspended); t.start(&f) starts f in the task
// at once, from its beginning even when the task is parked, and in a new temporary task when t
// holds none.
TEST_F(VynConformanceTasks2, ExecuteAndStartMethodsRunTasks)
{
    const std::string job = "void job() { printf(\"in\\n\"); suspend; printf(\"in2\\n\"); } ";
    expect_output({
        {job + "Task t = new Task(&job); t.execute(); printf(\"mid\\n\"); t.execute(); printf(\"end %d\\n\", t.is_terminated());",
         "in\nmid\nin2\nend -1\n"},
        {job + "void f() { Task t = new Task(&job); t.execute(); printf(\"mid\\n\"); t.execute(); } f();", "in\nmid\nin2\n"},
        {job + "void other() { printf(\"other\\n\"); } Task t = new Task(&job); t.start(&other); t.execute(); t.start(&job); "
               "t.start(&job); t.execute();",
         "other\nin\nin\nin2\n"},
        {job + "Task n = NULL; n.start(&job); printf(\"mid\\n\");", "in\nmid\n"},
    });
}

// The words after the routine in t.start(&f, ...) are f's arguments, the first on top: in a task
// that holds none (a new temporary one), in a function's task and in a parked task started afresh.
TEST_F(VynConformanceTasks2, StartHandsItsArgumentsToTheRoutine)
{
    const std::string two = "void two(Int32 a, Int32 b) { printf(\"%d %d\\n\", a, b); } ";
    const std::string park = "void park(Int32 a) { printf(\"p%d\\n\", a); suspend; printf(\"q%d\\n\", a); } ";
    expect_output({
        {two + "Task n = NULL; n.start(&two, 1, 2); printf(\"end\\n\");", "1 2\nend\n"},
        {two + "void f() { Task t = new Task(&two, 0, 0); t.start(&two, 3, 4); } f();", "3 4\n"},
        {park + "Task t = new Task(&park, 1); t.execute(); t.start(&park, 2); t.execute(); printf(\"%d\\n\", t.is_terminated());",
         "p1\np2\nq2\n-1\n"},
        {"void s(CString a, Int32 n) { printf(\"%s %d\\n\", a, n); } Task n = NULL; n.start(&s, \"x\", 7);", "x 7\n"},
        {"void none() { printf(\"none\\n\"); } Task n = NULL; n.start(&none);", "none\n"},
    });
}

// A run count above 255 skips 255 runs (the count is a byte, held at its largest); a pass level
// above 255 is 255. In passes at level 0 a task of priority 0 runs every pass and one of priority
// 2 every third, the rotation deciding which comes first.
TEST_F(VynConformanceTasks2, RunCountsAndPassLevelsStopAt255)
{
    const std::string skip = "Int32 runs = 0; void j() { suspend N; runs++; } Task t = new Task(&j); exec t; Int32 n = 0;"
                             " while (runs == 0 && n < 400) { exec t; n++; } printf(\"%d\\n\", n);";
    auto with = [](std::string text, const char* count) { return text.replace(text.find('N'), 1, count); };
    expect_output({
        {with(skip, "300"), "256\n"},
        {with(skip, "255"), "256\n"},
        {with(skip, "3"), "4\n"},
        {"Int32 k = 0; void a() { while (1) { k++; suspend; } } Task t = new Task(&a); t.sched_append(200);"
         " for (Int32 i = 0; i < 5; i++) { exec all 300; } printf(\"%d\\n\", k);",
         "5\n"},
        {"void a() { while (1) { printf(\"a\"); suspend; } } void b() { while (1) { printf(\"b\"); suspend; } }"
         " Task ta = new Task(&a); Task tb = new Task(&b); ta.sched_append(0); tb.sched_append(2);"
         " for (Int32 i = 0; i < 6; i++) { exec all; printf(\"|\"); } printf(\"\\n\");",
         "a|a|ab|a|a|ba|\n"},
    });
}

// A catch formal that is no name is error -137, showing the token found (a literal by its kind,
// also where a type is expected).
TEST_F(VynConformanceTasks2, CatchFormalsThatAreNoNamesAreRefusedByNumber)
{
    expect_report({
        {"void f() { try { throw 1; } catch (Int32 +) { } } f();", "error C0137: expected identifier, found \"+\""},
        {"void f() { try { throw 1; } catch (Int32 5) { } } f();", "error C0137: expected identifier, found \"<lit Int32>\""},
        {"void f() { try { throw 1; } catch (5 e) { } } f();", "undefined type '<lit Int32>' of catch arg 1 (\"e\")"},
    });
}

// A String thrown and caught by nothing is reported by its text, whether the variable holds a
// String object or a stored literal.
TEST_F(VynConformanceTasks2, UncaughtStringsShowTheirText)
{
    expect_report({
        {"void f() { String s = \"txt\"; throw s; } f();", "error C0101: txt\nLast functions:\n  void f(void)"},
        {"void f() { String s = str_from_c(\"made\"); throw s; } f();", "error C0101: made\n"},
        {"void f() { String s = \"a\"; s += \"b\"; throw s; } f();", "error C0101: ab\n"},
        {"void f() { throw \"lit\"; } f();", "error C0101: lit\n"},
    });
}

}  // namespace
