#include "tests/vyn/runtime/block_descriptor_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "tests/vyn/support/console_fixture.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/debugger/breakpoints.h"
#include "vyn/debugger/debugger.h"
#include "vyn/debugger/debugger_console.h"
#include "vyn/debugger/debugger_windows.h"
#include "vyn/debugger/variable_lines.h"
#include "vyn/runtime/call_release.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/table_objects.h"
#include "vyn/runtime/startup/vyn_api.h"
#include "vyn/runtime/word_maker.h"

#include <algorithm>
#include <deque>
#include <map>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace vyn;
using namespace vyn::debugger;
using vyn::test::address;

// Keys reach the debugger through the keyboard's before-read hook, in order; once they run out
// it gets Shift+F5, so that a test that runs out of keys ends instead of waiting.
enum : int32_t { DOWN = 0x108, F5 = 0x11A, F9 = 0x11E, F10 = 0x11F, F11 = 0x916, ALT_F9 = 0x31E, SHIFT_F5 = 0x91A,
                 SPACE = ' ', ESCAPE = 27 };
std::deque<int32_t> g_keys;
std::function<void()> g_on_read;   // called at each key read: what the screen shows then
int g_process_end_code = 0;        // the exit code Shift+F5 ended the process with (0: none)

void process_end_(int code) { g_process_end_code = code; }

// At each key read, the lines one window shows then (none while it is closed).
void capture_window_lines_(std::vector<std::string>& lines, DebuggerWindow which)
{
    g_on_read = [&lines, which] {
        lines.clear();
        if (TextWindow* w = debugger_window(which))
            for (int n = 1; window_line(w, n); ++n) lines.push_back(window_line(w, n));
    };
}

int32_t before_read_()
{
    if (g_on_read) g_on_read();
    if (g_keys.empty()) return SHIFT_F5;
    int32_t key = g_keys.front();
    g_keys.pop_front();
    return key;
}

const char* const kScript[] = {
    "#option debug(on)",
    "void f() {",
    "    UInt8 b = 10; UInt8 c = 9;",
    "    debug(on);",
    "    for (Int32 i = 0; i < 2; i++)",
    "        c++;",
    "}",
    "f();",
};

class Debugger : public orvel::test::ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        use_screen(100, 40);
        g_keys.clear();
        console_reset();
        keyboard_set_before_read_hook(&before_read_);
        old_dir = fs::current_path();
        dir = fs::temp_directory_path() / ("vyn_debugger_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::current_path(dir);
        ASSERT_TRUE(machine_start());
        dict_init();
        code_space_init(4096);
        ASSERT_TRUE(tasks_start());
        debug_option() = 1;
        debugger_set_interactive(true);
        g_process_end_code = 0;
        debugger_set_process_end(&process_end_);
        write_script();
    }
    void TearDown() override
    {
        debugger_command(CMD_CLOSE, 0);
        g_on_read = nullptr;
        keyboard_set_before_read_hook(nullptr);
        debugger_set_interactive(false);
        debugger_set_process_end(nullptr);
        debug_option() = 0;
        machine().requests = 0;
        machine().result = 0;
        tasks_stop();
        code_space_free();
        dict_forget_table();
        names_free();
        fs::current_path(old_dir);
        fs::remove_all(dir);
        ConsoleFixture::TearDown();
    }
    void write_script()
    {
        script = (dir / "t.vyn").string();
        std::ofstream out(script);
        for (const char* line : kScript) out << line << "\n";
        source.name = name_intern(script.c_str());
        for (int i = 0; i < 8; ++i) lines[i] = {nullptr, 0, &source, i + 1};
    }
    // The line event of a statement on the line (1-based).
    uint32_t line(int n) { return debugger_event(EV_LINE, address(&lines[n - 1])); }

    // A function f with the locals b and c (UInt8) in a frame of the test's own, made current.
    void enter_function()
    {
        uint8_type = vyn::test::type_new("UInt8", KIND_UINT8, 0, 1);
        slot_c = {nullptr, 0, 8, name_intern("c"), address(uint8_type)};
        slot_b = {&slot_c, 0, 4, name_intern("b"), address(uint8_type)};
        function = vyn::test::heap_new<FunctionRecord>();
        function->kind = KIND_FNC_PTR;
        function->name = name_intern("f");
        function->locals = &slot_b;
        frame[1] = 10;
        frame[2] = 9;
        saved_fp = vyn_saved_fp;
        vyn_saved_fp = address(frame);
        main_task()->fnc_word = address(function);
    }
    void leave_function()
    {
        vyn_saved_fp = saved_fp;
        main_task()->fnc_word = 0;
    }
    std::string history() const
    {
        std::ifstream in(dir / HISTORY_FILE);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path old_dir, dir;
    std::string script;
    SourceRecord source{};
    LineRecord lines[8]{};
    TypeRecord* uint8_type = nullptr;
    LocalSlot slot_b{}, slot_c{};
    FunctionRecord* function = nullptr;
    uint32_t frame[4] = {};
    uint32_t saved_fp = 0;
};

struct StopView {
    int  source_mark_6 = 0;
    std::string current_line, task_line, var_b, var_c, debug_memory;
    int  task_mark = 0;
};

StopView view_()
{
    StopView v;
    if (TextWindow* s = debugger_window(WIN_SOURCE)) {
        v.source_mark_6 = window_mark_of(s, 6);
        v.current_line = window_line(s, s->selected + 1) ? window_line(s, s->selected + 1) : "";
    }
    if (TextWindow* t = debugger_window(WIN_TASKS); t && t->count) {
        v.task_line = window_line(t, 1);
        v.task_mark = window_mark_of(t, 1);
    }
    if (TextWindow* m = debugger_window(WIN_MEMORY); m && window_line(m, 3)) v.debug_memory = window_line(m, 3);
    if (TextWindow* d = debugger_window(WIN_VARIABLES))
        for (int n = 1; window_line(d, n); ++n) {
            std::string l = window_line(d, n);
            if (l.rfind("b ", 0) == 0) v.var_b = l;
            if (l.rfind("c ", 0) == 0) v.var_c = l;
        }
    return v;
}

