/*
 * Builds zip archives byte by byte, some of them deliberately damaged, and checks that the reader
 * returns the right data or the right error code. Each test fills a ZipBuilder, writes its bytes
 * to a temporary file through the fixture and opens that file as the current archive. Entries are
 * then read either directly or through the zip_source_ops table, both of which move the cursor
 * kept in the archive. Reads report short data, while a wrong CRC shows up at the close, so the
 * tests check the two results separately.
 */
#include "vyn/support/rx_zipsrc.h"

#include "platform/process.h"
#include "vyn/support/rx_context.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Writes zip archives by hand: stored or raw-deflated entries, optionally scrambled, with a
// prefix, a comment or a wrong CRC.
class ZipBuilder {
public:
    // The fields after the data bend one property each, so a test can make the headers disagree
    // with the data in a chosen way. Tests fill them by position, so their order matters.
    struct Entry {
        std::string name, data;
        bool        deflate = false;
        bool        bad_crc = false;
        uint32_t    overstated = 0;   // added to the stated size in both headers
        uint32_t    cut = 0;          // packed bytes left out (and off the compressed size)
        uint32_t    overstated_packed = 0;   // added to the stated compressed size
    };
    std::vector<Entry> entries;
    std::string        prefix, comment;
    bool               scrambled = false;

    // Lays out the prefix, then a local header, name and data for each entry, then the central
    // directory, the end record and the comment. The directory is collected in its own string
    // during the loop because it needs the offset of each local header.
    std::string build() const
    {
        std::string out = prefix, central;
        // Stored offsets count from the end of the prefix, as if the archive had been made first
        // and the prefix put before it later. The reader has to find the shift itself.
        uint32_t base = static_cast<uint32_t>(prefix.size());
        for (const Entry& e : entries) {
            std::string packed = e.deflate ? deflate_(e.data) : e.data;
            // The cut comes before the sizes are written, so the compressed size agrees with the
            // shortened data and only the unpacked size gives the loss away. It must not exceed
            // the packed length, or the subtraction wraps.
            packed.resize(packed.size() - e.cut);
            // The CRC covers the unpacked data, and is taken before any distortion of the sizes.
            uint32_t crc = static_cast<uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
            if (e.bad_crc) crc ^= 1;
            uint32_t local = static_cast<uint32_t>(out.size()) - base;
            // These 26 bytes, from the version needed to the extra field length, are the same in
            // the local and the central header, so they are built once and added to both.
            std::string fields;
            u16(fields, 20);
            u16(fields, 0);
            u16(fields, e.deflate ? 8 : 0);
            // The low half is the time and the high half the date: 0x5A8C holds year 45 from 1980,
            // month 4 and day 12, and 0x6000 holds hour 12.
            u32(fields, 0x5A8C6000);   // 2025-04-12 12:00:00
            u32(fields, crc);
            u32(fields, static_cast<uint32_t>(packed.size()) + e.overstated_packed);
            u32(fields, static_cast<uint32_t>(e.data.size()) + e.overstated);
            u16(fields, static_cast<uint32_t>(e.name.size()));
            u16(fields, 0);
            u32(out, scrambled ? zip_scramble_local_signature() : ZIP_LOCAL_SIGNATURE);
            out += fields + e.name + packed;

            u32(central, scrambled ? zip_scramble_central_signature() : ZIP_CENTRAL_SIGNATURE);
            u16(central, 20);
            central += fields;
            u16(central, 0);   // comment length
            u16(central, 0);
            u16(central, 0);
            u32(central, 0);
            u32(central, local);
            std::string name = e.name;
            // Scrambling touches the signatures and the names in the directory. The local header
            // keeps the plain name, and the data are not changed.
            if (scrambled)
                for (char& c : name) c = static_cast<char>(c ^ ZIP_SCRAMBLE_NAME_BYTE);
            central += name;
        }
        uint32_t directory = static_cast<uint32_t>(out.size()) - base;
        out += central;
        // The end record takes 22 bytes before its comment; the tests that patch single bytes
        // count back from the end with this number.
        u32(out, scrambled ? ZIP_SCRAMBLE_END_SIGNATURE : ZIP_END_SIGNATURE);
        u16(out, 0);
        u16(out, 0);
        u16(out, static_cast<uint32_t>(entries.size()));
        u16(out, static_cast<uint32_t>(entries.size()));
        u32(out, static_cast<uint32_t>(central.size()));
        u32(out, directory);
        u16(out, static_cast<uint32_t>(comment.size()));
        return out + comment;
    }

private:
    // Zip fields are little-endian whatever the host, so the bytes are written one at a time. Bits
    // above the low 16 are dropped, which limits the entry count, name length and comment to
    // 65535.
    static void u16(std::string& s, uint32_t v)
    {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    }
    static void u32(std::string& s, uint32_t v)
    {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    }
    static std::string deflate_(const std::string& data)
    {
        z_stream z{};
        // Negative window bits give a raw deflate stream without the zlib header and checksum,
        // which is the form zip entries hold.
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // With an output buffer of deflateBound size, a single call with Z_FINISH completes the
        // stream, so no loop is needed. The string is then cut to the bytes produced.
        std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }
};

