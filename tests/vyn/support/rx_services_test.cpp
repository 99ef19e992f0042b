/*
 * Covers three process-wide services: log files that fall back to numbered names, the table of
 * descriptor operations, and the recorded memory limits. The log tests keep their files open until
 * the end, since it is the open handle that drives the next caller to another name. The hook test
 * puts the default table back, and the limits test relies on the first recording staying
 * unchanged.
 */
#include "vyn/support/rx_services.h"

#include "platform/process.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pages.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using orvel::test::read_file;

class RxLogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = orvel::test::test_temp_path("rx_log_", ".d/");
        fs::create_directories(dir_);
        ctx_ = rx_context();
        saved_mode_ = ctx_->mode;
        ctx_->mode = RX_MODE_NO_HANDLER | RX_MODE_NO_UNWIND;   // failures are recorded, not reported
        ctx_->error_code = 0;
    }
    void TearDown() override
    {
        for (FILE* f : open_) std::fclose(f);
        fs::remove_all(dir_);
        ctx_->mode = saved_mode_;
        ctx_->error_code = 0;
    }
    // Each handle stays open until TearDown, which keeps its name held for the rest of the test. A
    // null result is not stored, because fclose must not be given one.
    FILE* open(const std::string& name)
    {
        FILE* f = log_file_open(name.c_str());
        if (f) open_.push_back(f);
        return f;
    }
    std::string        dir_;
    RxContext*         ctx_ = nullptr;
    uint8_t            saved_mode_ = 0;
    std::vector<FILE*> open_;
};

TEST_F(RxLogFileTest, WritesAreFormattedAndFlushedAtOnce)
{
    // The old text is longer than the new, so any of it that survived would show up after the new
    // lines.
    std::string name = dir_ + "vyn_usr.log";
    { std::ofstream(name) << "from an earlier run, longer than the new text\n"; }
    FILE* f = open(name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_file(name), "");   // an unheld log starts empty
    EXPECT_EQ(log_file_write(f, "%s %d|", "tick", 42), 0);
    EXPECT_EQ(log_file_write(f, "%5.2f\n", 1.5), 0);
    // The two writes join on one line, as no line end is added for them. "%5.2f" pads 1.50 to five
    // characters, hence the blank after the bar.
    EXPECT_EQ(read_file(name), "tick 42| 1.50\n");   // readable without closing
    EXPECT_EQ(log_file_write(nullptr, "x"), FILE_BAD_ARGUMENT);
}

TEST_F(RxLogFileTest, HeldNamesGiveWayToNumberedOnesWithoutLosingTheirText)
{
    std::string name = dir_ + "vyn_usr.log";
    FILE* first = open(name);
    ASSERT_NE(first, nullptr);
    log_file_write(first, "first holder\n");
    // The number tried grows from 0 with each name found held: the second open gets vyn_usr0.log,
    // the third vyn_usr1.log.
    for (int n = 0; n < LOG_FILE_FALLBACKS; ++n) {
        std::string expect = dir_ + "vyn_usr" + std::to_string(n) + ".log";
        FILE* f = open(name);
        ASSERT_NE(f, nullptr) << n;
        log_file_write(f, "holder %d\n", n);
        EXPECT_EQ(read_file(expect), "holder " + std::to_string(n) + "\n");
    }
    // Opening a held name must find out that it is held before it empties the file, or the first
    // holder would lose its text.
    EXPECT_EQ(read_file(name), "first holder\n");   // the held log was never emptied

    EXPECT_EQ(open(name), nullptr);   // all ten names held: no handle, and nothing raised
    EXPECT_EQ(ctx_->error_code, 0);
    EXPECT_FALSE(fs::exists(dir_ + "vyn_usr9.log"));
}

TEST_F(RxLogFileTest, NumberGoesBeforeTheExtensionOfTheFileNameOnly)
{
    fs::create_directories(dir_ + "logs.old");
    struct {
        // In "logs.old/trace" the dot belongs to the folder, so the number goes at the end. The
        // dot that starts ".hidden" begins no extension either, which gives ".hidden0" and not
        // "0.hidden".
        std::string name, fallback;
    } cases[] = {
        {"logs.old/trace", "logs.old/trace0"},
        {"logs.old/sys.log", "logs.old/sys0.log"},
        {"logs.old/.hidden", "logs.old/.hidden0"},
    };
    for (auto& c : cases) {
        ASSERT_NE(open(dir_ + c.name), nullptr) << c.name;
        // The first open takes the plain name and holds it; this second one is what creates the
        // numbered file.
        ASSERT_NE(open(dir_ + c.name), nullptr) << c.name;
        EXPECT_TRUE(fs::exists(dir_ + c.fallback)) << c.name;
    }
    EXPECT_EQ(open(dir_ + "missing/vyn.log"), nullptr);
    // A folder that does not exist and an empty name both give null without raising an error.
    EXPECT_EQ(open(""), nullptr);
    EXPECT_EQ(ctx_->error_code, 0);
}

