// What an error report reads of the running task and tells the debugger. The runtime lies below
// the machine, which owns tasks and the debug hook: the machine fills these cells when it starts.
#pragma once

#include <cstdint>

namespace vyn {

enum : std::uint32_t {
    DEBUG_EVENT_DISPLAY = 3,    // control of the debugger's display (argument 2: debugger wanted on errors)
    DEBUG_EVENT_ERROR   = 10,   // argument: the message text
    DEBUG_EVENT_WARNING = 11,
};

enum { LAST_FUNCTIONS_MAX = 12 };

struct ErrorContext {
    // While a script function executes: the current task's name (none for the main task) and the
    // function, a function record when record is set, else a word; false otherwise.
    bool (*running)(const char** task, std::uint32_t* function, bool* record) = nullptr;
    // The function records on the current task's return stack, innermost first, at most max.
    int (*last_functions)(std::uint32_t* functions, int max) = nullptr;
    // Throws an exception of the type (0: the built-in error type) with the value in the running
    // script, to its innermost try block (without one the machine reports it); false when no
    // script is running.
    bool (*throw_value)(std::uint32_t type, std::uint32_t value) = nullptr;
    // The type of text exceptions, whose value is the text; 0 until the type system names it.
    std::uint32_t string_error_type = 0;
    // The debugger's event function; its answer is the debugger's (1: abort the script).
    std::uint32_t (*debugger_event)(std::uint32_t event, std::uint32_t argument) = nullptr;
    int debugger_level = 0;   // 0: no debugger; 2 or more: every error goes to the debugger
};

ErrorContext& error_context();

// Tells the debugger of an event with a message: its event function when there is one, and the
// debugger output of the process while a debugger is attached.
void debugger_notify(std::uint32_t event, const char* message);

}  // namespace vyn
