// The debugger's control entries: the debugger supplies two event handlers, which these entries
// install as the runtime's current handlers before use. Idle while no debugger has supplied them.
#pragma once

#include <cstdint>

namespace vyn {

using DebuggerHandler = std::uint32_t (*)(std::uint32_t event, std::uint32_t argument);
struct DebuggerHandlers {
    DebuggerHandler first;    // events 1 to 4, 9, 16, 17
    DebuggerHandler second;
};
DebuggerHandlers set_debugger_handlers(DebuggerHandlers handlers);

enum : std::uint32_t {
    DEBUGGER_EVENT_START = 1,
    DEBUGGER_EVENT_STOP  = 2,
    DEBUGGER_EVENT_PRINT = 3,
    DEBUGGER_EVENT_OPEN  = 4,    // open, and again: close
    DEBUGGER_EVENT_BREAK = 9,
};

void debug_start();
void debug_resume();
void debug_stop();
void debug_break();
void debug_stop_if_on();
std::uint32_t debug_notify(std::uint32_t event, std::uint32_t value);   // 16 or 17
void debug_print(const char* text);

// Start-up and shutdown: event 1 (its answer is start-up's result), event 2.
int  debugger_startup();
void debugger_shutdown();
bool debugger_installed();

}  // namespace vyn
