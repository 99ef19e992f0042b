/*
 * Checks the conversions between UTF-16 text and narrow text in a code page. Each call fills a
 * target string and returns the number of units written, or -1 on refusal, when the target keeps
 * its old content. One six-letter word held in three encodings serves as both input and expected
 * result, so the two directions are checked against the same data.
 */
#include "foundation/xml/com_utility.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvel;

namespace {

const std::string    privet_1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
const std::string    privet_utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
const std::u16string privet = u"Привет";

}  // namespace

// Wide text to the narrow text of a given code page; characters it cannot hold become '?'.
TEST(NarrowFromWide, ConvertsToTheGivenCodePage)
{
    struct Case {
        std::u16string wide;
        uint32_t       code_page;
        std::string    narrow;
    } cases[] = {
        {privet, 1251, privet_1251},
        {privet, 65001, privet_utf8},
        {u"a\u00E9b", 1252, "a\xE9" "b"},
        {u"日本", 1251, "??"},
        {u"\U0001F600", 65001, "\xF0\x9F\x98\x80"},  // a surrogate pair
        {u"", 1251, ""},
    };
    for (const Case& c : cases) {
        // Starting from old content shows that the target is replaced, not appended to; for the
        // empty input the result is 0 and the string must end up empty.
        std::string out = "stale";
        EXPECT_EQ(narrow_from_wide(c.wide.c_str(), out, c.code_page), int(c.narrow.size()));
        EXPECT_EQ(out, c.narrow);
    }
    std::string out;
    EXPECT_EQ(narrow_from_wide(privet.data(), 3, out, 1251), 3);  // a count shorter than the text
    EXPECT_EQ(out, privet_1251.substr(0, 3));
}

TEST(NarrowFromWide, RefusalLeavesTheTargetAlone)
{
    std::string out = "kept";
    EXPECT_EQ(narrow_from_wide(privet.c_str(), out, 4242), -1);  // no such code page
    EXPECT_EQ(narrow_from_wide(nullptr, out, 1251), -1);
    EXPECT_EQ(narrow_from_wide(privet.c_str(), -1, out, 1251), -1);
    EXPECT_EQ(out, "kept");
}

// Narrow text is always read in the ANSI code page (1251).
TEST(WideFromNarrow, ReadsTheAnsiCodePage)
{
    std::u16string out;
    EXPECT_EQ(wide_from_narrow(privet_1251.c_str(), out), 6);
    EXPECT_EQ(out, privet);
    EXPECT_EQ(wide_from_narrow(privet_1251.c_str(), 2, out), 2);
    EXPECT_EQ(out, u"Пр");
    // These two letters lie outside the unbroken 0xC0 to 0xFF block of code page 1251, so
    // arithmetic on that block alone would miss them.
    EXPECT_EQ(wide_from_narrow("\xA8\xB8 ok", out), 5);
    EXPECT_EQ(out, u"Ёё ok");
    EXPECT_EQ(wide_from_narrow("", out), 0);
    EXPECT_EQ(out, u"");

    out = u"kept";
    EXPECT_EQ(wide_from_narrow(nullptr, out), -1);
    EXPECT_EQ(wide_from_narrow("abc", -1, out), -1);
    EXPECT_EQ(out, u"kept");

    std::string back;
    ASSERT_EQ(wide_from_narrow(privet_1251.c_str(), out), 6);
    EXPECT_EQ(narrow_from_wide(out.c_str(), back, 1251), 6);
    EXPECT_EQ(back, privet_1251);
}