TEST_F(Debugger, BreakpointSetAtTheDebugOnStopIsWhereTheLoopStops)
{
    debugger_command(CMD_INIT, 0);
    enter_function();
    std::vector<StopView> views;
    std::vector<std::string> titles;
    g_on_read = [&] {
        views.push_back(view_());
        titles.push_back(memory->title());
    };
    g_keys = {DOWN, DOWN, F9, F5};
    EXPECT_EQ(line(3), 0u);                            // debugging not active yet: no stop
    EXPECT_EQ(line(4), 0u);
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);  // the "debug(on)" statement stops
    EXPECT_EQ(debugger_last_stop().line, 4);
    ASSERT_GE(breakpoint_find(source.name, 6), 0);
    views.clear();
    EXPECT_EQ(line(5), 0u);                            // no breakpoint there
    EXPECT_TRUE(views.empty());
    EXPECT_EQ(line(6), 1u);                            // stops, and the keys run out: Shift+F5
    ASSERT_FALSE(views.empty());
    const StopView& v = views.front();
    EXPECT_EQ(debugger_last_stop().line, 6);
    EXPECT_EQ(v.source_mark_6, '=');
    EXPECT_EQ(v.current_line, kScript[5]);
    EXPECT_EQ(v.task_line, "_main_task Curr");
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back().rfind("VYN Debugger.  Version1.7.69.  ", 0), 0u) << titles.back();
    EXPECT_EQ(v.task_mark, '>');
    EXPECT_EQ(v.var_b, std::string("b") + std::string(29, ' ') + ":UInt8         = 10 (0x0a)");
    EXPECT_EQ(v.var_c, std::string("c") + std::string(29, ' ') + ":UInt8         = 9");
    ASSERT_EQ(v.debug_memory.rfind("Debug ", 0), 0u);   // the debugger's own blocks are counted
    EXPECT_GT(std::atoi(v.debug_memory.c_str() + 6), 0);
    EXPECT_EQ(g_process_end_code, -1);                // Shift+F5 ends the process with -1
    EXPECT_TRUE(machine().requests & REQUEST_EXIT);   // (in a test: the run, with result 3)
    EXPECT_EQ(machine().result, 3);
    leave_function();
}

// F5 runs to the next breakpoint: one in a loop's body stops at every pass, while the other
// events of the line stopped at (a variable's access) do not stop there again.
TEST_F(Debugger, BreakpointInALoopStopsAtEveryPass)
{
    debugger_command(CMD_INIT, 0);
    line(4);
    g_keys = {DOWN, DOWN, F9, F5, F5, F5, F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);   // Down, Down, F9: a breakpoint on line 6
    ASSERT_GE(breakpoint_find(source.name, 6), 0);
    std::vector<int> stops;
    g_on_read = [&] { stops.push_back(debugger_last_stop().line); };
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(line(5), 0u);
        EXPECT_EQ(line(6), 0u);
        EXPECT_EQ(debugger_event(23, 0), 0u);   // an access on the same line
    }
    EXPECT_EQ(stops, (std::vector<int>{6, 6, 6}));
    EXPECT_TRUE(g_keys.empty());
}

TEST_F(Debugger, StepIntoStopsOnEveryLineAndStepOverSkipsCalls)
{
    debugger_command(CMD_INIT, 0);
    line(4);
    g_keys = {F11, F10, F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    EXPECT_EQ(line(5), 0u);                        // F11 stopped here, then F10
    EXPECT_EQ(debugger_last_stop().line, 5);
    debugger_event(EV_ENTER, 0);                   // a call from line 5: its lines do not stop
    EXPECT_EQ(line(2), 0u);
    EXPECT_EQ(debugger_last_stop().line, 5);
    debugger_event(EV_EXIT, 0);
    EXPECT_EQ(line(6), 0u);                        // back in the stepped function: stops, F5
    EXPECT_EQ(debugger_last_stop().line, 6);
    EXPECT_EQ(line(5), 0u);                        // running, no breakpoints
    EXPECT_EQ(debugger_last_stop().line, 6);
}

TEST_F(Debugger, SwitchedOffDebugOnBreakpointKeepsTheStatementFromStopping)
{
    debugger_command(CMD_INIT, 0);
    line(4);
    // F9 on the debug(on) line makes a debug(on) breakpoint; Alt+F9, Space switches it off.
    g_keys = {F9, ALT_F9, SPACE, ESCAPE, F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    int32_t bp = breakpoint_find(source.name, 4);
    ASSERT_GE(bp, 0);
    ASSERT_NE(breakpoint(bp), nullptr);
    EXPECT_EQ(breakpoint(bp)->state, uint32_t(BP_INACTIVE | BP_MARKED));
    line(4);
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 2u);
}

TEST_F(Debugger, ErrorsStopWithTheirMessageUnlessDebugErrIsOff)
{
    debugger_command(CMD_INIT, 0);
    line(5);
    std::vector<std::string> first_lines;
    g_on_read = [&] {
        TextWindow* w = debugger_window(WIN_VARIABLES);
        first_lines.push_back(w && window_line(w, 1) ? window_line(w, 1) : "");
    };
    g_keys = {F5};
    EXPECT_EQ(debugger_event(EV_ERROR, address("division by zero")), 0u);
    EXPECT_EQ(debugger_last_stop().line, 5);   // the last line reported
    ASSERT_FALSE(first_lines.empty());
    EXPECT_EQ(first_lines.front(), " Error : division by zero");
    first_lines.clear();
    debugger_option(OPT_DEBUG_ERR) = 0;
    EXPECT_EQ(debugger_event(EV_WARNING, address("careful")), 0u);
    EXPECT_TRUE(first_lines.empty());   // no stop
}

TEST_F(Debugger, GlobalVariablesWindowListsTheDictionarysGlobalsByName)
{
    TypeRecord* uint8 = vyn::test::type_new("UInt8", KIND_UINT8, 0, 1);
    for (auto [name, value] : {std::pair{"zeta", 200u}, std::pair{"alpha", 3u}, std::pair{"$count$$Pt$", 7u}}) {
        WordRecord* w = add_variable_word(name, 3 | WORD_SELF_CELL, 0, address(uint8), 4, 4);
        ASSERT_NE(w, nullptr);
        **reinterpret_cast<uint32_t**>(word_data_cell(w)) = value;
    }
    debugger_command(CMD_INIT, 0);
    line(4);
    std::vector<std::string> shown;
    capture_window_lines_(shown, WIN_GLOBALS);
    g_keys = {'\t', 0x51B, F5};   // the data windows, Ctrl+F6: the globals in front
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Pt::count" + std::string(21, ' ') + ":UInt8         = 7");   // a static member
    EXPECT_EQ(shown[1], "alpha" + std::string(25, ' ') + ":UInt8         = 3");
    EXPECT_EQ(shown[2], "zeta" + std::string(26, ' ') + ":UInt8         = 200 (0xc8)");
}

TEST_F(Debugger, WatchAddedSwitchedOffAndKeptInTheHistory)
{
    TypeRecord* uint8 = vyn::test::type_new("UInt8", KIND_UINT8, 0, 1);
    WordRecord* alpha = add_variable_word("alpha", 3 | WORD_SELF_CELL, 0, address(uint8), 4, 4);
    ASSERT_NE(alpha, nullptr);
    **reinterpret_cast<uint32_t**>(word_data_cell(alpha)) = 3;
    debugger_command(CMD_INIT, 0);
    line(4);
    std::vector<std::vector<std::string>> seen;
    g_on_read = [&] {
        std::vector<std::string> lines;
        if (TextWindow* w = debugger_window(WIN_WATCH))
            for (int n = 1; window_line(w, n); ++n)
                lines.push_back(std::string(1, window_mark_of(w, n) ? char(window_mark_of(w, n)) : ' ') + window_line(w, n));
        seen.push_back(lines);
    };
    // The data windows, Ctrl+F6 twice: the watch window; Ins, "alpha", Enter; Space; F5.
    g_keys = {'\t', 0x51B, 0x51B, 0x102, 'a', 'l', 'p', 'h', 'a', 13, SPACE, F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], std::vector<std::string>{" alpha" + std::string(25, ' ') + ":UInt8         = 3"});
    EXPECT_EQ(seen.back(), std::vector<std::string>{"-alpha"});
    debugger_command(CMD_CLOSE, 1);
    EXPECT_NE(history().find("[Watches]\nNWatches=1\nName_0=alpha\nSel_0=0\n"), std::string::npos) << history();
}

