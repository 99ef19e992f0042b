/*
 * Edits path and text strings in buffers the caller owns and must size, since most routines take
 * no length. The longer routines build their result in a std::string and copy it out last, so the
 * source may overlap the destination and a failure there leaves the destination unwritten.
 * Failures either return null or -1 quietly, or go through fail_, which also leaves a code in the
 * thread's context. Both slash kinds count as separators on input; path_normalize and
 * path_make_full work towards '/', while the joining routines add '\\'.
 */
#include "vyn/support/rx_path.h"

#include "platform/files.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_text.h"

#include <cctype>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBadArgument = -63;
// In drive_number's count, where 'C' is 67 - 64 = 3.
constexpr int kDriveC = 3;

bool is_sep_(char c)
{
    return c == '/' || c == '\\';
}

bool has_drive_(const char* p)
{
    // p[1] is read only once p[0] is known to be a letter, so an empty string is not read past its
    // terminator. The cast keeps bytes above 127 valid for isalpha.
    return p && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// The current folder in the system's form, ending in '/'; "" when unknown.
std::string current_folder_()
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) return {};
    std::string s = buffer;
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

char* fail_(int code)
{
    rx_context()->error_code = code;
    return nullptr;
}

}  // namespace

extern "C" {

char* path_forward_slashes(char* text, char** end)
{
    char* p = text;
    if (p)
        for (; *p; ++p)
            if (*p == '\\') *p = '/';
    // The end handed back is the terminator, which spares the caller a strlen; for null text it is
    // null.
    if (end) *end = p;
    return text;
}

/*
==================
path_normalize

A path rooted by one slash stays rooted and cannot climb above its root; two leading slashes
(a server name) stay as they are; a relative path keeps the steps up it cannot resolve. A drive
("C:") is a prefix that no step up removes: "C:/" is a root like "/", "C:" alone a relative start.
==================
*/
char* path_normalize(char* destination, const char* source)
{
    if (!destination || !source) return fail_(kBadArgument);
    std::string s = source;
    for (char& c : s)
        if (c == '\\') c = '/';

    std::string out;
    size_t i = 0;
    if (has_drive_(s.c_str())) {
        out = s.substr(0, 2);
        i = 2;
    }
    bool rooted = false;
    if (s.compare(i, 2, "//") == 0 && i == 0) {
        out = "//";
        i = 2;
    } else if (i < s.size() && s[i] == '/') {
        out += '/';
        ++i;
        rooted = true;
    }
    // Everything up to here is fixed; later steps only cut back to component starts, which lie at
    // or after it.
    const size_t prefix = out.size();
    // Start of each written component; the flag marks a kept "..".
    std::vector<std::pair<size_t, bool>> written;
    bool trailing = false;
    while (i < s.size()) {
        size_t end = s.find('/', i);
        if (end == std::string::npos) end = s.size();
        std::string comp = s.substr(i, end - i);
        i = end + 1;
        if (comp.empty()) continue;
        trailing = end < s.size();
        if (comp == ".") {
            trailing = false;
            continue;
        }
        if (comp == "..") {
            if (!written.empty() && !written.back().second) {
                // The stored start lies after the separator, so the cut keeps that slash. For
                // "C:/a/b/../c", b starts at 5, the cut leaves "C:/a/", and c then gives "C:/a/c".
                out.resize(written.back().first);
                written.pop_back();
                trailing = false;
                continue;
            }
            if (rooted && written.empty()) continue;   // nothing above the root
        }
        // The prefix test keeps "C:a" relative: a slash after "C:" would turn it into a path from
        // the root.
        if (out.size() > prefix && out.back() != '/') out += '/';
        written.emplace_back(out.size(), comp == "..");
        // Counts components still standing, so pairs such as "a/.." that cancel out do not use up
        // the depth.
        if (written.size() > PATH_NORMALIZE_DEPTH) return fail_(kBadArgument);
        out += comp;
    }
    if (trailing && !out.empty() && out.back() != '/') out += '/';
    std::memcpy(destination, out.c_str(), out.size() + 1);
    return destination;
}

void path_set_default_extension(char* path, const char* extension)
{
    if (!path || !extension) return;
    const char* name = path_file_name(path);
    // Only the file name is searched, so a dot in a folder name does not stop the extension being
    // added. The buffer needs room for it, and the extension must bring its own dot.
    if (!std::strchr(name, '.')) std::strcat(path, extension);
}

char* path_join(char* destination, const char* folder, const char* name, const char* extension)
{
    if (!destination) return nullptr;
    std::string s = folder ? folder : "";
    // After "C:" no separator is added, since "C:x" is relative to the drive's current folder and
    // "C:\\x" is not. An empty folder adds none either, leaving the name relative.
    if (!s.empty() && !is_sep_(s.back()) && s.back() != ':') s += '\\';
    if (name) s += name;
    if (extension) s += extension;
    std::memcpy(destination, s.c_str(), s.size() + 1);
    return destination;
}

char* path_with_separator(char* destination, const char* source)
{
    if (!destination) return nullptr;
    size_t n = source ? std::strlen(source) : 0;
    // memmove permits destination and source to be the same buffer. The added separator means up
    // to two bytes more than the source's length are needed.
    std::memmove(destination, source ? source : "", n + 1);
    if (n && !is_sep_(destination[n - 1]) && destination[n - 1] != ':') {
        destination[n] = '\\';
        destination[n + 1] = 0;
    }
    return destination;
}

char* path_last_separator(const char* path)
{
    return rx_find_last_of(path, rx_path_separators);
}

char* path_file_name(const char* path)
{
    if (!path) return nullptr;
    const char* sep = path_last_separator(path);
    return const_cast<char*>(sep ? sep + 1 : path);
}

char* path_extension(const char* path)
{
    if (!path) return nullptr;
    const char* dot = std::strrchr(path, '.');
    // A dot in first place does not start an extension. Without one the result points at the
    // terminator, so callers can read or append there without a null check.
    if (!dot || dot == path) return const_cast<char*>(path + std::strlen(path));
    return const_cast<char*>(dot);
}

char* copy_string_end(char* destination, const char* source)
{
    if (!destination) return nullptr;
    size_t n = source ? std::strlen(source) : 0;
    std::memmove(destination, source ? source : "", n + 1);
    // Points at the new terminator, so the next copy can continue from it without measuring the
    // text again.
    return destination + n;
}

/*
==================
path_make_full
==================
*/
char* path_make_full(char* path, const char* default_extension)
{
    if (!path) return nullptr;
    // Done in place before anything is resolved, so the extension stays on the path even when a
    // later step fails.
    path_set_default_extension(path, default_extension);
    const char* p = path;
    if (has_drive_(p)) {
        if (drive_number(p[0]) != kDriveC) return fail_(-17);
        // The drive is dropped for good: the result starts at the root without "C:", and "C:name"
        // is taken from the current folder.
        p += 2;
    }
    std::string base, name;
    const char* last = nullptr;
    for (const char* q = p; *q; ++q)
        if (is_sep_(*q)) last = q;
    if (!last) {
        base = current_folder_();
        name = p;
    } else if (last == p) {
        base = "/";
        name = p + 1;
    } else {
        std::string folder(p, static_cast<size_t>(last - p));
        std::string resolved = orvel::platform::full_path(
            orvel::platform::native_path(folder.c_str()).c_str());
        // Only the folder must exist; the file itself may be missing, so names of files yet to be
        // created can be completed.
        if (resolved.empty() || !orvel::platform::folder_exists(resolved.c_str()))
            return fail_(-17);
        base = resolved;
        name = last + 1;
    }
    if (base.empty()) return fail_(-17);
    if (base.back() != '/') base += '/';
    std::string full = base + name;
    // Equality fails too, because the terminator needs the last place in the buffer.
    if (full.size() >= RX_PATH_MAX) return fail_(kBadArgument);
    std::memcpy(path, full.c_str(), full.size() + 1);
    return path;
}

int drive_current(void)
{
    return kDriveC;
}

int drive_set(int number)
{
    // Nothing is stored: 0 stands for the current drive and 3 is the only other number accepted.
    return number == 0 || number == kDriveC ? 0 : -1;
}

int drive_number(int letter)
{
    // The mask brings a negative char into the range toupper accepts. 'c' becomes 'C', 67, and
    // gives 3; characters that are not letters give numbers outside 1 to 26.
    return std::toupper(letter & 0xFF) - 64;
}

char* folder_of_drive(char* buffer, int drive)
{
    if (!buffer || drive_set(drive) != 0) return nullptr;
    std::string cwd = current_folder_();
    // Drops the closing slash, except for the root, where it is the whole path.
    if (cwd.size() > 1) cwd.pop_back();
    if (cwd.empty() || cwd.size() >= RX_PATH_MAX) return nullptr;
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return buffer;
}

int change_folder(const char* path)
{
    if (!path) return -1;
    if (has_drive_(path)) {
        if (drive_set(drive_number(path[0])) != 0) return -1;
        path += 2;
        // A bare "C:" names the drive only, so it succeeds without changing the folder.
        if (!*path) return 0;
    }
    return chdir(orvel::platform::native_path(path).c_str()) == 0 ? 0 : -1;
}

char* text_skip_blanks(const char* text)
{
    if (!text) return nullptr;
    while (*text >= 1 && static_cast<unsigned char>(*text) <= 32) ++text;
    return const_cast<char*>(text);
}

// Blanks are overwritten with zeros from the end backwards; a text of blanks alone becomes empty.
char* text_trim_right(char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    while (n && static_cast<unsigned char>(text[n - 1]) <= 32) text[--n] = 0;
    return text;
}

char* text_find_last_char(const char* text, int ch)
{
    return text ? const_cast<char*>(std::strrchr(text, ch)) : nullptr;
}

char* text_find_last(const char* text, const char* pattern)
{
    if (!text || !pattern || !*pattern) return nullptr;
    size_t n = std::strlen(pattern);
    // Walks back through the places where the pattern's first character occurs. For "abcax" and
    // "ab" it tries index 3, fails on "ax", then steps back to index 0 and matches.
    for (const char* p = std::strrchr(text, pattern[0]); p; ) {
        if (std::strncmp(p, pattern, n) == 0) return const_cast<char*>(p);
        // Must come before the step back, which would otherwise move in front of the text.
        if (p == text) break;
        do --p; while (p > text && *p != pattern[0]);
        if (*p != pattern[0]) break;
    }
    return nullptr;
}

char* copy_range(char* destination, const char* begin, const char* end)
{
    if (!destination) return nullptr;
    // A null begin, or an end not after it, counts as an empty range and yields an empty string.
    size_t n = begin && end > begin ? static_cast<size_t>(end - begin) : 0;
    std::memmove(destination, begin ? begin : "", n);
    destination[n] = 0;
    return destination;
}

}  // extern "C"
