#include "vyn/support/rx_wildcard.h"

#include <cstring>
#include <string>

namespace {

// The "]" that closes the set opening at open, or null. A "]" right after the "[" (or after a
// leading "^") closes an empty set.
const char* set_end_(const char* open)
{
    return std::strchr(open + 1, ']');
}

// Members between open and close; a member followed by "-" and another character is an inclusive
// range; a "^" in a member's place negates the set.
bool set_contains_(const char* open, const char* close, unsigned char ch)
{
    bool negated = false, found = false, any_member = false;
    for (const char* p = open + 1; p < close; ++p) {
        auto lo = static_cast<unsigned char>(*p);
        if (lo == '^') {
            negated = true;
            continue;
        }
        any_member = true;
        if (p + 2 < close && p[1] == '-') {
            auto hi = static_cast<unsigned char>(p[2]);
            if (lo <= ch && ch <= hi) found = true;
            p += 2;
        } else if (lo == ch) {
            found = true;
        }
    }
    if (!any_member) return false;
    return negated ? !found : found;
}

// Matches one pattern element at *p against ch (never 0); on success moves *p past the element.
bool element_matches_(const char** p, unsigned char ch, uint32_t flags, bool folded)
{
    const char* q = *p;
    if (*q == '?') {
        *p = q + 1;
        return true;
    }
    if (*q == '[' && !(flags & WILD_NO_SETS)) {
        if (const char* close = set_end_(q)) {
            if (!set_contains_(q, close, ch)) return false;
            *p = close + 1;
            return true;
        }
    }
    if (*q == '\\' && (flags & WILD_ESCAPES) && !folded && q[1]) ++q;
    if (static_cast<unsigned char>(*q) != ch) return false;
    *p = q + 1;
    return true;
}

// Walks the pattern with the name. A "*" (a run counts as one) at the end takes the rest; elsewhere
// it skips the name up to the first character equal to the pattern's next one. With backtrack a
// failed match after a star lets the star take one more character, as the system's search does;
// without it the first such character is final.
bool match_(const char* n, const char* p, uint32_t flags, bool folded, bool backtrack)
{
    const char* star_p = nullptr;
    const char* star_n = nullptr;
    for (;;) {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (!*p) return true;
            if (backtrack) {
                star_p = p;
                star_n = n;
                continue;
            }
            while (*n && *n != *p) ++n;
            if (!*n) return false;
        }
        if (*n && *p && element_matches_(&p, static_cast<unsigned char>(*n), flags, folded)) {
            ++n;
            continue;
        }
        if (!*n && !*p) return true;
        if (!star_p || !*star_n) return false;
        n = ++star_n;
        p = star_p;
    }
}

std::string fold_(const char* text)
{
    std::string s(text);
    for (char& c : s) c = static_cast<char>(wildcard_fold_char(static_cast<unsigned char>(c)));
    return s;
}

// Folds both texts when asked and applies the "*.*" and "*." endings before matching.
int match_folded_(const char* name, const char* pattern, uint32_t flags, bool backtrack)
{
    if (!name || !pattern) return WILD_NO_MATCH;
    bool folded = (flags & WILD_FOLD) && !(flags & WILD_NO_FOLD);
    if (!folded) return match_(name, pattern, flags, false, backtrack) ? 0 : WILD_NO_MATCH;

    std::string n = fold_(name), p = fold_(pattern);
    size_t len = p.size();
    if (len >= 3 && p.compare(len - 3, 3, "*.*") == 0) {
        p.resize(len - 2);
    } else if (len >= 2 && p.compare(len - 2, 2, "*.") == 0) {
        // "*." asks for names without an extension.
        if (n.find('.') != std::string::npos) return WILD_NO_MATCH;
        p.resize(len - 1);
    }
    return match_(n.c_str(), p.c_str(), flags, true, backtrack) ? 0 : WILD_NO_MATCH;
}

}  // namespace

extern "C" {

int wildcard_fold_char(int ch)
{
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 192 && ch <= 223)) return ch + 32;
    if (ch == '\\') return '/';
    return ch;
}

/*
==================
wildcard_match
==================
*/
int wildcard_match(const char* name, const char* pattern, uint32_t flags)
{
    return match_folded_(name, pattern, flags, false);
}

int wildcard_match_system(const char* name, const char* pattern)
{
    return match_folded_(name, pattern, WILD_FOLD, true);
}

const char* wildcard_find(const char* text, uint32_t flags)
{
    if (!text) return nullptr;
    for (const char* p = text; *p; ++p) {
        if ((flags & WILD_ESCAPES) && *p == '|') {
            if (!p[1]) return nullptr;
            ++p;
            continue;
        }
        if (*p == '*' || *p == '?') return p;
        if (*p == '[' && !(flags & WILD_NO_SETS) && std::strchr(p + 1, ']')) return p;
    }
    return nullptr;
}

}  // extern "C"