// The text lines of a framed window on the screen, trimmed: from the row holding the marker (its
// title when skip is 1) down to the window's frame, between the frame's left and right edges.
std::vector<std::string> framed_rows_(const std::function<std::string(int)>& row, const std::string& marker, int skip)
{
    std::vector<std::string> lines;
    for (int y = 0; y < 40 && lines.empty(); ++y) {
        size_t at = row(y).find(marker);
        if (at == std::string::npos) continue;
        size_t left = row(y).find_last_of("\xda\xc9\xb3\xba", at);
        if (left == std::string::npos) return lines;
        for (int n = y + skip; n < 40; ++n) {
            std::string r = row(n);
            if (r.size() <= left || (r[left] != '\xb3' && r[left] != '\xba')) break;
            std::string text = r.substr(left + 1);
            text = text.substr(0, text.find_first_of("\xb3\xba"));
            text.erase(text.find_last_not_of(' ') + 1);
            text.erase(0, text.find_first_not_of(' '));
            lines.push_back(text);
        }
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

TEST_F(Debugger, SelectWindowWatchesVariablesTheSourceLineNames)
{
    debugger_command(CMD_INIT, 0);
    enter_function();
    line(4);
    std::vector<std::string> candidates;   // the selection window's lines while it is shown
    g_on_read = [&] {
        if (candidates.empty())
            candidates = framed_rows_([&](int y) { return row(y); }, " Select variable(s) for 'Watch' window ", 1);
    };
    // Up to the line "UInt8 b = 10; UInt8 c = 9;", Enter: b and c; Down, Space marks c, Enter.
    // Again with nothing marked: Enter takes the selected b; a third time c is not added twice.
    g_keys = {0x107, 13, DOWN, SPACE, 13, 13, 13, 13, DOWN, 13, F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], "b");
    EXPECT_EQ(candidates[1], "c");
    leave_function();
    debugger_command(CMD_CLOSE, 1);
    EXPECT_NE(history().find("[Watches]\nNWatches=2\nName_0=c\nSel_0=1\nName_1=b\nSel_1=1\n"), std::string::npos)
        << history();
}

TEST_F(Debugger, SaveHistSwitchedOffInTheOptionsWindowWritesNoHistory)
{
    debugger_command(CMD_INIT, 0);
    line(4);
    g_keys = {0x24F, DOWN, DOWN, SPACE, ESCAPE, F5};   // Alt+O, "Save debugger history at exit" off
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    EXPECT_EQ(debugger_option(OPT_SAVE_HIST), 0);
    debugger_command(CMD_CLOSE, 1);
    EXPECT_FALSE(fs::exists(dir / HISTORY_FILE));
}

TEST_F(Debugger, FindSelectsTheLineAndEndsItsRoundWhereItBegan)
{
    debugger_command(CMD_INIT, 0);
    line(4);
    std::vector<int> selected;
    std::vector<std::string> screen_rows;
    g_on_read = [&] {
        TextWindow* s = debugger_window(WIN_SOURCE);
        selected.push_back(s ? s->selected + 1 : 0);
        std::string all;
        for (int y = 0; y < 40; ++y) all += row(y) + "\n";
        screen_rows.push_back(all);
    };
    // Ctrl+F "c++" Enter; F3 comes round to the same line: "End of search", a key; F5.
    g_keys = {0x406, 'c', '+', '+', 13, 0x118, ESCAPE, F5};   // Ctrl+F
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    ASSERT_EQ(selected.size(), 8u);
    EXPECT_EQ(selected[5], 6);   // the hit, before F3
    EXPECT_NE(screen_rows[6].find("   End of search   "), std::string::npos);
    EXPECT_EQ(selected[7], 6);
}

TEST_F(Debugger, CtrlOOpensAnotherScriptFromTheList)
{
    std::ofstream(dir / "other.vyn") << "// other\nprintf(\"x\");\n";
    std::ofstream(dir / "notes.txt") << "not listed\n";
    std::ofstream(dir / "a.vyc") << "// not listed\n";
    std::ofstream(dir / "z.vyh") << "// header\n";
    debugger_command(CMD_INIT, 0);
    line(4);
    std::vector<std::string> shown_first_lines;
    g_on_read = [&] {
        TextWindow* s = debugger_window(WIN_SOURCE);
        shown_first_lines.push_back(s && window_line(s, 1) ? window_line(s, 1) : "");
    };
    // Ctrl+O: "..", "other.vyn", "t.vyn", "z.vyh"; the second, then the fourth.
    g_keys = {0x40F, DOWN, 13, 0x40F, DOWN, DOWN, DOWN, 13, F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    auto shown = [&](const char* text) {
        return std::find(shown_first_lines.begin(), shown_first_lines.end(), text) != shown_first_lines.end();
    };
    EXPECT_TRUE(shown("// other"));
    EXPECT_FALSE(shown("// not listed"));
    ASSERT_FALSE(shown_first_lines.empty());
    EXPECT_EQ(shown_first_lines.back(), "// header");
}

// Alt+R picks a file from " Select file to run ": the running script ends with result 3 and the
// host takes the file once; Ctrl+R asks for the restart (result 4); Escape picks nothing.
TEST_F(Debugger, AltRAndCtrlRPickAFileForTheHostToRun)
{
    std::ofstream(dir / "other.vyn") << "printf(\"x\");\n";
    debugger_command(CMD_INIT, 0);
    line(4);
    struct Case {
        int32_t  key;
        bool     picked;
        uint32_t request;
        int32_t  result;
    };
    for (Case c : {Case{0x252, true, REQUEST_EXIT, 3}, Case{0x412, true, REQUEST_REINIT, 4}, Case{0x252, false, 0, 0}}) {
        machine().requests = 0;
        machine().result = 0;
        // "..", "other.vyn", "t.vyn": the second, or Escape and then F5
        g_keys = c.picked ? std::deque<int32_t>{c.key, DOWN, 13} : std::deque<int32_t>{c.key, ESCAPE, F5};
        EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), c.picked ? 1u : 0u);
        EXPECT_EQ(machine().requests & (REQUEST_EXIT | REQUEST_REINIT), c.request);
        EXPECT_EQ(machine().result, c.result);
        std::string file;
        bool restart = false;
        EXPECT_EQ(debugger_take_run_request(file, restart), c.picked);
        if (c.picked) {
            EXPECT_EQ(fs::path(file).filename(), "other.vyn");
            EXPECT_EQ(restart, c.key == 0x412);
        }
        EXPECT_FALSE(debugger_take_run_request(file, restart));   // taken once
    }
}

