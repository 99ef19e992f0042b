#include "foundation/io/zip_file.h"

#include "foundation/core/exception.h"
#include "foundation/io/zip_directory.h"
#include "tests/foundation/io/zip_fixture.h"

#include <gtest/gtest.h>

#include <unzip.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace orvel::io {
namespace {

using test::pattern_bytes;
using test::TempFolder;
using test::write_zip;

std::string read_all(ZipFile& file, size_t chunk = 1000)
{
    std::string out, block(chunk, 0);
    for (;;) {
        size_t n = file.read(block.data(), chunk);
        if (n == 0) return out;
        out.append(block.data(), n);
    }
}

std::string error_text(const ZipFile& file)
{
    char text[256];
    file.error_info()->write(text, sizeof text);
    return text;
}

TEST(ZipEntryName, MatchesWithoutCaseAndWithEitherSeparator)
{
    struct Case {
        const char* stored;
        const char* requested;
        bool        matches;
    } cases[] = {
        {"models/hero.mdl", "models/hero.mdl", true},
        {"MODELS/Hero.MDL", "models\\hero.mdl", true},
        {"models/hero.mdl", "MODELS/HERO.MDL", true},
        {"models\\hero.mdl", "models/hero.mdl", false},  // only a stored '/' stands for '\'
        {"models/hero.mdl", "models/hero.md", false},
        {"models/hero.md", "models/hero.mdl", false},
        {"a[b", "A{B", false},                            // only letters fold
        {"\xc0\xe0", "\xe0\xc0", false},                  // bytes beyond ASCII compare exactly
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zip_entry_name_matches(c.stored, std::strlen(c.stored), c.requested,
                                         std::strlen(c.requested)),
                  c.matches)
            << c.stored << " vs " << c.requested;
}

TEST(ZipError, TextOfArchiveAndZlibCodes)
{
    char text[128];
    ZipError error(Z_DATA_ERROR);
    error.write(text, sizeof text);
    EXPECT_STREQ(text, ": data error");
    error.set_code(UNZ_CRCERROR);
    error.write(text, sizeof text);
    EXPECT_STREQ(text, ": entry checksum mismatch");
    error.set_code(-12345);  // outside zlib's table
    error.write(text, sizeof text);
    EXPECT_STREQ(text, ": unknown archive error");
}

class ZipFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_zip(folder_.path("a.zip"), {{"dir/Big.bin", big_},
                                          {"stored.bin", big_, false},
                                          {"empty", ""}});
        archive_ = folder_.path("a.zip").string();
    }
    std::string entry(const char* name) const { return archive_ + "?" + name; }

    TempFolder  folder_;
    std::string big_ = pattern_bytes(5000);
    std::string archive_;
};

TEST_F(ZipFileTest, ReadsEntriesWhateverTheirCompression)
{
    for (const char* name : {"dir/Big.bin", "DIR\\big.BIN", "stored.bin"}) {
        ZipFile file;
        ASSERT_TRUE(file.open(entry(name).c_str(), mode_in | mode_binary)) << name;
        EXPECT_EQ(file.size(), 5000);
        EXPECT_EQ(read_all(file, 777), big_) << name;
        EXPECT_TRUE(file.close());
        EXPECT_FALSE(file.is_open());
    }
    ZipFile empty;
    ASSERT_TRUE(empty.open(entry("empty").c_str(), mode_in | mode_binary));
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(read_all(empty), "");
}

TEST_F(ZipFileTest, MissingArchiveOrEntryFailsQuietly)
{
    ZipFile file;
    EXPECT_FALSE(file.open(entry("dir").c_str(), mode_in | mode_binary));  // a folder, not an entry
    EXPECT_FALSE(file.open(entry("nothing").c_str(), mode_in | mode_binary));
    EXPECT_NE(error_text(file).find("not found"), std::string::npos);
    std::string missing = folder_.path("none.zip").string() + "?x";
    EXPECT_FALSE(file.open(missing.c_str(), mode_in | mode_binary));
    std::string too_long = entry(std::string(300, 'a').c_str());
    EXPECT_FALSE(file.open(too_long.c_str(), mode_in | mode_binary));
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.read(nullptr, 0), 0u);
}

