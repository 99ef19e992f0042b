/*
 * Checks how the console layer decides whether it has a console, starts and stops its drivers,
 * switches between two screens and takes its size from the screen device. The decision is steered
 * through two inputs: the standard descriptors, which StdoutSwap replaces for a scope, and the
 * window record given to console_set_window. The answer is kept in host state shared by the tests,
 * so the fixture resets it around them. The driver tests install functions that record their calls
 * in g_calls, while the screen tests put a pseudo-terminal or a memory terminal behind the console
 * as its backend.
 */
#include "vyn/support/console_backend.h"
#include "vyn/support/console_host.h"
#include "vyn/support/console_screen.h"
#include "vyn/support/error_reporter.h"

#include "platform/terminal.h"
#include "tests/platform/pty_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Puts a descriptor in place of standard output (or closes it, with -1) for one scope.
class StdoutSwap {
public:
    // With also_stderr, standard error is closed as well, whatever fd is. The caller still owns fd
    // and has to close it, since dup2 makes a second descriptor for the same file.
    explicit StdoutSwap(int fd, bool also_stderr = false) : also_stderr_(also_stderr)
    {
        // Text buffered before the swap has to leave through the old descriptor. Flushed later it
        // would land in the replacement, and the pipe tests that expect no byte would read it.
        std::fflush(stdout);
        std::fflush(stderr);
        // The duplicates keep the original files open while the standard numbers point elsewhere
        // or nowhere.
        saved_out_ = dup(STDOUT_FILENO);
        saved_err_ = also_stderr ? dup(STDERR_FILENO) : -1;
        if (fd >= 0) dup2(fd, STDOUT_FILENO);
        else close(STDOUT_FILENO);
        if (also_stderr) close(STDERR_FILENO);
    }
    ~StdoutSwap()
    {
        // Flushed while the replacement is still in place, so that text printed inside the scope
        // does not end up on the restored stream.
        std::fflush(stdout);
        // This also closes the replacement's copy at the standard number, which the pipe tests
        // need to reach end of file.
        dup2(saved_out_, STDOUT_FILENO);
        close(saved_out_);
        if (also_stderr_) {
            dup2(saved_err_, STDERR_FILENO);
            close(saved_err_);
        }
    }

private:
    bool also_stderr_;
    int  saved_out_;
    // Holds -1 when standard error was left alone; the destructor then skips it.
    int  saved_err_;
};

// Once decided, the presence answer sticks until a reset, so without these calls the outcome of a
// test would depend on the one before it.
class ConsoleHost : public ::testing::Test {
protected:
    void SetUp() override { console_host_reset(); }
    void TearDown() override { console_host_reset(); }
};

// The first question settles the answer, and later ones repeat it. Asked with the streams open it
// gives 0, and closing them afterwards changes nothing. After a reset, the first question with
// both streams closed gives 1, which stays when they are back.
TEST_F(ConsoleHost, MissingIsDecidedOnceFromTheStandardStreams)
{
    EXPECT_EQ(console_missing(), 0);   // a test's output is a console of its own, piped or not
    // CONSOLE_ALLOCATED is in the mask though not in the expected value, so the comparison also
    // demands that this bit is clear. Bits outside the mask are ignored.
    EXPECT_EQ(console_flags & (CONSOLE_PRESENT | CONSOLE_OWN_SCREEN | CONSOLE_ALLOCATED),
              CONSOLE_PRESENT | CONSOLE_OWN_SCREEN);
    {
        StdoutSwap none(-1, true);
        EXPECT_EQ(console_missing(), 0);   // decided already
    }

    console_host_reset();
    {
        StdoutSwap none(-1, true);
        EXPECT_EQ(console_missing(), 1);
    }
    EXPECT_EQ(console_flags & (CONSOLE_PRESENT | CONSOLE_ALLOCATED), CONSOLE_ALLOCATED);
    EXPECT_EQ(console_missing(), 1);
}

