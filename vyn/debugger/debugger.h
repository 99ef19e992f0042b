// The script debugger: its command dispatcher (the runtime's debugger entries), its event function
// (the machine's debug hook), breakpoints, stepping and the interactive loop on its console.
#pragma once

#include <cstdint>
#include <string>

namespace vyn::debugger {

inline constexpr const char* DEBUGGER_VERSION = "1.7.69";
inline constexpr const char* HISTORY_FILE = "vyn_deb.his";

// Commands of the dispatcher; other codes are events for the event function.
enum : uint32_t {
    CMD_INIT = 1, CMD_CLOSE = 2, CMD_SETTINGS = 3, CMD_HIDE = 4, CMD_TO_OUTPUT = 5, CMD_TO_DEBUGGER = 6,
    CMD_ERRORS = 7, CMD_ERROR_STOP = 8, CMD_DEBUG_ON = 9,
};

// Events of the event function.
enum : uint32_t {
    EV_ERROR = 10, EV_WARNING = 11, EV_ENTER = 16, EV_EXIT = 17, EV_DATA = 19, EV_ENTRY = 25,
    EV_LOCAL = 61, EV_LINE = 89,
};

uint32_t debugger_command(uint32_t command, uint32_t argument);
uint32_t debugger_event(uint32_t event, uint32_t argument);

// Gives the runtime's debugger entries the two functions above and the compiler's debug
// directives their hooks. The host calls it once before the script system starts.
void debugger_install();

// Whether stops may open the console and wait for keys: a terminal on standard output, or a
// screen put in place by the caller (tests). Without one, stops continue (logged once).
void debugger_set_interactive(bool on);
bool debugger_interactive();

// Options of the history file ("Options"); -1 is the default of each.
enum DebuggerOption { OPT_SWAP_SCREEN, OPT_DEBUG_ERR, OPT_SAVE_HIST, OPT_LOAD_HIST, OPT_COUNT };
int32_t& debugger_option(DebuggerOption option);

// The position a stop was made at: the source file (interned), its line and the function record.
struct StopPosition {
    const char* file;
    int32_t     line;
    uint32_t    function;
};
StopPosition debugger_last_stop();

// A file picked in the debugger with Alt+R (run it) or Ctrl+R (restart the script system, then
// run it): the running script ends with result 3, or 4 with the restart request, and the host
// takes the request (once) and runs the file.
bool debugger_take_run_request(std::string& file, bool& restart);

// Shift+F5 saves the history and ends the process with exit code -1 through this function (the
// terminal put back, the streams flushed); a test puts its own in place, and the stop then ends
// the running script with the exit request. None restores the default.
using DebuggerProcessEnd = void (*)(int code);
void debugger_set_process_end(DebuggerProcessEnd end);
bool         debugger_initialised();

}  // namespace vyn::debugger
