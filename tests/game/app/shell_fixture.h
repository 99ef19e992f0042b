// A program folder "bin" inside a scratch folder, made the working folder, so that the shell's
// "../" paths stay inside the scratch folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/test_files.h"

namespace orvel::test {

class ShellFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path / "bin");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root.path / "bin");
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    // A path under the scratch folder, for "../x" give "x".
    std::string above(const std::string& name) const { return (root.path / name).string(); }

    // The 21 bytes every object-stream file starts with.
    static std::string header() { return std::string("orvel::io::Stream") + std::string("\x02\x00\x00\x00", 4); }

    ScratchFolder root;

private:
    std::filesystem::path previous_;
};

inline std::string le32(uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

inline std::string counted(const std::string& text)
{
    return le32(uint32_t(text.size())) + text;
}

}  // namespace orvel::test
