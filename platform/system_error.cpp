#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace orvel::platform {

int last_system_error()
{
    return errno;
}

void set_last_system_error(int code)
{
    errno = code;
}

size_t system_error_text(int code, char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0) return 0;
    buffer[0] = 0;
    // strerrordesc_np answers null for codes without a text, where strerror would invent one.
    const char* text = strerrordesc_np(code);
    if (!text) return 0;
    size_t n = std::strlen(text);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return n;
}

}  // namespace orvel::platform
