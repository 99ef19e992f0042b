// Error reports with their context: the running task and its last functions, the debugger, error
// kinds, usage and redefinition errors, undefined forward references, the abort keys.
#include "tests/vyn/runtime/error_fixture.h"

#include <csignal>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/support/console_host.h"
#include "vyn/runtime/word_maker.h"

using namespace vyn;
using namespace vyn::test;

namespace {

// A task "_tsk000001" running f3, called by f2, called by f1.
struct Running {
    static inline const char* task = "_tsk000001";
    // Static because the hooks are plain function pointers and have no object to read from. Index
    // 0 is the function that was called last.
    static inline std::vector<std::uint32_t> stack;   // innermost first
    static bool running(const char** name, std::uint32_t* function, bool* record)
    {
        // An empty stack means that no task is running. The outputs stay untouched, so the caller
        // may only read them after true.
        if (stack.empty()) return false;
        *name = task;
        *function = stack[0];
        *record = true;
        return true;
    }
    // Fills at most max entries from the innermost outwards and returns how many it wrote; a
    // deeper stack is cut off, not reported.
    static int last(std::uint32_t* functions, int max)
    {
        int n = 0;
        for (std::uint32_t f : stack)
            if (n < max) functions[n++] = f;
        return n;
    }
};

// Event number and text, in order of arrival. The text is a copy, so it stays readable after the
// report's own buffer is gone.
std::vector<std::pair<std::uint32_t, std::string>> g_events;

std::uint32_t debugger_(std::uint32_t event, std::uint32_t argument)
{
    // The argument is a plain number for the display event and the address of a text for the
    // others; reading the number as an address would crash.
    g_events.emplace_back(event, event == DEBUG_EVENT_DISPLAY ? std::to_string(argument)
                                                              : reinterpret_cast<const char*>(argument));
    return 0;
}

class ErrorReports : public ErrorTest {
protected:
    // The base set-up goes first, since it makes the folder and resets the machine. Events and
    // stack are statics that outlive the fixture, so they are emptied by hand, while the hooks in
    // error_context are dropped by the base TearDown.
    void SetUp() override
    {
        ErrorTest::SetUp();
        set_message_services(&names_);
        g_events.clear();
        Running::stack.clear();
        error_context().running = Running::running;
        error_context().last_functions = Running::last;
        error_context().debugger_event = debugger_;
    }
    // Pads to the 40 columns of the trace: "void f3(void)" has 13 characters and gets 27 spaces.
    // The text may not be longer than 40, because the subtraction is unsigned and would wrap.
    std::string pad40_(const std::string& text) { return text + std::string(40 - text.size(), ' '); }
    RecordNames names_;
};

TEST_F(ErrorReports, RunTimeErrorsNameTheTaskAndTraceTheLastFunctions)
{
    // Pushed innermost first, so f3 is the "last function called" and f1 ends the trace.
    for (const char* name : {"f3", "f2", "f1"}) Running::stack.push_back(names_.record(name));
    // run_guarded returns the code of the error that unwound out of the function, here the one
    // passed to vyn_fail.
    EXPECT_EQ(run_guarded([] { vyn_fail(-69); }), -69);
    ASSERT_EQ(g_host.size(), 1u);
    EXPECT_EQ(g_host[0], "error R0069: current task _tsk000001, last function called \"void f3(void)\": NULL pointer"
                         "\nLast functions:\n  " + pad40_("void f3(void)") + "\n  " + pad40_("void f2(void)") +
                         "\n  " + pad40_("void f1(void)"));

    // Text errors get the same context; without a running function there is none.
    g_host.clear();
    // The code is still -69, carried over from the error before. Tests that expect a text error to
    // show as 101 set machine().result to 0 first.
    EXPECT_EQ(run_guarded([] { vyn_error("lost"); }), -69);
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(g_host[0].rfind("error R0069: current task _tsk000001, last function called \"void f3(void)\": lost\n"
                              "Last functions:", 0), 0u);
    // With the stack empty the hook returns false, and both the task prefix and the trace
    // disappear.
    Running::stack.clear();
    g_host.clear();
    run_guarded([] { vyn_fail(-71); });
    EXPECT_EQ(g_host[0], "error R0071: division by zero");
}

TEST_F(ErrorReports, TheTraceStopsAtTwelveAndIsLeftOutOnABreak)
{
    std::uint32_t f = names_.record("deep");
    // Twenty functions, well above the twelve that the report lists.
    Running::stack.assign(20, f);
    run_guarded([] { vyn_fail(-69); });
    ASSERT_EQ(g_host.size(), 1u);
    std::size_t lines = 0;
    // Counts the trace lines only: the header also names "void deep(void)", but after a quote and
    // not after a line break and two spaces. The ++p steps past the match just found, or the
    // search would find it again without end.
    for (std::size_t p = 0; (p = g_host[0].find("\n  void deep", p)) != std::string::npos; ++p) ++lines;
    EXPECT_EQ(lines, 12u);

    // A pending break replaces the message itself: the error is still R0069, but its text is the
    // break notice instead of "NULL pointer".
    error_state().break_pending = true;
    run_guarded([] { vyn_fail(-69); });
    EXPECT_EQ(g_host[1], "error R0069: current task _tsk000001, last function called \"void deep(void)\":  Control break pressed ");
    // Cleared by hand, as the next report is expected to have its trace again.
    error_state().break_pending = false;

    // While compiling the position names the place; the trace stays.
    CompilingServices compiling;
    set_compiler_services(&compiling);
    run_guarded([] { vyn_fail(-115); });
    EXPECT_EQ(g_host[2].rfind("maps/intro.vy(12) : error C0115: expected '}'\nLast functions:\n  void deep(void)", 0), 0u);
}

TEST_F(ErrorReports, TheDebuggerIsToldWhenItTakesTheError)
{
    {
        // The inner block closes the stream, so the line is on disk before a report reads it.
        std::ofstream src("unit.vy");
        src << "a = b;\n";
    }
    CompilingServices compiling;
    compiling.file_ = "unit.vy";
    compiling.line_ = 1;
    set_compiler_services(&compiling);
    struct Case { bool debug; int level; bool quiet; bool reporting; bool told; };
    // Read as debug, level, quiet, reporting, told. Level 1 tells the debugger only in debug mode
    // and not for quiet failures; level 2 does so without debug mode and even when quiet;
    // reporting does so at level 0.
    const Case cases[] = {
        {false, 0, false, false, false}, {true, 0, false, false, false}, {true, 1, false, false, true},
        {true, 1, true, false, false},   {false, 1, false, false, false}, {false, 2, true, false, true},
        {false, 0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.debug << c.level << c.quiet << c.reporting);
        g_events.clear();
        g_host.clear();
        machine().flags = c.debug ? std::uint32_t(MACHINE_DEBUG) : 0u;
        error_context().debugger_level = c.level;
        compiling.reporting = c.reporting;
        // The quiet variant still reaches the host with the same text; what it changes is whether
        // the debugger is told.
        run_guarded([&] { c.quiet ? vyn_fail_quiet(-115) : vyn_fail(-115); });
        ASSERT_EQ(g_host.size(), 1u);
        // The debugger shows the source itself: the line is left out of the text it is told.
        std::string text = c.told ? "unit.vy(1) : error C0115: expected '}'" : "unit.vy(1) : error C0115: expected '}'\na = b;";
        EXPECT_EQ(g_host[0], text);
        if (c.told) {
            ASSERT_EQ(g_events.size(), 1u);
            EXPECT_EQ(g_events[0].first, DEBUG_EVENT_ERROR);
            // Debugger and host get the same text, both without the source line.
            EXPECT_EQ(g_events[0].second, text);
        } else {
            EXPECT_TRUE(g_events.empty());
        }
    }
}

TEST_F(ErrorReports, WarningsShowTheirSourceLine)
{
    {
        std::ofstream src("unit.vy");
        src << "int a;\nint b;\n";
    }
    CompilingServices compiling;
    compiling.file_ = "unit.vy";
    compiling.line_ = 2;
    set_compiler_services(&compiling);
    // Not wrapped in run_guarded: a warning returns 0 to its caller and does not unwind.
    EXPECT_EQ(vyn_warning("unused %s", "b"), 0);
    ASSERT_EQ(g_host.size(), 1u);
    EXPECT_EQ(g_host[0], "unit.vy(2) : warning W0001: unused b\nint b;");
}

TEST_F(ErrorReports, WarningsInDebugModeGoToTheDebuggerAndTheSystemLog)
{
    CompilingServices compiling;
    set_compiler_services(&compiling);
    // Debug mode alone is enough for warnings. An error with the debugger level at 0, as here,
    // would not be passed on, as the table in the debugger test shows.
    machine().flags = MACHINE_DEBUG;
    EXPECT_EQ(vyn_warning("unused %s", "x"), 0);
    // The debugger takes the place of the host function here, so nothing is collected.
    EXPECT_TRUE(g_host.empty());
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].first, DEBUG_EVENT_WARNING);
    EXPECT_EQ(g_events[0].second, "maps/intro.vy(12) : warning W0001: unused x");
    EXPECT_EQ(read_file("vyn_sys.log"), "maps/intro.vy(12) : warning W0001: unused x\n");
}

