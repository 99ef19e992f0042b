// Zip archives built by the tests in a temporary folder.
#pragma once

#include <zip.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace orvel::test {

struct ZipEntry {
    std::string name;
    std::string data;
    bool        deflate = true;
};

// Writes an archive holding the entries in order; creates missing folders.
inline void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries)
{
    std::filesystem::create_directories(path.parent_path());
    zipFile zip = zipOpen(path.string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr) << path;
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      e.deflate ? Z_DEFLATED : 0,
                                      e.deflate ? Z_DEFAULT_COMPRESSION : 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, e.data.data(), unsigned(e.data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

inline std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream      in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes 0, 1, 2 ... in a pattern that does not repeat within 251 bytes.
inline std::string pattern_bytes(size_t n)
{
    std::string bytes(n, 0);
    for (size_t i = 0; i < n; ++i) bytes[i] = char((i * 7 + i / 251) % 251);
    return bytes;
}

// A fresh temporary folder, removed with the object; the working folder while it lives, so that
// relative paths such as "../DATA" stay inside it.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/orvel_zip_XXXXXX";
        root_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(root_ / "run");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "run");
    }
    ~TempFolder()
    {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // A path below the folder's root ("../" from the working folder).
    std::filesystem::path path(const std::string& relative) const { return root_ / relative; }

private:
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

}  // namespace orvel::test