// Gives the same text for the same seed, so failures repeat. Eleven positions of a short source
// line are picked pseudo-randomly, which compresses well without being one repeated pattern.
std::string text_of_(size_t n, unsigned seed)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245 + 12345;
        s += "int x = 1;\n"[(seed >> 16) % 11];
    }
    return s;
}

class RxZipSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = orvel::test::test_temp_path("rx_zipsrc_", ".vyz");
        rx_context()->error_code = 0;
    }
    // A test that closes the archive itself must set archive_ to null or open another one, or it
    // would be closed a second time here.
    void TearDown() override
    {
        if (archive_) zip_close(archive_);
        std::remove(path_.c_str());
        rx_context()->error_code = 0;
    }
    // The temporary stream is destroyed at the end of its statement, so the bytes are in the file
    // before zip_open reads it. An archive opened earlier is not closed here; the test has to do
    // that first.
    SourceArchive* open(const ZipBuilder& b)
    {
        std::ofstream(path_, std::ios::binary) << b.build();
        archive_ = zip_open(path_.c_str());
        return archive_;
    }
    // Stops on an error just as on the end of the data, so callers learn of a failure from the
    // text they get or from the code of the close.
    static std::string read_all(ArchiveEntryStream* s, uint32_t chunk)
    {
        std::string out;
        std::vector<char> buffer(chunk);
        for (int n; (n = zip_entry_read(s, buffer.data(), chunk)) > 0;) out.append(buffer.data(), n);
        return out;
    }
    // Walks the archive's own cursor, so the entry that was current before the call is no longer
    // current after it.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        char name[256];
        for (int e = zip_first(archive_); e == 0; e = zip_next(archive_)) {
            zip_current_name(archive_, name, sizeof name);
            out.push_back(name);
        }
        return out;
    }
    std::string    path_;
    SourceArchive* archive_ = nullptr;
};

TEST_F(RxZipSourceTest, StoredAndDeflatedEntriesReadBackWhole)
{
    ZipBuilder b;
    std::string big = text_of_(100000, 7);
    b.entries = {{"main.vy", "void main() {}\n", false}, {"lib/big.vy", big, true}};
    ASSERT_NE(open(b), nullptr);
    EXPECT_EQ(zip_current(), archive_);
    EXPECT_EQ(archive_->entries, 2u);
    EXPECT_EQ(archive_->cursor.info.year, 2025u);
    // Months count from zero, so April, written as 4 in the header, reads as 3.
    EXPECT_EQ(archive_->cursor.info.month, 3u);
    EXPECT_EQ(archive_->cursor.info.hour, 12u);

    ArchiveEntryStream* s = zip_entry_open("main.vy");
    ASSERT_NE(s, nullptr);
    char buffer[64];
    EXPECT_EQ(zip_entry_read(s, buffer, sizeof buffer), 15);   // more asked than there is
    EXPECT_EQ(zip_entry_read(s, buffer, sizeof buffer), 0);
    EXPECT_EQ(zip_entry_close(s), 0);

    // The sizes make the entry arrive in many reads, in two, and in one that asks for twice its
    // 100000 bytes.
    for (uint32_t chunk : {1000u, 65536u, 200000u}) {
        s = zip_entry_open("lib/big.vy");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(read_all(s, chunk), big) << chunk;
        EXPECT_EQ(zip_entry_close(s), 0);
    }
}

