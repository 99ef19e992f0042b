/*
 * Checks the terminal queries against a pseudo-terminal and a pipe, which is open but no terminal.
 * Size and output mode are set directly through ioctl and tcsetattr, then read back through the
 * functions under test.
 */
#include "platform/terminal.h"
#include "tests/platform/pty_fixture.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace orvel::platform;

TEST(Terminal, TellsTerminalsFromOtherDescriptors)
{
    orvel::test::Pty pty;
    ASSERT_GE(pty.slave, 0);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    EXPECT_TRUE(is_terminal(pty.slave));
    EXPECT_FALSE(is_terminal(pipe_fds[1]));
    EXPECT_TRUE(descriptor_open(pipe_fds[1]));
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // The closed number still names nothing, as no descriptor is opened in between.
    EXPECT_FALSE(descriptor_open(pipe_fds[1]));
    EXPECT_FALSE(descriptor_open(-1));

    int columns = 0, rows = 0;
    EXPECT_FALSE(terminal_size(pipe_fds[1], columns, rows));
    EXPECT_EQ(terminal_output_processed(pipe_fds[1]), -1);
}

TEST(Terminal, SizeAndOutputMode)
{
    orvel::test::Pty pty;
    ASSERT_GE(pty.slave, 0);
    winsize size{};
    size.ws_col = 132;
    size.ws_row = 43;
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &size), 0);
    int columns = 0, rows = 0;
    ASSERT_TRUE(terminal_size(pty.slave, columns, rows));
    EXPECT_EQ(columns, 132);
    EXPECT_EQ(rows, 43);

    // Starting from the current mode changes OPOST alone. The result has three values: 1 on, 0
    // off, and -1 for the closed descriptor above.
    for (bool on : {true, false}) {
        termios mode{};
        ASSERT_EQ(tcgetattr(pty.slave, &mode), 0);
        if (on) mode.c_oflag |= OPOST;
        else mode.c_oflag &= ~OPOST;
        ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &mode), 0);
        EXPECT_EQ(terminal_output_processed(pty.slave), on ? 1 : 0);
    }
}
