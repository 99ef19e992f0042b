/*
 * Checks the exact text that log channels write to a file: prefixes, indents, line ends and which
 * entries are let through. Each test has its own stream and file, and channels built on that
 * stream add the name and level to an entry. Selections are looked up by channel name and not by
 * stream, so they outlast a test, and the tests use different channel names to stay independent.
 * The last test lets several threads share a stream.
 */
#include "foundation/core/log_channel.h"

#include "../probe_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

using namespace orvel;
namespace fs = std::filesystem;

namespace {

// A log stream of its own on a file in a temporary folder.
struct OwnLog {
    fs::path   folder;
    fs::path   file;
    LogFileBuf buffer;
    // Built from `buffer`, so it must be declared after it.
    LogStream  stream{buffer};

    OwnLog()
    {
        char pattern[] = "/tmp/orvel_log_XXXXXX";
        folder = ::mkdtemp(pattern);
        file = folder / "own.log";
        // Does not touch the file yet; that waits for the first text.
        buffer.open(file.c_str(), io::mode_out | io::mode_trunc);
    }
    // Runs before the buffer is destroyed, so the file may still be open; POSIX allows removing it
    // then.
    ~OwnLog() { fs::remove_all(folder); }
    // Reads from disk and so sees only what was flushed, which is why the entries end in
    // std::endl.
    std::string text() const { return test::read_file(file); }
};

}  // namespace

TEST(Log, PrefixesLevelsAndContinuationIndent)
{
    OwnLog log;
    LogChannel io_error(log.stream, "orvel.io", log_error_bit);
    LogChannel io_warning(log.stream, "orvel.io", log_warning_bit);
    LogChannel io_message(log.stream, "orvel.io", log_message_bit);
    LogChannel unnamed(log.stream, log_message_bit);

    io_error.entry() << "a\nb" << std::endl;
    io_warning.entry() << "w" << std::endl;
    // The same entry through named functions instead of operators. Messages carry no level word in
    // their prefix.
    io_message.write_text("m").apply(std::endl);
    unnamed.entry() << 42 << std::endl;
    std::string indent(18, ' ');  // "[orvel.io] error: "
    EXPECT_EQ(log.text(), "[orvel.io] error: a\r\n" + indent + "b\r\n"
                          "[orvel.io] warning: w\r\n"
                          "[orvel.io] m\r\n"
                          "[] 42\r\n");
    EXPECT_EQ(io_error.log_file_path(), fs::canonical(log.file).string());
}

TEST(Log, EntriesSpanningSeveralFlushesKeepTheirIndent)
{
    OwnLog log;
    LogChannel channel(log.stream, "long.test", log_warning_bit);
    std::string first(5000, 'x');
    // The entry lasts until the end of the whole expression, so the flush in the middle does not
    // end it and "third" is still indented.
    channel.entry() << first << "\nsecond" << std::flush << "\nthird" << std::endl;
    std::string indent(std::string("[long.test] warning: ").size(), ' ');
    EXPECT_EQ(log.text(), "[long.test] warning: " + first + "\r\n" + indent + "second\r\n" +
                          indent + "third\r\n");
}

TEST(Log, SwitchedOffEntriesWriteAndFlushNothing)
{
    OwnLog log;
    LogChannel on(log.stream, "on.test", log_message_bit);
    LogChannel off(log.stream, "off.test", log_message_bit);
    // Disabling from n leaves n - 1 as the limit, here INT32_MIN, so an entry at the ordinary
    // level 0 is stopped.
    configure_log_channel("off.test", 7, INT32_MIN + 1);
    LogEntry e = off.entry();
    EXPECT_FALSE(e);
    e << "hidden" << std::endl;
    on.entry(5) << "shown" << std::endl;
    // Index 2 is the message level. The entry at 5 passed before, and a limit of 4 now stops it.
    log_selection_for("on.test").thresholds[2] = 4;
    on.entry(5) << "too verbose" << std::endl;
    // The label given here decides which selection applies, not the channel's own name.
    on.begin_entry("off.test") << "through off's selection" << std::endl;
    on.begin_entry("other.label") << "other label" << std::endl;
    EXPECT_EQ(log.text(), "[on.test] shown\r\n[other.label] other label\r\n");
}

TEST(Log, TheFileIsCreatedEmptyAtTheFirstTextAndTheOldOneKept)
{
    OwnLog log;
    // Written after the stream was given its file, which works because the file is not opened
    // before the first text.
    test::write_file(log.file, "old run\n");
    LogChannel channel(log.stream, "fresh.test", log_message_bit);
    EXPECT_EQ(test::read_file(log.file), "old run\n");  // nothing opened before the first text
    channel.entry() << "new" << std::endl;
    EXPECT_EQ(log.text(), "[fresh.test] new\r\n");
    EXPECT_EQ(test::read_file(log.folder / "own.prev.log"), "old run\n");
}

TEST(Log, AStreamWithoutAFileFailsAndWritesNothingMore)
{
    LogFileBuf never_opened;
    LogStream stream(never_opened);
    LogChannel channel(stream, "closed.test", log_message_bit);
    // The first write fails for want of a file and sets the stream's bad state, after which the
    // stream drops further output.
    channel.entry() << "x" << std::endl;
    EXPECT_TRUE(stream.bad());
    EXPECT_EQ(channel.log_file_name(), std::string());
}

// A thread inside an entry that opens another entry must not deadlock against a thread that is
// opening an entry on the same stream.
TEST(Log, NestedEntriesAcrossThreadsDoNotDeadlock)
{
    OwnLog log, other;
    LogChannel a(log.stream, "lock.a", log_message_bit);
    LogChannel b(other.stream, "lock.b", log_message_bit);
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        // Waits at most about 10 seconds, 200 steps of 50 ms, and stops early once the work is
        // done.
        for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            ADD_FAILURE() << "deadlock";
            // The stuck threads could never be joined, so the process ends at once without
            // cleaning up.
            std::_Exit(1);
        }
    });
    auto nested = [&] {
        for (int i = 0; i < 100; ++i) {
            LogEntry outer = a.entry();
            outer << "outer ";
            // Opened while this thread is still inside `outer`, so it takes a second stream while
            // holding the first.
            b.begin_entry("lock.b") << "inner" << std::endl;
            outer << i << std::endl;
        }
    };
    auto plain = [&] {
        for (int i = 0; i < 100; ++i) a.entry() << "plain " << i << std::endl;
    };
    std::thread t1(nested), t2(plain), t3(nested);
    t1.join();
    t2.join();
    t3.join();
    done = true;
    watchdog.join();
    std::string text = log.text();
    // The last pass of each kind must be there as an unbroken line, so no other thread's text got
    // in between.
    EXPECT_NE(text.find("[lock.a] plain 99\r\n"), std::string::npos);
    EXPECT_NE(text.find("[lock.a] outer 99\r\n"), std::string::npos);
}
