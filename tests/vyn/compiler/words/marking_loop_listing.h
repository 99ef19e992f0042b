// The sieve's marking loop compiled with its listing on, and the listing of its function cut at
// the loop's jump back: tests of the code the loop runs per turn read it from here.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace orvel::test {

// Marks every third flag; prints 33.
inline const char* const marking_loop_script =
        "#pragma pr_asm(1)\n"
        "UInt8 flags[100];\n"
        "void m(Int32 p) { for (Int32 k = p; k < 100; k += p) { flags[k] = 1; } }\n"
        "m(3); Int32 s = 0; for (Int32 i = 0; i < 100; i++) { s += flags[i]; } printf(\"%d\\n\", s);\n";

struct MarkingLoopListing {
    std::vector<std::string> lines;  // instruction lines of `m`
    std::size_t back;                // the first `jb` or `jl` to an earlier address: the turn's (lines.size() when none)
    std::size_t target;              // the line it jumps to
    std::size_t after;               // the first line after the jumps back that follow it
};

// The line a jump of the given form (" jl ") at k goes back to, or k when it does not.
inline std::size_t jump_back_target(const std::vector<std::string>& lines, std::size_t k, const char* form)
{
    std::size_t at = lines[k].find(form);
    if (at == std::string::npos) return k;
    std::string to = lines[k].substr(at + std::char_traits<char>::length(form));
    to = to.substr(to.find_first_not_of(' '), 8);
    for (std::size_t j = 0; j < k; ++j)
        if (lines[j].compare(0, 8, to) == 0) return j;
    return k;
}

inline MarkingLoopListing marking_loop_listing(const std::string& out)
{
    MarkingLoopListing l{{}, 0, 0, 0};
    std::istringstream in(out);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "m:") inside = true;
        else if (inside && line.empty()) break;
        else if (inside && line.size() > 40) l.lines.push_back(line);
    }
    l.back = l.after = l.lines.size();
    auto back = [&](std::size_t k) {
        for (const char* form : {" jb ", " jl "})
            if (std::size_t j = jump_back_target(l.lines, k, form); j != k) return j;
        return k;
    };
    for (std::size_t k = 0; k < l.lines.size(); ++k) {
        std::size_t j = back(k);
        if (j == k) continue;
        l.back = k;
        l.target = j;
        for (l.after = k + 1; l.after < l.lines.size() && back(l.after) != l.after;) ++l.after;
        break;
    }
    return l;
}

}  // namespace orvel::test
