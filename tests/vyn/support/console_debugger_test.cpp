/*
 * Takes the debugger's console through setup, leaving and restore on a memory terminal. The tests
 * judge each step by the escape sequences written, the state flags and the number of calls to a
 * window layer. Setup has to come first, since leaving and restoring act only on a console that is
 * set up.
 */
#include "tests/vyn/support/console_fixture.h"

namespace {

class DebuggerWindow : public orvel::test::ConsoleFixture {};

int g_minimized = 0, g_shown = 0;
void minimize_(void*) { ++g_minimized; }
void show_(void*) { ++g_shown; }

TEST_F(DebuggerWindow, AutoscrollGivesThePreviousState)
{
    EXPECT_EQ(console_set_autoscroll(5), 0);
    // The previous state comes back as 0x10000 and not as the 5 that was passed in.
    EXPECT_EQ(console_set_autoscroll(0), 0x10000);
    EXPECT_FALSE(console_flags & CONSOLE_AUTOSCROLL);
}

TEST_F(DebuggerWindow, SetUpTakesTheSecondScreenUnderTheDebuggersTitle)
{
    debugger_set_titles("Vyn 1.0", "Vyn debugger");
    // Drops earlier output, so the searches below see only what setup writes.
    memory->take_output();
    debugger_console_setup();
    std::string out = memory->take_output();
    EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(out.find("\x1b]0;Vyn debugger\a"), std::string::npos);
    DebuggerConsole* d = debugger_console();
    EXPECT_EQ(d->flags & (DEBUGGER_SET_UP | DEBUGGER_SCREEN_ON | DEBUGGER_IN_FRONT),
              DEBUGGER_SET_UP | DEBUGGER_SCREEN_ON | DEBUGGER_IN_FRONT);
    // The program gives up its own screen while the debugger holds the terminal, and gets it back
    // on restore.
    EXPECT_FALSE(console_flags & CONSOLE_OWN_SCREEN);
    EXPECT_EQ(d->attribute, 7);
    EXPECT_TRUE(memory->started());

    debugger_console_restore();
    EXPECT_NE(memory->take_output().find("\x1b[?1049l"), std::string::npos);
    EXPECT_FALSE(memory->started());
    EXPECT_EQ(d->flags, 0u);
    EXPECT_STREQ(d->debugger_title, "Vyn debugger");   // the titles stay
    EXPECT_TRUE(console_flags & CONSOLE_OWN_SCREEN);
}

TEST_F(DebuggerWindow, RestoreAndLeaveDoNothingWhenNotSetUp)
{
    ConsoleWindowLayer layer{minimize_, show_, nullptr, nullptr};
    debugger_set_window_layer(&layer);
    // The counters are globals shared by the tests, so each test that reads them zeroes them
    // first.
    g_minimized = g_shown = 0;
    debugger_console_restore();
    EXPECT_EQ(memory->take_output(), "");
    debugger_console_setup();
    debugger_console_restore();
    memory->take_output();
    debugger_console_restore();
    EXPECT_EQ(memory->take_output(), "");
    int window = 0;
    debugger_leave_window(&window);
    EXPECT_EQ(g_shown, 0);
}

TEST_F(DebuggerWindow, LeaveHandsTheScreenToTheWindowOnlyInWindowMode)
{
    ConsoleWindowLayer layer{minimize_, show_, nullptr, nullptr};
    debugger_set_window_layer(&layer);
    g_minimized = g_shown = 0;
    int window = 0;
    debugger_console_setup();   // the tests have a console of their own
    debugger_leave_window(&window);
    EXPECT_EQ(g_shown, 0);
    EXPECT_TRUE(debugger_console()->flags & DEBUGGER_IN_FRONT);
    debugger_console_restore();

    // The window is set before setup, because setup settles whether the debugger has a window of
    // its own.
    console_set_window(&window);   // a window program: no console of its own
    debugger_console_setup();
    ASSERT_TRUE(debugger_console()->flags & DEBUGGER_OWN_WINDOW);
    debugger_leave_window(&window);
    EXPECT_EQ(g_shown, 1);
    EXPECT_FALSE(debugger_console()->flags & DEBUGGER_IN_FRONT);
    // The debugger is no longer in front, so a second leave does not show the window again.
    debugger_leave_window(&window);
    EXPECT_EQ(g_shown, 1);
    debugger_console_restore();
}

}  // namespace