TEST_F(RxZipSourceTest, EntriesReadThroughTheSourceTable)
{
    ZipBuilder b;
    std::string big = text_of_(40000, 3);
    b.entries = {{"main.vy", "void main() {}\n", false},
                 {"lib/big.vy", big, true},
                 {"lib/tiny.vy", "x", true},
                 {"bad.vy", text_of_(2000, 5), true, true}};
    ASSERT_NE(open(b), nullptr);
    const SourceOps& ops = zip_source_ops;
    struct {
        const char* asked;
        std::string expect;
        int         close;
    } cases[] = {
        {"./main.vy", "void main() {}\n", 0},
        {"LIB/BIG.VY", big, 0},
        {"lib/tiny.vy", "x", 0},
        {"bad.vy", b.entries[3].data, ZIP_ERR_CRC},
    };
    for (auto& c : cases) {
        intptr_t h = ops.open(c.asked, FILE_MODE_READ);
        ASSERT_GT(h, 0) << c.asked;
        std::string got;
        char buffer[3000];
        for (int n; (n = ops.read(h, buffer, sizeof buffer)) > 0;) {
            got.append(buffer, n);
            // The position counts unpacked bytes handed out so far, also for deflated entries.
            EXPECT_EQ(ops.tell(h), int32_t(got.size())) << c.asked;
        }
        EXPECT_EQ(got, c.expect) << c.asked;
        // The seek answers with the offset asked for but moves nothing: the position stays at the
        // end and the next read gives 0.
        EXPECT_EQ(ops.seek(h, 5, SEEK_SET), 5);   // no effect on the entry
        EXPECT_EQ(ops.tell(h), int32_t(c.expect.size()));
        EXPECT_EQ(ops.read(h, buffer, sizeof buffer), 0);
        EXPECT_EQ(ops.close(h), c.close) << c.asked;
    }

    // Failed opens give negative codes that the other operations refuse without harm.
    intptr_t missing = ops.open("none.vy", 0);
    EXPECT_EQ(missing, ZIP_ERR_NO_ENTRY);
    char c;
    EXPECT_EQ(ops.read(missing, &c, 1), ZIP_ERR_ARGUMENT);
    EXPECT_EQ(ops.tell(missing), ZIP_ERR_ARGUMENT);
    EXPECT_EQ(ops.close(missing), ZIP_ERR_ARGUMENT);
    // Selecting null leaves the archive open but no longer current, and returns the one that was,
    // so that it can be put back.
    SourceArchive* was = zip_select(nullptr);
    EXPECT_EQ(ops.open("main.vy", 0), ZIP_ERR_ARGUMENT);   // no current archive
    zip_select(was);
}

