/*
 * Switches the script debugger on and off and passes events to it. The supplied handlers wait in
 * g_handlers until an entry copies the first one into the error context; g_installed separately
 * records that a start has taken hold, and decides whether a stop or shutdown sends its event.
 * With no handler supplied, an event is answered with 0.
 */
#include "vyn/runtime/startup/debugger_entries.h"

#include <cstdint>

#include "vyn/runtime/error_context.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/startup/vyn_api.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

enum : std::uint32_t { STATE_RUNNING = 0x1, STATE_STEPPING = 0x2, STATE_CLOSING = 0x4 };

DebuggerHandlers g_handlers{};
bool             g_installed = false;
std::uint32_t    g_state = 0;
std::uint32_t    g_position[2] = {};

std::uint32_t send_(std::uint32_t event, std::uint32_t argument)
{
    return g_handlers.first ? g_handlers.first(event, argument) : 0;
}

// The handlers become the runtime's current ones.
bool install_()
{
    if (!g_handlers.first) return false;
    error_context().debugger_event = g_handlers.first;
    return true;
}

void uninstall_()
{
    error_context().debugger_event = nullptr;
    g_installed = false;
}

}  // namespace

DebuggerHandlers set_debugger_handlers(DebuggerHandlers handlers)
{
    DebuggerHandlers old = g_handlers;
    g_handlers = handlers;
    return old;
}

bool debugger_installed() { return g_installed; }

void debug_start()
{
    if (g_state & STATE_CLOSING) return;
    // Only an option below 1 is raised, so a higher setting is kept.
    if (debug_option() < 1) debug_option() = 1;
    if (!g_installed && install_()) {
        g_installed = true;
        if (console_shown()) send_(DEBUGGER_EVENT_OPEN, 0);
    }
    g_state = STATE_RUNNING | STATE_STEPPING;
    g_position[0] = g_position[1] = 0;
}

void debug_resume()
{
    // Cleared first, because debug_start returns at once while this bit is set.
    g_state &= ~STATE_CLOSING;
    debug_start();
}

void debug_stop()
{
    if (g_installed) {
        send_(DEBUGGER_EVENT_OPEN, 0);
        uninstall_();
    }
    g_state &= ~STATE_STEPPING;
    g_position[0] = g_position[1] = 0;
}

void debug_break()
{
    if (!debug_option() || vyn_shutting_down() || !install_()) return;
    // install_ alone leaves g_installed as it was, so debug_start can still do its first-time
    // opening. An answer of 2 skips the start and leaves the stepping state unchanged.
    if (send_(DEBUGGER_EVENT_BREAK, 0) != 2) debug_start();
}

void debug_stop_if_on()
{
    if (debug_option()) debug_stop();
}

std::uint32_t debug_notify(std::uint32_t event, std::uint32_t value) { return send_(event, value); }

void debug_print(const char* text)
{
    if (runtime_start_if_needed() || !install_()) return;
    send_(DEBUGGER_EVENT_PRINT, reinterpret_cast<std::uint32_t>(text));
}

int debugger_startup()
{
    // With no handler the answer is 0, and neither the machine flag nor the console is touched.
    if (!install_()) return 0;
    g_installed = true;
    int result = static_cast<int>(send_(DEBUGGER_EVENT_START, 0));
    debugger_task() = main_task();
    machine().flags |= MACHINE_DEBUG;
    set_console_shown(true);
    return result;
}

void debugger_shutdown()
{
    // The stop event goes only to an installed debugger; the state is reset in either case.
    if (g_installed) send_(DEBUGGER_EVENT_STOP, 0);
    uninstall_();
    g_state = 0;
    g_position[0] = g_position[1] = 0;
    machine().flags &= ~MACHINE_DEBUG;
}

}  // namespace vyn