TEST_F(ConsoleHost, AWindowMakesTheAnswerFinal)
{
    struct Case {
        bool ask_first;
        bool window;
        int  answer;
    };
    const Case cases[] = {
        {false, true, 1},    // a window: window mode
        {true, true, 1},     // even after the console was found present
        {false, false, 0},   // no window and nothing asked yet: a console
        {true, false, 0},    // no window: the answer found stays
    };
    // Just the address of this int is used, as a non-null window record.
    int window_record = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ask_first << c.window);
        console_host_reset();
        if (c.ask_first) console_missing();
        // Called before the streams are closed. In the third case nothing has been asked and the
        // window is null, yet 0 is expected, so this call itself has to settle the answer.
        console_set_window(c.window ? &window_record : nullptr);
        StdoutSwap none(-1, true);   // would otherwise decide window mode
        EXPECT_EQ(console_missing(), c.answer);
        EXPECT_EQ(console_window(), c.window ? &window_record : nullptr);
    }
}

// The same note is printed twice, with a window record and then with none. It has to stay out of
// the captured output in the first round and appear there in the second.
TEST_F(ConsoleHost, WindowModeKeepsReportsOffTheConsole)
{
    RxContext* c = rx_context();
    c->kind = MSG_NOT_FATAL;
    int window_record = 0;
    for (void* window : {static_cast<void*>(&window_record), static_cast<void*>(nullptr)}) {
        console_host_reset();
        console_set_window(window);
        testing::internal::CaptureStdout();
        report_print(c, "a note");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.empty(), window != nullptr) << out;
    }
    // The context comes from rx_context and outlives the test, so the message kind is cleared
    // again.
    c->kind = 0;
}

// Drivers that count their calls.
struct Calls {
    // The first two are counts; the other two hold the size last passed to the setters.
    int init = 0, done = 0, width_set = 0, height_set = 0;
    // What count_init returns, so that a test can make a driver's start fail.
    int32_t init_result = 0;
};
// Driver operations are plain function pointers without a context argument, so they report through
// this global. The driver tests clear it first.
Calls g_calls;

int32_t count_init() { ++g_calls.init; return g_calls.init_result; }
int32_t count_done() { ++g_calls.done; return 0; }
int32_t width_90() { return 90; }
int32_t height_30() { return 30; }
int32_t set_width(int w) { g_calls.width_set = w; return 0; }
int32_t set_height(int h) { g_calls.height_set = h; return 0; }

// Follows init and done through repeated calls. The first start runs init and the second does not;
// the first stop runs done and the second does not. A restart brings init to 2 and its stop brings
// done to 2, where it stays after the failed start.
TEST_F(ConsoleHost, KeyboardStartsOnceUntilStopped)
{
    g_calls = {};
    KeyboardDriver driver{};
    driver.identifier = 7;
    driver.init = count_init;
    driver.done = count_done;
    EXPECT_EQ(keyboard_start(&driver), 0);
    // Recognised by identifier and not by address, so the test does not depend on whether the host
    // copies the struct.
    EXPECT_EQ(keyboard_driver()->identifier, 7);
    EXPECT_TRUE(console_flags & CONSOLE_KEYBOARD_ON);
    EXPECT_EQ(keyboard_start(&driver), 0);
    EXPECT_EQ(g_calls.init, 1);
    keyboard_stop();
    keyboard_stop();
    EXPECT_EQ(g_calls.done, 1);
    EXPECT_FALSE(console_flags & CONSOLE_KEYBOARD_ON);

    EXPECT_EQ(keyboard_start(nullptr), 0);   // the current driver again
    EXPECT_EQ(g_calls.init, 2);
    keyboard_stop();

    // The driver's own result has to come back unchanged from keyboard_start, with the flag left
    // clear.
    g_calls.init_result = -17;
    EXPECT_EQ(keyboard_start(nullptr), -17);
    EXPECT_FALSE(console_flags & CONSOLE_KEYBOARD_ON);
    keyboard_stop();
    EXPECT_EQ(g_calls.done, 2);   // a driver that did not start is not stopped
}

