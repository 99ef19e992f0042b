/*
 * Checks the prefixes put before relative names. The data, vyn and font folders are held for the
 * whole process, and setting the vyn folder leaves the data folder as it was. An empty folder
 * leaves the name unchanged. The tests set the folders back to empty at the end, because the
 * values outlast them.
 */
#include <gtest/gtest.h>

#include "foundation/io/data_path.h"

namespace orvel::io {

TEST(DataPath, FoldersAreEmptyUntilSetAndEndInASlash)
{
    set_data_path("");
    EXPECT_EQ(data_path("sounds/a.wav"), "sounds/a.wav");
    set_data_path("data");
    EXPECT_EQ(data_path("sounds/a.wav"), "data/sounds/a.wav");
    set_data_path("data/");
    EXPECT_EQ(data_path("x"), "data/x");
    set_vyn_path("scripts");
    EXPECT_EQ(vyn_path("Mission1"), "scripts/Mission1");
    EXPECT_EQ(data_path("x"), "data/x");
    set_data_path("");
    set_vyn_path("");
    EXPECT_EQ(vyn_folder(), "");
}

}  // namespace orvel::io

namespace orvel::io {

// Each folder setter keeps a trailing separator of either kind and appends "/" otherwise.
TEST(DataPath, SettersKeepEitherSeparator)
{
    struct Setter {
        void (*set)(const std::string&);
        std::string (*path)(const std::string&);
    };
    // Setter and getter are paired, so the same cases run for all three folders.
    const Setter setters[] = {{set_data_path, data_path}, {set_vyn_path, vyn_path}, {set_font_path, font_path}};
    // Only the last character counts: "..\\fonts" contains a backslash yet still gets a "/".
    const struct {
        const char* folder;
        const char* expected;
    } cases[] = {{"", "x"}, {"d", "d/x"}, {"d/", "d/x"}, {"d\\", "d\\x"}, {"..\\fonts", "..\\fonts/x"}};
    for (const Setter& setter : setters) {
        for (const auto& c : cases) {
            setter.set(c.folder);
            EXPECT_EQ(setter.path("x"), c.expected) << c.folder;
        }
        setter.set("");
    }
}

}  // namespace orvel::io
