/*
 * Drives the file stream buffers over real files: text goes out through std::ostream and comes
 * back through std::istream, while seeks, putbacks and closes are called on the buffer itself.
 * Without mode_binary a CR LF on disk is one '\n' in the stream, so positions count disk bytes and
 * not characters read. The last test puts a counting file under the buffer to see how large its
 * reads are.
 */
#include "foundation/io/file_buf.h"

#include "../probe_runner.h"

#include <gtest/gtest.h>

#include <istream>
#include <ostream>

using namespace orvel;
using namespace orvel::io;
namespace fs = std::filesystem;
using test::ScratchFolder;

namespace {

// Counts the reads that reach the file.
class CountingFile : public File {
public:
    size_t read(char* buffer, size_t count) override
    {
        ++reads;
        // Keeps the size asked for, not the size returned, so a short file still shows how large
        // the buffer is.
        largest = std::max(largest, count);
        return File::read(buffer, count);
    }
    int    reads = 0;
    size_t largest = 0;
};

}  // namespace

TEST(FileBuf, ReadsAndWritesThroughAStream)
{
    ScratchFolder t;
    {
        // The size on disk is checked after this block has destroyed the buffer, so characters
        // still held in it have reached the file.
        FileBuf buf((t / "s.txt").c_str(), mode_out | mode_trunc);
        ASSERT_TRUE(buf.is_open());
        EXPECT_STREQ(buf.name(), (t / "s.txt").c_str());
        std::ostream out(&buf);
        out << "first line\n" << 42 << "\n" << std::string(10000, 'z') << "\n";
        EXPECT_TRUE(out.good());
    }
    // Each '\n' takes two bytes on disk: 12 for the first line, 4 for 42 and 10002 for the z's
    // make 10018.
    EXPECT_EQ(fs::file_size(t.path / "s.txt"), 11u + 1 + 2 + 1 + 10000 + 2 + 1);
    FileBuf buf((t / "s.txt").c_str(), mode_in);
    std::istream in(&buf);
    std::string line;
    int number = 0;
    std::getline(in, line);
    in >> number;
    EXPECT_EQ(line, "first line");
    EXPECT_EQ(number, 42);
    in >> line;
    EXPECT_EQ(line, std::string(10000, 'z'));
    EXPECT_FALSE(in >> line);
    // The first close succeeds; the second finds nothing open and returns null.
    EXPECT_NE(buf.close(), nullptr);
    EXPECT_EQ(buf.close(), nullptr);
}

TEST(FileBuf, AReadOnlyFileRefusesWrites)
{
    ScratchFolder t;
    test::write_file(t / "r", "data");
    FileBuf buf((t / "r").c_str(), mode_in);
    std::ostream out(&buf);
    out << "x" << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(test::read_file(t / "r"), "data");
    FileBuf closed;
    EXPECT_FALSE(closed.is_open());
    EXPECT_EQ(closed.open((t / "missing").c_str(), mode_in), nullptr);
    EXPECT_NE(closed.error_info(), nullptr);
}

TEST(FileBuf, SeeksInTextFilesAreByteOffsets)
{
    ScratchFolder t;
    test::write_file(t / "t", "ab\r\ncd\r\nef");
    FileBuf buf((t / "t").c_str(), mode_in);
    std::istream in(&buf);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "ab");
    // 'a', 'b', CR and LF make offset 4, though the stream delivered only three characters.
    EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur), 4);
    EXPECT_EQ(buf.pubseekoff(5, std::ios_base::cur), -1);
    EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur), 4);
    std::getline(in, line);
    EXPECT_EQ(line, "cd");
    EXPECT_EQ(buf.pubseekoff(0, std::ios_base::beg), 0);
    in.clear();
    std::getline(in, line);
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(buf.pubseekoff(0, std::ios_base::end), 10);
}