// Entries whose data end before the size both headers state: the read that meets the end, the
// reads after it and the close all give errors.
TEST_F(RxZipSourceTest, EntriesShorterThanStatedAreErrors)
{
    ZipBuilder b;
    // The deflated stream ends after 1690 bytes where 1790 are stated, and the stored entry holds
    // 10 where 20 are stated. The third states its true size of 5000 but lacks its last 200 packed
    // bytes.
    b.entries = {{"deflated.vy", text_of_(1690, 4), true, false, 100},
                 {"stored.vy", "ten bytes.", false, false, 10},
                 {"cut.vy", text_of_(5000, 5), true, false, 0, 200}};
    // Both sizes of the last entry overstated: its data would run into the central directory.
    b.entries.push_back({"last.vy", "ten bytes.", false, false, 10, 0, 10});
    ASSERT_NE(open(b), nullptr);
    for (const char* name : {"deflated.vy", "stored.vy", "cut.vy", "last.vy"}) {
        for (uint32_t chunk : {7u, 512u, 65536u}) {
            ArchiveEntryStream* s = zip_entry_open(name);
            ASSERT_NE(s, nullptr) << name;
            std::vector<char> buffer(chunk);
            int n, total = 0;
            while ((n = zip_entry_read(s, buffer.data(), chunk)) > 0) total += n;
            // A result of 0 here would pass for a normal end and hide the missing data from the
            // caller.
            EXPECT_EQ(n, ZIP_ERR_READ) << name << " " << chunk;
            EXPECT_LT(uint32_t(total), archive_->cursor.info.uncompressed_size) << name;
            EXPECT_EQ(zip_entry_read(s, buffer.data(), chunk), ZIP_ERR_READ) << name;
            // For the first two entries the stated CRC is right for the bytes that exist, yet the
            // close must not report success when the stated size was never reached.
            EXPECT_EQ(zip_entry_close(s), ZIP_ERR_CRC) << name << " " << chunk;
        }
    }
}

TEST_F(RxZipSourceTest, BadCrcIsReportedAfterAFullReadOnly)
{
    ZipBuilder b;
    b.entries = {{"a.vy", text_of_(3000, 1), true, true}, {"b.vy", "stored, read in part", false, true}};
    ASSERT_NE(open(b), nullptr);
    for (const char* name : {"a.vy", "b.vy"}) {
        ArchiveEntryStream* s = zip_entry_open(name);
        ASSERT_NE(s, nullptr);
        char buffer[10];
        // Ten bytes are only part of either entry; the stored one has 20. A CRC over a part proves
        // nothing, so the close that follows has to succeed.
        EXPECT_EQ(zip_entry_read(s, buffer, sizeof buffer), 10);
        EXPECT_EQ(zip_entry_close(s), 0) << name;   // not read through: no check

        s = zip_entry_open(name);
        ASSERT_NE(s, nullptr);
        read_all(s, 512);
        EXPECT_EQ(zip_entry_close(s), ZIP_ERR_CRC) << name;
    }
}

TEST_F(RxZipSourceTest, NamesMatchByCaseMode)
{
    ZipBuilder b;
    b.entries = {{"one.vy", "1"}, {"dir/two.vy", "2"}};
    ASSERT_NE(open(b), nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"one.vy", "dir/two.vy"}));
    // The last argument selects the comparison: 0 ignores case, 1 demands an exact match.
    EXPECT_EQ(zip_locate(archive_, "DIR/TWO.VY", 0), 0);
    EXPECT_EQ(archive_->cursor.index, 1);
    // Puts the cursor on another entry than the one searched for, so that the check after the
    // failed search shows where it was left.
    zip_first(archive_);
    EXPECT_EQ(zip_locate(archive_, "DIR/TWO.VY", 1), ZIP_ERR_NO_ENTRY);
    EXPECT_EQ(archive_->cursor.index, 0);   // the previous entry stays current
    EXPECT_EQ(zip_locate(archive_, "dir/two.vy", 1), 0);
    EXPECT_EQ(zip_locate(archive_, std::string(255, 'x').c_str(), 0), ZIP_ERR_ARGUMENT);

    // Opening by name drops a leading "./" or ".\" and ignores case, which zip_locate leaves to
    // its caller's mode.
    for (const char* asked : {"./ONE.VY", ".\\one.vy", "One.Vy"}) {
        ArchiveEntryStream* s = zip_entry_open(asked);
        ASSERT_NE(s, nullptr) << asked;
        EXPECT_EQ(zip_entry_close(s), 0);
    }
    EXPECT_EQ(zip_entry_open("three.vy"), nullptr);
    EXPECT_EQ(rx_context()->error_code, ZIP_ERR_NO_ENTRY);
}