TEST_F(RxLogFileTest, LinesFromSeveralThreadsStayWhole)
{
    std::string name = dir_ + "threads.log";
    FILE* f = open(name);
    ASSERT_NE(f, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([f, t] {
            // All four threads write through the same handle, so each call has to put out its line
            // as one piece.
            for (int i = 0; i < 100; ++i) log_file_write(f, "thread %d line %03d end\n", t, i);
        });
    for (auto& t : threads) t.join();
    std::ifstream in(name);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        int t = -1, i = -1;
        char end[8] = "";
        // Text mixed from two lines would fail to match or change the count below. The width 7
        // leaves room in end for the terminator.
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %7s", &t, &i, end), 3) << line;
        EXPECT_STREQ(end, "end");
    }
    EXPECT_EQ(lines, 400);
}

int g_reads = 0;

int counting_read(int, void* buffer, uint32_t count)
{
    // The count proves that a read came through the installed table, and the "k" that its data
    // reached the caller. A request for no bytes answers 0, like the end of input.
    ++g_reads;
    if (count) static_cast<char*>(buffer)[0] = 'k';
    return count ? 1 : 0;
}

TEST(RxIoHooksTest, GivenTableReplacesAllOperationsAndNullKeepsThem)
{
    // Static because io_hooks_given hands back this very address, which must stay valid after the
    // call that set it. Starting from the defaults leaves read as the one operation that differs.
    static DescriptorHooks table = *default_descriptor_hooks();
    table.read = counting_read;
    EXPECT_EQ(set_io_hooks(&table), 0);
    EXPECT_EQ(io_hooks_given(), &table);
    table.read = nullptr;   // a copy was taken: later changes to the table do not reach it
    char c = 0;
    EXPECT_EQ(console_source_ops.read(0, &c, 1), 1);
    EXPECT_EQ(c, 'k');
    // Null is no request to reset: the table given earlier and its operations stay in force.
    EXPECT_EQ(set_io_hooks(nullptr), 0);
    EXPECT_EQ(io_hooks_given(), &table);
    EXPECT_EQ(descriptor_hooks()->read, counting_read);
    EXPECT_EQ(g_reads, 1);
    // The table serves the whole process, so without this later reads would still get the fake
    // data.
    set_io_hooks(default_descriptor_hooks());
    EXPECT_EQ(descriptor_hooks()->read, default_descriptor_hooks()->read);
}

TEST(RxMemoryLimitsTest, RecordedOnceAndEnclosingTheProcess)
{
    memory_limits_init();
    // A copy, not the pointer, so that the second call to memory_limits_init can be compared with
    // the values from the first.
    const MemoryLimits before = *memory_limits();
    EXPECT_EQ(before.page_size, page_size());
    EXPECT_GE(before.allocation_granularity, before.page_size);
    EXPECT_GE(before.lowest_address, before.page_size);
    int local = 0;
    void* block = rx_alloc(64);
    // Two addresses from the stack and one from the heap have to lie strictly inside the recorded
    // bounds.
    for (const void* p : {static_cast<const void*>(&local), static_cast<const void*>(block),
                          static_cast<const void*>(&before)}) {
        EXPECT_GT(reinterpret_cast<uintptr_t>(p), before.lowest_address);
        EXPECT_LT(reinterpret_cast<uintptr_t>(p), before.highest_end);
    }
    rx_free(block);
    EXPECT_EQ(before.stack_top, stack_top());
    EXPECT_LE(before.stack_top, before.highest_end);
    EXPECT_EQ(before.process_heap, &rx_default_alloc_hooks);
    // Right after recording, this field holds the largest value a uintptr_t can take, not the
    // address of a block.
    EXPECT_EQ(before.lowest_heap, ~uintptr_t(0));

    memory_limits_init();
    EXPECT_EQ(std::memcmp(memory_limits(), &before, sizeof before), 0);
}

}  // namespace
