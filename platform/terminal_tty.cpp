/*
 * Runs a terminal over a pair of file descriptors: raw mode on entry, polled reads, complete
 * writes, and the found mode put back on leaving. device_enter_ records both modes in a slot of
 * g_saved, which the three terminal_*_all functions walk from signal handlers and at exit. The
 * used and suspended flags of a slot tell who still has to restore it; exchanging them claims that
 * work, so it is done once.
 */
#include "platform/terminal_backend.h"

#include "platform/terminal.h"
#include "platform/terminal_signals.h"

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace orvel::platform {

namespace {

// What terminal_restore_all puts back: a fixed table, so that a signal handler can walk it.
struct SavedMode {
    std::atomic<bool> used{false};
    std::atomic<bool> suspended{false};
    int               in = -1;
    int               out = -1;
    termios           mode{};   // as found
    termios           raw{};    // as taken
};
SavedMode g_saved[4];

// Continues after a partial write or an interruption and gives up silently on another error. It
// relies on write alone, so signal handlers can use it.
void write_all_(int fd, const char* data, size_t size)
{
    while (size) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

int size_or_(int fd, bool columns, int fallback)
{
    int c = 0, r = 0;
    if (!terminal_size(fd, c, r) || c <= 0 || r <= 0) return fallback;
    return columns ? c : r;
}

}  // namespace

void terminal_restore_all()
{
    for (SavedMode& saved : g_saved) {
        // Clearing used claims the slot, so a restore at exit after one from a signal finds
        // nothing to do. A suspended slot was given back already and only loses its flags.
        if (!saved.used.exchange(false) || saved.suspended.exchange(false)) continue;
        write_all_(saved.out, terminal_leave_bytes, sizeof terminal_leave_bytes - 1);
        ::tcsetattr(saved.in, TCSADRAIN, &saved.mode);
    }
}

void terminal_suspend_all()
{
    for (SavedMode& saved : g_saved) {
        if (!saved.used.load() || saved.suspended.exchange(true)) continue;
        write_all_(saved.out, terminal_leave_bytes, sizeof terminal_leave_bytes - 1);
        ::tcsetattr(saved.in, TCSADRAIN, &saved.mode);
    }
}

void terminal_resume_all()
{
    for (SavedMode& saved : g_saved) {
        // Reverse order of the suspend: the raw mode comes first, then the enter bytes.
        if (!saved.used.load() || !saved.suspended.exchange(false)) continue;
        ::tcsetattr(saved.in, TCSADRAIN, &saved.raw);
        write_all_(saved.out, terminal_enter_bytes, sizeof terminal_enter_bytes - 1);
    }
}

TtyTerminal::TtyTerminal(int input_fd, int output_fd)
    : TerminalBackend(size_or_(output_fd, true, 80), size_or_(output_fd, false, 25)),
      in_(input_fd), out_(output_fd)
{
}

TtyTerminal::~TtyTerminal()
{
    stop();
}

void TtyTerminal::largest(int& columns, int& rows) const
{
    columns = size_or_(out_, true, width_);
    rows = size_or_(out_, false, height_);
}

bool TtyTerminal::refresh_size()
{
    int c = 0, r = 0;
    if (!terminal_size(out_, c, r) || c <= 0 || r <= 0 || (c == width_ && r == height_))
        return false;
    reshape_(c, r);
    return true;
}

bool TtyTerminal::device_enter_()
{
    terminal_watch_signals();
    // With input redirected, for example from a pipe, the mode is read and set through the output
    // terminal.
    int mode_fd = is_terminal(in_) ? in_ : out_;
    termios saved{};
    if (!is_terminal(out_) || ::tcgetattr(mode_fd, &saved) != 0) return false;
    termios raw = saved;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);   // ISIG stays: Ctrl+C is SIGINT
    raw.c_cflag = (raw.c_cflag & ~(CSIZE | PARENB)) | CS8;
    // A read returns as soon as one byte is there; the time limit comes from poll in read_input.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // A slot kept by device_leave_ is used again with its first mode. A new one would record the
    // keys-at-once mode as the mode to restore.
    for (int i = 0; i < 4 && slot_ < 0; ++i) {
        if (g_saved[i].used.load()) continue;
        g_saved[i].in = mode_fd;
        g_saved[i].out = out_;
        g_saved[i].mode = saved;
        g_saved[i].raw = raw;
        g_saved[i].suspended.store(false);
        // Set last, so that a signal handler does not act on a half-filled slot.
        g_saved[i].used.store(true);
        slot_ = i;
    }
    if (slot_ < 0 || ::tcsetattr(mode_fd, TCSADRAIN, &raw) != 0) {
        if (slot_ >= 0) g_saved[slot_].used.store(false);
        slot_ = -1;
        return false;
    }
    return true;
}

void TtyTerminal::device_leave_()
{
    if (slot_ < 0) return;
    SavedMode& saved = g_saved[slot_];
    if (keys_at_once_) {
        // The slot stays taken (a fatal signal or the exit still puts the first mode back).
        termios keys = saved.mode;
        // Starts from the found mode, so output processing stays as it was; only line editing and
        // echo go.
        keys.c_lflag &= ~tcflag_t(ICANON | ECHO);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        if (!saved.suspended.load()) ::tcsetattr(saved.in, TCSADRAIN, &keys);
        return;
    }
    // If a signal path has restored or suspended the terminal, its mode is back already and must
    // not be set again.
    if (saved.used.exchange(false) && !saved.suspended.exchange(false))
        ::tcsetattr(saved.in, TCSADRAIN, &saved.mode);
    slot_ = -1;
}

int TtyTerminal::read_input(uint8_t* buffer, int size, int timeout_ms)
{
    pollfd p = {in_, POLLIN, 0};
    int ready = ::poll(&p, 1, timeout_ms);
    // An interrupted wait looks like a time-out, which lets the caller check the signal flags.
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    ssize_t n = ::read(in_, buffer, size_t(size));
    if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
    // Zero bytes after poll reported the descriptor ready means end of input, which is reported as
    // a failure and not as a time-out.
    return n == 0 ? -1 : static_cast<int>(n);
}

void TtyTerminal::emit_(std::string_view bytes)
{
    write_all_(out_, bytes.data(), bytes.size());
}

}  // namespace orvel::platform
