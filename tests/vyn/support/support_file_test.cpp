/*
 * Checks mode parsing, hookable descriptor calls, stdio stream helpers, line reading, file
 * attributes and mapped files against real files on disk. Most tests go from a fresh path through
 * a write or open to exact return codes, then read the file back once it is closed. Hooks, stream
 * defaults and the context's error code outlive a single call, so the fixture resets them after
 * each of its tests. The mode tests run without that fixture and have to leave the defaults clean
 * themselves.
 */
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_stream.h"
#include "vyn/support/support_file.h"

#include "platform/process.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using orvel::test::read_file;

// Binary mode keeps "\r\n" as given, and the stream closes on return, so callers can open the file
// at once. Existing contents are replaced; empty bytes leave an empty file.
void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class SupportFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = orvel::test::test_temp_path("support_file_");
        rx_context()->error_code = 0;
    }
    void TearDown() override
    {
        // Results are ignored because many tests leave no file or folder behind. TearDown also
        // runs after a failed ASSERT, so changed hooks and defaults do not reach the next test.
        std::remove(path_.c_str());
        rmdir((path_ + ".d").c_str());
        set_descriptor_hooks(nullptr);
        rx_stream_set_defaults(0, false);
        rx_context()->error_code = 0;
    }
    std::string path_;
};

TEST(SupportFileModes, ModeStringsGiveTheirFlags)
{
    // The flags add up: "a+b" is 0x80 + 0x100 + 0x40 = 0x1C0. The binary default supplies the same
    // 0x40 as an explicit "b", so "w" becomes 0x460, and "rb" stays at 0x50 because the bit is
    // already set.
    struct Case {
        const char* text;
        bool        binary_default;
        uint32_t    mode;
    } cases[] = {
        {"w", false, 0x420},  {"a", false, 0x80},   {"rw", false, 0x430}, {"wb", false, 0x460},
        {"w", true, 0x460},   {"", false, 0},       {"r", false, 0x10},   {"r+", false, 0x110},
        {"rt", false, 0x10},  {"rb", true, 0x50},   {"ms", false, 0x4006}, {"a+b", false, 0x1C0},
    };
    for (const Case& c : cases) {
        rx_stream_set_defaults(c.binary_default ? RX_OPEN_BINARY : 0, false);
        EXPECT_EQ(parse_mode_string(c.text), c.mode) << '"' << c.text << '"';
    }
    // Without the fixture, the last case's default would otherwise leak into later tests. A null
    // mode string parses like an empty one.
    rx_stream_set_defaults(0, false);
    EXPECT_EQ(parse_mode_string(nullptr), 0u);
}

TEST(SupportFileModes, ModeFlagsBecomeOpenFlags)
{
    // Bits 0x10 and 0x20 select reading and writing; both or neither give O_RDWR. 0x400 adds
    // O_CREAT, and 0x80 alone already implies write-only appending. Truncation comes only from
    // 0x2000, so the 0x420 parsed from "w" creates without truncating.
    struct Case {
        uint32_t mode;
        int      flags;
    } cases[] = {
        {0x10, O_RDONLY},
        {0x20, O_WRONLY},
        {0x30, O_RDWR},
        {0, O_RDWR},
        {0x420, O_WRONLY | O_CREAT},
        {0x80, O_WRONLY | O_APPEND},
        {0x430, O_RDWR | O_CREAT},
        {0x2020, O_WRONLY | O_TRUNC},
    };
    for (const Case& c : cases) EXPECT_EQ(mode_to_open_flags(c.mode), c.flags) << c.mode;
}