TEST_F(ErrorReports, ErrorKindsGoToTheirCatchFunctionFirst)
{
    // Static, because a lambda turned into a plain function pointer cannot capture; cleared below
    // in case the test is repeated in one process.
    static std::vector<std::pair<int, std::uint32_t>> offered;
    offered.clear();
    set_catch_function([](int kind, std::uint32_t value) {
        offered.emplace_back(kind, value);
        // Zero means handled. Only kind 7 with value 1 is, so the other calls below go on to a
        // report.
        return kind == 7 && value == 1 ? 0 : VYN_ERR_NOT_HANDLED;
    });
    // Handled by the catch function of its kind.
    EXPECT_EQ(run_guarded([] { EXPECT_EQ(vyn_error_kind(7, 1), 0); }), 0);
    EXPECT_TRUE(g_host.empty());
    // Not handled: a value of another kind is an error code, a text a text error.
    EXPECT_EQ(run_guarded([] { vyn_error_kind(7, static_cast<std::uint32_t>(-71)); }), -71);
    std::uint32_t text = names_.string("bad state");
    // Clears the -71 left by the error before; otherwise the text error would carry that code
    // instead of 101.
    machine().result = 0;
    EXPECT_EQ(run_guarded([&] { vyn_error_kind(ERROR_KIND_TEXT, text); }), VYN_ERR_UNWOUND);
    machine().result = 0;
    // A literal is no heap block, so string_chars answers -1 and the value is taken as a plain C
    // string.
    EXPECT_EQ(run_guarded([] { vyn_error_kind(ERROR_KIND_TEXT, reinterpret_cast<std::uint32_t>("plain")); }),
              VYN_ERR_UNWOUND);
    ASSERT_EQ(g_host.size(), 3u);
    EXPECT_EQ(g_host[0], "error R0071: division by zero");
    EXPECT_EQ(g_host[1], "error R0101: bad state");
    EXPECT_EQ(g_host[2], "error R0101: plain");
    // The kind is offered once, then the report as a text error.
    ASSERT_EQ(offered.size(), 5u);
    // Five offers: one for (7, 1), two for (7, -71), first as its own kind and then as text, and
    // one for each of the two text errors, whose kind is already text.
    EXPECT_EQ(offered[1].first, 7);
    EXPECT_EQ(offered[2].first, ERROR_KIND_TEXT);
}

