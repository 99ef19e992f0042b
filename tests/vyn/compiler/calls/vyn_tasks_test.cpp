// Tasks run from scripts through the vyn host: `exec` of a task, `suspend` back to the exec that
// ran it, and the data stack left balanced by both.
#include <gtest/gtest.h>

#include <filesystem>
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
        // 64-bit values take two of the task's argument words and arrive whole.
        {"void job(Double d) { printf(\"%.2f\\n\", d); } Task t = new Task(&job, 1.5); exec t;", "1.50\n"},
        {"void job(Int32 a, Double d, Int32 b) { printf(\"%d %.3f %d\\n\", a, d, b); }"
         " void go() { Double x = -2.125; Task t = new Task(&job, 3, x, 4); exec t; } go();",
         "3 -2.125 4\n"},
        {"void job(Int64 n, Int32 a) { printf(\"%d %d\\n\", Int32(n / 1000000), a); }"
         " Int64 big = 7000000; big = big * 1000; Task t = new Task(&job, big, 9); exec t;",
         "7000 9\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// A method named through its object is a task's routine: the object goes with it as the
// method's object, ahead of the arguments, at top level and in a body, by every way of preparing
// or starting a task (new, task fnc, prep, to_start, to_start_chk, start).
TEST_F(VynTasks, AMethodOfAnObjectRunsAsATaskOnThatObject)
{
    const std::string decls =
        "class A { Int32 v; void m(Int32 x) { printf(\"m %d %d\\n\", v, x); suspend; printf(\"again %d\\n\", v + x); } }; "
        "A a = new A(); a.v = 7; ";
    const struct {
        std::string text;
        const char* out;
    } cases[] = {
        {decls + "Task t = new Task(&a.m, 9); exec t; a.v = 8; exec t;", "m 7 9\nagain 17\n"},
        {decls + "void go() { A b = new A(); b.v = 2; Task t = new Task(&b.m, 3); exec t; exec t; } go();", "m 2 3\nagain 5\n"},
        {decls + "Task t = new Task(&a.m, 1); Task u = new Task(&a.m, 2); exec u; exec t; exec u; exec t;",
         "m 7 2\nm 7 1\nagain 9\nagain 8\n"},
        {decls + "Task t = new Task(&a.m, 1); exec t; task fnc(t, &a.m, 4); exec t; exec t;", "m 7 1\nm 7 4\nagain 11\n"},
        {decls + "Task t = Task::prep(&a.m, 9); exec t; a.v = 8; exec t;", "m 7 9\nagain 17\n"},
        {decls + "Task t = new Task(&a.m, 1); exec t; t.to_start(&a.m, 4); exec t; exec t;", "m 7 1\nm 7 4\nagain 11\n"},
        {decls + "Task t = new Task(&a.m, 1); exec t; t.to_start_chk(&a.m, 4); exec t; exec t;", "m 7 1\nm 7 4\nagain 11\n"},
        // The same routine, object and arguments: the suspended call stays as it is and resumes.
        {decls + "Task t = new Task(&a.m, 1); exec t; t.to_start_chk(&a.m, 1); exec t;", "m 7 1\nagain 8\n"},
        {decls + "Task t = new Task(&a.m, 1); exec t; t.start(&a.m, 5); exec t;", "m 7 1\nm 7 5\nagain 12\n"},
        // start on no task runs the method in a temporary task.
        {decls + "Task n; n.start(&a.m, 5); printf(\"end\\n\");", "m 7 5\nend\n"},
        {decls + "void go() { A b = new A(); b.v = 2; Task t = Task::prep(&b.m, 3); exec t; exec t;"
                 " t.to_start(&b.m, 1); exec t; t.start(&a.m, 6); exec t; } go();",
         "m 2 3\nagain 5\nm 2 1\nm 7 6\nagain 13\n"},
        // The arguments of another method called among them are its own: a method named there is called.
        {decls + "class B { Int32 twice(Int32 x) { return 2 * x; } }; B b = new B(); Task t = Task::prep(&a.m, b.twice(5)); exec t;",
         "m 7 10\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// A method with several definitions in its class is no routine, whichever way the task is prepared.
TEST_F(VynTasks, AMethodOfSeveralDefinitionsIsRefusedAsATaskRoutine)
{
    const std::string decls = "class A { void m(Int32 x) { } void m(Int32 x, Int32 y) { } }; A a = new A(); Task t; ";
    const std::string report = "cannot take address of method 'A::m', because of multiple definition of it:\n  void A::m(Int32)";
    for (const char* call : {"Task u = new Task(&a.m, 1);", "task fnc(t, &a.m, 1);", "Task u = Task::prep(&a.m, 1);",
                             "t.to_start(&a.m, 1);", "t.to_start_chk(&a.m, 1);", "t.start(&a.m, 1);"}) {
        expect_report({{decls + call, report}});
    }
}

// Switches between parked tasks, from every call depth and through tasks that run tasks: each
// task's locals and its place in its loop survive, and control goes where the owners say.
TEST_F(VynTasks, ParkedTasksResumeWhereverTheyAreRunFrom)
{
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        // The task started in the function, resumed from deeper calls and back: an image restored over the frames of the calls.
        {"Int seen = 0;\n"
         "void job() { Int k = 0; while (1) { k++; seen = seen * 10 + k; suspend; } }\n"
         "Task t = new Task(&job);\n"
         "void deep(Int n) { Int here = n * 7; if (n > 0) deep(n - 1); else exec t; printf(\"%d \", here); }\n"
         "void go() { Int mine = 5; exec t; deep(2); exec t; deep(1); printf(\"%d \", mine); }\n"
         "go(); printf(\"%d\\n\", seen);\n",
         "0 7 14 0 7 5 1234\n"},
        // The task started in deeper calls, resumed from the function above them.
        {"Int seen = 0;\n"
         "Task t;\n"
         "void job() { Int k = 0; while (1) { k++; seen = seen * 10 + k; suspend; } }\n"
         "void deep(Int n) { Int here = n; if (n > 0) deep(n - 1); else { t = new Task(&job); exec t; exec t; } printf(\"%d \", here); }\n"
         "void go() { Int mine = 5; deep(2); exec t; exec t; printf(\"%d \", mine); }\n"
         "go(); printf(\"%d\\n\", seen);\n",
         "0 1 2 5 1234\n"},
        // A task that runs a task of its own: each suspension returns one level.
        {"Int trail = 0;\n"
         "void inner() { while (1) { trail = trail * 10 + 2; suspend; } }\n"
         "void outer() { Task b = new Task(&inner); while (1) { trail = trail * 10 + 1; exec b; trail = trail * 10 + 3; suspend; } }\n"
         "Task a = new Task(&outer);\n"
         "for (Int i = 0; i < 2; i++) { exec a; }\n"
         "printf(\"%d\\n\", trail);\n",
         "123123\n"},
        // A run count set at one suspension skips that many execs, the others resume.
        {"Int trail = 0;\n"
         "void job(Int step) { Int k = 0; while (1) { k += step; trail = trail * 10 + k; if (k == step * 2) suspend 1; else suspend; } }\n"
         "Task t = new Task(&job, 2);\n"
         "for (Int i = 0; i < 6; i++) { exec t; printf(\"%d %d\\n\", trail, t.is_skiped()); }\n",
         "2 0\n" "24 0\n" "24 -1\n" "246 0\n" "2468 0\n" "24690 0\n"},
        // Suspended inside calls of its routine, with values pending in an expression.
        {"Int trail = 0;\n"
         "Int val(Int n) { suspend; return n; }\n"
         "void job() { Int k = 0; while (1) { k++; trail = trail * 10 + (k + val(k) * 0) + val(0); } }\n"
         "Task t = new Task(&job);\n"
         "for (Int i = 0; i < 8; i++) { exec t; }\n"
         "printf(\"%d\\n\", trail);\n",
         "123\n"},
        // A task run by a task that does not own it suspends to its owner.
        {"Int trail = 0;\n"
         "Task t;\n"
         "void first() { while (1) { trail = trail * 10 + 1; suspend; } }\n"
         "void second() { while (1) { trail = trail * 10 + 2; exec t; trail = trail * 10 + 3; suspend; } }\n"
         "t = new Task(&first);\n"
         "Task u = new Task(&second);\n"
         "exec t; exec u; printf(\"%d\\n\", trail); exec u; exec t; printf(\"%d\\n\", trail);\n",
         "121\n" "12131\n"},
        // Two tasks taking turns until both have ended.
        {"Int trail = 0;\n"
         "void job(Int n) { for (Int i = 1; i <= n; i++) { trail = trail * 10 + i; suspend; } }\n"
         "Task t = new Task(&job, 2);\n"
         "Task u = new Task(&job, 3);\n"
         "for (Int i = 0; i < 4; i++) { exec t; exec u; }\n"
         "printf(\"%d %d %d\\n\", trail, t.is_terminated(), u.is_terminated());\n",
         "11223 -1 -1\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// An exec statement of a task held in a local takes its operand in EAX, one of a computed task
// on the data stack: either way every state of the task does what it does (start, resume, an end
// that leaves a value the statement drops, an ended task, none, a deleted one) and the caller's
// data stack and locals stay as they were.
TEST_F(VynTasks, ExecOfATaskInAnyStateWhereverItsOperandComesFrom)
{
    const std::string text =
        "#pragma pr_asm(1)\n"
        "Int trail = 0;\n"
        "void job(Int n) { trail = trail * 10 + n; suspend; trail = trail * 10 + n + 1; }\n"
        "Int five() { return 5; }\n"
        "Task pick(Task t) { return t; }\n"
        "Int go(Int a) {\n"
        "    Task t = new Task(&job, 1); Task none; Task gone = new Task(&job, 7); Task w = gone; delete gone;\n"
        "    Task v = new Task(&five); Int mark = 42;\n"
        "    exec T(t); printf(\"%d \", trail); exec T(t); exec T(t); exec T(none); exec T(w); exec T(v); exec T(v);\n"
        "    return a + mark + trail * 1000 + t.is_terminated();\n"
        "}\n"
        "printf(\"%d\\n\", go(3) + 0);\n";
    for (bool in_eax : {true, false}) {   // T(x) written x, or pick(x)
        std::string program;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t t = text.find("T(", at);
            if (t == std::string::npos) t = text.size();
            program += text.substr(at, t - at);
            if (t == text.size()) break;
            std::size_t close = text.find(')', t);
            std::string name = text.substr(t + 2, close - t - 2);
            program += in_eax ? name : "pick(" + name + ")";
            at = close + 1;
        }
        Run r = vyn(program);
        std::string listing = r.out + r.err;
        EXPECT_NE(r.out.find("1 12044\n"), std::string::npos) << program << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << program << "\n" << r.err;
        EXPECT_EQ(listing.find("_vy_EXEC_TSK_EAX") != std::string::npos, in_eax) << program;
    }
}

}  // namespace

namespace {

// The counting task of the save checks; saveable unless the pragma is left out.
std::string count_text(bool saveable)
{
    return std::string("using io;\n") + (saveable ? "#pragma saveable(on)\n" : "") +
           "Int32 count(Int32 n)\n{\n    CString pre = \"n=\";\n"
           "    for (Int32 i = 1; i <= n; i++) {\n        printf(\"%s%d\\n\", pre, i);\n        suspend;\n    }\n    return 0;\n}\n";
}

// The output without compiler warnings (undeclared library words), each followed by its source line.
std::string program_lines(const std::string& out)
{
    std::string kept;
    bool source_line = false;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        at = end + 1;
        bool warning = line.find(": warning W") != std::string::npos;
        if (!warning && !source_line) kept += line + "\n";
        source_line = warning;
    }
    return kept;
}

}  // namespace

// A task suspended in a saveable function is written by one run and resumed by the next, which
// compiles the same function: it goes on where it stopped and ends. Written twice, it reads back
// twice as one task. A variable without a task (`Task t;` holds an empty instance) receives a new one.
TEST_F(VynTasks, ASavedTaskResumesInTheNextRun)
{
    write("save.vyn", count_text(true) + "Task t = new Task(&count, 4);\nexec t;\nexec t;\n"
                                         "SysFile f = fopen(\"task.sav\", \"wbs\");\nf << t;\nf << t;\nfclose(f);\n");
    Run r = vyn_args("save.vyn");
    EXPECT_EQ(program_lines(r.out), "n=1\nn=2\n");
    EXPECT_EQ((r.out + r.err).find("warning"), std::string::npos) << r.out << r.err;   // SysFile, fopen declared
    EXPECT_EQ(r.status, 0) << r.err;
    write("load.vyn", count_text(true) + "Task t;\nTask u = NULL;\nSysFile f = fopen(\"task.sav\", \"rbs\");\n"
                                         "f >> t;\nf >> u;\nfclose(f);\nprintf(\"same %d\\n\", t == u);\n"
                                         "exec t;\nexec t;\nexec u;\nprintf(\"ended %d\\n\", $TskTerminated(t) != 0);\n");
    r = vyn_args("load.vyn");
    EXPECT_EQ(program_lines(r.out), "same -1\nn=3\nn=4\nended -1\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// Execs in a body switch by the lean path, the suspension straight back into the owner's image
// left in place: a save after such rounds holds the task as it stopped, and the next run resumes
// it from the save while the saving body's own locals were kept.
TEST_F(VynTasks, ATaskSavedAfterLeanRoundsInABodyResumesInTheNextRun)
{
    const std::string count = "using io;\n#pragma saveable(on)\nInt32 count(Int32 n)\n{\n    Int32 total = 0;\n"
                              "    for (Int32 i = 1; i <= n; i++) { total = total * 10 + i; printf(\"n=%d %d\\n\", i, total); suspend; }\n"
                              "    return 0;\n}\n";
    write("save.vyn", count + "Task t = new Task(&count, 5);\n"
                              "void go() { Int32 mine = 4; for (Int32 k = 0; k < 3; k++) { exec t; }\n"
                              "  SysFile f = fopen(\"task.sav\", \"wbs\"); f << t; fclose(f); exec t; printf(\"mine %d\\n\", mine); }\ngo();\n");
    Run r = vyn_args("save.vyn");
    EXPECT_EQ(program_lines(r.out), "n=1 1\nn=2 12\nn=3 123\nn=4 1234\nmine 4\n");
    EXPECT_EQ(r.status, 0) << r.err;
    write("load.vyn", count + "Task t;\n"
                              "void go() { SysFile f = fopen(\"task.sav\", \"rbs\"); f >> t; fclose(f);\n"
                              "  for (Int32 k = 0; k < 3; k++) { exec t; } printf(\"ended %d\\n\", $TskTerminated(t) != 0); }\ngo();\n");
    r = vyn_args("load.vyn");
    EXPECT_EQ(program_lines(r.out), "n=4 1234\nn=5 12345\nended -1\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// The save carries the function's code: a run that never compiled it resumes the task, relinking
// the calls of the saved code by name (here to a "twice" of its own); without a "twice" the load
// is refused by name.
TEST_F(VynTasks, ASavedTaskResumesInARunThatNeverCompiledItsFunction)
{
    write("save.vyn", std::string("using io;\nInt32 twice(Int32 x) { return 2 * x; }\n#pragma saveable(on)\n") +
                          "Int32 count(Int32 n)\n{\n    CString pre = \"n=\";\n"
                          "    for (Int32 i = 1; i <= n; i++) {\n        printf(\"%s%d\\n\", pre, twice(i));\n"
                          "        suspend;\n    }\n    return 0;\n}\n"
                          "Task t = new Task(&count, 3);\nexec t;\n"
                          "SysFile f = fopen(\"task.sav\", \"wbs\");\nf << t;\nfclose(f);\n");
    Run r = vyn_args("save.vyn");
    EXPECT_EQ(program_lines(r.out), "n=2\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string load = "Task t;\nSysFile f = fopen(\"task.sav\", \"rbs\");\nf >> t;\nfclose(f);\nexec t;\nexec t;\nexec t;\n";
    write("load.vyn", "using io;\nInt32 twice(Int32 x) { return 3 * x; }\n" + load);
    r = vyn_args("load.vyn");
    EXPECT_EQ(program_lines(r.out), "n=6\nn=9\n");
    EXPECT_EQ(r.status, 0) << r.err;
    write("lacking.vyn", "using io;\n" + load);
    r = vyn_args("lacking.vyn");
    EXPECT_NE(r.out.find("cannot load task: cannot relink 'twice' in the saved code of 'count'"), std::string::npos) << r.out;
    EXPECT_EQ(program_lines(r.out).find("n="), std::string::npos);
    EXPECT_NE(r.status, 0);
}

// Without the pragma the save is refused by the function's name, with a negative result, and no
// file of the target name appears.
TEST_F(VynTasks, ATaskInAFunctionNotSaveableIsNotSaved)
{
    write("save.vyn", count_text(false) + "Task t = new Task(&count, 4);\nexec t;\n"
                                          "SysFile f = fopen(\"task.sav\", \"wbs\");\nf << t;\nfclose(f);\n");
    Run r = vyn_args("save.vyn");
    EXPECT_NE(r.out.find("attempt to save non saveable function 'Int32 count(Int32)', use '#pragma saveable(on)' "
                         "before function definition"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("result -"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(scratch_.path / "task.sav"));
}

// A task that runs a task below it leaves its own image on the machine stack until something
// needs it. A save from the task it runs (here of the parked task) puts that image in its stack
// block first; the parked task then resumes from the block and counts on to its end, the other
// task with it.
TEST_F(VynTasks, ATaskSavedByTheTaskItRunsResumesFromItsBlock)
{
    write("save.vyn", "using io;\nTask a;\nTask b;\nInt32 runs = 0;\n"
                      "void keeper() { while (1) { runs++; if (runs == 2) { SysFile f = fopen(\"a.sav\", \"wbs\"); f << a; fclose(f); } suspend; } }\n"
                      "b = new Task(&keeper);\n"
                      "#pragma saveable(on)\n"
                      "Int32 count(Int32 n)\n{\n    CString pre = \"n=\";\n"
                      "    for (Int32 i = 1; i <= n; i++) {\n        Int32 twice = i * 2;\n        exec b;\n"
                      "        printf(\"%s%d %d %d\\n\", pre, i, twice, runs);\n        suspend;\n    }\n    return 0;\n}\n"
                      "a = new Task(&count, 3);\nfor (Int32 k = 0; k < 5; k++) { exec a; }\n"
                      "printf(\"ended %d\\n\", $TskTerminated(a) != 0);\n");
    Run r = vyn_args("save.vyn");
    EXPECT_EQ(program_lines(r.out), "n=1 2 1\nn=2 4 2\nn=3 6 3\nended -1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(scratch_.path / "a.sav"));
}

// A task run below a parked one that is handed to another owner suspends to that owner: the
// parked task's image is put away first, and the task resumes intact when run again.
TEST_F(VynTasks, ATaskHandedToAnotherOwnerSuspendsThereAndTheParkedTaskResumesIntact)
{
    Run r = vyn("Int trail = 0;\nTask a;\nTask b;\nTask x;\n"
                "void inner() { Int k = 0; while (1) { k++; trail = trail * 10 + 2; if (k == 2) b.set_owner(x); suspend; } }\n"
                "void outer() { Int mine = 7; while (1) { trail = trail * 10 + 1; exec b; trail = trail * 10 + mine; suspend; } }\n"
                "void other() { while (1) { trail = trail * 10 + 5; suspend; } }\n"
                "a = new Task(&outer);\nb = new Task(&inner);\nx = new Task(&other);\nexec x;\n"
                "for (Int i = 0; i < 3; i++) { exec a; printf(\"%d\\n\", trail); }\n"
                "exec x; printf(\"%d\\n\", trail);\n");
    EXPECT_EQ(r.out, "5127\n5127125\n51271257\n512712575\n") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}
