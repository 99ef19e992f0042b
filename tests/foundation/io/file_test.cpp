/*
 * Checks files and folder helpers against the real file system, with a fake file for writes that
 * stall. In text mode CR LF is read as '\n' and '\n' is written as CR LF, while write_text returns
 * a count of source characters; binary mode passes the bytes through. open accepts only certain
 * combinations of flags, and an open file must be closed before it can be opened again. The folder
 * tests compare file times, create the folders of a path and remove a whole tree.
 */
#include "foundation/io/file.h"

#include "foundation/io/folder_utils.h"
#include "../probe_runner.h"
#include "tests/foundation/io/test_objects.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvel;
using namespace orvel::io;
namespace fs = std::filesystem;
using test::ScratchFolder;

namespace {

// Collects text until a read returns 0, so a text read must not return 0 while characters are
// left, even when the chunk is a single byte.
std::string read_all(File& file, size_t chunk)
{
    std::string out;
    std::vector<char> buffer(chunk);
    while (size_t n = file.read(buffer.data(), chunk)) out.append(buffer.data(), n);
    return out;
}

}  // namespace

TEST(File, TextModeReadsCrLfAsLfAndStopsAtByte26)
{
    ScratchFolder t;
    // A CR is dropped only before an LF, so one followed by 'c' or by the end of the file stays.
    // Byte 26 hides everything after it. In "x\x1Ay" the escape stops at 'y', which is not a
    // hexadecimal digit.
    struct Case {
        std::string disk, text;
    } cases[] = {
        {"a\r\nb\rc\r", "a\nb\rc\r"},
        {"x\x1Ay", "x"},
        {"\r\n\r\n", "\n\n"},
        {"line\r\n\x1A\r\nmore", "line\n"},
    };
    for (const Case& c : cases) {
        test::write_file(t / "t.txt", c.disk);
        // With one byte per read, CR and LF never fit into the same request; the text must come
        // out the same for every chunk size.
        for (size_t chunk : {size_t(1), size_t(2), size_t(4096)}) {
            File file;
            ASSERT_TRUE(file.open((t / "t.txt").c_str(), mode_in));
            EXPECT_EQ(read_all(file, chunk), c.text) << "chunk " << chunk;
            EXPECT_EQ(read_all(file, chunk), "");  // the byte 26 stays the end
        }
        File binary;
        ASSERT_TRUE(binary.open((t / "t.txt").c_str(), mode_in | mode_binary));
        EXPECT_EQ(read_all(binary, 4096), c.disk);
    }
}

TEST(File, TextModeWritesLfAsCrLf)
{
    ScratchFolder t;
    File text, binary;
    ASSERT_TRUE(text.open((t / "text").c_str(), mode_out | mode_trunc));
    // The count is 3 source characters, though 4 bytes reach the disk.
    EXPECT_EQ(text.write_text("a\nb", 3), 3u);
    ASSERT_TRUE(binary.open((t / "binary").c_str(), mode_out | mode_trunc | mode_binary));
    EXPECT_EQ(binary.write_text("a\nb", 3), 3u);
    text.close();
    binary.close();
    EXPECT_EQ(test::read_file(t / "text"), std::string("\x61\x0D\x0A\x62"));
    EXPECT_EQ(test::read_file(t / "binary"), "a\nb");

    std::string many(1000, '\n');
    File lines;
    ASSERT_TRUE(lines.open((t / "lines").c_str(), mode_out | mode_trunc));
    EXPECT_EQ(lines.write_text(many.data(), many.size()), many.size());
    // text_length gives the size on disk: 1000 line ends of two bytes each.
    EXPECT_EQ(lines.text_length(many.data(), many.data() + many.size()), 2000u);
    lines.close();
    EXPECT_EQ(fs::file_size(t / "lines"), 2000u);
}

