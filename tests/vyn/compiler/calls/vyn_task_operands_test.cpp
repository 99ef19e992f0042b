// Tasks suspended a few calls deep while each caller holds operands on the data stack (numbers,
// locals, call results, 64-bit integers, doubles, call arguments): every resumption finds them
// where they were, whether the task is resumed by `exec`, from a function called with operands of
// its own pending, by scheduling passes alternating with another task, or after a save and load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynTaskOperands = orvel::test::VynTextRun;

// A caller's body around the call of the next function (CALL), and the value it returns for the
// callee's result x and the argument a.
struct Pending {
    const char* name;
    const char* body;
    long (*value)(long x, long a);
};

const Pending pending_[] = {
    {"number", "return CALL - 3;", [](long x, long) { return x - 3; }},
    {"local", "Int32 k = a * 10; return CALL - k;", [](long x, long a) { return x - 10 * a; }},
    {"call result", "return CALL - sq(a);", [](long x, long a) { return x - a * a; }},
    {"Int64 local", "Int64 big = 5000000000; Int64 r = Int64(CALL) - big; return Int32(r + big) * 3;",
     [](long x, long) { return 3 * x; }},
    {"Int64 numbers", "return Int32(Int64(CALL) + 5000000000 - 4999999999) * 3;", [](long x, long) { return 3 * (x + 1); }},
    {"Double", "Double d = 0.25; return Int32((Double(CALL) - d) * 4.0);", [](long x, long) { return 4 * x - 1; }},
    // no operand pending: a Double local read after the resumption (its words survive a save)
    {"Double local", "Double d = 0.25; Int32 x = CALL; return Int32((Double(x) - d) * 4.0) - a;",
     [](long x, long a) { return 4 * x - 1 - a; }},
    {"argument", "return pair(a, CALL);", [](long x, long a) { return 100 * a + x; }},
};
constexpr int kinds_ = int(sizeof pending_ / sizeof pending_[0]);

std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), with);
    return text;
}

// The functions: `s` suspends `suspends` times and returns a + 1; f1 .. f<depth> call the one
// below with the operands of kinds first, first + 1, ... pending; `job` prints its argument and
// the result of the top one under a pending format text.
std::string functions(int depth, int first, int suspends)
{
    std::string text = "Int32 sq(Int32 v) { return v * v; }\nInt32 pair(Int32 p, Int32 q) { return p * 100 + q; }\n"
                       "Int32 s(Int32 a) { for (Int32 i = 0; i < " + std::to_string(suspends) +
                       "; i++) { suspend; } return a + 1; }\n";
    std::string below = "s";
    for (int level = 1; level <= depth; ++level) {
        std::string name = "f" + std::to_string(level);
        text += "Int32 " + name + "(Int32 a) { " +
                replaced(pending_[(first + level - 1) % kinds_].body, "CALL", below + "(a)") + " }\n";
        below = name;
    }
    return text + "void job(Int32 a) { printf(\"%d:%d\\n\", a, " + below + "(a)); }\n";
}

long expected(int depth, int first, long a)
{
    long x = a + 1;
    for (int level = 1; level <= depth; ++level) x = pending_[(first + level - 1) % kinds_].value(x, a);
    return x;
}

std::string line(int depth, int first, long a)
{
    return std::to_string(a) + ":" + std::to_string(expected(depth, first, a)) + "\n";
}

