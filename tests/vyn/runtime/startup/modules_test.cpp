/*
 * Checks dynamic and built-in modules, the values words give, the fixed-point sine and the system
 * log. Tests on the fixture start the system with vynInit, usually import a module by name, and
 * then look at the traces this leaves in the dictionary, the vynDllMem table, captured standard
 * output or vyn_sys.log. vynDone ends a run: it makes foo print its goodbye and closes the log, so
 * a capture has to begin before it and the log is read after it. The last tests compare state
 * across vynReinit and run std words from threaded code.
 */
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "startup_fixture.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/startup/modules.h"
#include "vyn/runtime/startup/system_words.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/support/rx_clock.h"

namespace vyn::test {

namespace {

using VynModules = StartupTest;

// Reads a word's data cell straight from its record, without running the word. An unknown name
// gives 0xFFFFFFFF rather than 0, so it can't pass for a cell holding zero.
std::uint32_t cell_of_(const char* name)
{
    WordRecord* w = word_lookup(name);
    return w ? *reinterpret_cast<const std::uint32_t*>(word_data_cell(w)) : 0xFFFFFFFF;
}

}  // namespace

TEST_F(VynModules, FooLoadsRegistersItsWordsAndSaysGoodbyeAtShutdown)
{
    ASSERT_EQ(vynInit(), 0);
    ASSERT_EQ(module_import_guarded("foo"), 0);
    ASSERT_NE(word_lookup("foo_answer"), nullptr);
    // The data cell of a module's word holds the entry's address, so it can be called directly
    // once cast. This relies on function pointers fitting in 32 bits.
    auto answer = reinterpret_cast<int (*)()>(cell_of_("foo_answer"));
    auto version = reinterpret_cast<std::uint32_t (*)()>(cell_of_("foo_version"));
    EXPECT_EQ(answer(), 42);
    // 17236073 is 0x01070069, the same number that slot 16 of the table holds while the module is
    // loaded; shutdown sets the slot back to 0.
    EXPECT_EQ(version(), 17236073u);
    EXPECT_EQ(vynDllMem[16], 0x01070069u);
    EXPECT_EQ(module_import_guarded("foo"), 0);   // loaded once
    testing::internal::CaptureStdout();
    vynDone();
    // Module output may still sit in the stdio buffer, and the capture sees just what has reached
    // the descriptor.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "foo exit\n");
    EXPECT_EQ(vynDllMem[16], 0u);
}

// The file and its entries are found whatever the letter case of the name.
TEST_F(VynModules, ModuleNameInAnotherCaseFindsTheFileAndItsEntries)
{
    ASSERT_EQ(vynInit(), 0);
    ASSERT_EQ(module_import_guarded("FOO"), 0);
    EXPECT_NE(word_lookup("foo_answer"), nullptr);
    testing::internal::CaptureStdout();
    vynDone();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "foo exit\n");
}

TEST_F(VynModules, MissingModuleAndMissingFunctionAreReported)
{
    ASSERT_EQ(vynInit(), 0);
    // The reported file name is the given name between "vyn" and ".so", so "nope" gives
    // "vynnope.so". A name with a path in it is treated the same way and isn't found, though foo
    // itself loads by its plain name.
    struct Case { const char* name; const char* report; } cases[] = {
        {"bad", "can't find function 'bar' in dynamic module 'bad'"},
        {"nope", "DLL-library \"vynnope.so\" or module \"nope\" not found"},
        {"../VYN_DLL/vynfoo", "DLL-library \"vyn../VYN_DLL/vynfoo.so\" or module \"../VYN_DLL/vynfoo\" not found"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        int result = module_import_guarded(c.name);
        std::fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_LT(result, 0) << c.name;
        EXPECT_NE(out.find(c.report), std::string::npos) << out;
    }
}

// A module's print and error entries format as the runtime does (the quoting "%'s" among them).
TEST_F(VynModules, TablePrintAndErrorFormatAsTheRuntime)
{
    ASSERT_EQ(vynInit(), 0);
    ASSERT_EQ(module_import_guarded("foo"), 0);
    auto print = reinterpret_cast<void (*)(const char*, ...)>(vynDllMem[7]);
    auto error = reinterpret_cast<int (*)(const char*, ...)>(vynDllMem[6]);
    testing::internal::CaptureStdout();
    print("%'s %d|%s\n", "name", 7, "plain");
    // The lambda drops error's own return value, so the nonzero result checked below comes from
    // run_guarded ending the raised error.
    int result = run_guarded([&] { error("module %'s: %d", "foo", -3); });
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\"name\" 7|plain\n"), std::string::npos) << out;
    EXPECT_NE(out.find("module \"foo\": -3"), std::string::npos) << out;
    EXPECT_NE(result, 0);
}

TEST_F(VynModules, BuiltinModulesImportOnce)
{
    ASSERT_EQ(vynInit(), 0);
    EXPECT_TRUE(builtin_module_imported("std"));
    EXPECT_FALSE(builtin_module_imported("io"));
    EXPECT_EQ(word_lookup("SYS"), nullptr);
    EXPECT_EQ(word_lookup("CLOCK_TICK"), nullptr);
    ASSERT_EQ(module_import_guarded("io"), 0);
    EXPECT_TRUE(builtin_module_imported("io"));
    EXPECT_EQ(cell_of_("SYS"), 16384u);
    EXPECT_EQ(cell_of_("CREATE"), 1024u);
    // Cells are unsigned; the cast turns 0xFFFFFFEE back into -18.
    EXPECT_EQ(static_cast<std::int32_t>(cell_of_("ERR_CREATE")), -18);
    EXPECT_EQ(cell_of_("CLOCK_TICK"), 1000u);
    EXPECT_EQ(vyn_word_value("CLOCK_TICK"), 1000u);
    // Here an unknown word gives 0, unlike cell_of_, so the result alone can't tell it from a word
    // whose value is 0.
    EXPECT_EQ(vyn_word_value("no_such_word"), 0u);
    ASSERT_EQ(module_import_guarded("io"), 0);
    // The second import succeeded without adding another definition under the same name; a
    // repeated registration would raise this count.
    EXPECT_EQ(dict_name_find("SYS")->count, 1u);
    // A restart forgets the import.
    ASSERT_EQ(vynReinit(), 0);
    EXPECT_FALSE(builtin_module_imported("io"));
    EXPECT_EQ(word_lookup("SYS"), nullptr);
}

