/*
 * Checks that a path is found whatever the case of its letters and the kind of its separators,
 * while a missing file and an empty path are not.
 */
#include "foundation/io/exists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(Exists, FilesAndFoldersInAnySpelling)
{
    // mkdtemp writes over the X's, so the pattern must be a writable array.
    char        pattern[] = "/tmp/orvel_exists_XXXXXX";
    fs::path    folder = ::mkdtemp(pattern);
    fs::create_directory(folder / "Data");
    std::ofstream(folder / "Data" / "Hero.mdl") << "x";
    EXPECT_TRUE(orvel::io::exists((folder / "Data").string()));
    EXPECT_TRUE(orvel::io::exists(folder.string() + "/data\\HERO.MDL"));
    EXPECT_FALSE(orvel::io::exists(folder.string() + "/data/missing.mdl"));
    EXPECT_FALSE(orvel::io::exists(""));
    fs::remove_all(folder);
}
