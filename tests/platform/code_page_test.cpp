/*
 * Checks conversions between Windows-1251, UTF-8 and UTF-16, first on text that survives both
 * ways, then on input the target cannot hold. Bad characters are replaced, while an unknown code
 * page gives no result at all.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

using namespace orvel::platform;

TEST(CodePage, CyrillicRoundTrips)
{
    const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xB8";  // "Привет, Ёё"
    const std::string utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\x81\xD1\x91";
    EXPECT_EQ(utf8_from_code_page(1251, cp1251), utf8);
    EXPECT_EQ(code_page_from_utf8(1251, utf8), cp1251);
    EXPECT_EQ(utf8_from_utf16(utf16_from_utf8(utf8)), utf8);
    EXPECT_EQ(ansi_code_page(), 1251u);
}

TEST(CodePage, SubstitutesWhatCannotBeHeld)
{
    EXPECT_EQ(code_page_from_utf8(1251, "a\xE4\xB8\xADz"), "a?z");    // a CJK character
    EXPECT_EQ(utf8_from_code_page(1251, "a\x98z"), "a\xEF\xBF\xBDz");  // undefined in 1251
    // An overlong form of zero is malformed UTF-8, and each of its bytes gets its own replacement.
    EXPECT_EQ(utf16_from_utf8("\xC0\x80"), (std::u16string{0xFFFD, 0xFFFD}));
    // A high surrogate without its partner.
    EXPECT_EQ(utf8_from_utf16(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
    // A character beyond 0xFFFF becomes a surrogate pair.
    EXPECT_EQ(utf16_from_utf8("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(code_page_from_utf8(12345, "x"), std::nullopt);
    EXPECT_FALSE(code_page_supported(12345));
    EXPECT_TRUE(code_page_supported(65000));
}
