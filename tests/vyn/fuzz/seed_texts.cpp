/*
 * Gathers script texts from folders and files in a repeatable order and without duplicates. A
 * small scanner walks C++ source with one index that the helpers hand on to each other: it passes
 * comments and character literals, decodes the escapes of string literals and joins neighbours
 * before judging the result. Whole script files and joined literals then go through the same
 * filter in seed_texts.
 */
#include "tests/vyn/fuzz/seed_texts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace orvel::fuzz {

namespace {

namespace fs = std::filesystem;

std::string read_(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The -1 for a character that is no hex digit is what ends a \x escape in literal_.
int hex_(char ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
}

// One literal's characters from after its opening quote; `at` ends after the closing quote.
std::string literal_(const std::string& s, std::size_t& at)
{
    std::string out;
    while (at < s.size() && s[at] != '"') {
        char ch = s[at++];
        if (ch != '\\' || at >= s.size()) {
            out += ch;
            continue;
        }
        char e = s[at++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
            int v = e - '0';
            // An octal escape takes at most three digits: for \1012 the value goes 1, 8, 65, which
            // is the letter A, and the 2 stays a plain character.
            for (int k = 0; k < 2 && at < s.size() && s[at] >= '0' && s[at] <= '7'; ++k) v = v * 8 + (s[at++] - '0');
            out += static_cast<char>(v);
            break;
        }
        case 'x': {
            int v = 0;
            while (at < s.size() && hex_(s[at]) >= 0) v = v * 16 + hex_(s[at++]);
            out += static_cast<char>(v);
            break;
        }
        default: out += e; break;
        }
    }
    ++at;
    return out;
}

// Blanks and comments between adjacent literals.
std::size_t skip_gap_(const std::string& s, std::size_t at)
{
    // Each round passes blanks and one comment, and more of either may follow. A line comment ends
    // on its newline, which the next round takes as a blank.
    for (;;) {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
        if (s.compare(at, 2, "//") == 0) {
            at = s.find('\n', at);
            if (at == std::string::npos) return s.size();
        } else if (s.compare(at, 2, "/*") == 0) {
            at = s.find("*/", at);
            if (at == std::string::npos) return s.size();
            at += 2;
        } else {
            return at;
        }
    }
}

bool script_like_(const std::string& text, std::size_t least)
{
    return text.size() >= least && text.find_first_of(";{#") != std::string::npos;
}

}  // namespace

std::vector<std::string> source_literals(const std::string& s, std::size_t least)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < s.size()) {
        char ch = s[at];
        // Passing comments whole keeps a quote inside one from opening a literal.
        if (s.compare(at, 2, "//") == 0 || s.compare(at, 2, "/*") == 0) {
            at = skip_gap_(s, at);
        } else if (ch == '\'') {
            // A character literal: its quote is no string's.
            at += s[at + 1] == '\\' ? 4 : 3;
            while (at < s.size() && s[at - 1] != '\'') ++at;
        } else if (ch == '"') {
            std::string text;
            while (at < s.size() && s[at] == '"') {
                ++at;
                text += literal_(s, at);
                at = skip_gap_(s, at);
            }
            if (script_like_(text, least)) out.push_back(text);
        } else {
            ++at;
        }
    }
    return out;
}

std::vector<std::string> seed_texts(const std::vector<std::string>& paths)
{
    std::vector<fs::path> files;
    for (const std::string& p : paths) {
        // With an error code the query gives false instead of throwing, so a path that can't be
        // examined is treated as a file name.
        std::error_code error;
        if (fs::is_directory(p, error)) {
            for (const auto& entry : fs::recursive_directory_iterator(p, error))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else {
            files.emplace_back(p);
        }
    }
    // Folder iteration has no specified order, and TextMutator picks seeds by index, so the order
    // decides which texts a given random seed produces.
    std::sort(files.begin(), files.end());   // the same seeds in the same order on every run
    std::set<std::string> seen;
    std::vector<std::string> seeds;
    auto take = [&](std::string text) {
        // `system` counts even inside a longer word or a comment. The set keeps its own copy, so
        // the text is still whole for the move below.
        if (text.find("system") != std::string::npos || !seen.insert(text).second) return;
        seeds.push_back(std::move(text));
    };
    for (const fs::path& f : files) {
        std::string ext = f.extension().string();
        // Script files skip the length and character test that literals must pass. Files with
        // other extensions add nothing, even when named directly.
        if (ext == ".vyn") take(read_(f));
        else if (ext == ".cpp" || ext == ".h")
            for (std::string& text : source_literals(read_(f))) take(std::move(text));
    }
    return seeds;
}

}  // namespace orvel::fuzz
