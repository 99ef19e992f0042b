/*
 * Crashes a separate probe program on purpose and checks the signal it dies by and the dump it
 * leaves beside itself. Each probe test gets its own folder, so dumps from other tests cannot mix
 * in, and hands the dump text to one shared check of the header, section headings and module list.
 * The last test writes a dump from the test process itself, with no signal involved.
 */
#include "foundation/core/crash_dump.h"

#include "../probe_runner.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace orvel;
namespace fs = std::filesystem;

namespace {

// A stack pointer past the end of the stack (an overflow) leaves the excerpt empty.
void expect_dump_of(const std::string& dump, int sig, const char* name, const std::string& probe,
                    bool stack_words = true)
{
    std::string head = "crash dump 1\nsignal: " + std::to_string(sig) + " " + name + " code: ";
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(dump.rfind(head, 0), 0u) << dump.substr(0, 200);
    for (const char* part : {"\npid: ", "\nregisters:\neax=", "\neip=", "\nstack:\n", "\nmodules:\n"})
        EXPECT_NE(dump.find(part), std::string::npos) << part;
    size_t stack = dump.find("\nstack:\n");
    ASSERT_NE(stack, std::string::npos);
    if (stack_words) {
        // The heading "\nstack:\n" is 8 characters long, so stack + 8 is the first character after
        // it. An empty excerpt would put "modules:" right there.
        EXPECT_NE(dump.compare(stack + 8, 8, "modules:"), 0) << "no stack words";
    }
    EXPECT_NE(dump.find("/" + probe + "\n"), std::string::npos) << "the probe is a loaded module";
}

}  // namespace

TEST(CrashProbe, NullDereferenceDiesBySigsegvAndLeavesADumpTheNextCrashKeeps)
{
    test::ProbeFolder probe(ORVEL_DIAG_PROBE);
    auto r = probe.run({"crash"});
    EXPECT_TRUE(r.signalled(SIGSEGV)) << "status " << r.status << " " << r.err;
    std::string first = test::read_file(probe.path(probe.name() + ".dmp"));
    expect_dump_of(first, SIGSEGV, "SIGSEGV", probe.name());
    // The probe reads or writes through a null pointer, so the fault address is zero.
    EXPECT_NE(first.find(" address: 00000000\n"), std::string::npos);

    r = probe.run({"crash"});
    EXPECT_TRUE(r.signalled(SIGSEGV));
    EXPECT_EQ(test::read_file(probe.path(probe.name() + ".prev.dmp")), first);
    std::string second = test::read_file(probe.path(probe.name() + ".dmp"));
    expect_dump_of(second, SIGSEGV, "SIGSEGV", probe.name());
    EXPECT_NE(second, first);  // another process
}

TEST(CrashProbe, DivisionByZeroDiesBySigfpe)
{
    test::ProbeFolder probe(ORVEL_DIAG_PROBE);
    auto r = probe.run({"divide"});
    EXPECT_TRUE(r.signalled(SIGFPE)) << "status " << r.status;
    expect_dump_of(test::read_file(probe.path(probe.name() + ".dmp")), SIGFPE, "SIGFPE", probe.name());
}

// A handler running on the exhausted stack could not write anything, so a complete dump shows that
// it ran on another one.
TEST(CrashProbe, AStackOverflowIsDumpedFromTheAlternateStack)
{
    test::ProbeFolder probe(ORVEL_DIAG_PROBE);
    auto r = probe.run({"overflow"});
    EXPECT_TRUE(r.signalled(SIGSEGV)) << "status " << r.status;
    expect_dump_of(test::read_file(probe.path(probe.name() + ".dmp")), SIGSEGV, "SIGSEGV",
                   probe.name(), false);
}

TEST(CrashProbe, ADumpThatCannotBeMovedAsideIsTruncated)
{
    test::ProbeFolder probe(ORVEL_DIAG_PROBE);
    std::string old(200000, 'o');
    test::write_file(probe.path(probe.name() + ".dmp"), old + "OLD TAIL");
    // A directory with something in it cannot be replaced by renaming a file onto it, which forces
    // the fallback of reusing the old dump file.
    fs::create_directories(probe.path(probe.name() + ".prev.dmp") / "in_the_way");
    auto r = probe.run({"crash"});
    EXPECT_TRUE(r.signalled(SIGSEGV));
    std::string dump = test::read_file(probe.path(probe.name() + ".dmp"));
    expect_dump_of(dump, SIGSEGV, "SIGSEGV", probe.name());
    // The old content is over 200000 characters long, so writing over it without truncating would
    // leave its tail, or a run of its filler, behind the new dump.
    EXPECT_EQ(dump.find("OLD TAIL"), std::string::npos);
    EXPECT_EQ(dump.find("ooooo"), std::string::npos);
}

TEST(CrashDump, NamesAndDumpsWithoutASignal)
{
    // The name comes from the running executable, so renaming the test program breaks this line
    // and the module check below.
    EXPECT_EQ(crash_dump_file_name(), "foundation_tests.dmp");
    test::ScratchFolder t;
    std::string path = t / "now.dmp";
    ASSERT_TRUE(write_minidump(path.c_str()));
    std::string dump = test::read_file(path);
    // Without a signal the header has number 0, no code field, and no registers section after it.
    EXPECT_EQ(dump.rfind("crash dump 1\nsignal: 0 signal\npid: ", 0), 0u) << dump.substr(0, 100);
    EXPECT_EQ(dump.find("registers:"), std::string::npos);
    EXPECT_NE(dump.find("foundation_tests\n"), std::string::npos);
}
