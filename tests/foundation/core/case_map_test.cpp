/*
 * Checks upper and lower case mapping under the classic locale, where digits and punctuation stay
 * unchanged and empty text stays empty.
 */
#include "foundation/core/case_map.h"

#include <gtest/gtest.h>

TEST(CaseMap, MapsThroughTheLocale)
{
    const std::locale& c = std::locale::classic();
    EXPECT_EQ(orvel::map_case("Data/Tex_01.dds", c), "DATA/TEX_01.DDS");
    EXPECT_EQ(orvel::to_lower_copy("Models\\Hero.MDL", c), "models\\hero.mdl");
    std::string s = "MiXeD 42";
    orvel::to_lower_in_place(s, c);
    EXPECT_EQ(s, "mixed 42");
    EXPECT_EQ(orvel::map_case("", c), "");
}