// F1 shows the debugger's help with every command, and F1 while a line is edited the editor's.
TEST_F(Debugger, HelpWindowsOfTheDebuggerAndTheLineEditor)
{
    debugger_command(CMD_INIT, 0);
    line(4);
    std::vector<std::string> screens;
    g_on_read = [&] {
        std::string screen;
        for (int y = 0; y < 40; ++y) screen += row(y) + "\n";
        screens.push_back(screen);
    };
    g_keys = {0x116, ESCAPE, 0x406, 0x116, ESCAPE, ESCAPE, F5};   // F1; Ctrl+F, F1 in the " Find " line
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    ASSERT_GE(screens.size(), 5u);
    EXPECT_NE(screens[1].find(" VYN Debugger Help "), std::string::npos);
    EXPECT_NE(screens[1].find("Ctrl+R      restart and run a file"), std::string::npos);
    for (const char* keys : {"Alt+Q, Alt+F4", "Tab, Shift+Tab", "Left mouse", "Right mouse"})
        EXPECT_NE(screens[1].find(keys), std::string::npos) << keys;
    EXPECT_NE(screens[1].find("Version 1.7.69"), std::string::npos);
    EXPECT_NE(screens[4].find(" String Editor Help "), std::string::npos);
    EXPECT_NE(screens[4].find("Ctrl+U      clear the line"), std::string::npos);
}

TEST_F(Debugger, AnimationStepsWithoutWaitingUntilAKeyIsPressed)
{
    debugger_command(CMD_INIT, 0);
    line(4);
    int reads = 0;
    g_on_read = [&] { ++reads; };
    g_keys = {0x241};   // Alt+A
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    reads = 0;
    EXPECT_EQ(line(5), 0u);   // drawn, not waiting
    EXPECT_EQ(debugger_last_stop().line, 5);
    EXPECT_EQ(line(6), 0u);
    EXPECT_EQ(debugger_last_stop().line, 6);
    EXPECT_EQ(reads, 0);
    memory->inject("x");      // a key: the next step stops and waits
    g_keys = {F5};
    EXPECT_EQ(line(5), 0u);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(line(6), 0u);   // F5: running again
    EXPECT_EQ(reads, 1);
}

TEST_F(Debugger, BreakKeyPressedWhileRunningStopsAtTheNextLine)
{
    debugger_command(CMD_INIT, 0);
    line(4);
    g_keys = {F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    EXPECT_EQ(line(5), 0u);                        // running: no stop
    EXPECT_EQ(debugger_last_stop().line, 4);
    memory->inject("\x1b" "d");                   // Alt+D
    g_keys = {F5};
    EXPECT_EQ(line(6), 0u);
    EXPECT_EQ(debugger_last_stop().line, 6);
    EXPECT_EQ(line(5), 0u);                        // F5: running again
    EXPECT_EQ(debugger_last_stop().line, 6);
}

TEST_F(Debugger, EnterOnAnObjectShowsItsFields)
{
    TypeRecord* int32 = vyn::test::type_new("Int32", KIND_INT32);
    TypeRecord* point = vyn::test::type_new("Point", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 8);
    auto* y = vyn::test::heap_new<MemberRecord>();
    *y = {nullptr, 0, 4, name_intern("y"), 0, nullptr, address(int32)};
    auto* x = vyn::test::heap_new<MemberRecord>();
    *x = {y, 0, 4, name_intern("x"), 0, nullptr, address(int32)};
    point->members = x;
    auto* object = static_cast<uint32_t*>(mem_alloc_zero(16));
    object[1] = address(point);
    object[2] = 7;
    object[3] = 12;
    WordRecord* w = add_variable_word("origin", 3 | WORD_SELF_CELL, 0, address(point), 4, 4);
    ASSERT_NE(w, nullptr);
    **reinterpret_cast<uint32_t**>(word_data_cell(w)) = address(object + 2);
    debugger_command(CMD_INIT, 0);
    line(4);
    std::vector<std::string> fields;   // the field lines on the screen while the object is shown
    g_on_read = [&] {
        if (!fields.empty()) return;
        for (int y = 0; y < 40; ++y) {
            std::string r = row(y);
            size_t at = r.find(":Int32");
            if (at == std::string::npos || at < 30) continue;
            std::string line = r.substr(at - 30);
            line = line.substr(0, line.find_first_of("\xb3\xba"));
            line.erase(line.find_last_not_of(' ') + 1);
            fields.push_back(line);
        }
    };
    g_keys = {'\t', 0x51B, 13, ESCAPE, F5};   // the globals, Enter on "origin", Escape
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], "x" + std::string(29, ' ') + ":Int32         = 7");
    EXPECT_EQ(fields[1], "y" + std::string(29, ' ') + ":Int32         = 12 (0x0000000c)");
}

