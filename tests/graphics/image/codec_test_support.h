// In-memory streams, file bytes and little-endian fields for the codec tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

#include "foundation/io/object_stream.h"

namespace orvel::g::test {

// An input stream over bytes, with an exception mask.
struct MemStream {
    explicit MemStream(const std::string& bytes, std::uint32_t mask = io::state_bad | io::state_fail)
        : buffer(bytes, std::ios_base::in | std::ios_base::binary), stream(&buffer)
    {
        stream.exceptions(mask);
    }
    std::stringbuf buffer;
    io::IStream    stream;
};

inline std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes written as pairs of hexadecimal digits.
inline std::string from_hex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

inline std::uint32_t le32(const std::string& s, std::size_t at)
{
    return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8 | std::uint8_t(s[at + 2]) << 16 |
           std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}
inline std::uint32_t le16(const std::string& s, std::size_t at) { return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8; }
inline void put_le(std::string& s, std::size_t at, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i) s[at + std::size_t(i)] = char(v >> 8 * i);
}

// A scratch file path in the temporary folder, removed with the object.
struct TempPath {
    explicit TempPath(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("orvel_image_" + std::to_string(::getpid()) + "_" + name)) {}
    ~TempPath() { std::filesystem::remove(path); }
    std::filesystem::path path;
};

}  // namespace orvel::g::test
