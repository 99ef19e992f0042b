/*
 * Asks the kernel about a descriptor at each call and keeps nothing between calls. Size, output
 * mode and key wait test is_terminal first, so a pipe or a closed descriptor fails before the
 * terminal is queried. Only terminal_wait_key changes the mode, and it works on a copy so that the
 * saved one can be put back.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace orvel::platform {

bool descriptor_open(int fd)
{
    return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

bool is_terminal(int fd)
{
    return fd >= 0 && isatty(fd) == 1;
}

bool terminal_size(int fd, int& columns, int& rows)
{
    winsize size{};
    if (!is_terminal(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return false;
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

int terminal_output_processed(int fd)
{
    termios mode{};
    if (!is_terminal(fd) || tcgetattr(fd, &mode) != 0) return -1;
    return (mode.c_oflag & OPOST) ? 1 : 0;
}

int terminal_wait_key(int fd)
{
    termios saved{};
    if (!is_terminal(fd) || tcgetattr(fd, &saved) != 0) return -1;
    termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    // One byte at least and no timer: the read blocks until a key comes.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) return -1;
    unsigned char bytes[16];
    ssize_t n = read(fd, bytes, 1);
    if (n == 1 && bytes[0] == 0x1B) {   // the rest of an escape sequence, when it came with it
        // No minimum and a timer of a tenth of a second: after a lone Escape key the read gives 0
        // and the loop ends.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
        tcsetattr(fd, TCSANOW, &raw);
        while (read(fd, bytes + 1, sizeof bytes - 1) > 0) {}
    }
    tcsetattr(fd, TCSANOW, &saved);
    return n == 1 ? bytes[0] : -1;
}

}  // namespace orvel::platform
