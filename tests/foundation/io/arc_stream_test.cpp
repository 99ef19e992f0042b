/*
 * Checks that the archive-aware input stream gives the same result for a file packed in a zip as
 * for one lying in a folder. The tests write records with the object stream writer, place them
 * under DATA or in DATA.zip, and read them back through paths starting with "../DATA". Later tests
 * cover missing files, reopening, a damaged entry and the lookup of entries by name.
 */
#include "foundation/io/arc_stream.h"

#include "foundation/io/archive_formats.h"
#include "foundation/io/exists.h"
#include "tests/foundation/io/zip_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace orvel::io {
namespace {

using test::TempFolder;
using test::write_bytes;
using test::write_zip;

// A stream's bytes written by the object stream writer, with or without its header.
std::string stream_bytes(bool with_header, int count)
{
    std::stringbuf bytes;
    OStream        out(&bytes);
    if (with_header) out.write_header_();
    for (int i = 0; i < count; ++i) {
        out.write_int32(i * 3);
        out.write_string("record " + std::to_string(i));
        out.write_float(i * 0.5f);
    }
    return bytes.str();
}

struct Record {
    int32_t     number = 0;
    std::string text;
    float       value = 0;
    bool operator==(const Record&) const = default;
};

// Reads `count` records, steps back to the first and reads them all again.
std::vector<Record> read_twice(IArcStream& in, int count)
{
    std::vector<Record> records;
    for (int pass = 0; pass < 2; ++pass) {
        // Stops at the first failed read, so a damaged stream gives a short list and not default
        // records.
        for (int i = 0; i < count && !in.fail(); ++i) {
            Record r;
            in.read_int32(r.number);
            in.read_string(r.text);
            in.read_float(r.value);
            if (!in.fail()) records.push_back(r);
        }
        in.seek(0, seek_begin);
    }
    return records;
}

class ArcStream : public ::testing::Test {
protected:
    TempFolder folder_;
    // Keeps zip archives visible for the length of a test, and being declared last it goes before
    // the folder object does.
    ZipFormat  zip_;
};

// Legacy streams are probed for a header and stepped back; readers step back too.
TEST_F(ArcStream, StreamReadsTheSameFromAnArchiveAsFromAFolder)
{
    const int count = 900;  // well beyond one buffer of the reader
    for (bool with_header : {false, true}) {
        SCOPED_TRACE(with_header);
        std::string bytes = stream_bytes(with_header, count);
        write_bytes(folder_.path("DATA/models/plain.bin"), bytes);
        write_zip(folder_.path("DATA.zip"), {{"models/packed.bin", bytes}});

        // No archive entry is called plain.bin and no file in the folder packed.bin, so each
        // stream can come from one source only.
        IArcStream plain("../DATA/models/plain.bin");
        IArcStream packed("../DATA/models/packed.bin");
        ASSERT_TRUE(plain.is_open());
        ASSERT_TRUE(packed.is_open());
        EXPECT_EQ(packed.header_length(), plain.header_length());
        std::vector<Record> expected = read_twice(plain, count);
        // Checked first, since two equally broken reads would also compare equal.
        ASSERT_EQ(expected.size(), size_t(2 * count));
        EXPECT_EQ(read_twice(packed, count), expected);
        EXPECT_EQ(packed.rdstate(), plain.rdstate());
    }
}

TEST_F(ArcStream, MissingFileFailsWithTheSystemError)
{
    // With these two zeros the stream records the failure in its state; with the default
    // arguments, as below, the constructor throws.
    IArcStream quiet("../DATA/none.bin", 0, 0);
    EXPECT_FALSE(quiet.is_open());
    EXPECT_TRUE(quiet.fail());
    try {
        IArcStream loud("../DATA/none.bin");
        FAIL();
    } catch (const Failure& e) {
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
}

TEST_F(ArcStream, ReopeningAndClosingReleaseTheArchive)
{
    write_zip(folder_.path("DATA.zip"), {{"a.bin", stream_bytes(true, 2)}, {"b.bin", stream_bytes(true, 3)}});
    IArcStream in;
    EXPECT_FALSE(in.is_open());
    in.open("../DATA/a.bin");
    EXPECT_TRUE(in.is_open());
    in.open("../DATA/b.bin");
    // Three records read twice; a.bin holds only two, so six proves that the second open replaced
    // the first.
    EXPECT_EQ(read_twice(in, 3).size(), 6u);
    in.close();
    EXPECT_FALSE(in.is_open());
    in.close();
}

TEST_F(ArcStream, DamagedEntryFailsTheReadNotTheProcess)
{
    std::string bytes = stream_bytes(false, 50);
    write_zip(folder_.path("DATA.zip"), {{"bad.bin", bytes, false}});
    std::string archive = test::file_bytes(folder_.path("DATA.zip"));
    // The search finds the bytes because the entry is stored unpacked. The flipped bit lies in the
    // last record and leaves the length as it was.
    archive[archive.find(bytes) + bytes.size() - 3] ^= 1;  // only the checksum tells
    write_bytes(folder_.path("DATA.zip"), archive);

    IArcStream in("../DATA/bad.bin", 0, 0);
    // Opening succeeds: the damage shows only once the data is read.
    ASSERT_TRUE(in.is_open());
    EXPECT_LT(read_twice(in, 50).size(), 100u);
    EXPECT_TRUE(in.fail());
}

TEST_F(ArcStream, ExistsSeesArchiveEntries)
{
    write_zip(folder_.path("DATA.zip"), {{"models/hero.mdl", "x"}});
    EXPECT_TRUE(exists("../DATA/models/hero.mdl"));
    EXPECT_TRUE(exists("..\\data\\MODELS\\hero.mdl"));
    EXPECT_FALSE(exists("../DATA/models/none.mdl"));
    EXPECT_FALSE(exists(""));
}

}  // namespace
}  // namespace orvel::io
