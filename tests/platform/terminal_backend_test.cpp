/*
 * Drives the terminal backend on the slave side of a pseudo-terminal and reads, from the master
 * side, the escape sequences it sends. The pty tests save the termios settings first, let the
 * backend take the terminal, and compare the settings again once it has been given back. Endings
 * that kill or stop a process run in a forked child, because the parent still holds the pty and
 * can inspect what was left. The memory terminal and the conversions are checked without a pty.
 */
#include "platform/crash_handler.h"
#include "platform/terminal_backend.h"
#include "platform/terminal_signals.h"
#include "tests/platform/pty_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace orvel::platform;

namespace {

// Compares by field, with only c_cc taken as bytes, so padding and members left out here, such as
// the line speeds, cannot make two equal modes differ.
bool same_mode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST(TerminalBackend, StartTakesTheTerminalAndStopGivesItBackExactly)
{
    orvel::test::Pty pty;
    ASSERT_GE(pty.slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    {
        TtyTerminal tty(pty.slave, pty.slave);
        ASSERT_TRUE(tty.start());
        std::string out = pty.drain();
        EXPECT_TRUE(contains(out, "\x1b[?1049h")) << out;
        EXPECT_TRUE(contains(out, "\x1b[?7l"));
        EXPECT_TRUE(contains(out, "\x1b[?1003h\x1b[?1006h"));
        EXPECT_TRUE(contains(out, "\x1b[?1004h"));
        termios raw{};
        ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
        EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO));
        EXPECT_TRUE(raw.c_lflag & ISIG);   // Ctrl+C stays SIGINT
        EXPECT_FALSE(raw.c_oflag & OPOST);

        // Column 3 and row 1 count from 0, while the sequence counts from 1 and puts the row
        // first: 2;4. Attribute 0x1E is colour 14 on colour 1, giving 93 and 44, and 0xE0 in code
        // page 866 is U+0440, sent as D1 80.
        TerminalCell cell{0xE0, 0x1E};
        tty.write_cells(3, 1, &cell, 1);
        out = pty.drain();
        EXPECT_TRUE(contains(out, "\x1b[2;4H\x1b[0;93;44m\xd1\x80")) << out;

        tty.set_cursor_shape(false, 100);
        tty.set_title("debug");
        out = pty.drain();
        EXPECT_TRUE(contains(out, "\x1b[?25l"));
        EXPECT_TRUE(contains(out, "\x1b[2 q"));
        EXPECT_TRUE(contains(out, "\x1b]0;debug\a"));

        // Three bytes without a line end can be read at once only because the mode is not
        // canonical. The second read finds nothing left and gives 0, not an error.
        ASSERT_EQ(write(pty.master, "\x1b[A", 3), 3);
        uint8_t buf[16];
        EXPECT_EQ(tty.read_input(buf, sizeof buf, 1000), 3);
        EXPECT_EQ(buf[0], 0x1b);
        EXPECT_EQ(tty.read_input(buf, sizeof buf, 0), 0);

        tty.stop();
        out = pty.drain();
        EXPECT_TRUE(contains(out, "\x1b[?1049l")) << out;
        EXPECT_TRUE(contains(out, "\x1b[?25h"));
        termios after{};
        ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
        EXPECT_TRUE(same_mode(before, after));
    }
    EXPECT_EQ(pty.drain(), "");   // stopped already: the destructor sends nothing
}

