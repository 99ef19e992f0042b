// The debugger's process-wide state, shared by its event handling, screen and history.
#pragma once

#include "vyn/debugger/debugger.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyn {
struct Task;
}

namespace vyn::debugger {

// Mode flags.
enum : uint32_t {
    MODE_ACTIVE    = 0x1,    // debugging is enabled
    MODE_STEP_INTO = 0x2,
    MODE_STEP_OVER = 0x4,
    MODE_RUN_TO    = 0x8,    // running to the cursor
    MODE_ANIMATE   = 0x10,
    MODE_IGNORE_BP = 0x20,   // run to the next "debug(on)" without breakpoints
    MODE_POLL      = 0x40,   // poll the keyboard for a break request
    MODE_BREAK     = 0x80,   // a break was requested
};

// A variable reported by an access event, for the data windows.
struct RecentVariable {
    const char* name;
    uint32_t    type;
    uint32_t    address;
};

struct Watch {
    std::string name;
    bool        on;
};

struct DebuggerState {
    bool         initialised = false;
    bool         history_off = false;
    bool         wanted_on_errors = false;
    uint32_t     break_on_errors = 0;   // as command 7 last set it
    bool         headless_logged = false;
    bool         history_saved = false;   // by Shift+F5: the close does not save again
    uint32_t     mode = 0;
    int32_t      over_count = 0;
    Task*        over_task = nullptr;
    StopPosition last_stop{};
    StopPosition last_line{};
    int32_t      options[OPT_COUNT] = {-1, -1, -1, -1};
    int32_t      stack_window = 0;   // 0 data stack, 1 return stack, 2 tasks
    int32_t      var_window = 0;     // 0 current function, 1 globals, 2 watch, 3 macros
    std::string  last_find;
    std::string  message_title;      // " Error " or " Warning " at an error stop
    std::string  message;
    std::vector<Watch>          watches;
    std::vector<RecentVariable> recent;
    std::vector<std::string>    edit_history;
    int64_t      heap_at_stop = 0;
    int64_t      own_bytes = 0;      // the debugger's own blocks
};

DebuggerState& state();

// The interactive loop at a stop: 0 continue, 1 abort the running script. Shift+F5 does not
// return.
uint32_t interactive_loop();
// Loads the file into the source window (at most 5 stay loaded): false when it cannot be read.
bool     source_show(const char* file);
void     screen_destroy();   // every window
// The sorted position list: the position of a code address, false when it lies outside.
bool     position_of_code(uint32_t code, StopPosition* out);

// Task saves name the line records in saved code through the debugger's line lists.
void saved_lines_install();

void history_load();
void history_save();

}  // namespace vyn::debugger
