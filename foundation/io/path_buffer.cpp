/*
 * Builds path texts in a fixed array and splits paths into views. Assign and append write at end_
 * and clamp to the room left, so too long a text is shortened and cut_ records it. The platform
 * lookups instead give an empty text and 0 when the path does not fit.
 */
#include "foundation/io/path_buffer.h"

#include "platform/process.h"

#include <algorithm>
#include <cstring>

namespace orvel::io {

PathBuffer& PathBuffer::assign(std::string_view text)
{
    end_ = text_;
    cut_ = false;
    return append(text);
}

PathBuffer& PathBuffer::append(std::string_view text)
{
    size_t n = std::min(text.size(), capacity - size());
    cut_ |= n < text.size();
    // memmove allows text to be a view of this same buffer, as when assigning a part of itself.
    std::memmove(end_, text.data(), n);
    end_ += n;
    return *this;
}

PathBuffer& PathBuffer::append(size_t count, char c)
{
    size_t n = std::min(count, capacity - size());
    cut_ |= n < count;
    std::memset(end_, c, n);
    end_ += n;
    return *this;
}

// Digits come out lowest first and are then reversed: 100 gives 's' (28), then '2', so "2s", or
// "00002s" padded. From 36^6 up a counter has seven digits and loses its lowest.
PathBuffer& PathBuffer::append_counter(uint32_t counter, bool pad)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char reversed[8];
    size_t n = 0;
    do {
        reversed[n++] = digits[counter % 36];
        counter /= 36;
    } while (counter && n < sizeof reversed);
    if (pad && n < 6) append(6 - n, '0');
    char text[8];
    for (size_t i = 0; i < n; ++i) text[i] = reversed[n - 1 - i];
    return append(std::string_view(text, std::min<size_t>(n, 6)));
}

void PathBuffer::resize(size_t length, char fill)
{
    length = std::min(length, capacity);
    if (length > size()) std::memset(end_, fill, length - size());
    end_ = text_ + length;
}

void PathBuffer::erase(size_t position, size_t count)
{
    if (position >= size()) return;
    // Clamping to the tail lets a huge count mean up to the end.
    count = std::min(count, size() - position);
    std::memmove(text_ + position, text_ + position + count, size() - position - count);
    end_ -= count;
}

ptrdiff_t PathBuffer::find_last_of(std::string_view chars) const
{
    for (ptrdiff_t i = static_cast<ptrdiff_t>(size()) - 1; i >= 0; --i)
        if (chars.find(text_[i]) != std::string_view::npos) return i;
    return -1;
}

size_t PathBuffer::set_module_file_name()
{
    std::string path = platform::executable_path();
    if (path.empty() || path.size() > capacity) {
        end_ = text_;
        return 0;
    }
    assign(path);
    return size();
}

size_t PathBuffer::set_temp_path()
{
    std::string path = platform::temp_folder();
    if (path.size() > capacity) {
        end_ = text_;
        return 0;
    }
    assign(path);
    return size();
}

// The parts are views into path, whose characters must outlive them. Seeking the dot only after
// the last separator leaves "a.b/c" without extension, while "b.tar.gz" gives "b.tar" and ".gz".
PathParts split_path(std::string_view path)
{
    PathParts parts;
    size_t sep = path.find_last_of("\\/");
    std::string_view name = path;
    if (sep != std::string_view::npos) {
        parts.folder = path.substr(0, sep);
        parts.has_folder = true;
        name = path.substr(sep + 1);
    }
    size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos) {
        parts.name = name.substr(0, dot);
        parts.extension = name.substr(dot);
    } else {
        parts.name = name;
    }
    return parts;
}

void module_base_name_with(PathBuffer& buffer, std::string_view suffix, std::string_view fallback)
{
    PathBuffer module;
    if (module.set_module_file_name() == 0) {
        buffer.assign(fallback).append(suffix);
        return;
    }
    PathParts parts = split_path(module.view());
    std::string base(parts.name);
    // Assigning overwrites the old text of buffer, so suffix must not be a view of it.
    buffer.assign(base).append(suffix);
}

}  // namespace orvel::io