TEST(TerminalBackend, TheOwnScreenIsTheFirstScreenInItsOwnMode)
{
    orvel::test::Pty pty;
    ASSERT_GE(pty.slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    TtyTerminal tty(pty.slave, pty.slave);
    ASSERT_TRUE(tty.start());
    pty.drain();
    // Leaves the alternate screen and puts the saved mode back as stop() does, but the backend
    // stays started and can return to its screen below.
    EXPECT_FALSE(tty.select_own_screen(true));
    EXPECT_TRUE(contains(pty.drain(), "\x1b[?1049l"));
    termios own{};
    ASSERT_EQ(tcgetattr(pty.slave, &own), 0);
    EXPECT_TRUE(same_mode(before, own));
    TerminalCell cell{'k', 7};
    tty.write_cells(0, 0, &cell, 1);   // kept, shown when the screen comes back
    EXPECT_EQ(pty.drain(), "");
    EXPECT_TRUE(tty.select_own_screen(false));
    EXPECT_TRUE(contains(pty.drain(), "k"));
    tty.stop();
}

TEST(TerminalBackend, CellsKeepTheirShapeAndStayInside)
{
    MemoryTerminal m(10, 4, 20, 8);
    m.start();
    TerminalCell row[12];
    for (int i = 0; i < 12; ++i) row[i] = {uint16_t('a' + i), 7};
    // Only columns 5 to 9 are left, so 5 of the 12 cells are written. A start at -2 cuts off the
    // first two, which puts 'c' in column 0.
    EXPECT_EQ(m.write_cells(5, 1, row, 12), 5);
    EXPECT_EQ(m.write_cells(-2, 2, row, 4), 2);
    EXPECT_EQ(m.cells()[2 * 10].ch, 'c');
    EXPECT_EQ(m.write_cells(0, 4, row, 1), 0);
    EXPECT_EQ(m.fill(8, 3, 100, TerminalCell{'#', 7}, false), 2);
    // The size is held between 1 and the 20 by 8 given at construction, so 30 by 0 becomes 20 by
    // 1.
    EXPECT_TRUE(m.resize(30, 0));
    EXPECT_EQ(m.width(), 20);
    EXPECT_EQ(m.height(), 1);
    EXPECT_EQ(m.cells()[5].ch, ' ');   // rows of the old shape kept where they fit
    m.write_text("0123456789012345678901234", true);
    EXPECT_EQ(m.cells()[0].ch, '0' + 0);
    m.set_cursor(50, 50);
    EXPECT_EQ(m.cursor_x(), 19);
    EXPECT_EQ(m.cursor_y(), 0);
}

TEST(TerminalBackend, AttributesBecomeTerminalColours)
{
    // The low four bits are the foreground, the high four the background, and 8 or more selects
    // the bright range. Red and blue trade places in the terminal's order: 0xC1 is colour 1 (34)
    // on colour 12 (101).
    EXPECT_EQ(terminal_sgr(0x07), "\x1b[0;37;40m");
    EXPECT_EQ(terminal_sgr(0x1E), "\x1b[0;93;44m");
    EXPECT_EQ(terminal_sgr(0xC1), "\x1b[0;34;101m");
    EXPECT_EQ(terminal_cell_text(0xE0), "\xd1\x80");
    EXPECT_EQ(terminal_cell_text('A'), "A");
    EXPECT_EQ(code_page_866_from_unicode(0x440), 0xE0);
    EXPECT_EQ(code_page_866_from_unicode(0x20AC), -1);
}

namespace {

// Runs body in a child whose terminal is the pty's slave side; gives its wait status.
template <class Body>
int in_child(orvel::test::Pty& pty, Body body)
{
    pid_t pid = fork();
    if (pid == 0) {
        // Without a destructor call, only the exit or signal path can restore the terminal. Codes
        // 90 (no start) and 91 (body returned) match no expected ending, and _exit runs no exit
        // handlers.
        TtyTerminal* tty = new TtyTerminal(pty.slave, pty.slave);   // never destroyed
        if (!tty->start()) _exit(90);
        body();
        _exit(91);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace

TEST(TerminalBackend, EndingTheProcessPutsTheTerminalBack)
{
    struct Case {
        const char* name;
        void (*end)();
        int signal;   // 0: exit
    };
    const Case cases[] = {
        {"exit", [] { std::exit(3); }, 0},
        {"SIGTERM", [] { std::raise(SIGTERM); }, SIGTERM},
        {"crash", [] {
             CrashDumpTarget target{"/tmp/", "orvel_terminal_crash", ".dmp"};
             // The wait status must still name SIGSEGV, so the handler has to let the signal end
             // the process after its own work.
             install_crash_handler(&target, 1);
             std::raise(SIGSEGV);
         }, SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvel::test::Pty pty;
        ASSERT_GE(pty.slave, 0);
        termios before{};
        ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
        int status = in_child(pty, c.end);
        if (c.signal) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.signal);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 3);
        }
        std::string out = pty.drain();
        EXPECT_TRUE(contains(out, "\x1b[?1049h"));
        EXPECT_TRUE(contains(out, "\x1b[?1049l")) << out;
        termios after{};
        ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
        EXPECT_TRUE(same_mode(before, after));
    }
    std::remove("/tmp/orvel_terminal_crash.dmp");
}

TEST(TerminalBackend, AStoppedProcessGivesTheTerminalBackUntilContinued)
{
    orvel::test::Pty pty;
    ASSERT_GE(pty.slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own whose parent is in another group of the session: never orphaned,
        // so the kernel does not discard the stop (the test may run in an orphaned group).
        setpgid(0, 0);
        TtyTerminal* tty = new TtyTerminal(pty.slave, pty.slave);
        if (!tty->start()) _exit(90);
        // The child stays here until SIGCONT, so the mode read below is the one set after
        // continuing.
        std::raise(SIGTSTP);
        termios now{};
        tcgetattr(pty.slave, &now);
        std::exit(now.c_lflag & ICANON ? 92 : 7);   // raw again after the stop
    }
    int status = 0;
    // WUNTRACED reports a child that has merely stopped; without it this would wait for an end
    // that comes only after the SIGCONT below.
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    std::string out = pty.drain();
    EXPECT_TRUE(contains(out, "\x1b[?1049l")) << testing::PrintToString(out);
    termios stopped{};
    ASSERT_EQ(tcgetattr(pty.slave, &stopped), 0);
    EXPECT_TRUE(same_mode(before, stopped));
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    out = pty.drain();
    EXPECT_TRUE(contains(out, "\x1b[?1049h"));
    EXPECT_TRUE(contains(out, "\x1b[?1049l"));   // and back again at exit
}
