/*
 * Checks files that are written through a memory mapping and cut to their real length on closing.
 * A record comes from create or open, takes writes at a given or the current position, grows when
 * a write passes the mapped size, and leaves the list of open files when closed. The tests read
 * the file back afterwards, because while it is open its size is the mapped one. Failures appear
 * as return values and in the thread's error code, or as a raised error in the checked form.
 */
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_mapfile.h"

#include "platform/process.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using orvel::test::read_file;

class RxMapFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = orvel::test::test_temp_path("rx_mapfile_");
        rx_context()->error_code = 0;
    }
    void TearDown() override
    {
        std::remove(path_.c_str());
        rx_context()->error_code = 0;
    }
    std::string path_;
};

TEST_F(RxMapFileTest, CreatedWrittenGrownAndClosedHoldsExactlyTheBytesWritten)
{
    RxMappedFile* f = rx_mapfile_create(nullptr, path_.c_str(), 4096, 1024, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rx_context()->error_code, 0);
    EXPECT_EQ(read_file(path_).size(), 4096u);   // the mapped size while open

    // The gap between the two writes, bytes 10 to 4999, has to read as zeros.
    std::string expect(5010, '\0');
    EXPECT_EQ(rx_mapfile_write(f, 0, "0123456789", 10), 0);
    expect.replace(0, 10, "0123456789");
    rx_context()->error_code = -17;              // left by an earlier failure
    EXPECT_EQ(rx_mapfile_write(f, 5000, "abcdefghij", 10), 0);
    EXPECT_EQ(rx_context()->error_code, 0);      // the growth worked
    expect.replace(5000, 10, "abcdefghij");
    // The write ends at 5010, beyond the 4096 mapped, so one growth step of 1024 is added: 5120.
    EXPECT_EQ(f->mapped, 5120u);
    EXPECT_EQ(f->used, 5010u);
    // Writing inside the used part moves the current position to 22 but leaves the used size
    // alone.
    EXPECT_EQ(rx_mapfile_write(f, 20, "xy", 2), 0);
    EXPECT_EQ(rx_mapfile_write(f, -1, "z", 1), 0);   // at the current position: 22
    expect.replace(20, 3, "xyz");
    EXPECT_EQ(rx_mapfile_grow(f, 100), 0);
    // An explicit growth adds exactly the bytes asked for, without rounding to a step or page.
    EXPECT_EQ(f->mapped, 5220u);
    // A second argument of 0 cuts the file to the used 5010 bytes, dropping the 210 mapped behind
    // them.
    rx_mapfile_close(f, 0);
    EXPECT_EQ(read_file(path_), expect);
}

TEST_F(RxMapFileTest, ShortWriteLeavesOnlyUsedBytesAndKeepCutsExactly)
{
    RxMappedFile rec;
    ASSERT_EQ(rx_mapfile_create(&rec, path_.c_str(), 4096, 0, 1), &rec);
    EXPECT_EQ(rx_mapfile_write(&rec, 0, "0123456789", 10), 0);
    rx_mapfile_close(&rec, 0);
    EXPECT_EQ(read_file(path_), "0123456789");

    ASSERT_EQ(rx_mapfile_create(&rec, path_.c_str(), 4096, 0, 0), &rec);
    EXPECT_EQ(rx_mapfile_write(&rec, 0, "0123456789", 10), 0);
    // A size other than 0 replaces the used size, here 100 although only 10 bytes were written.
    rx_mapfile_close(&rec, 100);
    EXPECT_EQ(read_file(path_).size(), 100u);
}

TEST_F(RxMapFileTest, OpenedFilesAreReadOnlyAndEmptyOnesHaveNoView)
{
    { std::ofstream(path_, std::ios::binary) << "hello"; }
    RxMappedFile* f = rx_mapfile_open(nullptr, path_.c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->view, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f->view), f->mapped), "hello");
    EXPECT_EQ(f->used, 5u);
    EXPECT_EQ(rx_mapfile_write(f, 0, "HELLO", 5), 0);   // ignored
    rx_mapfile_close(f, 0);
    EXPECT_EQ(read_file(path_), "hello");

    { std::ofstream(path_, std::ios::binary | std::ios::trunc); }
    f = rx_mapfile_open(nullptr, path_.c_str());
    ASSERT_NE(f, nullptr);
    // An empty file cannot be mapped, since mmap refuses a length of zero. The record is still
    // valid and must be closed, but a write has nowhere to go.
    EXPECT_EQ(f->view, nullptr);
    EXPECT_EQ(rx_mapfile_write(f, 0, "x", 1), RX_ERR_MISSING);
    rx_mapfile_close(f, 0);
}

TEST_F(RxMapFileTest, WritesThatCannotBeMappedAreRefusedNotCopied)
{
    RxMappedFile* f = rx_mapfile_create(nullptr, path_.c_str(), 64, 0, 0);
    ASSERT_NE(f, nullptr);
    // -1 is the only negative position with a meaning; others are refused.
    EXPECT_EQ(rx_mapfile_write(f, -5, "x", 1), -63);
    // The end would be 0x80000010, beyond the largest signed 32-bit position.
    EXPECT_EQ(rx_mapfile_write(f, 0x7FFFFFF0, "x", 0x20), -63);
    // The end, 10 + 100, passes the 64 bytes mapped. The file grows although its growth step is 0,
    // and the reserved bytes read as zeros.
    EXPECT_EQ(rx_mapfile_write(f, 10, nullptr, 100), 0);   // reserves without copying
    EXPECT_EQ(f->used, 110u);
    EXPECT_GE(f->mapped, 110u);
    EXPECT_EQ(rx_mapfile_write(nullptr, 0, "x", 1), RX_ERR_MISSING);
    rx_mapfile_close(f, 0);
    EXPECT_EQ(read_file(path_), std::string(110, '\0'));
}

