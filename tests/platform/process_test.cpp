/*
 * Checks that the program's path is its folder, ending in a slash, plus its name, and that a test
 * run sees no debugger.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

using namespace orvel::platform;

TEST(Process, ExecutableNameAndFolder)
{
    EXPECT_EQ(executable_stem(), "platform_tests");
    std::string folder = executable_folder();
    // back() needs a non-empty string, so the test stops here otherwise.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(executable_path(), folder + "platform_tests");
}

TEST(Process, TempFolderEndsInSlash)
{
    EXPECT_EQ(temp_folder().back(), '/');
}

TEST(Process, NoDebuggerUnderTest)
{
    EXPECT_FALSE(debugger_attached());
}
