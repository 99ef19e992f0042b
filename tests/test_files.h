// File helpers shared by the test programs: whole-file reads and writes, scratch folders, and
// temporary paths that tests running in parallel never share.
#pragma once

#include "platform/process.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace orvel::test {

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh temporary folder, removed with the object.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder()
    {
        char pattern[] = "/tmp/orvel_test_XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// "<temp folder><prefix><pid>_<running test's name><suffix>": one name per process and test.
inline std::string test_temp_path(const std::string& prefix, const std::string& suffix = "")
{
    return orvel::platform::temp_folder() + prefix + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
}

}  // namespace orvel::test