// The driver reports 90 by 30, and these numbers must have reached its setters once screen_stop
// returns. A start that failed leaves nothing to undo, so stopping after it must not call done.
TEST_F(ConsoleHost, ScreenGivesItsSizeBackWhenStopped)
{
    g_calls = {};
    ScreenDriver driver{};
    driver.identifier = -3;
    driver.init = count_init;
    driver.done = count_done;
    driver.width = width_90;
    driver.height = height_30;
    driver.set_width = set_width;
    driver.set_height = set_height;

    g_calls.init_result = -1;
    EXPECT_EQ(screen_start(&driver), -1);
    EXPECT_FALSE(console_flags & CONSOLE_SCREEN_ON);
    screen_stop();
    EXPECT_EQ(g_calls.done, 0);

    g_calls.init_result = 0;
    // Null means the current driver. The failed start above has already made this one current, as
    // the identifier on the next line confirms.
    EXPECT_EQ(screen_start(nullptr), 0);
    EXPECT_EQ(screen_driver()->identifier, -3);
    EXPECT_TRUE(console_flags & CONSOLE_SCREEN_ON);
    screen_stop();
    EXPECT_EQ(g_calls.done, 1);
    EXPECT_EQ(g_calls.width_set, 90);
    EXPECT_EQ(g_calls.height_set, 30);
    EXPECT_FALSE(console_flags & CONSOLE_SCREEN_ON);

    // A driver without operations starts and stops as well.
    ScreenDriver bare{};
    // The operation pointers are null here, so a start or stop that called one without testing it
    // would crash.
    EXPECT_EQ(screen_start(&bare), 0);
    screen_stop();
}