TEST_F(ErrorReports, ACatchFunctionIsNotOfferedTheKindItIsHandling)
{
    static int calls = 0;
    calls = 0;
    // The nested run_guarded stops the inner error inside the catch function, which can then
    // return 0 and so mark the outer -71 as handled.
    set_catch_function([](int, std::uint32_t) {
        ++calls;
        // An error inside the catch function is reported, not caught by itself.
        EXPECT_EQ(run_guarded([] { vyn_fail(-69); }), -69);
        return 0;
    });
    EXPECT_EQ(run_guarded([] { vyn_fail(-71); }), 0);
    // Still 1: the inner error went straight to the host and did not enter the catch function a
    // second time.
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(g_host.size(), 1u);
    EXPECT_EQ(g_host[0], "error R0069: NULL pointer");
    EXPECT_FALSE(error_state().fatal);

    // An error that leaves the catch function unwinds past its handling: the next error is
    // offered again.
    set_catch_function([](int, std::uint32_t) {
        // The count goes on from 1. Call 2 fails inside the handler and call 3 handles its error.
        ++calls;
        if (calls == 2) vyn_fail(-69);
        return 0;
    });
    // The error raised in the handler replaces the one being handled, so -69 comes out and not
    // -71.
    EXPECT_EQ(run_guarded([] { vyn_fail(-71); }), -69);
    // Reaching the handler again shows that the mark for "being handled" was dropped although the
    // handler never returned.
    EXPECT_EQ(run_guarded([] { vyn_fail(-71); }), 0);
    EXPECT_EQ(calls, 3);
}

