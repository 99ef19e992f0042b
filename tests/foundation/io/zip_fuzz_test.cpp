// Damaged archives: truncations, changed header fields and changed bytes of a small archive. Every
// entry opens and reads, or fails cleanly; never a crash or a hang, and an entry read to its end
// without an error is the data of an entry of the original archive. ORVEL_FUZZ_CASES sets the
// number of archives (a short run by default; run by hand with more).
#include "foundation/io/zip_file.h"
#include "tests/foundation/io/zip_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace orvel::io {
namespace {

using test::pattern_bytes;
using test::TempFolder;

int fuzz_cases()
{
    const char* text = std::getenv("ORVEL_FUZZ_CASES");
    return text != nullptr ? std::atoi(text) : 2000;
}

// The offsets of every header of the archive: local, central and the directory's end.
std::vector<size_t> headers_of(const std::string& bytes)
{
    std::vector<size_t> at;
    for (const char* signature : {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06"}) {
        for (size_t p = bytes.find(signature, 0, 4); p != std::string::npos;
             p = bytes.find(signature, p + 4, 4)) {
            at.push_back(p);
        }
    }
    return at;
}

std::string damaged(const std::string& good, const std::vector<size_t>& headers, std::mt19937& random)
{
    std::string bytes = good;
    auto        below = [&](size_t n) { return size_t(random() % n); };
    switch (below(3)) {
    case 0: bytes.resize(below(good.size())); break;
    case 1:
        for (size_t n = 1 + below(8); n > 0; --n) bytes[below(bytes.size())] = char(random());
        break;
    default: {
        // A header field, 16 or 32 bits wide, set to an edge value or to any value.
        const uint32_t edges[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0xFFFFFFFF, uint32_t(good.size())};
        size_t         at = headers[below(headers.size())] + 4 + below(42);
        uint32_t value = below(2) ? edges[below(std::size(edges))] : uint32_t(random());
        size_t   width = below(2) ? 2 : 4;
        for (size_t i = 0; i < width && at + i < bytes.size(); ++i) bytes[at + i] = char(value >> (8 * i));
    }
    }
    return bytes;
}

TEST(ZipFuzz, DamagedArchivesFailCleanly)
{
    struct Entry {
        const char* name;
        std::string data;
        bool        deflate;
    } entries[] = {
        {"a.bin", pattern_bytes(3000), true},
        {"dir/b.bin", pattern_bytes(700), false},
        {"c", "", true},
        {"d.txt", "small text, small text", true},
    };
    TempFolder folder;
    std::vector<test::ZipEntry> written;
    for (const Entry& e : entries) written.push_back({e.name, e.data, e.deflate});
    test::write_zip(folder.path("good.zip"), written);
    const std::string         good = test::file_bytes(folder.path("good.zip"));
    const std::vector<size_t> headers = headers_of(good);

    std::mt19937 random(44);
    int          opened = 0, complete = 0;
    const int    cases = fuzz_cases();
    for (int n = 0; n < cases; ++n) {
        // A new file each time, so that no index of an earlier case stands for it.
        std::string archive = folder.path("case" + std::to_string(n) + ".zip").string();
        test::write_bytes(archive, damaged(good, headers, random));
        for (const Entry& e : entries) {
            ZipFile file;
            if (!file.open((archive + "?" + e.name).c_str(), mode_in | mode_binary)) continue;
            ++opened;
            std::string got;
            char        block[333];
            for (size_t k; (k = file.read(block, sizeof block)) > 0;) got.append(block, k);
            if (static_cast<const ZipError*>(file.error_info())->code() == 0) {
                ++complete;
                bool original = false;
                for (const Entry& other : entries) original = original || got == other.data;
                EXPECT_TRUE(original) << "case " << n << " " << e.name;
            }
            file.seek(10, seek_begin);
            file.seek(0, seek_end);
            file.close();
        }
        std::filesystem::remove(archive);
    }
    std::printf("%d damaged archives: %d entries opened, %d read to their end\n", cases, opened, complete);
    EXPECT_GT(opened, cases);  // most damage leaves most entries readable
    EXPECT_GT(complete, 0);
}

}  // namespace
}  // namespace orvel::io