TEST_F(SupportFileTest, DescriptorDefaultsOpenReadSeekAndClose)
{
    const DescriptorHooks* h = descriptor_hooks();
    // The file does not exist yet, and read mode alone must not create it.
    EXPECT_EQ(h->open(path_.c_str(), FILE_MODE_READ), FILE_ERR_OPEN);
    int fd = h->open(path_.c_str(), FILE_MODE_CREATE | FILE_MODE_READ);
    ASSERT_GE(fd, 0);
    // The raw write succeeds only if create combined with read yields a writable descriptor.
    ASSERT_EQ(write(fd, "hello", 5), 5);
    EXPECT_EQ(h->tell(fd), 5);
    EXPECT_EQ(h->seek(fd, 1, SEEK_SET), 1);
    EXPECT_EQ(h->read_byte(fd), 'e');
    char buffer[8] = {};
    // The seek to 1 and the single byte read leave the position at 2, so eight bytes asked for
    // give the three that remain. The next read_byte reports the end as FILE_ERR_READ.
    EXPECT_EQ(h->read(fd, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "llo");
    EXPECT_EQ(h->read_byte(fd), FILE_ERR_READ);
    EXPECT_EQ(h->is_terminal(fd), 0);
    EXPECT_EQ(h->is_terminal(CONSOLE_DESCRIPTOR), 1);
    EXPECT_EQ(h->close(fd), 0);
    // Closing -1 counts as success, while closing a stale descriptor fails. Nothing may open a
    // file between the two closes of fd, or its number could be reused.
    EXPECT_EQ(h->close(-1), 0);
    EXPECT_EQ(h->close(fd), FILE_ERR_CLOSE);   // already closed

    int update = h->open_update(path_.c_str());
    ASSERT_GE(update, 0);
    EXPECT_EQ(h->close(update), 0);
}

TEST_F(SupportFileTest, ReplacedHooksServeTheConsoleSourceUntilRestored)
{
    // Static, because only a lambda without captures converts to the plain function pointer a hook
    // needs.
    static int opened;
    // Starting from a copy of the defaults keeps the hooks that are not replaced here usable.
    DescriptorHooks mine = *default_descriptor_hooks();
    mine.open = [](const char*, uint32_t) { return ++opened, 7; };
    // Succeeds only for descriptor 7, which proves that the console source passes on the handle
    // its open returned.
    mine.read = [](int fd, void* buffer, uint32_t) {
        std::memcpy(buffer, "x", 1);
        return fd == 7 ? 1 : -1;
    };
    set_descriptor_hooks(&mine);
    intptr_t handle = console_source_ops.open("<ttyin>", FILE_MODE_READ);
    EXPECT_EQ(handle, 7);
    char c = 0;
    EXPECT_EQ(console_source_ops.read(handle, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    set_descriptor_hooks(nullptr);
    EXPECT_EQ(descriptor_hooks()->open, default_descriptor_hooks()->open);
    EXPECT_EQ(opened, 1);
}

TEST_F(SupportFileTest, StreamReadsWritesAndReportsErrorFlags)
{
    FILE* f = std::fopen(path_.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(stream_write_bytes(f, "abc\xff", 4), 4);
    EXPECT_EQ(stream_tell(f), 4);
    // Standard C requires a repositioning call between writing and reading on the same stream.
    std::rewind(f);
    char buffer[8] = {};
    EXPECT_EQ(stream_read_bytes(f, buffer, 2), 2);
    EXPECT_EQ(stream_getc(f), 'c');
    // The byte must come back as 255; through a signed char it would turn into -1.
    EXPECT_EQ(stream_getc(f), 0xFF);
    EXPECT_EQ(stream_getc(f), FILE_EOF);
    // Pushing a character back also ends the end-of-file state, so the next read delivers it.
    EXPECT_EQ(stream_ungetc(f, 'z'), 'z');
    EXPECT_EQ(stream_getc(f), 'z');
    EXPECT_EQ(stream_set_size(f, 2), 0);
    std::fclose(f);
    EXPECT_EQ(read_file(path_), "ab");

    FILE* readonly = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(readonly, nullptr);
    EXPECT_EQ(stream_write_bytes(readonly, "x", 1), FILE_ERR_WRITE);
    std::fclose(readonly);
    FILE* writeonly = std::fopen(path_.c_str(), "ab");
    ASSERT_NE(writeonly, nullptr);
    // The stream is open for appending only, so the failure must show as a read error and not as
    // FILE_EOF.
    EXPECT_EQ(stream_read_bytes(writeonly, buffer, 1), FILE_ERR_READ);
    EXPECT_EQ(stream_getc(writeonly), FILE_ERR_READ);
    std::fclose(writeonly);

    EXPECT_EQ(stream_is_terminal(CONSOLE_STREAM), 1);
    EXPECT_EQ(stream_read_bytes(nullptr, buffer, 1), FILE_ERR_READ);
}

TEST_F(SupportFileTest, PrintfToStreamAndBoundedFormatting)
{
    FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Success is 0, not a character count. The exponent has three digits where the host's own
    // printf would usually write "1e+10".
    EXPECT_EQ(stream_printf(f, "%d-%s %g", 42, "x", 1e10), 0);
    std::fclose(f);
    EXPECT_EQ(read_file(path_), "42-x 1e+010");

    char buffer[6];
    // The filler exposes stray writes: a limit of 4 allows "abc" and its terminator, so buffer[4]
    // must keep its '#'.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(format_bounded(buffer, 4, "%s", "abcdef"), 6);   // counts all it produced
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], '#');
    // A null buffer with size 0 only measures: 12345 needs five characters.
    EXPECT_EQ(format_bounded(nullptr, 0, "%d", 12345), 5);
    EXPECT_EQ(format_bounded(buffer, sizeof buffer, "%d", 7), 1);
    EXPECT_STREQ(buffer, "7");
}

TEST_F(SupportFileTest, LongLinesAreCutVisiblyAndTheNextLineIsIntact)
{
    // The four lines cover a CR LF ending, an overlong line, a plain LF and a last line without an
    // ending.
    write_file(path_, "short\r\n0123456789abcdef\nnext\nlast");
    FILE* f = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[8];
    EXPECT_EQ(read_line_stream(f, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "short");
    EXPECT_EQ(read_line_complete(), 1);

    // Eight bytes hold seven characters and the terminator. The other 16 - 7 = 9 are consumed and
    // counted as dropped, so the next call starts at "next".
    EXPECT_EQ(read_line_stream(f, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(read_line_complete(), 0);
    EXPECT_EQ(read_line_dropped(), 9);

    EXPECT_EQ(read_line_stream(f, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "next");
    EXPECT_EQ(read_line_complete(), 1);
    EXPECT_EQ(read_line_stream(f, buffer, sizeof buffer), 4);   // no line end before the end
    EXPECT_STREQ(buffer, "last");
    EXPECT_EQ(read_line_complete(), 0);
    // Zero dropped but not complete marks an unterminated last line; a cut line has a nonzero
    // count.
    EXPECT_EQ(read_line_dropped(), 0);
    EXPECT_EQ(read_line_stream(f, buffer, sizeof buffer), FILE_EOF);
    // One byte has room for the terminator alone. The stream is already at its end, so the
    // argument check must come before the read.
    EXPECT_EQ(read_line_stream(f, buffer, 1), FILE_BAD_ARGUMENT);
    std::fclose(f);

    FILE* writeonly = std::fopen(path_.c_str(), "ab");
    ASSERT_NE(writeonly, nullptr);
    EXPECT_EQ(read_line_stream(writeonly, buffer, sizeof buffer), FILE_ERR_READ);
    std::fclose(writeonly);
}

TEST_F(SupportFileTest, SizeAttributesAndPresence)
{
    EXPECT_EQ(file_size(path_.c_str()), -1);
    EXPECT_EQ(file_attributes(path_.c_str()), -1);
    EXPECT_FALSE(file_present(path_.c_str()));
    write_file(path_, "12345");
    EXPECT_EQ(file_size(path_.c_str()), 5);
    EXPECT_EQ(file_attributes(path_.c_str()), 0x20);
    EXPECT_TRUE(file_present(path_.c_str()));

    // The process id keeps test processes that run at the same time from sharing a folder.
    std::string folder = orvel::platform::temp_folder() + ".support_file_" +
                         std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(file_attributes(folder.c_str()), 0x12);
    EXPECT_EQ(file_attributes((folder + "/").c_str()), 0x12);
    rmdir(folder.c_str());
}

TEST_F(SupportFileTest, MappedReadsStayInsideTheMapping)
{
    write_file(path_, "0123456789");
    intptr_t handle = file_source_ops.open(path_.c_str(), FILE_MODE_READ);
    ASSERT_GT(handle, 0);
    // The handle is the record's address as an integer, so mapped_read can work on the same open
    // file.
    RxMappedFile* f = reinterpret_cast<RxMappedFile*>(handle);
    char buffer[16] = {};
    EXPECT_EQ(file_source_ops.seek(handle, 7, 0), 7);
    // Only bytes 7 to 9 remain, so a request for ten returns 3. At the very end the result is
    // FILE_END_OF_MAP, not 0.
    EXPECT_EQ(file_source_ops.read(handle, buffer, 10), 3);
    EXPECT_STREQ(buffer, "789");
    EXPECT_EQ(file_source_ops.tell(handle), 10);
    EXPECT_EQ(file_source_ops.read(handle, buffer, 1), FILE_END_OF_MAP);

    // Seeks are not bounded; reads from there copy nothing.
    EXPECT_EQ(file_source_ops.seek(handle, 5000, 2), 5010);
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(file_source_ops.read(handle, buffer, 4), FILE_END_OF_MAP);
    // Origin 2 counts from the end: 10 - 3 = 7.
    EXPECT_EQ(file_source_ops.seek(handle, -3, 2), 7);
    EXPECT_EQ(mapped_read(f, -100, buffer, 4), FILE_END_OF_MAP);   // far past the end unsigned
    EXPECT_EQ(buffer[0], '#');

    // A null buffer moves the position without copying: 2 + 3 = 5.
    EXPECT_EQ(mapped_read(f, 2, nullptr, 3), 3);                    // skipping only
    EXPECT_EQ(file_source_ops.tell(handle), 5);
    // An offset of -1 means the current position, here 5, unlike -100 above, which is taken as an
    // offset.
    EXPECT_EQ(mapped_read(f, -1, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "56");
    file_source_ops.close(handle);

    EXPECT_EQ(file_source_ops.open((path_ + ".missing").c_str(), FILE_MODE_READ), FILE_ERR_OPEN);
    // An empty file still opens, but there are no bytes to map, so the read reports that instead
    // of an end.
    write_file(path_, "");
    handle = file_source_ops.open(path_.c_str(), FILE_MODE_READ);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(file_source_ops.read(handle, buffer, 1), FILE_NOT_MAPPED);
    file_source_ops.close(handle);
}

TEST_F(SupportFileTest, MappedUpdateOpensCreatesAndKeepsTheData)
{
    // With a null record the call supplies one itself. The view is the existing size plus the
    // requested room, here 0 + 128.
    RxMappedFile* f = mapped_open_update(nullptr, path_.c_str(), 128, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mapped, 128u);
    EXPECT_EQ(f->view[20] & 1, 1);   // a new file is marked
    EXPECT_EQ(rx_mapfile_write(f, 0, "data", 4), 0);
    // Closing cuts the file to the four bytes written, so the contents can be checked only
    // afterwards.
    rx_mapfile_close(f, 0);
    EXPECT_EQ(read_file(path_), "data");

    RxMappedFile record;
    f = mapped_open_update(&record, path_.c_str(), 16, 0);
    ASSERT_EQ(f, &record);
    // Four existing bytes plus 16 of room. Reads may cover that room too, so the request for 100
    // below is clamped to 20.
    EXPECT_EQ(f->mapped, 20u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f->view), 4), "data");
    EXPECT_EQ(mapped_read(f, 0, nullptr, 100), 20);
    rx_mapfile_close(f, 0);
    EXPECT_EQ(read_file(path_), "data");   // unused room is not kept

    std::string folder = path_ + ".d";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // A folder cannot be opened for update. SetUp cleared the error code, so the value checked
    // next comes from this test.
    EXPECT_EQ(mapped_open_update(nullptr, folder.c_str(), 16, 0), nullptr);
    EXPECT_EQ(rx_context()->error_code, FILE_ERR_CREATE);
}

}  // namespace
