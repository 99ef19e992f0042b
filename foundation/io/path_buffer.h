// Fixed-capacity path texts, path splitting and the names made from the executable's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvel::io {

// A path text of at most `capacity` characters, held in place (on the stack or in a program-wide
// object). Invariant: text_ <= end_ <= text_ + capacity; text_[capacity] is spare room for a
// terminator, which c_str() writes. Appends that do not fit are cut at the capacity, and the
// buffer remembers it until the next assign.
class PathBuffer {
public:
    static constexpr size_t capacity = 260;

    PathBuffer() = default;
    explicit PathBuffer(std::string_view text) { assign(text); }
    PathBuffer(const PathBuffer& other) { *this = other; }
    PathBuffer& operator=(const PathBuffer& other) { assign(other.view()); cut_ = other.cut_; return *this; }

    const char*      c_str() { *end_ = 0; return text_; }
    const char*      data() const { return text_; }
    size_t           size() const { return static_cast<size_t>(end_ - text_); }
    bool             empty() const { return end_ == text_; }
    // Some text did not fit since the last assign: the buffer holds a shortened path.
    bool             cut() const { return cut_; }
    std::string_view view() const { return {text_, size()}; }
    char             operator[](size_t i) const { return text_[i]; }

    PathBuffer& assign(std::string_view text);
    PathBuffer& append(std::string_view text);
    PathBuffer& append(size_t count, char c);
    PathBuffer& append_char(char c) { return append(1, c); }
    // The counter in base 36 (digits 0-9, then a-z), left-padded with '0' to 6 digits when pad
    // is set; at most its first 6 digits.
    PathBuffer& append_counter(uint32_t counter, bool pad);
    void        resize(size_t length, char fill = 0);
    void        erase(size_t position, size_t count);
    // Index of the last character that is one of chars, or -1.
    ptrdiff_t   find_last_of(std::string_view chars) const;

    // The executable's full file name; 0 (and an empty text) when it cannot be had or does not
    // fit. Returns the length.
    size_t set_module_file_name();
    // The system's folder for temporary files, ending in a separator; returns the length.
    size_t set_temp_path();

private:
    char  text_[capacity + 1] = {};
    char* end_ = text_;
    bool  cut_ = false;
};

// The three parts of a path; missing parts are empty. `folder` excludes its trailing separator;
// `extension` includes its point.
struct PathParts {
    std::string_view folder;
    std::string_view name;
    std::string_view extension;
    bool             has_folder = false;
};
PathParts split_path(std::string_view path);

// The executable's file name without folder and extension, followed by suffix; `fallback`
// followed by suffix when the name cannot be had.
void module_base_name_with(PathBuffer& buffer, std::string_view suffix,
                           std::string_view fallback = "_orvel");

}  // namespace orvel::io