TEST_F(ZipFileTest, UnsupportedUsesRaise)
{
    ZipFile file;
    EXPECT_THROW(file.open(archive_.c_str(), mode_in), Exception);  // no '?'
    EXPECT_THROW(file.open(entry("empty").c_str(), mode_out), Exception);
    ASSERT_TRUE(file.open(entry("empty").c_str(), mode_in | mode_binary));
    EXPECT_FALSE(file.open(entry("empty").c_str(), mode_in | mode_binary));  // already open
    try {
        file.write("x", 1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
    EXPECT_THROW(file.flush(), Exception);
}

TEST_F(ZipFileTest, SeeksForwardBackwardAndFromTheEnd)
{
    for (const char* name : {"dir/Big.bin", "stored.bin"}) {
        ZipFile file;
        ASSERT_TRUE(file.open(entry(name).c_str(), mode_in | mode_binary));
        char buffer[100];
        ASSERT_EQ(file.read(buffer, 100), 100u);
        EXPECT_EQ(file.seek(0, seek_current), 100);
        EXPECT_EQ(file.seek(300, seek_begin), 300);
        ASSERT_EQ(file.read(buffer, 10), 10u);
        EXPECT_EQ(std::string(buffer, 10), big_.substr(300, 10));
        // Backwards: the entry is opened anew and read forward.
        EXPECT_EQ(file.seek(50, seek_begin), 50);
        ASSERT_EQ(file.read(buffer, 10), 10u);
        EXPECT_EQ(std::string(buffer, 10), big_.substr(50, 10));
        EXPECT_EQ(file.seek(-20, seek_current), 40);
        ASSERT_EQ(file.read(buffer, 10), 10u);
        EXPECT_EQ(std::string(buffer, 10), big_.substr(40, 10));
        EXPECT_EQ(file.seek(-8, seek_end), 4992);
        EXPECT_EQ(read_all(file), big_.substr(4992));
        EXPECT_EQ(file.seek(0, seek_begin), 0);
        EXPECT_EQ(read_all(file), big_);  // the checksum is taken anew after a rewind

        EXPECT_EQ(file.seek(-1, seek_begin), -1);
        EXPECT_EQ(file.seek(-6000, seek_end), -1);
        EXPECT_EQ(file.seek(0, 3), -1);   // no such origin
        EXPECT_EQ(file.seek(5001, seek_begin), -1);
    }
}

// Flips one byte of a stored entry's data so that only its checksum tells.
TEST_F(ZipFileTest, ChecksumMismatchFailsTheRead)
{
    std::string bytes = test::file_bytes(archive_);
    size_t at = bytes.find(big_.substr(0, 300));  // only the stored entry holds it plainly
    ASSERT_NE(at, std::string::npos);
    bytes[at + 4000] ^= 0x55;
    test::write_bytes(archive_, bytes);

    ZipFile file;
    ASSERT_TRUE(file.open(entry("stored.bin").c_str(), mode_in | mode_binary));
    std::string got = read_all(file, 512);
    EXPECT_LT(got.size(), big_.size());
    EXPECT_NE(error_text(file).find("checksum"), std::string::npos);
    char c;
    EXPECT_EQ(file.read(&c, 1), 0u);           // stays failed
    EXPECT_EQ(file.seek(0, seek_begin), 0);    // until the entry is read anew
    EXPECT_EQ(file.seek(5000, seek_begin), -1);
    EXPECT_TRUE(file.close());

    // The damage is only detected at the end; a partial read is still served.
    ASSERT_TRUE(file.open(entry("stored.bin").c_str(), mode_in | mode_binary));
    char head[100];
    EXPECT_EQ(file.read(head, 100), 100u);
}

// Damaged archives: every candidate ends in a clean failure or the right bytes.
TEST_F(ZipFileTest, DamagedArchivesFailCleanly)
{
    const std::string good = test::file_bytes(archive_);
    std::vector<std::string> damaged;
    for (size_t cut : {size_t(0), size_t(10), size_t(100), good.size() / 2, good.size() - 30,
                       good.size() - 1})
        damaged.push_back(good.substr(0, cut));
    // Uncompressed sizes, in the local headers and the directory alike (so that the reader's
    // coherency check passes): every entry claims to be longer, or shorter.
    auto resize = [](std::string& bytes, const char* signature, size_t field, int32_t delta) {
        for (size_t at = bytes.find(signature, 0, 4); at != std::string::npos;
             at = bytes.find(signature, at + 4, 4)) {
            uint32_t size;
            std::memcpy(&size, &bytes[at + field], 4);
            size += uint32_t(delta);
            std::memcpy(&bytes[at + field], &size, 4);
        }
    };
    for (int32_t delta : {1, -1, 1000, -4999}) {
        std::string bytes = good;
        resize(bytes, "PK\x03\x04", 22, delta);
        resize(bytes, "PK\x01\x02", 24, delta);
        damaged.push_back(bytes);
    }
    // Compressed data overwritten inside the deflated entry.
    std::string garbled = good;
    for (size_t i = 60; i < 200; ++i) garbled[i] = char(i * 31);
    damaged.push_back(garbled);

    int opened = 0;
    for (size_t i = 0; i < damaged.size(); ++i) {
        test::write_bytes(archive_, damaged[i]);
        for (const char* name : {"dir/Big.bin", "stored.bin"}) {
            ZipFile file;
            if (!file.open(entry(name).c_str(), mode_in | mode_binary)) continue;
            ++opened;
            std::string got = read_all(file, 333);
            EXPECT_TRUE(got.size() < big_.size() || got == big_) << "case " << i << " " << name;
            EXPECT_NE(got, big_ + "x");
            file.seek(10, seek_begin);
            file.seek(0, seek_end);
            file.close();
        }
    }
    EXPECT_GE(opened, 8);  // the size and data cases reach the reads
}

}  // namespace
}  // namespace orvel::io

