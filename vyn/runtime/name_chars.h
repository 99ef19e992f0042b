// Comparing and copying the characters of names: names are short, so they are handled in place,
// four characters a step, without a library call.
#pragma once

#include <cstdint>
#include <cstring>

namespace vyn {

[[gnu::always_inline]] inline bool name_chars_equal(const char* a, const char* b, std::uint32_t n)
{
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        if (x != y) return false;
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Copies n bytes from b to a (not overlapping); long runs go to the library.
[[gnu::always_inline]] inline void name_chars_copy(char* a, const char* b, std::uint32_t n)
{
    if (n > 64) {
        std::memcpy(a, b, n);
        return;
    }
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint32_t x;
        std::memcpy(&x, b + i, 4);
        std::memcpy(a + i, &x, 4);
        asm("" : "+r"(i));   // kept a loop: not turned back into a library call
    }
    for (; i < n; ++i) {
        a[i] = b[i];
        asm("" : "+r"(i));
    }
}

}  // namespace vyn
