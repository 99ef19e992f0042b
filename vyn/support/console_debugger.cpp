/*
 * Takes the screen device for the debugger and hands it back. Setup and restore both test
 * DEBUGGER_SET_UP in the one record g_debugger, so a repeated call of either does nothing.
 * console_flags, shared with the console host, tells whether the screen driver still needs the
 * device. Window work goes through g_layer, whose null entries are skipped.
 */
#include "vyn/support/console_debugger.h"

#include "vyn/support/console_backend.h"
#include "vyn/support/console_host.h"

#include <cstdlib>

namespace {

DebuggerConsole    g_debugger{};
bool               g_exit_registered = false;
ConsoleWindowLayer g_layer{};

void restore_at_exit_() { debugger_console_restore(); }

// The titles are carried over the wipe, so a later setup can still show them.
void clear_record_()
{
    const char* system_title = g_debugger.system_title;
    const char* debugger_title = g_debugger.debugger_title;
    g_debugger = DebuggerConsole{};
    g_debugger.system_title = system_title;
    g_debugger.debugger_title = debugger_title;
}

}  // namespace

extern "C" {

DebuggerConsole* debugger_console(void) { return &g_debugger; }

void debugger_set_titles(const char* system_title, const char* debugger_title)
{
    g_debugger.system_title = system_title;
    g_debugger.debugger_title = debugger_title;
}

/*
==================
debugger_console_setup

The debugger's screen is the screen device taken in raw mode: the terminal's alternate screen,
under the debugger's title.
==================
*/
void debugger_console_setup(void)
{
    if (g_debugger.flags & DEBUGGER_SET_UP) return;
    if (console_missing()) {
        g_debugger.flags |= DEBUGGER_OWN_WINDOW;
        console_flags |= CONSOLE_PRESENT;
    }
    g_debugger.fill = ' ';
    g_debugger.attribute = 7;
    // Kept outside the record, which restore clears, so that a second setup does not register the
    // handler again.
    if (!g_exit_registered) {
        g_exit_registered = true;
        std::atexit(restore_at_exit_);
    }
    orvel::platform::TerminalBackend& backend = vyn::console::console_backend();
    if (g_debugger.debugger_title) backend.set_title(g_debugger.debugger_title);
    // A device that the program already started is only switched over to the debugger's screen.
    if (!backend.started()) backend.start();
    else backend.select_own_screen(false);
    g_debugger.screen = 1;
    g_debugger.flags |= DEBUGGER_SCREEN_ON | DEBUGGER_SET_UP | DEBUGGER_CURSOR_SHOWN | DEBUGGER_IN_FRONT;
    console_flags &= ~(CONSOLE_OWN_SCREEN | CONSOLE_SHOWN);
}

void debugger_console_restore(void)
{
    if (!(g_debugger.flags & DEBUGGER_SET_UP)) return;
    orvel::platform::TerminalBackend& backend = vyn::console::console_backend();
    backend.select_own_screen(true);
    console_flags |= CONSOLE_OWN_SCREEN;
    // The debugger's screen goes unless the screen driver still draws on the device.
    if (g_debugger.screen > 0 && !(console_flags & CONSOLE_SCREEN_ON)) backend.stop();
    // Comes last because the test above reads the screen field; with DEBUGGER_SET_UP gone, the
    // handler at exit finds nothing to undo.
    clear_record_();
}

void debugger_leave_window(void* window)
{
    const uint32_t up = DEBUGGER_IN_FRONT | DEBUGGER_SET_UP | DEBUGGER_OWN_WINDOW;
    // All three bits must be set. The call clears DEBUGGER_IN_FRONT at its end, so a second one
    // returns here.
    if ((g_debugger.flags & up) != up) return;
    void* own = g_debugger.window > 0 ? reinterpret_cast<void*>(intptr_t(g_debugger.window)) : nullptr;
    void* console = g_layer.console_window ? g_layer.console_window() : nullptr;
    if (g_layer.minimize) {
        if (own) g_layer.minimize(own);
        if (console && console != own) g_layer.minimize(console);
    }
    void* target = window ? window : (g_layer.next_window && own ? g_layer.next_window(own) : nullptr);
    if (target && g_layer.show) g_layer.show(target);
    g_debugger.flags &= ~DEBUGGER_IN_FRONT;
    console_flags &= ~CONSOLE_SHOWN;
}

int32_t console_set_autoscroll(int32_t on)
{
    // Gives the flag bit itself, 0x10000 or 0, which can be passed back in to restore the setting.
    int32_t previous = console_flags & CONSOLE_AUTOSCROLL;
    if (on) console_flags |= CONSOLE_AUTOSCROLL;
    else console_flags &= ~CONSOLE_AUTOSCROLL;
    return previous;
}

void debugger_set_window_layer(const ConsoleWindowLayer* layer)
{
    g_layer = layer ? *layer : ConsoleWindowLayer{};
}

void debugger_console_reset(void)
{
    // Gives no screen back, and g_exit_registered stays set because the handler remains registered
    // with atexit.
    g_debugger = DebuggerConsole{};
    g_layer = ConsoleWindowLayer{};
}

}  // extern "C"
