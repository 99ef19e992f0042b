// Buffered file streams and file positions, as a reader of the file layer's rules sees them.
#include "foundation/io/file_buf.h"

#include "../probe_runner.h"
#include "tests/foundation/io/test_objects.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace orvel::io;
using test::ScratchFolder;

TEST(FileRules, DefaultBufferIsAWholeNumberOfPagesOfAtLeast4096)
{
    size_t page = AbstractFile::page_size();
    EXPECT_EQ(BasicFileBuf::default_buffer_size(), page * ((page + 4095) / page));
    EXPECT_GE(BasicFileBuf::default_buffer_size(), 4096u);
}

// Positions of a text-mode buffer are byte offsets in the file; only 0 may be asked relative
// to the current position.
TEST(FileRules, TextModePositionsAreFileOffsets)
{
    ScratchFolder t;
    test::write_file(t / "t.txt", "a\r\nbc\r\nd");
    FileBuf buffer((t / "t.txt").c_str(), mode_in);
    ASSERT_TRUE(buffer.is_open());
    EXPECT_EQ(buffer.sbumpc(), 'a');
    EXPECT_EQ(buffer.sbumpc(), '\n');
    EXPECT_EQ(buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in), 3);
    EXPECT_EQ(buffer.pubseekoff(5, std::ios_base::cur, std::ios_base::in), -1);
    EXPECT_EQ(buffer.sbumpc(), 'b');
    EXPECT_EQ(buffer.pubseekpos(7, std::ios_base::in), 7);
    EXPECT_EQ(buffer.sbumpc(), 'd');
    EXPECT_EQ(buffer.sbumpc(), std::char_traits<char>::eof());
}

// in_avail before the first read is what the file holds beyond the position.
TEST(FileRules, AvailableBytesComeFromTheFileSize)
{
    ScratchFolder t;
    test::write_file(t / "b.bin", "0123456789");
    FileBuf buffer((t / "b.bin").c_str(), mode_in | mode_binary);
    EXPECT_EQ(buffer.in_avail(), 10);
    EXPECT_EQ(buffer.pubseekpos(4, std::ios_base::in), 4);
    EXPECT_EQ(buffer.in_avail(), 6);
    FileBuf closed;
    EXPECT_EQ(closed.in_avail(), -1);
}

// Appending writes go to the end wherever the position was moved; ate opens at the end.
TEST(FileRules, AppendAndAtEnd)
{
    ScratchFolder t;
    test::write_file(t / "a.bin", "xyz");
    {
        File file;
        ASSERT_TRUE(file.open((t / "a.bin").c_str(), mode_out | mode_app | mode_binary));
        EXPECT_EQ(file.seek(0, seek_begin), 0);
        EXPECT_EQ(file.write("12", 2), 2u);
    }
    EXPECT_EQ(test::read_file(t / "a.bin"), "xyz12");
    File file;
    ASSERT_TRUE(file.open((t / "a.bin").c_str(), mode_in | mode_ate | mode_binary));
    char c;
    EXPECT_EQ(file.read(&c, 1), 0u);
    EXPECT_EQ(file.seek(0, seek_current), 5);
    EXPECT_EQ(file.text_length("a\nb\n", "a\nb\n" + 4), 4u);  // binary: bytes as they are
}
