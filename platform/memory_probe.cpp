#include "platform/memory_probe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace orvel::platform {

// The kernel reads the bytes on our behalf when they are written into a pipe and answers EFAULT
// for an unreadable range, so no signal is ever raised. The pipe is drained at once, under a lock so that it never fills.
static int probe_pipe[2] = {-1, -1};

static std::mutex probe_lock;

static bool probe_open()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(probe_pipe, O_CLOEXEC | O_NONBLOCK) != 0) probe_pipe[0] = probe_pipe[1] = -1;
    });
    return probe_pipe[1] >= 0;
}

bool memory_readable(const void* address, size_t size)
{
    if (!probe_open() || size == 0 || size > 512) return false;
    std::lock_guard<std::mutex> guard(probe_lock);
    int saved = errno;
    ssize_t n;
    do n = ::write(probe_pipe[1], address, size); while (n < 0 && errno == EINTR);
    if (n > 0) {
        char sink[512];
        ssize_t left = n;
        while (left > 0) {
            ssize_t r = ::read(probe_pipe[0], sink, static_cast<size_t>(left));
            if (r <= 0) break;
            left -= r;
        }
    }
    bool ok = n == static_cast<ssize_t>(size);
    errno = saved;
    return ok;
}

// The range's own bytes go through the pipe and are read back into it: the kernel stores them
// on our behalf and answers EFAULT for a range it cannot write.
bool memory_writable(void* address, size_t size)
{
    if (!memory_readable(address, size)) return false;
    std::lock_guard<std::mutex> guard(probe_lock);
    int saved = errno;
    char copy[512];
    std::memcpy(copy, address, size);
    ssize_t n;
    do n = ::write(probe_pipe[1], copy, size); while (n < 0 && errno == EINTR);
    ssize_t r = 0;
    if (n == static_cast<ssize_t>(size))
        do r = ::read(probe_pipe[0], address, size); while (r < 0 && errno == EINTR);
    // Drain what a refused or partial read left in the pipe.
    for (ssize_t left = n - (r > 0 ? r : 0); left > 0;) {
        ssize_t d = ::read(probe_pipe[0], copy, static_cast<size_t>(left));
        if (d <= 0) break;
        left -= d;
    }
    errno = saved;
    return n == static_cast<ssize_t>(size) && r == n;
}

}  // namespace orvel::platform
