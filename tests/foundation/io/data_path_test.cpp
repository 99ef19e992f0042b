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
