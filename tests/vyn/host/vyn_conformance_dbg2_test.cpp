// Conformance of scripts run through the vyn host, task and debugger area: the names of tasks
// and `nameof`, `exec` of no code, and the debugger driven on a terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceDbg2 = orvel::test::VynTextRun;

// Every task a script makes gets an automatic name "_tsk%06X" from one counter, a temporary task
// keeps its name when it is handed out again, the main task is "_main_task"; `nameof` after a
// dot names a method as any word does. The name is a global of type Task that holds the task.
TEST_F(VynConformanceDbg2, TasksHaveNamesThatNameofGives)
{
    const std::string job = "void job() { printf(\"job %s\\n\", Task::current().nameof()); } ";
    expect_output({
        {job + "Task t = new Task(&job); printf(\"%s\\n\", t.nameof()); exec t;", "_tsk000001\njob _tsk000001\n"},
        {job + "Task m = Task::main(); printf(\"%s %s\\n\", m.nameof(), Task::current().nameof());",
         "_main_task _main_task\n"},
        {job + "Task a = Task::prep(&job); Task b = new Task(&job); printf(\"%s %s\\n\", a.nameof(), b.nameof()); "
               "exec a; Task c = Task::prep(&job); printf(\"%s %d\\n\", c.nameof(), c == a);",
         "_tsk000001 _tsk000002\njob _tsk000001\n_tsk000001 -1\n"},
        {job + "void f() { Task t = new Task(&job); exec t; } f(); f();", "job _tsk000001\njob _tsk000001\n"},
        {job + "Task t = new Task(&job); Task q = _tsk000001; printf(\"%d %s\\n\", q == t, nameof _tsk000001); exec q;",
         "-1 Task\njob _tsk000001\n"},
    });
}

// `exec` of nothing, or of a value that is no code address, is the NULL-pointer error (it crashed).
TEST_F(VynConformanceDbg2, ExecOfNoCodeIsTheNullPointerError)
{
    expect_report({
        {"exec; printf(\"after\\n\");", "error C0069: NULL pointer"},
        {"void f() { exec; } f();", "error C0069: NULL pointer\nLast functions:\n  void f(void)"},
        {"Univ u = NULL; exec u;", "error C0069: NULL pointer"},
        {"Univ u = 5; exec u;", "error C0069: NULL pointer"},
    });
}

// `chk_forw` lists the functions still declared without a body (with the place of their
// declaration) as well as the names called before any declaration; defined functions and the
// library's words are not listed.
TEST_F(VynConformanceDbg2, ChkForwListsFunctionsStillWithoutBody)
{
    write("fw.vyn", "using io;\nvoid g();\nInt32 h(Int32 a);\nvoid k() {}\nvoid f() { g(); q(); }\nchk_forw();\n"
                    "printf(\"after\\n\");\n");
    Run r = vyn_args("fw.vyn");
    const std::string file = scratch_ / "fw.vyn";
    auto item = [&](const std::string& name, const std::string& place) {
        return "\n  " + name + std::string(30 - name.size(), ' ') + " " + file + place;
    };
    const std::string heading = file + "(6) : error C0004: undefined forward references:";
    ASSERT_NE(r.out.find(heading), std::string::npos) << r.out;
    const std::string list = r.out.substr(r.out.find(heading) + heading.size());
    for (const std::string& line : {item("Int32 h(Int32)", "(3)"), item("void g(void)", "(2)"),
                                    item("q", "(5) in function \"void f(void)\"")})
        EXPECT_NE(list.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(list.find("k("), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("after"), std::string::npos);
    EXPECT_EQ(r.status, 1);
    expect_output({{"using io; void k() {} chk_forw(); printf(\"after\\n\");", "after\n"}});
}

// vyn on a terminal of its own (80 x 25): keys are written once the debugger's screen is up.
struct TerminalRun {
    std::string out;
    int         status = -1;
};

TerminalRun run_on_terminal(const std::string& folder, const std::string& file, const std::string& keys)
{
    TerminalRun r;
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return r;
    std::string slave = ::ptsname(master);
    struct winsize size = {25, 80, 0, 0};
    ::ioctl(master, TIOCSWINSZ, &size);
    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        int fd = ::open(slave.c_str(), O_RDWR);
        ::ioctl(fd, TIOCSCTTY, 0);
        ::dup2(fd, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setenv("TERM", "xterm", 1);
        std::string command = "cd '" + folder + "' && exec '" ORVEL_TEST_BIN "/run-i386' '" ORVEL_TEST_BIN "/bin/vyn' " + file;
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool sent = false;
    // Reads until the child closes the terminal; a run that never ends is stopped after a minute.
    for (int quiet = 0; quiet < 600;) {
        struct pollfd p = {master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            ++quiet;
            continue;
        }
        char buffer[4096];
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        r.out.append(buffer, std::size_t(n));
        if (!sent && r.out.find("VYN Debugger.  Version1.7.69.  ") != std::string::npos) {
            sent = ::write(master, keys.data(), keys.size()) == ssize_t(keys.size());
        }
    }
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(master);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Shift+F5 at a stop saves the history and ends the script at once with its exit request (result
// 3, exit status 0 in vyn): nothing after the stop runs, and the terminal is left as it was found
// (the second screen is left).
TEST_F(VynConformanceDbg2, ShiftF5EndsTheScriptWithResult3)
{
    write("d.vyn", "#option debug(on)\nvoid f() {\n    Int32 a = 5;\n    debug(on);\n    a++;\n    printf(\"a=%d\\n\", a);\n}\n"
                   "printf(\"start\\n\");\nf();\nprintf(\"end\\n\");\n");
    TerminalRun r = run_on_terminal(scratch_.path.string(), "d.vyn", "\x1b[15;2~");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("start"), std::string::npos);
    // (the source window shows the lines, never a line of output: "\nend")
    EXPECT_EQ(r.out.find("a=6"), std::string::npos);
    EXPECT_EQ(r.out.find("\nend"), std::string::npos);
    EXPECT_NE(r.out.rfind("\x1b[?1049l"), std::string::npos);
    EXPECT_GT(r.out.rfind("\x1b[?1049l"), r.out.rfind("\x1b[?1049h"));
    EXPECT_NE(orvel::test::read_file(scratch_ / "vyn_deb.his").find("Version=1.7.69"), std::string::npos);
    // F5 runs on to the end: the ordinary result.
    r = run_on_terminal(scratch_.path.string(), "d.vyn", "\x1b[15~");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("a=6"), std::string::npos);
    EXPECT_NE(r.out.find("\nend"), std::string::npos);
}

}  // namespace