// Each case runs four tasks to their end: t by `exec` in a top-level loop, u from a function
// called under pending operands of the main task, w and y alternately by scheduling passes.
TEST_F(VynTaskOperands, SuspendedUnderPendingOperandsInEachCallerResume)
{
    for (int depth = 1; depth <= 3; ++depth)
        for (int first = 0; first < kinds_; ++first)
            for (int suspends : {1, 3}) {
                std::string runs = std::to_string(suspends + 1);
                std::string text =
                    functions(depth, first, suspends) +
                    "Task t = new Task(&job, 4);\n"
                    "for (Int32 k = 0; k < " + runs + "; k++) { exec t; printf(\"t%d\\n\", k); }\n"
                    "Int32 drive(Task x) { for (Int32 k = 0; k < " + runs + "; k++) { exec x; } return 7; }\n"
                    "Task u = new Task(&job, 5);\nprintf(\"%d\\n\", pair(3, 50 - drive(u)));\n"
                    "Task w = new Task(&job, 6); Task y = new Task(&job, 7); w.sched_append(0); y.sched_append(0);\n"
                    "for (Int32 k = 0; k < 2 * " + runs + "; k++) { exec all; }\nprintf(\"end\\n\");\n";
                std::string out;
                for (int k = 0; k < suspends; ++k) out += "t" + std::to_string(k) + "\n";
                out += line(depth, first, 4) + "t" + std::to_string(suspends) + "\n";
                out += line(depth, first, 5) + "343\n";
                std::string passes = line(depth, first, 6) + line(depth, first, 7);
                std::string swapped = line(depth, first, 7) + line(depth, first, 6);
                Run r = vyn(text);
                SCOPED_TRACE(std::string(pending_[first].name) + " depth " + std::to_string(depth) + ", " +
                             std::to_string(suspends) + " suspensions\n" + text);
                EXPECT_TRUE(r.out == out + passes + "end\n" || r.out == out + swapped + "end\n") << r.out << r.err;
                EXPECT_EQ(r.status, 0) << r.err;
            }
}

// A task saved while suspended three calls deep carries its callers' operands and its frames'
// 64-bit locals (words of numbers that look like addresses included): the next run (same
// functions, saveable) resumes it from the load and gets the same results.
TEST_F(VynTaskOperands, SavedUnderPendingOperandsResumesInTheNextRun)
{
    for (int first = 0; first < kinds_; ++first) {
        std::string code = "using io;\n#pragma saveable(on)\n" + functions(3, first, 2);
        write("save.vyn", code + "Task t = new Task(&job, 4);\nexec t;\n"
                                 "SysFile f = fopen(\"task.sav\", \"wbs\");\nf << t;\nfclose(f);\nprintf(\"saved\\n\");\n");
        Run r = vyn_args("save.vyn");
        SCOPED_TRACE(pending_[first].name);
        EXPECT_EQ(r.out, "saved\n") << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        write("load.vyn", code + "Task t;\nSysFile f = fopen(\"task.sav\", \"rbs\");\nf >> t;\nfclose(f);\n"
                                 "exec t;\nprintf(\"again\\n\");\nexec t;\nprintf(\"end\\n\");\n");
        r = vyn_args("load.vyn");
        EXPECT_EQ(r.out, "again\n" + line(3, first, 4) + "end\n") << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

}  // namespace

namespace {

// A task that runs another from under pending operands of its own (a 64-bit one among them) and
// suspends between the runs: each keeps its operands, both end with the right results.
TEST_F(VynTaskOperands, ATaskRunningAnotherUnderPendingOperandsKeepsThemBoth)
{
    expect_output({
        {"Int32 s(Int32 a) { suspend; suspend; return a + 1; }\n"
         "Int32 f(Int32 a) { return s(a) - 3; }\n"
         "void ju(Int32 a) { printf(\"u %d\\n\", 10 - f(a)); }\n"
         "Task u = new Task(&ju, 4);\n"
         "Int32 runu(Int32 a) { exec u; suspend; exec u; exec u; return a * 2; }\n"
         "Int32 g(Int32 a) { Int64 w = 7; return Int32(Int64(runu(a)) - w); }\n"
         "void jt(Int32 a) { printf(\"t %d\\n\", 100 - g(a)); }\n"
         "Task t = new Task(&jt, 5);\n"
         "exec t; printf(\"m1\\n\"); exec t; printf(\"m2\\n\"); exec t; printf(\"end\\n\");\n",
         "m1\nu 8\nt 97\nm2\nend\n"},
    });
}

// An exec that resumes a task from under operands of the running code hands the task none of
// them: the result of the task's end comes back on top of them (top level and in a function).
TEST_F(VynTaskOperands, AResumingExecUnderPendingOperandsKeepsThem)
{
    expect_output({
        {"Int32 s(Int32 a) { suspend; return a + 1; }\nInt32 job(Int32 a) { return s(a) * 2; }\n"
         "Task t = new Task(&job, 4); exec t;\nInt32 r = exec t * 3; printf(\"%d\\n\", r);\n"
         "void h() { Task u = new Task(&job, 1); exec u; Int32 q = exec u - 1; printf(\"%d\\n\", q); }\nh();\n",
         "30\n3\n"},
    });
}

}  // namespace