TEST(FileBuf, SeeksInBinaryFilesMoveInsideTheBufferOrTheFile)
{
    ScratchFolder t;
    std::string data;
    for (int i = 0; i < 10000; ++i) data += char('a' + i % 26);
    test::write_file(t / "b", data);
    FileBuf buf((t / "b").c_str(), mode_in | mode_binary);
    EXPECT_EQ(buf.sgetc(), 'a');
    EXPECT_EQ(buf.pubseekoff(3, std::ios_base::cur), 3);
    EXPECT_EQ(buf.sbumpc(), 'd');
    // Reading 'd' at offset 3 moved the position to 4, so two back is 2, the 'c'.
    EXPECT_EQ(buf.pubseekoff(-2, std::ios_base::cur), 2);
    EXPECT_EQ(buf.sgetc(), 'c');
    EXPECT_EQ(buf.pubseekoff(9000, std::ios_base::cur), 9002);
    EXPECT_EQ(buf.sgetc(), data[9002]);
    // 79 is three alphabets and one letter, hence 'b'.
    EXPECT_EQ(buf.pubseekpos(26 * 3 + 1), 79);
    EXPECT_EQ(buf.sgetc(), 'b');
    EXPECT_EQ(buf.pubseekoff(-1, std::ios_base::end), 9999);
    EXPECT_EQ(buf.sbumpc(), data.back());
    EXPECT_EQ(buf.sgetc(), EOF);
    EXPECT_EQ(buf.pubseekpos(std::streampos(std::streamoff(-1))), -1);
}

TEST(FileBuf, WritingAfterSeekingAndReadingBack)
{
    ScratchFolder t;
    FileBuf buf((t / "rw").c_str(), mode_in | mode_out | mode_trunc | mode_binary);
    std::iostream io(&buf);
    io << "hello world";
    // Pending output must be settled at its old position before the move; only then does WORLD
    // replace bytes 6 to 10.
    EXPECT_EQ(buf.pubseekoff(6, std::ios_base::beg), 6);
    io << "WORLD";
    EXPECT_EQ(buf.pubseekpos(0), 0);
    std::string a, b;
    io >> a >> b;
    EXPECT_EQ(a + " " + b, "hello WORLD");
    EXPECT_EQ(buf.in_avail(), 0);
}

TEST(FileBuf, PutbackBeyondTheGetArea)
{
    ScratchFolder t;
    test::write_file(t / "p", "xyz");
    FileBuf buf((t / "p").c_str(), mode_in | mode_binary);
    EXPECT_EQ(buf.sbumpc(), 'x');
    EXPECT_EQ(buf.sungetc(), 'x');
    EXPECT_EQ(buf.sputbackc('w'), 'w');  // the get area has no room: the putback area takes it
    // 'v' down to 'p' adds seven characters to the 'w', which fills the area, so 'o' would be the
    // ninth.
    for (char c = 'v'; c > 'o'; --c) EXPECT_EQ(buf.sputbackc(c), c);
    EXPECT_EQ(buf.sputbackc('o'), EOF);  // 8 characters at most
    // Counts the putback area alone; 'x', 'y' and 'z' still wait in the get area behind it.
    EXPECT_EQ(buf.in_avail(), 8);
    std::string got;
    for (int c; (c = buf.sbumpc()) != EOF;) got += char(c);
    EXPECT_EQ(got, "pqrstuvwxyz");
}

TEST(FileBuf, UnbufferedReadsOneCharacterAtATime)
{
    ScratchFolder t;
    test::write_file(t / "u", "ab\r\ncd");
    CountingFile file;
    ASSERT_TRUE(file.open((t / "u").c_str(), mode_in));
    BasicFileBuf buf(&file, "u");
    // A null buffer of size 0 turns buffering off, so even CR LF is fetched byte by byte.
    buf.pubsetbuf(nullptr, 0);
    std::istream in(&buf);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "ab\ncd");
    EXPECT_EQ(file.largest, 1u);
    EXPECT_GE(file.reads, 5);

    CountingFile buffered;
    ASSERT_TRUE(buffered.open((t / "u").c_str(), mode_in));
    BasicFileBuf big(&buffered, nullptr);
    std::istream in2(&big);
    std::string all2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all2, "ab\ncd");
    EXPECT_EQ(buffered.largest, BasicFileBuf::default_buffer_size());
    EXPECT_EQ(BasicFileBuf::default_buffer_size() % AbstractFile::page_size(), 0u);
    EXPECT_GE(BasicFileBuf::default_buffer_size(), 4096u);
}