TEST_F(RxZipSourceTest, NestedEntriesCloseInReverseOrder)
{
    ZipBuilder b;
    b.entries = {{"a.vy", "AAAAAAAAAA", true}, {"b.vy", "BBBB"}};
    ASSERT_NE(open(b), nullptr);
    ArchiveEntryStream* a = zip_entry_open("a.vy");
    ASSERT_NE(a, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(zip_entry_read(a, buffer, 3), 3);
    ArchiveEntryStream* bs = zip_entry_open("b.vy");
    ASSERT_NE(bs, nullptr);
    // Open entries form a stack with the newest on top, and closing one uncovers the entry opened
    // before it. Each keeps its own read position, so reading "b.vy" does not disturb "a.vy".
    EXPECT_EQ(archive_->cursor.open_entry, bs);
    EXPECT_EQ(zip_entry_read(bs, buffer, 16), 4);
    EXPECT_EQ(zip_entry_close(bs), 0);
    EXPECT_EQ(archive_->cursor.open_entry, a);
    EXPECT_EQ(zip_entry_read(a, buffer, 16), 7);   // continues where it was
    EXPECT_EQ(std::string(buffer, 7), "AAAAAAA");
    // Closing the archive closes what is still open.
    EXPECT_EQ(zip_close(archive_), 0);
    archive_ = nullptr;
    EXPECT_EQ(zip_current(), nullptr);
}

TEST_F(RxZipSourceTest, EmptyPrefixedCommentedAndScrambledArchives)
{
    ZipBuilder empty;
    EXPECT_EQ(open(empty), nullptr);   // the end record alone, at position 0, counts as none
    EXPECT_EQ(rx_context()->error_code, ZIP_ERR_READ);
    empty.prefix = "#";                // one byte before it, and it is found
    ASSERT_NE(open(empty), nullptr);
    EXPECT_EQ(archive_->entries, 0u);
    EXPECT_EQ(zip_first(archive_), ZIP_ERR_NO_ENTRY);
    EXPECT_EQ(zip_entry_open("x"), nullptr);
    zip_close(archive_);

    ZipBuilder b;
    b.entries = {{"p.vy", "prefixed", true}};
    b.prefix = std::string(300, '#');
    // The comment moves the end record away from the end of the file, so it has to be searched for
    // backwards.
    b.comment = std::string(100, 'c');
    ASSERT_NE(open(b), nullptr);
    EXPECT_EQ(archive_->bytes_before, 300u);
    ArchiveEntryStream* s = zip_entry_open("p.vy");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_all(s, 64), "prefixed");
    EXPECT_EQ(zip_entry_close(s), 0);
    zip_close(archive_);

    b.scrambled = true;
    b.prefix.clear();
    b.entries.push_back({"Other.vy", "x"});
    ASSERT_NE(open(b), nullptr);
    EXPECT_TRUE(archive_->scrambled);
    // The names come back readable and in their stored case, in directory order.
    EXPECT_EQ(names(), (std::vector<std::string>{"p.vy", "Other.vy"}));
    s = zip_entry_open("other.vy");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_all(s, 64), "x");
    EXPECT_EQ(zip_entry_close(s), 0);
    zip_close(archive_);
    archive_ = nullptr;

    b.scrambled = false;
    // This is the longest comment its 16-bit length field can state. It puts the start of the end
    // record 65557 bytes before the end of the file.
    b.comment = std::string(65535, 'c');   // the end record lies too far back
    EXPECT_EQ(open(b), nullptr);
    // The fields then come from the first local header, whose version reads as a disk number.
    EXPECT_EQ(rx_context()->error_code, ZIP_ERR_BAD);
}

