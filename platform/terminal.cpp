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

}  // namespace orvel::platform