TEST_F(ErrorReports, UsageAndRedefinitionErrors)
{
    struct Case { bool reserved; const char* text; const char* kind; const char* shown; };
    // Reserved words give code 158 and others 122. The text is shown if there is one; without it a
    // reserved word falls back on its kind, and others on "<unknown>".
    const Case cases[] = {
        {false, "while", "keyword", "error R0122: incorrect usage of word \"while\""},
        {true, "Int32", nullptr, "error R0158: incorrect usage of reserved identifier \"Int32\""},
        // Only a reserved word without text is named by its kind.
        {false, nullptr, "number", "error R0122: incorrect usage of word \"<unknown>\""},
        {true, nullptr, "'('", "error R0158: incorrect usage of reserved identifier \"'('\""},
        {false, nullptr, nullptr, "error R0122: incorrect usage of word \"<unknown>\""},
    };
    for (const Case& c : cases) {
        names_.reserved = c.reserved;
        names_.text = c.text;
        names_.kind_name = c.kind;
        g_host.clear();
        run_guarded([] { error_incorrect_usage(); });
        ASSERT_EQ(g_host.size(), 1u);
        EXPECT_EQ(g_host[0], c.shown);
    }

    CompilingServices compiling;
    set_compiler_services(&compiling);
    std::uint32_t variable = names_.record("count");
    g_host.clear();
    // Needed for the code 101 in the expected texts, because the usage errors above left their own
    // code behind.
    machine().result = 0;
    run_guarded([&] { error_redefinition(variable); });
    // With a current type set, the same variable is now reported together with its class.
    compiling.type = names_.record("Door");
    run_guarded([&] { error_redefinition(variable); });
    names_.redefinition = 2;
    // At redefinition level 2 the call returns 0 without a message, so only three messages are
    // counted below.
    EXPECT_EQ(run_guarded([&] { EXPECT_EQ(error_redefinition(variable), 0); }), 0);
    run_guarded([] { error_for_statement(); });
    ASSERT_EQ(g_host.size(), 3u);
    EXPECT_EQ(g_host[0], "maps/intro.vy(12) : error C0101: redefinition of identifier \"count\"");
    EXPECT_EQ(g_host[1], "maps/intro.vy(12) : error C0101: redefinition of identifier \"count\" in class \"Door\"");
    EXPECT_EQ(g_host[2], "maps/intro.vy(12) : error C0101: expecting ';' in \"for\" statement");
}

