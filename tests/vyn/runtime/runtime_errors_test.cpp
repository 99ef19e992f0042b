/*
 * Raises errors, warnings and breaks and checks what becomes of them: the report's text arrives in
 * g_host or in a log file, and run_guarded hands back the code the failure unwound with, or 0 when
 * nothing unwound. Installing compiling services turns the same reports into compile errors with a
 * file and line in front. Services, hooks, machine flags and error state are shared by the whole
 * process, so tests that loop over cases reset what the previous case left before raising the next
 * error.
 */
#include "tests/vyn/runtime/error_fixture.h"

#include <cstdio>

#include "vyn/runtime/word_maker.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class RuntimeErrors : public ErrorTest {};

std::string read_(const char* name) { return read_file(name); }

}  // namespace

TEST_F(RuntimeErrors, MessagesOfCodes)
{
    struct Case { int code; std::uint32_t arg; const char* text; };
    // The argument of -110 is a difference in bytes: 4 / 4 is 1 element more, -8 / 4 is 2 elements
    // less. For -16 the argument picks between a text of its own and the bare number.
    const Case cases[] = {
        {-110, 4, "error R0110: return data stack has 1 element more than declared."},
        {-110, static_cast<std::uint32_t>(-8), "error R0110: return data stack has 2 elements less than declared."},
        {-69, 0, "error R0069: NULL pointer"},
        {-16, static_cast<std::uint32_t>(-17), "error R0016: file not found"},
        {-16, 2, "error R0016: I/O error 2"},
        {-999, 0, "error R0999: unknown error"},
        {-130, 0, "error R0130: expected name of class"},
        {-71, 0, "error R0071: division by zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Messages pile up in g_host, so it is emptied first; a size of 1 then shows that each
        // failure is reported exactly once.
        g_host.clear();
        EXPECT_EQ(run_guarded([&] { vyn_fail(c.code, c.arg); }), c.code);
        ASSERT_EQ(g_host.size(), 1u);
        EXPECT_EQ(g_host[0], c.text);
        EXPECT_FALSE(error_state().fatal);
    }
}

TEST_F(RuntimeErrors, ArgumentsAndTheCompileTimePrefix)
{
    CompilingServices compiling;
    set_compiler_services(&compiling);
    EXPECT_EQ(run_guarded([] { vyn_fail(-115); }), -115);
    // The quiet form still reaches the host, which is why three failures leave three messages.
    EXPECT_EQ(run_guarded([] { vyn_fail_quiet(-137, "42"); }), -137);
    EXPECT_EQ(run_guarded([] { vyn_fail(-131, "int"); }), -131);
    ASSERT_EQ(g_host.size(), 3u);
    EXPECT_EQ(g_host[0], "maps/intro.vy(12) : error C0115: expected '}'");
    EXPECT_EQ(g_host[1], "maps/intro.vy(12) : error C0137: expected identifier, found \"42\"");
    EXPECT_EQ(g_host[2], "maps/intro.vy(12) : error C0131: expected name of type, found 'int'");
}

TEST_F(RuntimeErrors, CompileErrorsShowTheirSourceLine)
{
    {
        std::ofstream src("unit.vy", std::ios::binary);
        src << "int a;\r\nint b;\r\rx\n\tif (a) {\n}\n";
    }
    CompilingServices compiling;
    compiling.file_ = "unit.vy";
    set_compiler_services(&compiling);
    struct Case { int line; const char* shown; };
    const Case cases[] = {
        {1, "\nint a;"}, {2, "\nint b;"}, {3, ""}, {4, "\nx"}, {5, "\n        if (a) {"}, {9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        compiling.line_ = c.line;
        g_host.clear();
        run_guarded([] { vyn_fail(-115); });
        ASSERT_EQ(g_host.size(), 1u);
        EXPECT_EQ(g_host[0], "unit.vy(" + std::to_string(c.line) + ") : error C0115: expected '}'" + c.shown);
    }
}

TEST_F(RuntimeErrors, LaterErrorsAreReportedNormallyAndReachTheSystemLog)
{
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run_guarded([] { vyn_fail(-69); }), -69);
    machine().result = 0;
    EXPECT_EQ(run_guarded([] { vyn_error("lost %d", 7); }), VYN_ERR_UNWOUND);   // result 0 unwinds as -101
    ASSERT_EQ(g_host.size(), 4u);
    EXPECT_EQ(g_host[3], "error R0101: lost 7");
    EXPECT_FALSE(error_state().fatal);
    // The log holds the same texts as the host, in the same order, each ended by a newline.
    std::string log = read_("vyn_sys.log");
    EXPECT_EQ(log, "error R0069: NULL pointer\nerror R0069: NULL pointer\nerror R0069: NULL pointer\n"
                   "error R0101: lost 7\n");
}

TEST_F(RuntimeErrors, NestedGuardsUnwindToTheInnermostThenTheOuter)
{
    ErrorGuard outer;
    // The guard's condition is left twice, first with 0 and later with the failing code. This
    // variable is written in between, so it is volatile to keep its value across the jump.
    volatile int inner_code = 0;
    if (int code = VYN_GUARD(GUARD_RUN, outer)) {
        EXPECT_EQ(inner_code, -71);
        EXPECT_EQ(code, -254);
    } else {
        // This inner guard takes -71 and is gone when the call returns, so the next failure finds
        // the outer guard.
        inner_code = run_guarded([] { vyn_fail(-71); });
        vyn_fail(-254);
        ADD_FAILURE() << "the report returned";
    }
    EXPECT_EQ(vyn_guard(GUARD_RUN), nullptr);
}

TEST_F(RuntimeErrors, ACatchFunctionThatAnswersZeroSwallowsTheError)
{
    // The catch function receives the finished message as a cell. Its 0 makes vyn_fail return 0 to
    // its caller, so nothing unwinds and the host is never told.
    set_catch_function([](int kind, std::uint32_t value) {
        EXPECT_EQ(kind, 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(value), "error R0071: division by zero");
        return 0;
    });
    EXPECT_EQ(run_guarded([] { EXPECT_EQ(vyn_fail(-71), 0); }), 0);
    EXPECT_FALSE(error_state().fatal);
    EXPECT_TRUE(g_host.empty());
}

TEST_F(RuntimeErrors, WarningsNeverWaitAndStayQuietWhenOff)
{
    CompilingServices compiling;
    set_compiler_services(&compiling);
    compiling.warn = 0;
    // Warnings are raised outside run_guarded here, since they return 0 to the caller instead of
    // unwinding.
    EXPECT_EQ(vyn_warning("unused %s", "x"), 0);
    EXPECT_TRUE(g_host.empty());
    compiling.warn = 0xB20;
    set_warning_function(nullptr);   // not taken by the host: printed, and no key is awaited
    EXPECT_EQ(vyn_warning("unused %s", "x"), 0);
    EXPECT_EQ(read_("vyn_sys.log"), "maps/intro.vy(12) : warning W0001: unused x\n");
}

TEST_F(RuntimeErrors, NoMemoryIsReportedWithoutTheHeap)
{
    EXPECT_EQ(run_guarded([] { vyn_no_memory(); }), -2);
    ASSERT_EQ(g_host.size(), 1u);
    EXPECT_EQ(g_host[0], "error R0002: no memory");
}

TEST_F(RuntimeErrors, AnAllocationTooLargeForTheHeapRaisesNoMemory)
{
    EXPECT_EQ(run_guarded([] { mem_alloc_chk(0x7FFFFFF0u); }), -2);
    // The small block is valid, so only the growth can fail, and it must fail by raising -2 as the
    // plain allocation does, not by answering null.
    EXPECT_EQ(run_guarded([] { mem_realloc(mem_alloc_chk(8), 0x7FFFFFF0u); }), -2);
    ASSERT_EQ(g_host.size(), 2u);
    EXPECT_EQ(g_host[1], "error R0002: no memory");
    // The heap goes on serving after the report.
    EXPECT_NE(mem_alloc_chk(64), nullptr);
}

TEST_F(RuntimeErrors, LogsAreMadeInTheWorkingFolder)
{
    user_log_printf("a b %d\n", 5);
    syslog_printf("x\n");
    EXPECT_EQ(read_("vyn_usr.log"), "a b 5\n");
    EXPECT_EQ(read_("vyn_sys.log"), "x\n");
}

namespace {
// The start-up hooks capture nothing and reach the test through these globals.
int  g_starts = 0;
bool g_started = false;
}  // namespace

TEST_F(RuntimeErrors, SysPrintfStartsTheRuntimeFirst)
{
    // The first hook answers whether the runtime is up, the second brings it up. The second logs a
    // line of its own, so the log shows that it ran before the text of sys_printf.
    RuntimeStartup old = set_runtime_startup({[] { return g_started; }, [] {
                                                  ++g_starts;
                                                  syslog_printf("started\n");
                                                  g_started = true;
                                                  return 0;
                                              }});
    struct Case {
        bool        started, starting;
        int         starts;
        const char* log;
    };
    const Case cases[] = {
        {false, false, 1, "started\nsys 1\n"},
        {true, false, 0, "sys 1\n"},
        {false, true, 0, "sys 1\n"},   // the start-up itself prints
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        // The log is closed before it is removed, so the next print makes a new file and each case
        // reads only its own lines.
        logs_close();
        std::remove("vyn_sys.log");
        g_starts = 0;
        g_started = c.started;
        // While the start-up is under way, a print must not call it again even though it is not
        // yet started, or a start-up that prints would recurse without end.
        error_state().starting = c.starting;
        testing::internal::CaptureStdout();
        sys_printf("sys %d\n", 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "sys 1\n");
        EXPECT_EQ(read_("vyn_sys.log"), c.log);
        EXPECT_EQ(g_starts, c.starts);
    }
    error_state().starting = false;
    set_runtime_startup(old);
}

// A console break met while unwinding: with debugging on and a debugger that takes errors, the
// break is cleared and execution goes on; otherwise the unwinding goes on with -101.
TEST_F(RuntimeErrors, ABreakWhileUnwindingGoesOnOnlyUnderTheDebugger)
{
    struct Case { bool debug; int level; bool reporting; int result; bool still_pending; };
    const Case cases[] = {
        {true, 1, false, 0, false},
        {true, 0, true, VYN_ERR_UNWOUND, true},
        {false, 1, false, VYN_ERR_UNWOUND, true},
    };
    CompilingServices compiling;
    set_compiler_services(&compiling);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        machine().flags = c.debug ? std::uint32_t(MACHINE_DEBUG) : 0u;
        error_context().debugger_level = c.level;
        compiling.reporting = c.reporting;
        // Set again for each case, because the first one clears it.
        error_state().break_pending = true;
        EXPECT_EQ(run_guarded([] { abort_to_guard(); }), c.result);
        EXPECT_EQ(error_state().break_pending, c.still_pending);
    }
    // The last case leaves the break pending, and it would otherwise reach whatever test runs
    // next.
    error_state().break_pending = false;
    machine().flags = 0;
}

TEST_F(RuntimeErrors, AnErrorWithoutAnyGuardEndsTheProcess)
{
    // The call runs in a child process, so the test program survives the exit; the text is matched
    // against the child's stderr.
    EXPECT_EXIT(vyn_fail(-69), ::testing::ExitedWithCode(255), "VYN-system called another time");
}