TEST_F(RxZipSourceTest, BrokenArchivesAreRefused)
{
    EXPECT_EQ(zip_open("/nonexistent/x.vyz"), nullptr);
    EXPECT_EQ(rx_context()->error_code, RX_ERR_OPEN);

    // Without an end record the fields are taken from the start of the file: disk numbers or
    // entry counts that disagree there call it malformed, else it is a read failure.
    const struct {
        std::string bytes;
        int         code;
    } headless[] = {
        {"not a zip at all", ZIP_ERR_READ},                        // too short for the fields
        {"this file holds no end record at all", ZIP_ERR_BAD},     // a disk number of 0x6620
        {std::string(40, '\0'), ZIP_ERR_READ},
        {std::string(8, '\0') + "\1" + std::string(40, '\0'), ZIP_ERR_BAD},   // entry counts
    };
    for (const auto& c : headless) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << c.bytes;
        rx_context()->error_code = 0;
        EXPECT_EQ(zip_open(path_.c_str()), nullptr) << c.bytes;
        EXPECT_EQ(rx_context()->error_code, c.code) << c.bytes;
    }

    ZipBuilder b;
    b.entries = {{"a.vy", "abc"}};
    std::string z = b.build();
    // The count for this disk lies 8 bytes into the end record, after the signature and two disk
    // numbers. It becomes 2 while the total stays 1.
    z[z.size() - 22 + 8] = 2;   // entries on this disk differ from the total
    std::ofstream(path_, std::ios::binary) << z;
    EXPECT_EQ(zip_open(path_.c_str()), nullptr);
    EXPECT_EQ(rx_context()->error_code, ZIP_ERR_BAD);

    z = b.build();
    // Opening the archive still succeeds because it works from the directory; the damage is met
    // when the entry itself is opened.
    z[0] = 'Q';   // the local header no longer agrees
    std::ofstream(path_, std::ios::binary) << z;
    ASSERT_NE((archive_ = zip_open(path_.c_str())), nullptr);
    EXPECT_EQ(zip_entry_open_current(archive_), ZIP_ERR_BAD);

    zip_close(archive_);
    z = b.build();
    // The local part takes 30 + 4 + 3 = 37 bytes, and the header offset starts 42 bytes into the
    // directory record. Changing its second byte makes the offset 0x7F00, or 32512, in a file of
    // 109 bytes.
    z[37 + 43] = '\x7F';   // the local header lies past the end of the file
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << z;
    ASSERT_NE((archive_ = zip_open(path_.c_str())), nullptr);
    EXPECT_EQ(zip_entry_open_current(archive_), ZIP_ERR_BAD);

    z = b.build();
    EXPECT_EQ(zip_entry_close(nullptr), ZIP_ERR_ARGUMENT);
    EXPECT_EQ(zip_entry_read(nullptr, nullptr, 1), ZIP_ERR_ARGUMENT);
    EXPECT_EQ(zip_close(nullptr), ZIP_ERR_ARGUMENT);
    EXPECT_EQ(zip_first(nullptr), ZIP_ERR_ARGUMENT);
}

TEST_F(RxZipSourceTest, MemoryGoesThroughTheHooksCapturedAtOpening)
{
    // The counters are static because the lambdas below capture nothing and so could not use
    // ordinary locals.
    static int allocations = 0, frees = 0;
    static RxAllocHooks counting = rx_default_alloc_hooks;
    counting.alloc = [](size_t n) -> void* {
        ++allocations;
        return rx_default_alloc_hooks.alloc(n);
    };
    counting.free = [](void* p) -> int {
        ++frees;
        return rx_default_alloc_hooks.free(p);
    };
    ZipBuilder b;
    b.entries = {{"d.vy", text_of_(5000, 3), true}};
    const RxAllocHooks* old = rx_set_alloc_hooks(&counting);
    ASSERT_NE(open(b), nullptr);
    rx_set_alloc_hooks(old);   // later operations still use the archive's hooks
    ArchiveEntryStream* s = zip_entry_open("d.vy");
    ASSERT_NE(s, nullptr);
    read_all(s, 700);
    EXPECT_EQ(zip_entry_close(s), 0);
    EXPECT_EQ(zip_close(archive_), 0);
    archive_ = nullptr;
    EXPECT_GE(allocations, 4);   // archive, entry, input buffer, inflate state
    // Equal counts show that every block taken through the captured hooks also went back through
    // them, although other hooks were in place by then.
    EXPECT_EQ(allocations, frees);
    EXPECT_EQ(rx_alloc_hooks(), old ? old : &rx_default_alloc_hooks);
}

}  // namespace