namespace orvel::io {
namespace {

std::string entry_text(const std::string& archive, const std::string& entry)
{
    ZipFile file;
    if (!file.open((archive + "?" + entry).c_str(), mode_in | mode_binary)) return "(none)";
    return read_all(file);
}

// Opens of many entries, found or not, read the archive's directory once; a changed archive is
// read again.
TEST(ZipDirectory, ReadOncePerArchiveAndAgainWhenChanged)
{
    TempFolder                  folder;
    std::vector<test::ZipEntry> entries;
    for (int i = 0; i < 60; ++i) entries.push_back({"dir/E" + std::to_string(i), std::to_string(i)});
    write_zip(folder.path("many.zip"), entries);
    std::string archive = folder.path("many.zip").string();

    uint64_t before = ZipDirectory::reads();
    for (int i = 0; i < 60; ++i) EXPECT_EQ(entry_text(archive, "DIR\\e" + std::to_string(i)), std::to_string(i));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(entry_text(archive, "dir/missing" + std::to_string(i)), "(none)");
    EXPECT_EQ(ZipDirectory::reads() - before, 1u);

    write_zip(folder.path("many.zip"), {{"dir/E0", "changed"}, {"new", "n"}});
    EXPECT_EQ(entry_text(archive, "new"), "n");
    EXPECT_EQ(entry_text(archive, "dir/e0"), "changed");
    EXPECT_EQ(entry_text(archive, "dir/E1"), "(none)");
    EXPECT_EQ(ZipDirectory::reads() - before, 2u);
}

// The index keeps the entry-name rule: the first entry in the archive's order that matches wins,
// and a stored '\' is not matched by a requested '/'.
TEST(ZipDirectory, FirstMatchInTheArchivesOrder)
{
    TempFolder folder;
    write_zip(folder.path("order.zip"), {{"Dir\\File.txt", "backslash"},
                                         {"DIR/file.TXT", "upper"},
                                         {"dir/file.txt", "lower"}});
    std::string archive = folder.path("order.zip").string();
    EXPECT_EQ(entry_text(archive, "dir/file.txt"), "upper");
    EXPECT_EQ(entry_text(archive, "dir\\file.txt"), "backslash");
    EXPECT_EQ(entry_text(archive, "DIR\\FILE.TXT"), "backslash");
    EXPECT_EQ(entry_text(archive, "dir/file.tx"), "(none)");
}

}  // namespace
}  // namespace orvel::io

