/*
 * Writes text to standard error with raw write calls, resuming after partial writes and giving up
 * at the first failure, and raises SIGTRAP under a debugger.
 */
#include "platform/debug_output.h"

#include "platform/process.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace orvel::platform {

void debug_output(const char* text)
{
    if (!text) return;
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void debug_break()
{
    if (debugger_attached()) std::raise(SIGTRAP);
}

}  // namespace orvel::platform