// Damaged archives (fixed seed): flipped bytes and cut tails give codes, never a crash or a hang.
TEST_F(RxZipSourceTest, DamagedArchivesGiveCodesNotCrashes)
{
    ZipBuilder b;
    b.entries = {{"a.vy", text_of_(3000, 11), true}, {"b.vy", "stored text", false},
                 {"c.vy", text_of_(500, 12), true}};
    const std::string good = b.build();
    unsigned seed = 12345;
    // The lowest bits of such a generator repeat after a few steps, so they are shifted out before
    // the remainders are taken.
    auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 8; };
    std::vector<std::string> corpus;
    // These cuts lose the last byte of the end record, the whole record and one directory byte,
    // half of the file, and nearly everything.
    for (size_t cut : {good.size() - 1, good.size() - 23, good.size() / 2, size_t(30), size_t(3)})
        corpus.push_back(good.substr(0, cut));
    for (int i = 0; i < 400; ++i) {
        std::string bad = good;
        // One to four bytes are overwritten with random values, which may happen to equal the old
        // ones.
        for (int flips = 1 + next() % 4; flips > 0; --flips)
            bad[next() % bad.size()] = static_cast<char>(next());
        corpus.push_back(bad);
    }
    int opened = 0, clean = 0, cut = 0;
    for (const std::string& bytes : corpus) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
        archive_ = zip_open(path_.c_str());
        if (!archive_) {
            EXPECT_LT(rx_context()->error_code, 0);
            continue;
        }
        ++opened;
        // The names are collected before any entry is opened, because opening one moves the same
        // cursor that the walk uses.
        std::vector<std::string> listed = names();
        for (const std::string& name : listed) {
            intptr_t h = zip_source_ops.open(name.c_str(), 0);
            if (h <= 0) continue;
            // The entry just opened is current: its stated size and CRC.
            const ArchiveEntryInfo stated = archive_->cursor.info;
            std::string data;
            char buffer[4096];
            int n = 0;
            // A damaged header can state a size of up to 4 GB, so reading stops after 64 buffers,
            // or 262144 bytes.
            for (int guard = 0; guard < 64 && (n = zip_source_ops.read(h, buffer, sizeof buffer)) > 0; ++guard)
                data.append(buffer, size_t(n));
            // The entry is closed before any of the results is judged, so no path out of the loop
            // body leaves it open.
            int closed = zip_source_ops.close(h);
            if (n > 0) continue;   // a huge stated size: not read through
            if (n == 0) {
                // A clean end delivers exactly the stated bytes; a clean close vouches for them.
                EXPECT_EQ(data.size(), stated.uncompressed_size) << name;
                // The end can be reached with every stated byte delivered and the CRC still wrong,
                // so the checksum is compared only when the close reported success.
                if (closed == 0) {
                    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())),
                              stated.crc) << name;
                }
                ++clean;
            } else if (n == ZIP_ERR_READ) {
                EXPECT_EQ(closed, ZIP_ERR_CRC) << name;
                ++cut;
            }
        }
        zip_close(archive_);
        archive_ = nullptr;
    }
    // Without these counts the test would also pass if every damaged archive were refused at
    // opening and no read were ever tried.
    EXPECT_GT(opened, 0);
    EXPECT_GT(clean, 0);
    EXPECT_GT(cut, 0);
}
