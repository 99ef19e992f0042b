/*
 * Rewrites source names as plain strings: it strips quotes, tidies separators and dots, makes
 * names absolute and splits off folders. source_name_full builds on source_name_normalise, and
 * only it and source_name_identity look beyond the string itself.
 */
#include "vyn/compiler/source/source_paths.h"

#include <unistd.h>

#include "platform/files.h"

namespace vyn {

std::string source_name_unquote(const char* name)
{
    std::string s = name ? name : "";
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (s.size() >= 2 && ((s.front() == '"' && s.back() == '"') || (s.front() == '<' && s.back() == '>')))
        s = s.substr(1, s.size() - 2);
    return s;
}

std::string source_name_normalise(const std::string& name)
{
    std::string s = name;
    for (char& ch : s)
        if (ch == '\\') ch = '/';
    std::string lead;
    std::size_t i = 0;
    if (s.compare(0, 2, "//") == 0) {
        lead = "//";
        i = 2;
    } else if (!s.empty() && s[0] == '/') {
        lead = "/";
        i = 1;
    }
    std::string parts[256];
    int n = 0;
    std::string out;
    while (i <= s.size()) {
        std::size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        std::string part = s.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        // "a/../b" becomes "b", but leading ".." parts of a relative name stay, so "../../x" is
        // unchanged.
        if (part == ".." && n > 0 && parts[n - 1] != "..") {
            --n;
            continue;
        }
        if (part == ".." && !lead.empty()) continue;   // above the root
        if (n < 256) parts[n++] = part;
        else parts[n - 1] += "/" + part;
    }
    out = lead;
    for (int k = 0; k < n; ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    return out;
}

std::string source_name_full(const std::string& name)
{
    if (!name.empty() && name[0] == '/') return source_name_normalise(name);
    char cwd[4096];
    // Without a current folder the name stays relative.
    if (!getcwd(cwd, sizeof cwd)) return source_name_normalise(name);
    return source_name_normalise(std::string(cwd) + "/" + name);
}

std::string source_name_folder(const std::string& name)
{
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool source_name_has_extension(const std::string& name)
{
    std::size_t dot = name.find_last_of('.');
    std::size_t slash = name.find_last_of('/');
    // The dot must come after the last slash: "a.b/c" has no extension.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::string source_name_identity(const std::string& name)
{
    return orvel::platform::full_path(name.c_str());
}

}  // namespace vyn
