#include "platform/terminal.h"

#include <cerrno>
#include <cstring>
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

bool terminal_set_output_processed(int fd, bool on)
{
    termios mode{};
    if (!is_terminal(fd) || tcgetattr(fd, &mode) != 0) return false;
    if (on) mode.c_oflag |= OPOST | ONLCR;
    else mode.c_oflag &= ~OPOST;
    return tcsetattr(fd, TCSADRAIN, &mode) == 0;
}

bool terminal_select_alternate(int fd, bool alternate)
{
    if (!is_terminal(fd)) return false;
    const char* code = alternate ? "\x1b[?1049h" : "\x1b[?1049l";
    size_t left = std::strlen(code);
    while (left) {
        ssize_t n = write(fd, code, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        code += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace orvel::platform
