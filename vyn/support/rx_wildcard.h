// File-name wildcard matching: "*", "?", bracket sets and escapes, folded the DOS way.
#pragma once

#include <cstdint>

extern "C" {

// Flags shared with the directory walker.
constexpr uint32_t WILD_NO_FOLD = 0x008; // overrides WILD_FOLD
constexpr uint32_t WILD_ESCAPES = 0x080; // "\" (matching, unfolded) and "|" (finding) quote the next character
constexpr uint32_t WILD_FOLD = 0x100; // A-Z and 192-223 compare as lower case; "\" and "/" are one
constexpr uint32_t WILD_NO_SETS = 0x400; // "[" is an ordinary character

enum { WILD_NO_MATCH = -4 };

int         wildcard_match(const char* name, const char* pattern, uint32_t flags);  // 0 or -4
// The system search's matching: folded, and a "*" that backtracks ("*.c" takes "a.b.c").
int         wildcard_match_system(const char* name, const char* pattern);           // 0 or -4
const char* wildcard_find(const char* text, uint32_t flags);   // the first wildcard, or null
int         wildcard_fold_char(int ch);                         // the folding of WILD_FOLD

}  // extern "C"