// console_switch returns the number of the screen it leaves: 1 for the program's, 2 for the
// debugger's. On a terminal the debugger's screen is the alternate one, entered with ESC [?1049h
// and left with ESC [?1049l.
TEST_F(ConsoleHost, SwitchSelectsTheDebuggersScreenOnTheDevice)
{
    orvel::test::Pty pty;
    ASSERT_GE(pty.slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    {
        orvel::platform::TtyTerminal tty(pty.slave, pty.slave);
        vyn::console::console_set_backend(&tty);
        EXPECT_EQ(console_switch(2), 1);   // the program's screen had processed output
        EXPECT_NE(pty.drain().find("\x1b[?1049h"), std::string::npos);
        EXPECT_EQ(orvel::platform::terminal_output_processed(pty.slave), 0);
        EXPECT_FALSE(console_flags & CONSOLE_OWN_SCREEN);
        EXPECT_EQ(console_switch(1), 2);   // the debugger's screen had raw output
        EXPECT_NE(pty.drain().find("\x1b[?1049l"), std::string::npos);
        termios after{};
        ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
        // Output and local flags must match those read before the first switch, so that the
        // program finds its terminal modes as it left them.
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(console_switch(1), 1);
        EXPECT_EQ(pty.drain(), "");   // each screen selected once
        EXPECT_TRUE(console_flags & CONSOLE_OWN_SCREEN);
        tty.stop();
        // The terminal is local to this block, so the console has to let go of it before the block
        // ends.
        vyn::console::console_set_backend(nullptr);
    }

    // Headless: the memory screen switches, and standard output gets no byte.
    orvel::platform::MemoryTerminal memory(80, 50);
    vyn::console::console_set_backend(&memory);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    {
        StdoutSwap piped(pipe_fds[1]);
        EXPECT_EQ(console_switch(2), 1);
        EXPECT_EQ(console_switch(1), 2);
    }
    // With the swap undone this is the last write end, so reading the empty pipe returns 0 for end
    // of file. Left open, it would make the read block.
    close(pipe_fds[1]);
    char byte;
    EXPECT_EQ(read(pipe_fds[0], &byte, 1), 0);
    close(pipe_fds[0]);
    vyn::console::console_set_backend(nullptr);
}

TEST_F(ConsoleHost, SetUpTakesTheScreenDevicesSize)
{
    struct Case {
        int columns, rows;
        int width, height;
    };
    // Width and height are held to 255 independently: a device of 300 by 40 gives 255 by 40, and
    // one of 80 by 300 gives 80 by 255.
    const Case cases[] = {{80, 25, 80, 25}, {300, 40, 255, 40}, {120, 50, 120, 50}, {80, 300, 80, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        orvel::platform::MemoryTerminal memory(c.columns, c.rows);
        vyn::console::console_set_backend(&memory);
        EXPECT_EQ(console_setup(), 0);
        ConsoleState* state = console_state();
        EXPECT_EQ(state->screen, STDOUT_FILENO);
        EXPECT_EQ(state->width, c.width);
        EXPECT_EQ(state->height, c.height);
        EXPECT_EQ(state->attribute, 7);
        ASSERT_NE(state->cells, nullptr);
        // For the device of 300 columns the index is 255 * 40 - 1 = 10199, counted with the
        // limited width. A shorter buffer would be written past its end.
        state->cells[c.width * c.height - 1] = {'x', 7};   // the last cell is in the buffer
        vyn::console::console_set_backend(nullptr);
    }
    console_release();
    EXPECT_EQ(console_state()->width, 0);

    // A terminal's window size is read again at each set-up.
    orvel::test::Pty pty;
    ASSERT_GE(pty.slave, 0);
    orvel::platform::TtyTerminal tty(pty.slave, pty.slave);
    vyn::console::console_set_backend(&tty);
    winsize size{};
    size.ws_col = 132;
    size.ws_row = 43;
    // Both sides of a pseudo-terminal share one window size, so setting it on the master is seen
    // on the slave. It changes after the backend was installed, so a size remembered from then
    // would fail the checks.
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &size), 0);
    EXPECT_EQ(console_setup(), 0);
    EXPECT_EQ(console_state()->width, 132);
    EXPECT_EQ(console_state()->height, 43);
    vyn::console::console_set_backend(nullptr);
}

TEST_F(ConsoleHost, WithoutATerminalTheConsoleDrawsOnAMemoryScreen)
{
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    {
        StdoutSwap piped(pipe_fds[1]);
        vyn::console::console_set_backend(nullptr);
        // Drops a default chosen earlier, so that the console picks one anew while standard output
        // is the pipe.
        vyn::console::console_backend_forget_default();
        ASSERT_EQ(screen_start(console_screen_driver()), 0);
        ScreenDriver* screen = screen_driver();
        EXPECT_EQ(screen->width(), 80);
        EXPECT_EQ(screen->height(), 50);
        screen->set_attribute(0x1E);
        screen->print("hello\n");
        screen->hide_cursor();
        EXPECT_EQ(console_switch(1), 2);   // the driver took the screen
        EXPECT_EQ(console_switch(2), 1);
        EXPECT_EQ(console_setup(), 0);
        EXPECT_EQ(console_state()->width, 80);
        EXPECT_EQ(console_state()->height, 50);
        screen_stop();
        EXPECT_FALSE(vyn::console::console_backend_is_terminal());
        // Forgotten again, so that later tests do not inherit a default picked under the pipe.
        vyn::console::console_backend_forget_default();
    }
    close(pipe_fds[1]);
    // Room for more than one byte, so that a failure message can show what leaked.
    char bytes[256];
    ssize_t n = read(pipe_fds[0], bytes, sizeof bytes);
    EXPECT_EQ(n, 0) << std::string(bytes, n > 0 ? size_t(n) : 0);   // not one byte, escape or other
    close(pipe_fds[0]);
}

}  // namespace
