/*
 * Checks how opening, seeking and closing work on stdio FILE handles. Mode flags become
 * fopen-style strings, a null name stands for a standard stream, and a failed open returns
 * RX_BAD_STREAM, with the cause left in the shared RxContext. The last test carries one temporary
 * file through locking, seeking, closing and reopening, so its steps depend on their order.
 */
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_stream.h"

#include "platform/process.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

TEST(RxStream, ModeStrings)
{
    struct Case { uint32_t mode; const char* text; };
    // With no flags the mode is reading, and read joined with write or update gives "r+", which
    // keeps an existing file's content.
    const Case cases[] = {
        {RX_OPEN_READ, "rt"},
        {RX_OPEN_WRITE | RX_OPEN_BINARY, "wb"},
        {RX_OPEN_READ | RX_OPEN_WRITE, "r+t"},
        {RX_OPEN_APPEND | RX_OPEN_WRITE, "at"},
        {RX_OPEN_READ | RX_OPEN_UPDATE | RX_OPEN_BINARY, "r+b"},
        {0x420, "wt"},
        {0, "rt"},
    };
    for (const Case& c : cases) EXPECT_STREQ(rx_mode_string(c.mode), c.text) << c.mode;
}

TEST(RxStream, StandardStreamsAreNeverClosed)
{
    EXPECT_EQ(rx_fopen(nullptr, 0), stdin);
    EXPECT_EQ(rx_fopen(RX_NAME_STDOUT, 0), stdout);
    EXPECT_EQ(rx_fopen(RX_NAME_STDERR, 0), stderr);
    EXPECT_EQ(rx_fopen("ignored", RX_OPEN_STDERR), stderr);
    EXPECT_EQ(rx_open_write("", 0), stdout);
    EXPECT_EQ(rx_open_write(nullptr, 0), stdout);
    EXPECT_EQ(rx_fclose(stdout), 0);
    EXPECT_EQ(rx_close(RX_BAD_STREAM), 0);
    EXPECT_NE(fputs("", stdout), EOF);   // still open
}

TEST(RxStream, WriteSeekReadAndFailures)
{
    std::string path = orvel::platform::temp_folder() + "rx_stream_" + std::to_string(getpid());
    FILE* f = rx_open_write(path.c_str(), RX_OPEN_BINARY | RX_OPEN_DENY);
    ASSERT_NE(f, RX_BAD_STREAM);
    EXPECT_EQ(rx_fopen(path.c_str(), RX_OPEN_READ | RX_OPEN_DENY), RX_BAD_STREAM);   // shared denied
    fputs("0123456789", f);
    // The ten bytes must be in the file before the second writer tries. Left in the buffer, they
    // would be written later, and the seek to the end would give 10 even if the file had been
    // emptied.
    fflush(f);
    // A second exclusive writer is refused without emptying the file the first one holds.
    EXPECT_EQ(rx_open_write(path.c_str(), RX_OPEN_BINARY | RX_OPEN_DENY), RX_BAD_STREAM);
    // Origins 0, 1 and 2 count from the start, the current position and the end: from 4, a move of
    // 2 gives 6.
    EXPECT_EQ(rx_seek(f, 0, 2), 10);
    EXPECT_EQ(rx_seek(f, 4, 0), 4);
    EXPECT_EQ(rx_seek(f, 2, 1), 6);
    EXPECT_EQ(rx_seek(f, -1, 2), 9);
    EXPECT_EQ(rx_seek(f, -100, 0), RX_ERR_SEEK);
    EXPECT_EQ(rx_close(f), 0);

    f = rx_open(path.c_str(), RX_OPEN_READ);
    ASSERT_NE(f, RX_BAD_STREAM);
    char buf[16] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 10u);
    EXPECT_STREQ(buf, "0123456789");
    rx_close(f);
    std::remove(path.c_str());

    RxContext* ctx = rx_context();
    ctx->error_code = 0;
    std::string missing = path + ".missing";
    EXPECT_EQ(rx_open(missing.c_str(), RX_OPEN_READ), RX_BAD_STREAM);
    EXPECT_EQ(ctx->error_code, RX_ERR_OPEN);
    EXPECT_EQ(ctx->error_file, missing.c_str());
    ctx->error_code = 0;
}

}  // namespace
