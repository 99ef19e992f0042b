/*
 * Composes an error message from a chain of details into one caller-supplied buffer without
 * allocating. A derived write() puts its own text at the start and hands the length to
 * append_base_, which adds the inner detail's text and then the annotation. Each step works on the
 * space that is left, so a long message is cut and stays terminated.
 */
#include "foundation/core/error_info.h"

#include "platform/system_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace orvel {

size_t ErrorInfo::write(char* buffer, size_t capacity) const
{
    return write_base_(buffer, capacity);
}

size_t ErrorInfo::write_base_(char* buffer, size_t capacity) const
{
    if (!buffer || capacity == 0) return 0;
    // append_base_ may add nothing, so the empty text has to be terminated here.
    buffer[0] = 0;
    return append_base_(buffer, capacity, 0);
}

size_t ErrorInfo::append_base_(char* buffer, size_t capacity, size_t used) const
{
    if (!buffer || used >= capacity) return used;
    size_t pos = used;
    if (inner_) pos += inner_->write(buffer + pos, capacity - pos);
    if (annotation_ && *annotation_ && pos < capacity) {
        int n = std::snprintf(buffer + pos, capacity - pos, " ('%s')", annotation_);
        // snprintf returns the length it wanted, not what it stored. With 10 bytes left, the 14
        // characters of " ('disk full')" are cut to 9, and pos must advance by 9.
        if (n > 0) pos += std::min(static_cast<size_t>(n), capacity - pos - 1);
    }
    return pos;
}

size_t TextualErrorInfo::write(char* buffer, size_t capacity) const
{
    if (!buffer || capacity == 0) return 0;
    size_t n = text_ ? std::strlen(text_) : 0;
    if (n > capacity - 1) n = capacity - 1;
    if (n) std::memcpy(buffer, text_, n);
    buffer[n] = 0;
    return append_base_(buffer, capacity, n);
}

void SystemErrorInfo::set_code(int code)
{
    // A code of 0 is resolved now, because later system calls on this thread can replace the last
    // error before write() runs.
    code_ = code ? code : platform::last_system_error();
}

size_t SystemErrorInfo::write(char* buffer, size_t capacity) const
{
    if (!buffer || capacity == 0) return 0;
    size_t n = platform::system_error_text(code_, buffer, capacity);
    if (n == 0) {
        int r = std::snprintf(buffer, capacity, "system error %d", code_);
        n = r < 0 ? 0 : std::min(static_cast<size_t>(r), capacity - 1);
    }
    // Terminates the text even if it filled the buffer. Trailing line ends are then removed, so
    // that the inner text and annotation continue on the same line.
    buffer[capacity - 1] = 0;
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) buffer[--n] = 0;
    return append_base_(buffer, capacity, n);
}

void write_system_error(std::ostream& out, const ErrorInfo& info)
{
    char buffer[4096];
    size_t n = info.write(buffer, sizeof buffer);
    out.write(buffer, static_cast<std::streamsize>(n));
}

}  // namespace orvel