TEST(File, OpenModeTable)
{
    ScratchFolder t;
    std::string path = t / "f";
    // mode_out alone keeps the old content, and "XY" replaces only 'a' and 'b'; with mode_app or
    // mode_ate it lands after 'f'. A mode needs mode_in or mode_out to open at all, and mode_trunc
    // needs mode_out.
    struct Case {
        uint32_t    mode;
        bool        opens;
        std::string after;  // content after writing "XY" at the start ("" when not written)
    } cases[] = {
        {mode_in, true, ""},
        {mode_out, true, "XYcdef"},
        {mode_out | mode_app, true, "abcdefXY"},
        {mode_in | mode_out, true, "XYcdef"},
        {mode_out | mode_trunc, true, "XY"},
        {mode_in | mode_out | mode_trunc, true, "XY"},
        {mode_out | mode_ate | mode_binary, true, "abcdefXY"},
        {mode_in | mode_trunc, false, ""},
        {mode_app, false, ""},
        {0, false, ""},
        {mode_trunc, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case starts from the same six bytes, since the writing cases change them.
        test::write_file(path, "abcdef");
        File file;
        ASSERT_EQ(file.open(path.c_str(), c.mode), c.opens);
        if (!c.opens) {
            EXPECT_FALSE(file.is_open());
            continue;
        }
        EXPECT_EQ(file.mode(), c.mode);
        EXPECT_FALSE(file.open(path.c_str(), c.mode));  // already open
        if (c.mode & mode_out) {
            EXPECT_EQ(file.write("XY", 2), 2u);
        }
        EXPECT_TRUE(file.close());
        EXPECT_FALSE(file.close());
        if (c.mode & mode_out) {
            EXPECT_EQ(test::read_file(path), c.after);
        }
    }
    File missing;
    EXPECT_FALSE(missing.open((t / "missing").c_str(), mode_in));
    // Adding mode_in keeps mode_out from creating a missing file.
    EXPECT_FALSE(missing.open((t / "missing").c_str(), mode_in | mode_out));
    EXPECT_NE(missing.error_info(), nullptr);
    char text[128];
    missing.error_info()->write(text, sizeof text);
    EXPECT_STREQ(text, "No such file or directory");
    EXPECT_FALSE(fs::exists(t / "missing"));
}

// Each open logs one line: a failure at warning level when reading, at error level otherwise; a
// success at message level; a mode outside the table nothing.
TEST(File, OpenLogsOneLinePerAttempt)
{
    ScratchFolder t;
    std::string missing = t / "missing";
    std::string unreachable = (t.path / "none" / "f").string();
    std::string good = t / "good";
    // The order matters: the first row for good creates the file that the next one reads.
    // unreachable lies in a folder that does not exist, so even a mode that creates files fails on
    // it.
    struct Case {
        std::string path;
        uint32_t    mode;
        std::string line;  // "" when nothing is logged
    } cases[] = {
        {missing, mode_in, "[orvel.io] warning: '" + missing + "' open failed: No such file or directory\r\n"},
        {missing, mode_in | mode_out, "[orvel.io] warning: '" + missing + "' open failed: No such file or directory\r\n"},
        {unreachable, mode_out, "[orvel.io] error: '" + unreachable + "' open failed: No such file or directory\r\n"},
        {good, mode_out | mode_trunc, "[orvel.io] '" + good + "' file opened.\r\n"},
        {good, mode_in | mode_binary, "[orvel.io] '" + good + "' file opened.\r\n"},
        {good, mode_in | mode_trunc, ""},
        {good, mode_app, ""},
        {good, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        size_t mark = test::log_mark();
        File   file;
        file.open(c.path.c_str(), c.mode);
        // Taken while the file is still open, so the exact comparison covers the opening alone.
        std::string log = test::log_text(mark);
        if (c.line.empty())
            EXPECT_EQ(log.find(c.path), std::string::npos) << log;
        else
            EXPECT_EQ(log, c.line);
    }
}

TEST(File, SizeTellsAFailureFromAnEmptyFileAndSeekChecksItsOrigin)
{
    ScratchFolder t;
    File file;
    EXPECT_EQ(file.size(), -1);
    ASSERT_TRUE(file.open((t / "e").c_str(), mode_in | mode_out | mode_trunc | mode_binary));
    EXPECT_EQ(file.size(), 0);
    file.write("0123456789", 10);
    EXPECT_EQ(file.size(), 10);
    EXPECT_EQ(file.seek(-1, seek_begin), -1);
    EXPECT_EQ(file.seek(-11, seek_end), -1);
    // The two failed seeks before this do not matter here: 10 - 4 is 6, and two back from there is
    // 4.
    EXPECT_EQ(file.seek(-4, seek_end), 6);
    EXPECT_EQ(file.seek(-2, seek_current), 4);
    // An unknown origin fails without moving, so the read below still gets the '4' at offset 4.
    EXPECT_EQ(file.seek(0, 3), -1);
    char c;
    EXPECT_EQ(file.read(&c, 1), 1u);
    EXPECT_EQ(c, '4');
}

TEST(File, AttachBorrowsTheHandle)
{
    ScratchFolder t;
    platform::FileHandle h = platform::open_file((t / "b").c_str(), platform::file_write,
                                                 platform::FileDisposition::create_always);
    File file;
    EXPECT_FALSE(file.attach(platform::invalid_file_handle, mode_out));
    ASSERT_TRUE(file.attach(h, mode_out | mode_binary));
    EXPECT_FALSE(file.attach(h, mode_out));
    // close lets go of an attached handle without closing it; whoever opened the handle must close
    // it, as this test does at its end.
    EXPECT_TRUE(file.close());
    EXPECT_EQ(platform::write_file(h, "x", 1), 1);  // still open: it was only borrowed
    platform::close_file(h);
}

TEST(FolderUtils, IsOutdated)
{
    ScratchFolder t;
    test::write_file(t / "source", "s");
    // A missing target counts as outdated, but a missing source does not make an existing target
    // so.
    EXPECT_TRUE(is_outdated((t / "missing").c_str(), (t / "source").c_str()));
    EXPECT_FALSE(is_outdated((t / "source").c_str(), (t / "missing").c_str()));
    test::write_file(t / "target", "t");
    // The times are made equal by hand, because two separate writes may get different ones. Equal
    // is still up to date; the source must be newer.
    fs::last_write_time(t / "target", fs::last_write_time(t / "source"));
    EXPECT_FALSE(is_outdated((t / "target").c_str(), (t / "source").c_str()));
    fs::last_write_time(t / "source", fs::last_write_time(t / "target") + std::chrono::seconds(2));
    EXPECT_TRUE(is_outdated((t / "target").c_str(), (t / "source").c_str()));
    EXPECT_TRUE(file_exists(t.path.c_str()));
    EXPECT_TRUE(file_exists((t / "SOURCE").c_str()));
}

TEST(FolderUtils, CreateFoldersMakesTheDirectoryPartOnly)
{
    ScratchFolder t;
    fs::create_directory(t.path / "Base");
    // "base" finds the existing Base in spite of its case, and both kinds of separator split the
    // path. The part after the last separator is taken as a file name and not created.
    EXPECT_TRUE(create_folders(t / "base\\a/b/file.ext"));
    EXPECT_TRUE(fs::is_directory(t.path / "Base" / "a" / "b"));
    EXPECT_FALSE(fs::exists(t.path / "Base" / "a" / "b" / "file.ext"));
    EXPECT_TRUE(create_folders(t / "Base/./a/../c/x"));
    EXPECT_TRUE(fs::is_directory(t.path / "Base" / "c"));
    // A bare name has no folder to create, which counts as success.
    EXPECT_TRUE(create_folders("name-only.txt"));

    test::write_file(t / "plain", "file in the way");
    // A plain file stands where a folder is needed, so the call fails.
    EXPECT_FALSE(create_folders(t / "plain/sub/x.txt"));
    EXPECT_FALSE(create_folders(std::string(t / "plain/sub/x.txt")));
}

TEST(FolderUtils, RemoveFolderTreeNeverFollowsLinks)
{
    ScratchFolder t;
    fs::create_directories(t.path / "keep");
    test::write_file(t / "keep/precious", "p");
    fs::create_directories(t.path / "tree/sub/deeper");
    test::write_file(t / "tree/sub/deeper/f", "f");
    test::write_file(t / "tree/ro", "r");
    // A file without write permission must not stop the removal.
    fs::permissions(t.path / "tree/ro", fs::perms::owner_read);
    // Links inside the tree are removed as links; following this one would delete the precious
    // file outside.
    fs::create_directory_symlink(t.path / "keep", t.path / "tree/sub/link");
    fs::create_symlink(t.path / "keep/precious", t.path / "tree/file_link");
    fs::create_directory_symlink(t.path / "keep", t.path / "top_link");

    // A link given as the top folder is refused, and its target stays untouched.
    EXPECT_FALSE(remove_folder_tree((t / "top_link").c_str()));
    EXPECT_TRUE(fs::exists(t.path / "keep/precious"));
    EXPECT_TRUE(remove_folder_tree((t / "tree/").c_str()));
    EXPECT_FALSE(fs::exists(t.path / "tree"));
    EXPECT_EQ(test::read_file(t.path / "keep/precious"), "p");
    // The tree is already gone, and removing nothing is reported as a failure.
    EXPECT_FALSE(remove_folder_tree((t / "tree").c_str()));
    EXPECT_FALSE(remove_folder_tree(""));
}

namespace {

// A file that accepts `budget` bytes and then makes no progress.
class StallingFile : public AbstractFile {
public:
    // The mode is set here because the tests never call open. It lacks mode_binary, so write_text
    // translates line ends.
    explicit StallingFile(size_t budget) : budget_(budget) { mode_ = mode_out; }
    bool             do_open(const char*, uint32_t) override { return true; }
    bool             do_close() override { return true; }
    int64_t          size() override { return static_cast<int64_t>(written.size()); }
    bool             flush() override { return true; }
    size_t           read(char*, size_t) override { return 0; }
    int64_t          seek(int64_t, int) override { return -1; }
    const ErrorInfo* error_info() const override { return nullptr; }
    size_t write(const char* buffer, size_t count) override
    {
        // Once the budget is spent this gives 0, and write_text must then stop instead of trying
        // the same bytes again.
        size_t n = std::min(count, budget_);
        budget_ -= n;
        written.append(buffer, n);
        return n;
    }
    std::string written;

private:
    size_t budget_;
};

}  // namespace

TEST(File, TextWritesStopAtAShortWriteAndCountWholeCharacters)
{
    // The budget covers the first chunk of 8 bytes and 4 bytes of the next, which is 7 + 3 = 10
    // source characters.
    StallingFile file(12);
    std::string text = "abc\ndef\nghijkl\n";
    // Chunks of up to 8 file bytes: "abc\r\ndef" is written whole, of the next chunk only
    // "\r\ngh": the source bytes counted are those whose translation reached the file whole.
    EXPECT_EQ(file.write_text(text.data(), text.size()), 10u);
    EXPECT_EQ(file.written, "abc\r\ndef\r\ngh");

    // A write that stops between CR and LF does not count the line end.
    StallingFile split(4);
    EXPECT_EQ(split.write_text("abc\nd", 5), 3u);
    EXPECT_EQ(split.written, "abc\r");
    StallingFile none(0);
    EXPECT_EQ(none.write_text("abc", 3), 0u);
}