TEST_F(ErrorReports, UndefinedForwardReferencesAreListedUnderOneHeading)
{
    // With nothing unresolved the result is 0 and not even the heading is printed.
    EXPECT_EQ(report_undefined_forwards(), 0);
    EXPECT_TRUE(g_host.empty());

    CompilingServices compiling;
    set_compiler_services(&compiling);
    std::uint32_t caller = names_.record("main");
    names_.unresolved_.push_back({"draw", "maps/a.vy", 7, caller});
    // No file and no function: the line ends after the padded name. The first entry shows the full
    // form.
    names_.unresolved_.push_back({"fade", nullptr, 0, 0});
    // Called without run_guarded, which is only possible because this report returns its code to
    // the caller.
    EXPECT_EQ(report_undefined_forwards(), VYN_ERR_NOT_HANDLED);   // reported, not unwound
    ASSERT_EQ(g_host.size(), 1u);
    EXPECT_EQ(g_host[0], "maps/intro.vy(12) : error C0004: undefined forward references:"
                         "\n  draw                           maps/a.vy(7) in function \"void main(void)\""
                         "\n  fade                          ");
    // The system log gets the host's text with a line end added.
    EXPECT_EQ(read_file("vyn_sys.log"), g_host[0] + "\n");
    EXPECT_FALSE(error_state().fatal);
}

TEST_F(ErrorReports, WordsStillDeclaredForwardAreListed)
{
    // Words made at here() need both a dictionary and a code space; the base fixture sets up
    // neither.
    dict_init();
    code_space_init(2048);
    auto make = [](const char* name, std::uint32_t flags, bool resolve) {
        // With the last argument true, the new word settles an earlier forward word of the same
        // name.
        word_make_at_here(name, flags, resolve);
        code_reserve(8);
        here_set(here() + 8);   // room for the jump of a resolved forward word
    };
    // Only the words made with WORD_RAW_CODE count as forward. "later" stays that way, "defined"
    // never was, and "resolved" is settled by its second making, so one name is left to list.
    make("later", 3 | WORD_RAW_CODE, false);
    make("defined", 3, false);
    make("resolved", 3 | WORD_RAW_CODE, false);
    make("resolved", 3, true);
    EXPECT_EQ(report_undefined_forwards(), VYN_ERR_NOT_HANDLED);
    ASSERT_EQ(g_host.size(), 1u);
    EXPECT_EQ(g_host[0], "error R0004: undefined forward references:\n  later                         ");
    // The base TearDown does not call these itself, so they run here, before it stops the heap.
    code_space_free();
    dict_forget_table();
    names_free();
}

// At file scope so that the key reader, a lambda without captures, can return it.
int g_key = 0;

TEST_F(ErrorReports, AbortKeysEndTheProcessOthersAreIgnored)
{
    struct Case { int code; bool aborts; };
    // 0x31A shares its parts with the abort keys 0x319 and 0x41A and is still refused, so the
    // whole code has to match.
    const Case cases[] = {{0x319, true}, {0x41A, true}, {0x91A, true}, {0x31A, false}, {'y', false}, {0, false}};
    for (const Case& c : cases) EXPECT_EQ(abort_key(c.code), c.aborts) << c.code;

    set_key_reader([] { return g_key; });
    // Headless: the key reader is never asked.
    g_key = 0x319;
    // The key waiting is an abort key, so the process would end here if the reader were asked.
    press_any_key();
    set_console_shown(true);
    g_key = 'y';
    press_any_key();
    g_key = 0x41A;
    // EXPECT_EXIT runs the call in a child process, so the abort ends that child and the test goes
    // on.
    EXPECT_EXIT(press_any_key(), ::testing::KilledBySignal(SIGABRT), "");
    // The console host's console in front counts as shown.
    set_console_shown(false);
    // The flag alone is enough: set_console_shown was just turned off, and console_shown still
    // answers true.
    console_flags |= CONSOLE_SHOWN;
    EXPECT_TRUE(console_shown());
    g_key = 0x91A;
    EXPECT_EXIT(press_any_key(), ::testing::KilledBySignal(SIGABRT), "");
    // Cleared by hand, because the base TearDown resets only the switch behind set_console_shown.
    console_flags &= ~CONSOLE_SHOWN;
}

}  // namespace
