#include "platform/memory_probe.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace orvel::platform {

// The kernel reads the bytes on our behalf when they are written into a pipe and answers EFAULT
// for an unreadable range, so no signal is ever raised. The pipe is drained at once, under a lock so that it never fills.
static int probe_pipe[2] = {-1, -1};

bool memory_readable(const void* address, size_t size)
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(probe_pipe, O_CLOEXEC | O_NONBLOCK) != 0) probe_pipe[0] = probe_pipe[1] = -1;
    });
    if (probe_pipe[1] < 0 || size == 0 || size > 512) return false;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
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

}  // namespace orvel::platform
