// Names put together from pieces in a caller's buffer, without a formatted print.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyn {

// Cut as a formatted print into the same buffer cuts: at most size - 1 characters are kept, and
// the text is always terminated (size is at least 1).
class NameBuilder {
public:
    NameBuilder(char* buffer, std::size_t size) : at_(buffer), text_(buffer), end_(buffer + size - 1) { *at_ = 0; }

    NameBuilder& add(char c)
    {
        if (at_ != end_) *at_++ = c;
        *at_ = 0;
        return *this;
    }
    // At most `most` characters of text, fewer when its NUL comes first ("%.*s").
    NameBuilder& add(const char* text, std::size_t most = std::size_t(-1))
    {
        for (; most && *text && at_ != end_; --most) *at_++ = *text++;
        *at_ = 0;
        return *this;
    }
    NameBuilder& add_unsigned(std::uint32_t value)
    {
        char digits[10];
        int n = 0;
        do digits[n++] = char('0' + value % 10);
        while (value /= 10);
        while (n) add(digits[--n]);
        return *this;
    }
    NameBuilder& add_int(std::int32_t value)
    {
        if (value < 0) add('-');
        return add_unsigned(value < 0 ? 0u - std::uint32_t(value) : std::uint32_t(value));
    }
    const char* text() const { return text_; }

private:
    char*       at_;
    char*       text_;
    char* const end_;
};

}  // namespace vyn
