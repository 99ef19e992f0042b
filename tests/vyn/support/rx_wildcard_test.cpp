#include "vyn/support/rx_wildcard.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    const char* name;
    const char* pattern;
    uint32_t    flags;
    bool        match;
};

TEST(RxWildcardTest, MatchesNamesAgainstPatterns)
{
    const MatchCase cases[] = {
        {"x.c", "*.c", WILD_FOLD, true},
        {"a.b.c", "*.c", WILD_FOLD, false},         // "*" stops at the first "." for good
        {"a.b.h", "*.c", WILD_FOLD, false},
        {"abcabd", "*abd", 0, false},               // no second try at the later "a"
        {"xabd", "*abd", 0, true},
        {"axbyc", "a*b*c", 0, true},
        {"axc", "a**c", 0, true},                   // a run of stars is one
        {"abc", "*?", 0, false},                    // the star looks for the next pattern byte itself
        {"anything", "*", WILD_FOLD, true},
        {"", "*", WILD_FOLD, true},
        {"noext", "*.", WILD_FOLD, true},            // "*." asks for names without a dot
        {"has.ext", "*.", WILD_FOLD, false},
        {"noext", "*.*", WILD_FOLD, true},
        {"ab", "ab?", WILD_FOLD, false},             // "?" needs a character
        {"abc", "ab?", WILD_FOLD, true},
        {"bx", "[a-c]x", WILD_FOLD, true},
        {"dx", "[a-c]x", WILD_FOLD, false},
        {"x", "[]x", WILD_FOLD, false},
        {"]x", "[]x", WILD_FOLD, false},
        {"5", "[a-c0-9]", 0, true},                  // several ranges
        {"q", "[a-cxq0-9]", 0, true},                // ranges mixed with single members
        {"d", "[a-cxq0-9]", 0, false},
        {"d", "[^a-c]", 0, true},
        {"b", "[^a-c]", 0, false},
        {"[x", "[x", 0, true},                       // an unclosed "[" is itself
        {"[a]", "[a]", WILD_NO_SETS, true},          // sets switched off: "[" is itself
        {"a", "[a]", WILD_NO_SETS, false},
        {"README.TXT", "readme.*", WILD_FOLD, true},
        {"README.TXT", "readme.*", WILD_FOLD | WILD_NO_FOLD, false},
        {"\xC0\xC1.c", "\xE0\xE1.C", WILD_FOLD, true},  // code page 1251 capitals fold
        {"dir\\file", "dir/f*", WILD_FOLD, true},       // both separators are one
        {"a*b", "a\\*b", WILD_ESCAPES, true},
        {"axb", "a\\*b", WILD_ESCAPES, false},
        {"a\\", "a\\", WILD_ESCAPES, true},             // a final "\" is itself
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(wildcard_match(c.name, c.pattern, c.flags), c.match ? 0 : WILD_NO_MATCH)
            << c.name << " ~ " << c.pattern << " flags " << c.flags;
}

TEST(RxWildcardTest, SystemSearchMatchingBacktracks)
{
    EXPECT_EQ(wildcard_match_system("a.b.c", "*.c"), 0);
    EXPECT_EQ(wildcard_match_system("abcabd", "*ABD"), 0);
    EXPECT_EQ(wildcard_match_system("a.b.h", "*.c"), WILD_NO_MATCH);
    EXPECT_EQ(wildcard_match_system("noext", "*.*"), 0);
}

TEST(RxWildcardTest, FindsTheFirstWildcard)
{
    const char* t = "ab[c";
    EXPECT_EQ(wildcard_find(t, 0), nullptr);          // "[" without a closing "]"
    t = "ab[c]";
    EXPECT_EQ(wildcard_find(t, 0), t + 2);
    EXPECT_EQ(wildcard_find(t, WILD_NO_SETS), nullptr);
    t = "x|*y?";
    EXPECT_EQ(wildcard_find(t, 0), t + 2);
    EXPECT_EQ(wildcard_find(t, WILD_ESCAPES), t + 4);  // "|" quotes the "*"
    EXPECT_EQ(wildcard_find("ab|", WILD_ESCAPES), nullptr);
    EXPECT_EQ(wildcard_find(nullptr, 0), nullptr);
}

}  // namespace