namespace orvel::io {
namespace {

// An archive replaced by another of the same size and modification time, holding another
// entry, is read again: through a new file put in its place, or rewritten in place.
TEST(ZipReplaced, EntryOfTheNewArchiveOpens)
{
    TempFolder  folder;
    std::string archive = folder.path("pack.zip").string();
    auto        changed = [&] {
        struct stat st;
        ::stat(archive.c_str(), &st);
        return std::pair(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    };
    for (bool in_place : {false, true}) {
        write_zip(archive, {{"dir/old.txt", "text"}});
        ASSERT_EQ(entry_text(archive, "dir/old.txt"), "text");
        auto size = std::filesystem::file_size(archive);
        auto written = std::filesystem::last_write_time(archive);
        auto before = changed();
        std::string next = in_place ? archive : folder.path("next.zip").string();
        write_zip(next, {{"dir/new.txt", "text"}});
        ASSERT_EQ(std::filesystem::file_size(next), size);
        std::filesystem::last_write_time(next, written);
        if (!in_place) std::filesystem::rename(next, archive);
        // The change time moves in clock ticks: wait for the next tick when it has not moved.
        while (in_place && changed() == before) {
            ::usleep(10000);
            std::filesystem::last_write_time(archive, written);
        }
        ASSERT_EQ(std::filesystem::last_write_time(archive), written);
        EXPECT_EQ(entry_text(archive, "dir/new.txt"), "text") << (in_place ? "in place" : "renamed");
        EXPECT_EQ(entry_text(archive, "dir/old.txt"), "(none)");
    }
}

// Writes value into a 16-bit field of the index-th header with the given signature.
void patch16(std::string& bytes, const char* signature, int index, size_t field, uint16_t value)
{
    size_t at = bytes.find(signature, 0, 4);
    for (int i = 0; i < index && at != std::string::npos; ++i) at = bytes.find(signature, at + 4, 4);
    ASSERT_NE(at, std::string::npos);
    bytes[at + field] = char(value & 0xFF);
    bytes[at + field + 1] = char(value >> 8);
}

// Header length fields far beyond the headers: one directory read learns what each entry's
// headers say, and every later open of the entry reads no header (its bytes, or its error, at
// once).
TEST(ZipDamagedHeader, EntryHeadersAreWalkedOnce)
{
    const char* central = "PK\x01\x02";
    const char* local = "PK\x03\x04";
    struct Case {
        const char* what;
        const char* signature;
        int         index;
        size_t      field;
        uint16_t    value;
        const char* entry;
        uint64_t    walks;   // entry headers a directory read reaches
        const char* error;   // of the open, or none when it opens
    } cases[] = {
        {"central extra length, last entry", central, 2, 30, 0x8000, "c.bin", 3, nullptr},
        {"central extra length, first entry", central, 0, 30, 0xFFFF, "a.bin", 1, nullptr},
        {"local name length", local, 2, 26, 0x8000, "c.bin", 3, ": damaged or unsupported archive"},
        {"local extra length", local, 2, 28, 0x8000, "c.bin", 3, ": damaged or unsupported archive"},
    };
    TempFolder folder;
    write_zip(folder.path("good.zip"), {{"a.bin", "alpha"}, {"b.bin", "beta"}, {"c.bin", "gamma"}});
    const std::string good = test::file_bytes(folder.path("good.zip"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        patch16(bytes, c.signature, c.index, c.field, c.value);
        std::string archive = folder.path(std::string(c.what) + ".zip").string();
        test::write_bytes(archive, bytes);
        std::string path = archive + "?" + c.entry;
        std::string expected = std::string(c.entry) == "a.bin" ? "alpha" : "gamma";

        uint64_t reads = ZipDirectory::reads(), walks = ZipDirectory::header_walks();
        for (int i = 0; i < 100; ++i) {
            ZipFile file;
            bool    opened = file.open(path.c_str(), mode_in | mode_binary);
            ASSERT_EQ(opened, c.error == nullptr) << "open " << i;
            if (opened) {
                ASSERT_EQ(read_all(file), expected) << "open " << i;
            } else {
                ASSERT_EQ(error_text(file), c.error) << "open " << i;
            }
            if (i == 0) {
                EXPECT_EQ(ZipDirectory::header_walks() - walks, c.walks);
            }
        }
        EXPECT_EQ(ZipDirectory::reads() - reads, 1u);
        EXPECT_EQ(ZipDirectory::header_walks() - walks, c.walks);
    }
}

}  // namespace
}  // namespace orvel::io
