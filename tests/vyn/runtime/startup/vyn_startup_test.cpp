#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "startup_fixture.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/machine/top_level.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/support/console_host.h"
#include "vyn/support/vyn_print.h"

namespace vyn::test {

namespace {

using VynStartup = StartupTest;

std::string g_reported;
int record_error_(const char* text)
{
    g_reported = text;
    return 1;
}

}  // namespace

TEST_F(VynStartup, InitTwiceGivesZeroAndChangesNothing)
{
    ASSERT_EQ(vynInit(), 0);
    Task* main = main_task();
    std::uint32_t here_before = vyn_here;
    EXPECT_EQ(vynInit(), 0);
    EXPECT_TRUE(vyn_started());
    EXPECT_EQ(main_task(), main);
    EXPECT_EQ(vyn_here, here_before);
}

// The start installs the real formatter: texts formatted afterwards through the engine alone
// print reals instead of stopping at them.
TEST_F(VynStartup, StartInstallsTheRealFormatter)
{
    rx_format_set_float_hook(nullptr);
    ASSERT_EQ(vynInit(), 0);
    char text[32];
    vyn_sprintf(text, "%g|%.2f|%d", 2.5, -0.125, 7);
    EXPECT_STREQ(text, "2.5|-0.13|7");
}

TEST_F(VynStartup, MainTaskIsNamedAndCurrent)
{
    ASSERT_EQ(vynInit(), 0);
    ASSERT_NE(main_task(), nullptr);
    EXPECT_EQ(current_task(), main_task());
    EXPECT_STREQ(task_name(main_task()), "_main_task");
    EXPECT_EQ(current_vocabulary(), static_vocabulary(VOC_USER));
}

// A start, a restart too, begins with no top-level locals visible.
TEST_F(VynStartup, StartHidesTopLevelLocals)
{
    top_level_context().locals_visible = true;
    ASSERT_EQ(vynInit(), 0);
    EXPECT_FALSE(top_level_context().locals_visible);
    top_level_context().locals_visible = true;
    ASSERT_EQ(vynReinit(), 0);
    EXPECT_FALSE(top_level_context().locals_visible);
}

// Words 0, 1 and 2: 0 takes the default, a smaller value is raised to the limit.
TEST_F(VynStartup, ConfigurationDefaultsAndLimits)
{
    struct Case { int word; std::uint32_t given, expected; } cases[] = {
        {CONFIG_DSTACK, 0, 132}, {CONFIG_DSTACK, 100, 128}, {CONFIG_DSTACK, 256, 256},
        {CONFIG_RSTACK, 0, 512}, {CONFIG_RSTACK, 64, 128},
        {CONFIG_CODE_BLOCK, 0, 131072}, {CONFIG_CODE_BLOCK, 1000, 2048},
    };
    for (const Case& c : cases) {
        VynConfig config = config_default();
        config.words[c.word] = c.given;
        EXPECT_EQ(config_normalised(config).words[c.word], c.expected) << c.word << " " << c.given;
    }
    ASSERT_EQ(vynInit(), 0);
    EXPECT_EQ(vyn_dstack_size, config_current().words[CONFIG_DSTACK]);
}

TEST_F(VynStartup, ErrFncSetBeforeStartSurvivesReinit)
{
    VynErrFnc old = vynSetErrFnc(record_error_);
    ASSERT_EQ(vynInit(), 0);
    ASSERT_EQ(vynReinit(), 0);
    EXPECT_EQ(config_current().words[CONFIG_ERR_FNC], reinterpret_cast<std::uint32_t>(&record_error_));
    g_reported.clear();
    EXPECT_NE(run_guarded([] { vyn_error("after reinit"); }), 0);
    EXPECT_NE(g_reported.find("after reinit"), std::string::npos);
    EXPECT_EQ(vynSetErrFnc(old), &record_error_);
}

// The window reaches the configurations and the support library's console, which then is in
// window mode for good (in a child process: the decision is final).
TEST_F(VynStartup, WindowGoesToTheConfigurationAndTheConsole)
{
    EXPECT_EXIT(
        {
            static int window = 0;
            vynSetWindow(&window);
            bool stored = config_current().words[CONFIG_WINDOW] == reinterpret_cast<std::uint32_t>(&window) &&
                          config_default().words[CONFIG_WINDOW] == reinterpret_cast<std::uint32_t>(&window);
            std::exit(stored && console_window() == &window && console_missing() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VynStartup, GlobalDefinedBeforeReinitIsUnknownAfter)
{
    ASSERT_EQ(vynInit(), 0);
    ASSERT_NE(add_variable_word("g_before_reinit", 3 | WORD_SELF_CELL, 0, 0, 0, 4), nullptr);
    ASSERT_NE(word_lookup("g_before_reinit"), nullptr);
    ASSERT_EQ(vynReinit(), 0);
    EXPECT_EQ(word_lookup("g_before_reinit"), nullptr);
}

TEST_F(VynStartup, ReinitCyclesKeepTheHeapAndOneAliasPerPrimitive)
{
    ASSERT_EQ(vynInit(), 0);
    ASSERT_EQ(vynReinit(), 0);
    std::uint32_t after_first = heap_stats().in_use;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(vynReinit(), 0) << i;
    EXPECT_LE(heap_stats().in_use, after_first);
    const PrimitiveWordList& list = primitive_word_list();
    int checked = 0;
    for (int i = 0; i < list.named_count; ++i) {
        std::string alias = std::string("$") + list.named[i].name;
        DictName* entry = dict_name_find(alias.c_str());
        ASSERT_NE(entry, nullptr) << alias;
        EXPECT_EQ(entry->count, 1u) << alias;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST_F(VynStartup, DoneTwiceAndExitTimeCallFindTheSystemStopped)
{
    ASSERT_EQ(vynInit(), 0);
    vynDone();
    EXPECT_FALSE(vyn_started());
    vynDone();
    EXPECT_FALSE(vyn_started());
    EXPECT_FALSE(tasks_started());
}

TEST_F(VynStartup, TheSeamsStartTheWholeSystem)
{
    EXPECT_EQ(runtime_start_if_needed(), 0);
    EXPECT_TRUE(vyn_started());
    ASSERT_NE(word_lookup("clock"), nullptr);   // std is imported at start-up
}

TEST_F(VynStartup, ApiClearsTheExitAndReinitRequests)
{
    ASSERT_EQ(vynInit(), 0);
    machine().requests |= REQUEST_EXIT | REQUEST_REINIT;
    requests_clear();
    EXPECT_EQ(machine().requests, 0u);
}

TEST_F(VynStartup, OptionValueTable)
{
    const std::uint32_t expected[] = {5, 6, 0, 1, 2, 0x20, 0x40, 0x80, 0x100};
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(config_option_value(i), expected[i]) << i;
}

}  // namespace vyn::test

#include "tests/vyn/runtime/word_builder.h"
#include "vyn/runtime/startup/debugger_entries.h"

namespace vyn::test {

namespace {

std::uint32_t g_events[8];
int g_event_count = 0;
std::uint32_t record_event_(std::uint32_t event, std::uint32_t)
{
    if (g_event_count < 8) g_events[g_event_count] = event;
    ++g_event_count;
    return 0;
}

}  // namespace

// The static words of std: "$debug" sets the "debug" option and starts or stops the debugger
// through its handlers; "any_key" prompts (no key is read without a person at a terminal).
TEST_F(VynStartup, DebugWordsReachTheDebuggerEntries)
{
    ASSERT_EQ(vynInit(), 0);
    DebuggerHandlers old = set_debugger_handlers({record_event_, nullptr});
    WordBuilder words;
    g_event_count = 0;
    ASSERT_EQ(words.run("2 call:$debug"), 0) << words.error();
    EXPECT_EQ(debug_option(), 2u);
    EXPECT_TRUE(debugger_installed());
    ASSERT_EQ(words.run("0 call:$debug"), 0);
    EXPECT_EQ(debug_option(), 0u);
    EXPECT_FALSE(debugger_installed());
    ASSERT_EQ(words.run("call:$debug_on"), 0);
    EXPECT_EQ(debug_option(), 1u);
    EXPECT_TRUE(debugger_installed());
    testing::internal::CaptureStdout();
    EXPECT_EQ(words.run("call:any_key"), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Press any key"), std::string::npos);
    debug_stop();
    set_debugger_handlers(old);
}

}  // namespace vyn::test

#include "vyn/runtime/startup/system_words.h"

namespace vyn::test {

// Task::SAVED has no value: it is neither declared nor a word, so a script naming it gets an
// ordinary compile error; the other task flags are both.
TEST_F(VynStartup, TasksVocabularyLeavesSavedOut)
{
    ASSERT_EQ(vynInit(), 0);
    std::string text = tasks_text();
    EXPECT_EQ(text.find("SAVED;"), std::string::npos) << text;
    EXPECT_NE(text.find("extern const UInt32 ::Task::TERMINATED;"), std::string::npos);
    machine().flags |= MACHINE_SEE_HIDDEN;
    EXPECT_EQ(word_lookup("$SAVED$$Task$"), nullptr);
    machine().flags |= MACHINE_SEE_HIDDEN;
    WordRecord* terminated = word_lookup("$TERMINATED$$Task$");
    ASSERT_NE(terminated, nullptr);
    EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(word_data_cell(terminated)), 0x40000000u);
}

}  // namespace vyn::test

namespace vyn::test {

namespace {
int g_stops = 0;
int failing_start_() { return -77; }
void counting_stop_() { ++g_stops; }
}  // namespace

// A failing step's code is vynInit's result; the system is left not started, what was built goes
// again, and the next start succeeds.
TEST_F(VynStartup, FailingStepLeavesTheSystemStopped)
{
    CompilerLifecycle old = set_compiler_lifecycle({failing_start_, counting_stop_});
    g_stops = 0;
    EXPECT_EQ(vynInit(), -77);
    EXPECT_FALSE(vyn_started());
    EXPECT_FALSE(tasks_started());
    EXPECT_EQ(g_stops, 1);
    set_compiler_lifecycle(old);
    EXPECT_EQ(vynInit(), 0);
    EXPECT_TRUE(vyn_started());
}

}  // namespace vyn::test

#include <vector>

#include "vyn/runtime/startup/modules.h"
#include "vyn/runtime/table_objects.h"

namespace vyn::test {

namespace {

// What the built-in text compiler saw of each start-up text: which one, whether the tasks words
// were there and whether USER led the search order.
struct SeenText {
    std::string which;
    bool        task_words;
    bool        user_first;
};
std::vector<SeenText> g_seen;
int g_tables_result = 0;

int record_text_(const char* text)
{
    std::string which = text == base_classes_text() ? "base" : text == tasks_text() ? "tasks"
                      : text == table_declarations() ? "tables" : "other";
    machine().flags |= MACHINE_SEE_HIDDEN;
    bool task_words = word_lookup("$TERMINATED$$Task$") != nullptr;
    g_seen.push_back({which, task_words, search_order()[0] == static_vocabulary(VOC_USER)});
    return which == "tables" ? g_tables_result : 0;
}

}  // namespace

// The base classes, then the tasks vocabulary, then the Table declarations; USER comes to the
// front of the search order after both. A failing Table text is the start's result.
TEST_F(VynStartup, TablesFollowTheTasksVocabulary)
{
    BuiltinTextCompiler old = set_builtin_text_compiler(record_text_);
    g_seen.clear();
    g_tables_result = 0;
    ASSERT_EQ(vynInit(), 0);
    ASSERT_GE(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].which, "base");
    EXPECT_EQ(g_seen[1].which, "tasks");
    EXPECT_EQ(g_seen[2].which, "tables");
    EXPECT_TRUE(g_seen[2].task_words);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(g_seen[std::size_t(i)].user_first) << g_seen[std::size_t(i)].which;
    EXPECT_EQ(search_order()[0], static_vocabulary(VOC_USER));

    vynDone();
    g_seen.clear();
    g_tables_result = -77;
    EXPECT_EQ(vynInit(), -77);
    EXPECT_FALSE(vyn_started());
    set_builtin_text_compiler(old);
    g_tables_result = 0;
}

}  // namespace vyn::test