// A word's value is the top cell it leaves; one that leaves none (a vocabulary word) gives 0, and
// the data stack ends where it began either way.
TEST_F(VynModules, WordValueLeavesTheDataStackAsItWas)
{
    ASSERT_EQ(vynInit(), 0);
    ASSERT_EQ(module_import_guarded("io"), 0);
    // Added by hand to have a word that leaves no cell when run.
    add_word("tools", KIND_VOCABULARY, 0, 0, 4, 4);
    WordRecord* clock = word_lookup("clock");
    ASSERT_NE(clock, nullptr);
    struct Case {
        const char*   name;
        std::uint32_t value;
    } cases[] = {{"CLOCK_TICK", 1000}, {"tools", 0}, {"clock", clock->code}, {"no_such_word", 0}};
    // A marker below whatever the words push: a word that took a cell too many or left one behind
    // would make the final pop return something else.
    push_cell(0x5A5A5A5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t level = vyn_saved_dp;
        EXPECT_EQ(vyn_word_value(c.name), c.value);
        EXPECT_EQ(vyn_saved_dp, level);
    }
    EXPECT_EQ(pop_cell(), 0x5A5A5A5Au);
}

// A full turn is 2048 steps, so 512 is the quarter turn where the sine peaks at 65534. The cosine
// is the sine a quarter turn further on: 1536 + 512 = 2048, which reduces to 0. For 0xFFFFFFFF the
// remainder is 2047, and 2560 leaves 512.
TEST(VynSystemWords, FixedPointSineAndCosine)
{
    // Angles above 2047 are reduced modulo 2048 instead of reading past the table.
    struct Case { std::uint32_t angle; bool cosine; std::uint32_t expected; } cases[] = {
        {512, false, 65534}, {1024, false, 0}, {0, true, 65534}, {1536, true, 0},
        {2560, false, 65534}, {0xFFFFFFFFu, false, static_cast<std::uint32_t>(fix_sine(2047))},
        {2048 + 1536, true, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t got = static_cast<std::uint32_t>(fix_sine(c.cosine ? c.angle + 512 : c.angle));
        EXPECT_EQ(got, c.expected) << c.angle << (c.cosine ? " cos" : " sin");
    }
}

TEST(VynSystemWords, TimeText) { EXPECT_STREQ(time_str(1500), "time - 1 sec 500 msecs"); }

TEST_F(VynModules, MemoryStatisticsGoToTheSystemLog)
{
    ASSERT_EQ(vynInit(), 0);
    mem_stat_write("Pool");
    // A null title drops the leading word and capitalises the heading. The search below starts at
    // the first block and includes the newline, so it proves the second block follows it.
    mem_stat_write(nullptr);
    vynDone();   // closes the log
    std::ifstream in("vyn_sys.log");
    std::stringstream all;
    all << in.rdbuf();
    std::string log = all.str();
    std::size_t at = log.find("Pool memory statistics:\n  total        - ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("  max total    - ", at), std::string::npos);
    EXPECT_NE(log.find("\nMemory statistics:\n", at), std::string::npos);
}

}  // namespace vyn::test

namespace vyn::test {

// A restart keeps the logs open: what was written before it stays in the file.
TEST_F(VynModules, ReinitKeepsTheSystemLog)
{
    ASSERT_EQ(vynInit(), 0);
    syslog_printf("before the restart\n");
    ASSERT_EQ(vynReinit(), 0);
    syslog_printf("after the restart\n");
    vynDone();
    std::ifstream in("vyn_sys.log");
    std::stringstream all;
    all << in.rdbuf();
    // Searching for both lines as one string also shows that the restart itself logs nothing
    // between them.
    EXPECT_NE(all.str().find("before the restart\nafter the restart\n"), std::string::npos) << all.str();
}

}  // namespace vyn::test

#include "tests/vyn/runtime/word_builder.h"
#include "vyn/runtime/machine/machine.h"

namespace vyn::test {

// The data-stack words of std run from threaded code: their arguments and results are cells.
TEST_F(VynModules, DataStackWordsFromThreadedCode)
{
    ASSERT_EQ(vynInit(), 0);
    WordBuilder words;
    // The number before the call is pushed as the argument, and the result replaces it on the data
    // stack. Each case pops its result, so the next starts at the same depth.
    struct Case { const char* tokens; std::uint32_t expected; } cases[] = {
        {"512 call:fix_sin", 65534}, {"1536 call:fix_cos", 0}, {"2560 call:fix_sin", 65534},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(words.run(c.tokens), 0) << c.tokens << " " << words.error();
        EXPECT_EQ(pop_cell(), c.expected) << c.tokens;
    }
    // Takes no argument; the total depends on the heap, so it is just checked to be above zero.
    ASSERT_EQ(words.run("call:mem_total"), 0);
    EXPECT_GT(pop_cell(), 0u);
}

}  // namespace vyn::test