TEST_F(Debugger, ObjectWindowsShowListCellsTableEntriesAndArrayElements)
{
    TypeRecord* int32 = vyn::test::type_new("Int32", KIND_INT32);
    auto object_ = [](uint32_t type, uint32_t words) {   // a heap block with the type in its header
        auto* block = static_cast<uint32_t*>(mem_alloc_zero(8 + 4 * words));
        block[1] = type;
        return block + 2;
    };
    auto global_ = [](const char* name, TypeRecord* type, uint32_t* handle) {
        WordRecord* w = add_variable_word(name, 3 | WORD_SELF_CELL, 0, address(type), 4, 4);
        **reinterpret_cast<uint32_t**>(word_data_cell(w)) = address(handle);
    };
    // A dynamic array of three Int32.
    TypeRecord* array = vyn::test::array_new("Int32[]", int32, 0);
    uint32_t* a = object_(address(array), 4);
    auto* elements = static_cast<uint32_t*>(mem_alloc_zero(12));
    elements[0] = 4, elements[1] = 5, elements[2] = 6;
    a[0] = address(elements), a[1] = 3, a[2] = 12;
    global_("arr", array, a);
    // A list of two cells {value, high, next, type}.
    TypeRecord* list = vyn::test::type_new("List", KIND_LIST, TYPE_OBJECT | TYPE_ARRAY, 16);
    list->element_type = address(int32);
    uint32_t* second = object_(address(list), 4);
    second[0] = 8, second[3] = address(int32);
    uint32_t* first = object_(address(list), 4);
    first[0] = 7, first[2] = address(second), first[3] = address(int32);
    global_("lst", list, first);
    // A table keyed by texts.
    TypeRecord* cstring = vyn::test::type_new("CString", KIND_CSTRING);
    TypeRecord* table = vyn::test::type_new("Table", KIND_TABLE, TYPE_OBJECT | TYPE_ARRAY, 8);
    table->key_type = address(cstring);
    table->element_type = address(int32);
    uint32_t t = table_new(address(table), 8);
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(table_add_typed(t, table_key(t, address(name_intern("k"))), address(int32), 9, 0));
    global_("tab", table, reinterpret_cast<uint32_t*>(uintptr_t(t)));
    debugger_command(CMD_INIT, 0);
    line(4);
    std::map<std::string, std::vector<std::string>> seen;
    g_on_read = [&] {
        std::vector<std::string> rows = framed_rows_([&](int y) { return row(y); }, "[Up level]", 0);
        if (rows.size() > 2) seen[rows[2].substr(0, 3)] = rows;
    };
    // The globals (sorted: arr, lst, tab; the window selects its first line when redrawn): Enter
    // on each, Escape back.
    g_keys = {'\t', 0x51B, 13, ESCAPE, DOWN, 13, ESCAPE, DOWN, DOWN, 13, ESCAPE, F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    auto field = [](const std::string& name, const std::string& value) {
        return name + std::string(30 - name.size(), ' ') + ":Int32         = " + value;
    };
    EXPECT_EQ(seen["arr"], (std::vector<std::string>{"[Up level]", "Called from - Global Variables", field("arr[0]", "4"),
                                                     field("arr[1]", "5"), field("arr[2]", "6")}));
    EXPECT_EQ(seen["lst"], (std::vector<std::string>{"[Up level]", "Called from - Global Variables", field("lst[0]", "7"),
                                                     field("lst[1]", "8")}));
    EXPECT_EQ(seen["tab"], (std::vector<std::string>{"[Up level]", "Called from - Global Variables", field("tab[\"k\"]", "9")}));
}

TEST_F(Debugger, Alt2ShowsTheProgramsOutputUntilAKey)
{
    debugger_command(CMD_INIT, 0);
    line(4);
    std::vector<bool> program_screen;
    g_on_read = [&] { program_screen.push_back(memory->own_screen()); };
    g_keys = {0x232, 'x', F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    EXPECT_EQ(program_screen, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(memory->own_screen());   // running: the program's screen
}

TEST_F(Debugger, VariablesReportedByAccessEventsJoinTheFunctionsWindow)
{
    TypeRecord* int32 = vyn::test::type_new("Int32", KIND_INT32);
    WordRecord* total = add_variable_word("total", 3 | WORD_SELF_CELL, 0, address(int32), 4, 4);
    ASSERT_NE(total, nullptr);
    **reinterpret_cast<uint32_t**>(word_data_cell(total)) = 42;
    debugger_command(CMD_INIT, 0);
    line(4);
    static uint32_t no_word = 7;
    debugger_event(EV_DATA, word_data_cell(total));   // the word whose data cell it is
    debugger_event(EV_DATA, address(&no_word));       // no word has that cell: ignored
    std::vector<std::string> lines;
    capture_window_lines_(lines, WIN_VARIABLES);
    g_keys = {F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    EXPECT_EQ(lines, (std::vector<std::string>{"Current function - ",
                                               "total" + std::string(25, ' ') + ":Int32         = 42 (0x0000002a)"}));
}

TEST_F(Debugger, MacrosWindowShowsParametersPastingAndQuotes)
{
    // #define SQ(a, b) a*b  /  #define JOIN(x, y) x ## y  /  #define TEXT "t"
    struct Macro {
        const char* name;
        uint32_t    count;
        const char* body;
    };
    const Macro macros[] = {{"SQ", 2, "\x01\x02*\x01\x03"}, {"JOIN", 2, "\x01\x02\x02\x01\x03"}, {"TEXT", 0, "\"t\""}};
    for (const Macro& m : macros) {
        IdentRecord* r = ident_make(name_intern(m.name), TK_DEFINE_ID, 0);
        ASSERT_NE(r, nullptr);
        r->data = m.count;
        r->value = address(m.body);
    }
    debugger_command(CMD_INIT, 0);
    line(4);
    std::vector<std::string> lines;
    capture_window_lines_(lines, WIN_MACROS);
    g_keys = {F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    EXPECT_EQ(lines, (std::vector<std::string>{"JOIN($1, $2) $1 ## $2", "SQ($1, $2) $1*$2", "TEXT \\\"t\\\""}));
    ident_tables_reset();
}

TEST_F(Debugger, SeventeenthBreakpointIsRefused)
{
    for (int n = 1; n <= BP_COUNT; ++n) EXPECT_GE(breakpoint_toggle(source.name, n, false), 0) << n;
    EXPECT_EQ(breakpoint_toggle(source.name, 17, false), BP_FULL);
    EXPECT_EQ(breakpoint_toggle(source.name, 3, false), BP_REMOVED);
    EXPECT_GE(breakpoint_toggle(source.name, 17, false), 0);
    breakpoints_clear();
}

// Command 7 keeps the value given and answers the one it replaces.
TEST_F(Debugger, BreakOnErrorsCommandAnswersTheValueItReplaces)
{
    EXPECT_EQ(debugger_command(CMD_ERRORS, 5), 0u);
    EXPECT_EQ(debugger_command(CMD_ERRORS, 0), 5u);
    EXPECT_EQ(debugger_command(CMD_ERRORS, 1), 0u);
    EXPECT_EQ(debugger_command(CMD_ERRORS, 1), 1u);
}

TEST_F(Debugger, WithoutTerminalStopsContinueAndAreLoggedOnce)
{
    debugger_set_interactive(false);
    debugger_command(CMD_INIT, 0);
    line(4);
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    breakpoint_toggle(source.name, 6, false);
    EXPECT_EQ(line(6), 0u);
    EXPECT_EQ(memory->take_output().find('\x1b'), std::string::npos);
    EXPECT_FALSE(memory->started());
    EXPECT_FALSE(machine().requests & REQUEST_EXIT);
}

TEST_F(Debugger, UnreadableSourceAbortsTheScript)
{
    debugger_command(CMD_INIT, 0);
    fs::remove(script);
    line(4);
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 1u);
}

TEST_F(Debugger, ClosingWritesTheHistoryAndTheNextSessionReadsIt)
{
    debugger_command(CMD_INIT, 0);
    breakpoint_toggle(source.name, 6, false);
    debugger_command(CMD_CLOSE, 1);
    std::string text = history();
    EXPECT_NE(text.find("[Common]\nVersion=1.7.69\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Breakpoints]\nLine_0=6\nFile_0=" + script + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Flags_0=1\nLine_1=0\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_regular_file(dir / HISTORY_FILE));

    debugger_command(CMD_INIT, 0);
    EXPECT_GE(breakpoint_find(source.name, 6), 0);
    debugger_command(CMD_CLOSE, 1);
}

// The line editor's history is the history file's "EditHistory": a text entered is written at
// the close, and a history read back is recalled with Up in the next session's editor.
TEST_F(Debugger, LineEditorHistoryGoesThroughTheHistoryFile)
{
    debugger_command(CMD_INIT, 0);
    line(4);
    g_keys = {0x406, 'c', '+', '+', 13, ESCAPE, F5};   // Ctrl+F "c++" Enter, the message, F5
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    debugger_command(CMD_CLOSE, 1);
    std::string text = history();
    size_t section = text.find("[EditHistory]\n");
    ASSERT_NE(section, std::string::npos) << text;
    EXPECT_NE(text.find("=c++\n", section), std::string::npos) << text;

    text = text.substr(0, section) + "[EditHistory]\n_0=older line\n_1=recalled line\n";   // the last section
    text.replace(text.find("LastFind=c++"), 12, "LastFind=");
    std::ofstream(dir / HISTORY_FILE, std::ios::trunc) << text;
    debugger_command(CMD_INIT, 0);
    line(4);
    g_keys = {0x406, 0x107, 13, ESCAPE, F5};   // Ctrl+F, Up: the newest line of the history, Enter
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    debugger_command(CMD_CLOSE, 1);
    EXPECT_NE(history().find("LastFind=recalled line\n"), std::string::npos) << history();
}

// A close that keeps the console leaves the debugger's screen set up; one that does not gives
// the program its own screen back and leaves the debugger's console record cleared.
TEST_F(Debugger, ClosingWithoutKeepingTheConsoleGivesTheScreenBack)
{
    debugger_command(CMD_INIT, 0);
    line(4);
    g_keys = {F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    ASSERT_TRUE(debugger_console()->flags & DEBUGGER_SET_UP);
    debugger_command(CMD_CLOSE, 1);
    EXPECT_TRUE(debugger_console()->flags & DEBUGGER_SET_UP);
    debugger_command(CMD_INIT, 0);
    debugger_command(CMD_CLOSE, 0);
    EXPECT_EQ(debugger_console()->flags, 0u);
    EXPECT_TRUE(memory->own_screen());
}

TEST_F(Debugger, HistoryOfAnotherVersionOrChangedFileLoadsNoBreakpoints)
{
    debugger_command(CMD_INIT, 0);
    breakpoint_toggle(source.name, 6, false);
    debugger_command(CMD_CLOSE, 1);
    std::string text = history();

    struct Case {
        const char* name;
        std::string history;
        bool        touch_file;
    };
    std::string old_version = text;
    old_version.replace(old_version.find("1.7.69"), 6, "1.7.68");
    const Case cases[] = {{"other version", old_version, false}, {"file changed", text, true}};
    for (const Case& c : cases) {
        std::ofstream(dir / HISTORY_FILE, std::ios::trunc) << c.history;
        if (c.touch_file) {
            fs::last_write_time(script, fs::last_write_time(script) + std::chrono::seconds(5));
        }
        debugger_command(CMD_INIT, 0);
        EXPECT_LT(breakpoint_find(source.name, 6), 0) << c.name;
        debugger_command(CMD_SETTINGS, 1);   // no history written at this close
        debugger_command(CMD_CLOSE, 1);
    }
}

// A call stopped inside a block (the frame laid out in the machine stack's low cells): the
// variables window lists the open block's locals before the function's, and the return stack
// marks the block's cells and the function's own with "Locals:".
TEST_F(Debugger, OpenBlocksShowTheirLocalsAndLocalsMarks)
{
    debugger_command(CMD_INIT, 0);
    enter_function();
    uint32_t fp = vyn_mstack_low + 4096;
    auto* cells = reinterpret_cast<uint32_t*>(uintptr_t(fp - 24 - 8));
    cells[0] = 8;          // the block frame: size, one local cell
    cells[1] = 7;          // k
    cells[2] = 24;         // the function frame's header
    cells[3] = 24 + 64;    // caller's EBP offset (its function is 0: the walk ends)
    for (int i = 4; i < 8; ++i) cells[i] = 0;
    cells[8] = 10;         // b at [EBP]
    auto* block = vyn::test::heap_block_descriptor("k", address(uint8_type), -28);
    slot_b.offset = 0;
    slot_b.next = nullptr;
    function->parameter_words = 1;
    vyn_saved_fp = fp;
    main_task()->dyn_blk_hd = address(block);
    main_task()->blk_lev = 1;
    std::vector<std::string> variables, stack;
    std::vector<int> marks;
    g_on_read = [&] {
        if (!variables.empty()) return;
        TextWindow* v = debugger_window(WIN_VARIABLES);
        for (int n = 1; v && window_line(v, n); ++n) variables.push_back(window_line(v, n));
        TextWindow* r = debugger_window(WIN_RETURN_STACK);
        for (int n = 1; r && window_line(r, n); ++n) {
            stack.push_back(window_line(r, n));
            marks.push_back(window_mark_of(r, n));
        }
    };
    line(4);
    g_keys = {F5};
    debugger_command(CMD_DEBUG_ON, 0);
    ASSERT_GE(variables.size(), 3u);
    EXPECT_EQ(variables[1], std::string("k") + std::string(29, ' ') + ":UInt8         = 7");
    EXPECT_EQ(variables[2], std::string("b") + std::string(29, ' ') + ":UInt8         = 10 (0x0a)");
    // RP is the block frame's size cell: 2 block cells, 6 of the header, 1 argument.
    char rp[32];
    std::snprintf(rp, sizeof rp, "RP == 0x%08x", fp - 32);
    const std::vector<std::string> expected = {rp, "----------------", "Locals:", "00000008 8", "00000007 7", "Function frame:",
                                               "00000018 24", "00000058 88", "00000000 0", "00000000 0", "00000000 0",
                                               "00000000 0", "Locals:", "0000000a 10"};
    EXPECT_EQ(stack, expected);
    ASSERT_EQ(marks.size(), expected.size());
    EXPECT_EQ(marks[2], '-');
    EXPECT_EQ(marks[5], '*');
    EXPECT_EQ(marks[12], '-');
    main_task()->dyn_blk_hd = 0;
    main_task()->blk_lev = 0;
    leave_function();
}

// Enter on "Current function" or "Main function" in a task's state window shows that call: its
// heading and each variable with its value; Escape goes back to the task's state. The stopped call
// f was called by g, the task's outermost script call (frames laid out in the machine stack's low
// cells).
TEST_F(Debugger, TaskStateWindowShowsTheCurrentAndMainFunctionsState)
{
    enter_function();
    LocalSlot slot_a{nullptr, 0, 4, name_intern("a"), address(uint8_type)};
    auto* g = vyn::test::heap_new<FunctionRecord>();
    g->kind = KIND_FNC_PTR;
    g->name = name_intern("g");
    g->locals = &slot_a;
    uint32_t fp = vyn_mstack_low + 4096, outer = fp + 64;
    auto* cells = reinterpret_cast<uint32_t*>(uintptr_t(fp - 24));
    const uint32_t header[6] = {24, outer - (fp - 24), 0, address(g), 0, 0};   // the caller: g at outer
    for (int i = 0; i < 6; ++i) cells[i] = header[i];
    cells[7] = 10;   // b at [EBP+4]
    cells[8] = 9;    // c at [EBP+8]
    auto* outer_cells = reinterpret_cast<uint32_t*>(uintptr_t(outer - 24));
    for (int i = 0; i < 6; ++i) outer_cells[i] = i ? 0 : 24;   // no caller: the walk ends at g
    outer_cells[7] = 3;   // a at [EBP+4]
    vyn_saved_fp = fp;
    // The task's routine is g's code: the state window names it by its function.
    WordRecord* routine = add_word("g_routine", 1, 1, 0, 4, 4);
    routine->flags |= WORD_FUNCTION;
    routine->data = address(g);
    main_task()->routine = routine->code;
    debugger_command(CMD_INIT, 0);
    line(4);
    std::vector<std::vector<std::string>> screens;   // the rows at each key read
    g_on_read = [&] {
        std::vector<std::string> rows;
        for (int y = 0; y < 40; ++y) rows.push_back(row(y));
        screens.push_back(rows);
    };
    // The stack group, its third window (tasks), Enter on the task; Down to "Current function",
    // Enter, Escape (the line stays selected); Down to "Main function", Enter, Escape, Escape.
    g_keys = {'\t', '\t', 0x51B, 0x51B, 13, DOWN, DOWN, 13, ESCAPE, DOWN, 13, ESCAPE, ESCAPE, F5};
    EXPECT_EQ(debugger_command(CMD_DEBUG_ON, 0), 0u);
    leave_function();
    main_task()->routine = 0;
    ASSERT_GE(screens.size(), 12u);
    // The lines of the window with the title on a screen.
    auto window = [](const std::vector<std::string>& rows, const std::string& title) {
        std::vector<std::string> lines;
        for (size_t y = 0; y < rows.size(); ++y) {
            size_t t = rows[y].find(title);
            if (t == std::string::npos) continue;
            size_t left = rows[y].rfind('\xda', t), right = rows[y].find('\xbf', t);
            if (left == std::string::npos || right == std::string::npos) break;
            for (size_t z = y + 1; z < rows.size() && rows[z][left] != '\xc0'; ++z) {
                std::string r = rows[z].substr(left + 1, right - left - 1);
                r.erase(r.find_last_not_of(' ') + 1);
                if (!r.empty()) lines.push_back(r);
            }
            break;
        }
        return lines;
    };
    const std::string b = "b" + std::string(29, ' ') + ":UInt8         = 10 (0x0a)";
    const std::string c = "c" + std::string(29, ' ') + ":UInt8         = 9";
    const std::string a = "a" + std::string(29, ' ') + ":UInt8         = 3";
    EXPECT_EQ(window(screens[8], " f(void) "), (std::vector<std::string>{"Current function - f(void)", b, c}));
    EXPECT_EQ(window(screens[11], " g(void) "), (std::vector<std::string>{"Main function    - g(void)", a}));
    EXPECT_TRUE(window(screens[9], " f(void) ").empty());   // Escape went back to the task's state
    std::vector<std::string> state = window(screens[5], "\xc4_main_task\xc4");   // the title on the frame
    ASSERT_EQ(state.size(), 5u);
    EXPECT_EQ(state[3], "Main function    - g(void)");
}

TEST_F(Debugger, VariableValuesAsTheWindowsShowThem)
{
    struct Case {
        uint32_t    kind;
        uint64_t    value;
        const char* shown;
    };
    const Case cases[] = {
        {KIND_UINT8, 9, "9"},
        {KIND_UINT8, 10, "10 (0x0a)"},
        {KIND_INT8, 0xF7, "-9"},
        {KIND_INT8, 0xF6, "-10 (0xf6)"},
        {KIND_UINT16, 300, "300 (0x012c)"},
        {KIND_INT32, 0xFFFFFFFF, "-1"},
        {KIND_UINT32, 4096, "4096 (0x00001000)"},
        {KIND_INT64, uint64_t(-2), "-2 (0xFFFFFFFFFFFFFFFE)"},
        {KIND_CHAR, 'A', "'A' (0x41)"},
        {KIND_BIT, 5, " 0x05 (00000101)"},
        {KIND_BOOL, 1, "true"},
        {KIND_VOID, 7, "7 (0x00000007)"},
    };
    for (const Case& c : cases) {
        TypeRecord* t = vyn::test::type_new("T", c.kind);
        char out[128];
        format_value(out, sizeof out, address(t), &c.value);
        EXPECT_STREQ(out, c.shown) << c.kind;
    }
    TypeRecord* t = vyn::test::type_new("CString", KIND_CSTRING);
    uint32_t none = 0;
    char out[128];
    format_value(out, sizeof out, address(t), &none);
    EXPECT_STREQ(out, "NULL");
    const char* empty = "";
    uint32_t cell = address(empty);
    format_value(out, sizeof out, address(t), &cell);
    EXPECT_STREQ(out, "\"\"");
    // A page that cannot be read: the address is shown, not a fault.
    void* page = mmap(reinterpret_cast<void*>(0x3F000000), 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    cell = address(page);
    format_value(out, sizeof out, address(t), &cell);
    EXPECT_STREQ(out, "0x3f000000");
    munmap(page, 4096);
}

// An object's line: its class and address, then what its header says: the count and how it is
// counted, kept ("locked"), contents deleted ("dtor called"); a freed block is deleted, an address
// outside the heap invalid.
TEST_F(Debugger, ObjectValuesShowWhatTheirHeaderSays)
{
    TypeRecord* point = vyn::test::type_new("Point", KIND_CLASS);
    auto* block = static_cast<uint32_t*>(mem_alloc_zero(16));
    block[1] = address(point);
    uint32_t handle = address(block + 2);
    char out[128];
    char at[16];
    std::snprintf(at, sizeof at, "0x%08x", handle);
    struct Case {
        uint32_t    flags;
        const char* state;
    };
    const Case cases[] = {
        {0x800001, " refs: 1 weak"},
        {0x20000002, " refs: 2 strong"},
        {0x4000000, " refs: 0 weak locked"},
        {0x10000001, " refs: 1 weak dtor called"},
    };
    for (const Case& c : cases) {
        block[0] = c.flags;
        format_value(out, sizeof out, address(point), &handle);
        EXPECT_EQ(std::string(out), std::string("Point (") + at + ")" + c.state) << std::hex << c.flags;
    }
    mem_free(block);
    format_value(out, sizeof out, address(point), &handle);
    EXPECT_EQ(std::string(out), std::string(" (") + at + ") deleted");
    uint32_t outside = 0x1000;
    format_value(out, sizeof out, address(point), &outside);
    EXPECT_STREQ(out, " (0x00001000) <invalid>");
}

// A value of the kind Type is a type record: shown by its name, "NULL" for none, and an address
// that holds no type record as "<bad type>".
TEST_F(Debugger, TypeValuesShowTheTypeName)
{
    static TypeRecord* point = vyn::test::type_new("Point", KIND_CLASS);
    struct Types : BootCompilerServices {
        bool type_record_holds(uint32_t at) override { return at == address(point); }
    } types;
    CompilerServicesI* old = set_compiler_services(&types);
    TypeRecord* type = vyn::test::type_new("Type", 30);
    const uint32_t cells[] = {address(point), 0, 0x00345678};
    const char* const shown[] = {"Point", "NULL", "0x00345678 <bad type>"};
    for (int i = 0; i < 3; ++i) {
        char out[64];
        format_value(out, sizeof out, address(type), &cells[i]);
        EXPECT_STREQ(out, shown[i]);
    }
    set_compiler_services(old);
}

}  // namespace