TEST_F(RxMapFileTest, FailuresSetTheThreadCodeAndCheckedFormsRaiseWithTheName)
{
    std::string bad = path_ + "/no/such/folder/file";
    EXPECT_EQ(rx_mapfile_create(nullptr, bad.c_str(), 4096, 0, 0), nullptr);
    EXPECT_EQ(rx_context()->error_code, RX_ERR_MAP_CREATE);
    EXPECT_EQ(rx_mapfile_open(nullptr, bad.c_str()), nullptr);
    EXPECT_EQ(rx_context()->error_code, RX_ERR_OPEN);

    RxContext* ctx = rx_context();
    RxErrorFrame frame;
    volatile int caught = 0;
    // RX_TRY gives 0 first, which runs the else branch. The raise comes back to this line with the
    // error code and so enters the first branch.
    if (int code = RX_TRY(ctx, frame)) {
        caught = code;
        // Compares the pointers, not the characters: the context keeps the caller's own name,
        // which therefore has to outlive the handling of the error.
        EXPECT_EQ(ctx->error_file, bad.c_str());
        rx_catch(ctx, &frame);
    } else {
        rx_mapfile_open_checked(nullptr, bad.c_str());
        // Reached only if nothing was raised; the frame must leave the context before this
        // function returns.
        rx_frame_pop(ctx, &frame);
    }
    EXPECT_EQ(caught, RX_ERR_OPEN);
}

TEST_F(RxMapFileTest, SecondCreateOfAnOpenFileIsRefused)
{
    RxMappedFile* f = rx_mapfile_create(nullptr, path_.c_str(), 128, 0, 0);
    ASSERT_NE(f, nullptr);
    rx_mapfile_write(f, 0, "keep", 4);
    // The refusal must come before the file is truncated, or "keep" would be lost.
    EXPECT_EQ(rx_mapfile_create(nullptr, path_.c_str(), 128, 0, 0), nullptr);
    rx_mapfile_close(f, 0);
    EXPECT_EQ(read_file(path_), "keep");
}

TEST_F(RxMapFileTest, LockedFileSerialisesWritersAndCloseAllEmptiesTheList)
{
    RxMappedFile* f = rx_mapfile_create(nullptr, path_.c_str(), 16, 16, 1);
    ASSERT_NE(f, nullptr);
    auto writer = [f](char c) {
        // Both threads write at the current position. Taking the position, growing and advancing
        // have to be one step under the lock; otherwise bytes would overwrite each other and the
        // total would fall short of 200. The step of 16 forces growth many times on the way.
        for (int i = 0; i < 100; ++i) rx_mapfile_write(f, -1, &c, 1);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    EXPECT_EQ(f->used, 200u);
    // This closes the file as well, so the pointer must not be used or closed again afterwards.
    rx_mapfile_close_all();
    std::string data = read_file(path_);
    EXPECT_EQ(data.size(), 200u);
    EXPECT_EQ(std::count(data.begin(), data.end(), 'a'), 100);
    rx_mapfile_close(reinterpret_cast<RxMappedFile*>(0x100), 0);   // not a record: nothing
}

TEST_F(RxMapFileTest, CloseAllEndsAtARecordThatCanNoLongerBeRead)
{
    // A caller's record whose memory became unreadable while its file was open.
    long page = sysconf(_SC_PAGESIZE);
    // The record gets a page of its own because mprotect works on whole pages and must not touch
    // other data.
    void* block = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    auto* lost = static_cast<RxMappedFile*>(block);
    std::string lost_path = path_ + "_lost";
    ASSERT_EQ(rx_mapfile_create(lost, lost_path.c_str(), 64, 0, 0), lost);
    RxMappedFile* newer = rx_mapfile_create(nullptr, path_.c_str(), 64, 0, 0);
    ASSERT_NE(newer, nullptr);
    rx_mapfile_write(newer, 0, "newer", 5);
    ASSERT_EQ(mprotect(block, page, PROT_NONE), 0);

    rx_mapfile_close_all();   // returns: the files ahead of it are closed, the list is emptied
    EXPECT_EQ(read_file(path_), "newer");

    RxMappedFile* later = rx_mapfile_create(nullptr, path_.c_str(), 64, 0, 0);
    ASSERT_NE(later, nullptr);
    rx_mapfile_write(later, 0, "later", 5);
    rx_mapfile_close_all();   // the emptied list holds only the new file
    EXPECT_EQ(read_file(path_), "later");

    // The record must be readable again before it can be closed, and the page may go only after
    // that.
    ASSERT_EQ(mprotect(block, page, PROT_READ | PROT_WRITE), 0);
    rx_mapfile_close(lost, 0);
    munmap(block, page);
    std::remove(lost_path.c_str());
}

}  // namespace
