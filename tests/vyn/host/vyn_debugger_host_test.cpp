// The debugger and the console of the `vyn` host itself: without a terminal (its history file),
// and in a real terminal driven through tmux (skipped where tmux is missing).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

class DebuggerHost : public orvel::test::VynTextRun {
protected:
    // A script that stops in the debugger at "debug(on)", then runs the rest of its body.
    static std::string stopping(const char* rest)
    {
        return std::string("#option debug(on)\nvoid f() {\n    Int32 a = 5;\n    debug(on);\n    a++;\n") + rest +
               "\n}\nprintf(\"start\\n\");\nf();\nprintf(\"never\\n\");\n";
    }

    // tmux: a session running vyn on the file in the scratch folder; its exit status goes to "rc".
    bool tmux_start(const char* file)
    {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) return false;
        session_ = "vyn_dbg_" + std::to_string(::getpid());
        std::string run = "cd '" + scratch_.path.string() + "' && '" ORVEL_TEST_BIN "/run-i386' '" ORVEL_TEST_BIN
                          "/bin/vyn' " + file + " 2>err.txt; echo $? > rc; sleep 60";
        std::string command = "tmux new-session -d -s " + session_ + " -x 120 -y 40 \"" + run + "\"";
        return std::system(command.c_str()) == 0;
    }
    void keys(const char* keys) { std::system(("tmux send-keys -t " + session_ + " " + keys).c_str()); }
    std::string screen()
    {
        std::string out;
        FILE* pipe = popen(("tmux capture-pane -p -t " + session_).c_str(), "r");
        char buffer[512];
        for (std::size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        if (pipe) pclose(pipe);
        return out;
    }
    // Waits (up to 30 s) until the screen shows the text.
    bool shows(const std::string& text)
    {
        for (int i = 0; i < 300; ++i) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The exit status written when vyn ended, "" while it runs (waits up to seconds).
    std::string status(int seconds)
    {
        for (int i = 0; i < seconds * 10; ++i) {
            std::string rc = orvel::test::read_file(scratch_ / "rc");
            if (!rc.empty()) return rc;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }
    void TearDown() override
    {
        if (!session_.empty()) std::system(("tmux kill-session -t " + session_ + " 2>/dev/null").c_str());
    }
    std::string session_;
};

// Without a terminal the debugger never opens: its history file stays exactly as it was, its
// breakpoints with it.
TEST_F(DebuggerHost, ARunWithoutATerminalLeavesTheHistoryAlone)
{
    const std::string history = "[Common]\nVersion=1.7.69\n[Breakpoints]\nLine_0=4\nFile_0=/x/d.vyn\nTime_0=1\nFlags_0=0\nLine_1=0\n";
    write("vyn_deb.his", history);
    write("d.vyn", stopping("printf(\"a=%d\\n\", a);"));
    Run r = vyn_args("d.vyn </dev/null");
    EXPECT_EQ(r.out, "start\na=6\nnever\n");
    EXPECT_EQ(orvel::test::read_file(scratch_ / "vyn_deb.his"), history);
}

// Shift+F5 in the debugger ends the script as `exit;` does: "result 3", exit status 0.
TEST_F(DebuggerHost, ShiftF5EndsWithResult3)
{
    write("d.vyn", stopping("printf(\"a=%d\\n\", a);"));
    if (!tmux_start("d.vyn")) GTEST_SKIP() << "no tmux";
    ASSERT_TRUE(shows("debug(on);")) << screen();
    keys("S-F5");
    EXPECT_EQ(status(30), "0\n") << screen();
    EXPECT_EQ(orvel::test::read_file(scratch_ / "err.txt"), "result 3\n");
    EXPECT_EQ(screen().find("never"), std::string::npos);
}

// Once the debugger was shown, Alt+D breaks a running loop at once (no Enter needed).
TEST_F(DebuggerHost, AltDBreaksARunningLoopAtOnce)
{
    write("d.vyn", stopping("while (1) { a++; }"));
    if (!tmux_start("d.vyn")) GTEST_SKIP() << "no tmux";
    ASSERT_TRUE(shows("debug(on);")) << screen();
    keys("F5");
    ASSERT_TRUE(shows("start")) << screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keys("M-d");
    EXPECT_TRUE(shows(">while (1)")) << screen();   // stopped in the loop: its line marked
    keys("S-F5");
    EXPECT_EQ(status(30), "0\n") << screen();
}

// any_key() waits for a key in a terminal.
TEST_F(DebuggerHost, AnyKeyWaitsForAKey)
{
    write("k.vyn", "printf(\"before\\n\");\nany_key();\nprintf(\"after\\n\");\n");
    if (!tmux_start("k.vyn")) GTEST_SKIP() << "no tmux";
    ASSERT_TRUE(shows("Press any key ...")) << screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(screen().find("after"), std::string::npos);
    EXPECT_EQ(status(0), "");
    keys("x");
    EXPECT_TRUE(shows("after")) << screen();
    EXPECT_EQ(status(30), "0\n");
}

}  // namespace
