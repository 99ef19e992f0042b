// The debugger's command dispatcher, its event function and the stop decision.
#include "vyn/debugger/breakpoints.h"
#include "vyn/debugger/debugger_console.h"
#include "vyn/debugger/debugger_internal.h"

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/source/directives.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/runtime/error_context.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/system_words.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/support/console_backend.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/runtime/startup/debugger_entries.h"
#include "vyn/runtime/startup/vyn_api.h"
#include "vyn/support/console_backend.h"
#include "vyn/support/console_debugger.h"
#include "vyn/support/console_keys.h"
#include "vyn/support/console_mouse.h"

#include <cstdlib>
#include <cstring>

namespace vyn::debugger {

namespace {

DebuggerState g_state;
bool          g_interactive_forced = false;

bool same_position_(const StopPosition& a, const StopPosition& b)
{
    return a.line == b.line && a.file == b.file && a.line;
}

// The position of a line event: the compiler's line record (its source file and line).
StopPosition line_position_(uint32_t record)
{
    StopPosition p{};
    if (record <= 0x100000) return p;
    const auto* line = reinterpret_cast<const LineRecord*>(uintptr_t(record));
    if (!line->source || line->line < 1) return p;
    p.file = line->source->name;
    p.line = line->line;
    Task* task = current_task();
    p.function = task ? task->fnc_word : 0;
    return p;
}

// Where the running script is: the last line event, else the position list's entry for the
// current location.
StopPosition current_position_()
{
    DebuggerState& s = g_state;
    if (s.last_line.line) return s.last_line;
    StopPosition p{};
    position_of_code(vyn_current_location, &p);
    return p;
}

bool access_event_(uint32_t event)
{
    switch (event) {
    case 19: case 23: case 24: case 26: case 27: case 29: case 52: case 61: case 86: case 95: return true;
    default: return false;
    }
}

bool entry_event_(uint32_t event) { return event == EV_ENTER || event == EV_ENTRY || event == 20 || event == 21; }

// A word made with a data cell (its code loads the cell: mov edx, cell) whose cell is the one asked.
int data_cell_is_(WordRecord* w, void* cell)
{
    bool made = w->code > 0x100000 && *reinterpret_cast<const uint8_t*>(uintptr_t(w->code)) == 0xBA;
    return made && word_data_cell(w) == *static_cast<uint32_t*>(cell) ? 0 : -4;
}

void remember_access_(uint32_t event, uint32_t argument)
{
    // Event 19's variable is the word whose data cell is the argument (the cell holds the
    // variable's address); the others name slots the frame walk shows.
    if (event != EV_DATA || argument <= 0x100000) return;
    uint32_t address = *reinterpret_cast<const uint32_t*>(uintptr_t(argument));
    auto& recent = g_state.recent;
    for (const RecentVariable& v : recent)
        if (v.address == address) return;
    WordRecord* w = vocabularies_find_if(&data_cell_is_, &argument);
    if (!w || w->data <= 0x100000) return;
    if (recent.size() >= 20) recent.erase(recent.begin());
    recent.push_back({word_name(w), w->data, address});
}

// While polling, a key pressed by a line: debugging restarts in single steps (this line stops);
// a break key (Escape, Tab, Alt+D, the break) also requests a break.
bool break_key_pending_()
{
    DebuggerState& s = g_state;
    if (!(s.mode & MODE_POLL) || !debugger_interactive()) return false;
    int32_t key = read_input_event();
    if (!key) return false;
    s.mode = (s.mode & MODE_POLL) | MODE_ACTIVE | MODE_STEP_INTO;
    if (key == 27 || key == 9 || key == 0x244 || key == KEY_BREAK) s.mode |= MODE_BREAK;
    return true;
}

void log_headless_once_()
{
    if (g_state.headless_logged) return;
    g_state.headless_logged = true;
    syslog_printf("debugger: no terminal, stops continue\n");
}

/*
==================
stop_

Remembers the position, shows its source and runs the interactive loop. Without a terminal the
debugger never opens or waits.
==================
*/
uint32_t stop_(const StopPosition& at)
{
    DebuggerState& s = g_state;
    s.last_stop = at;
    debugger_task() = current_task();   // the stopped task; the engine forgets it when the task goes
    breakpoints_clear_temporary();
    s.mode &= ~(MODE_RUN_TO | MODE_BREAK);
    if (!debugger_interactive()) {
        log_headless_once_();
        s.mode &= ~(MODE_STEP_INTO | MODE_STEP_OVER | MODE_ANIMATE);
        return 0;
    }
    if (at.file && !source_show(at.file)) return 1;
    uint32_t result = interactive_loop();
    if (s.mode) s.mode |= MODE_POLL;   // shown once: a break key stops the running script
    // The program's screen while it runs, unless "SwapScreen" is 0.
    if (s.options[OPT_SWAP_SCREEN] != 0) console_to_output();
    s.heap_at_stop = heap_stats().in_use;
    s.message_title.clear();
    s.message.clear();
    return result;
}

uint32_t error_stop_(uint32_t event, uint32_t argument)
{
    DebuggerState& s = g_state;
    if (s.options[OPT_DEBUG_ERR] == 0) return 0;
    s.mode |= MODE_ACTIVE;
    s.message_title = event == EV_ERROR ? " Error " : " Warning ";
    s.message = argument > 0x100000 ? reinterpret_cast<const char*>(uintptr_t(argument)) : "";
    return stop_(current_position_());
}

/*
==================
command_debug_on_

A "debug(on)" statement: stops where the script is, unless the line's "debug(on)" breakpoint is
switched off (answer 2: debugging does not start).
==================
*/
uint32_t command_debug_on_()
{
    DebuggerState& s = g_state;
    StopPosition at = current_position_();
    int32_t bp = at.line ? breakpoint_find(at.file, at.line) : -1;
    const Breakpoint* b = breakpoint(bp);
    if (b && b->line == at.line && (b->state & BP_MARKED) && (b->state & BP_INACTIVE)) {
        if ((s.mode & MODE_POLL) && (console_state_flags() & CONSOLE_DEBUGGER_ON)) console_to_output();
        return 2;
    }
    s.mode = (s.mode & ~(MODE_STEP_OVER | MODE_RUN_TO | MODE_ANIMATE | MODE_IGNORE_BP)) | MODE_ACTIVE;
    s.last_stop = {};
    return stop_(at);
}

// The debugger's own memory: blocks with their size in front, counted in own_bytes.
void* counted_alloc_(size_t size)
{
    auto* block = static_cast<uint64_t*>(std::malloc(size + 8));
    if (!block) return nullptr;
    *block = size;
    g_state.own_bytes += int64_t(size);
    return block + 1;
}

void counted_free_(void* p)
{
    if (!p) return;
    auto* block = static_cast<uint64_t*>(p) - 1;
    g_state.own_bytes -= int64_t(*block);
    std::free(block);
}

void* counted_realloc_(void* p, size_t size)
{
    if (!p) return counted_alloc_(size);
    auto* block = static_cast<uint64_t*>(p) - 1;
    uint64_t old = *block;
    auto* grown = static_cast<uint64_t*>(std::realloc(block, size + 8));
    if (!grown) return nullptr;
    *grown = size;
    g_state.own_bytes += int64_t(size) - int64_t(old);
    return grown + 1;
}

const ConsoleAllocHooks kCountingHooks = {&counted_alloc_, &counted_realloc_, &counted_free_};

void init_()
{
    DebuggerState& s = g_state;
    if (s.initialised) return;
    s.initialised = true;
    s.mode = debug_option() ? uint32_t(MODE_ACTIVE) : 0u;   // breakpoints count from the start
    s.recent.clear();
    s.watches.clear();
    breakpoints_clear();
    hook_set(&debugger_event);
    debugger_set_titles("VYN System.  Version1.7.69.  Orvel", "VYN Debugger.  Version1.7.69.  Orvel");
    if (error_context().debugger_level < 1) error_context().debugger_level = 1;   // a debugger is there
    console_set_alloc_hooks(&kCountingHooks);
    if (!s.history_off) history_load();
}

// Events and stops initialise a debugger that was not started, never while the runtime shuts
// down: whether the debug level lets the debugger handle them.
bool init_if_wanted_()
{
    if (!g_state.initialised && vyn_shutting_down()) return false;
    init_();   // also at debug level 0, where nothing else happens
    return debug_option() != 0;
}

void close_(uint32_t argument)
{
    DebuggerState& s = g_state;
    if (!s.initialised) return;
    // Without a terminal nobody could have changed the history: the file stays as it was.
    if (!s.history_off && !s.history_saved && debugger_interactive()) history_save();
    screen_destroy();
    if (debugger_interactive()) vyn::console::console_backend().keys_at_once(false);
    console_set_alloc_hooks(nullptr);   // every window is gone: its blocks were counted ones
    breakpoints_clear();
    if (hook_get() == &debugger_event) hook_clear();
    error_context().debugger_level = 0;
    bool history_off = s.history_off;
    s = DebuggerState{};
    s.history_off = history_off;
    if (argument == 0) {   // the console goes too: the program's screen comes back
        debugger_console_restore();
        console_reset();
    }
}

// "debug(0)" stops debugging; any other value is a "debug(on)" point.
void debug_level_(int32_t level)
{
    if (level) {
        debug_break();
        return;
    }
    g_state.mode &= MODE_POLL;
    debug_stop();
}

void debug_on_() { debug_break(); }

void directive_enter_(int) { debug_break(); }

// Debug compilation ("#option debug(on)", "#pragma debug(on)"): the script wants the debugger.
void directive_on_()
{
    if (debug_option() < 1) debug_option() = 1;
    debug_start();   // installed: the runtime's shutdown closes the debugger (saving its history)
    init_();
    g_state.mode |= MODE_ACTIVE;
}

}  // namespace

DebuggerState& state() { return g_state; }

int32_t& debugger_option(DebuggerOption option) { return g_state.options[option]; }
StopPosition debugger_last_stop() { return g_state.last_stop; }
bool debugger_initialised() { return g_state.initialised; }

void debugger_set_interactive(bool on) { g_interactive_forced = on; }
bool debugger_interactive() { return g_interactive_forced || vyn::console::console_backend_is_terminal(); }

/*
==================
debugger_command
==================
*/
uint32_t debugger_command(uint32_t command, uint32_t argument)
{
    DebuggerState& s = g_state;
    switch (command) {
    case CMD_INIT: init_(); return 0;
    case CMD_CLOSE: close_(argument); return 0;
    case CMD_SETTINGS:
        if (argument == 1) s.history_off = true;
        if (argument == 2) {
            s.wanted_on_errors = true;
            error_context().debugger_level = 2;   // every error goes to the debugger
        }
        return 0;
    case CMD_HIDE:
        if (console_state_flags() & CONSOLE_DEBUGGER_ON) {
            console_to_output();
            console_hide();
        }
        return 0;
    case CMD_TO_OUTPUT: {
        bool shown = console_state_flags() & CONSOLE_DEBUGGER_ON;
        if (shown) console_to_output();
        return shown;
    }
    case CMD_TO_DEBUGGER:
        if (argument && debugger_interactive()) console_to_debugger();
        return 0;
    case CMD_ERRORS: {
        uint32_t old = s.break_on_errors;
        s.break_on_errors = argument;
        return old;
    }
    case CMD_ERROR_STOP: return init_if_wanted_() ? error_stop_(EV_ERROR, argument) : 0;
    case CMD_DEBUG_ON: return init_if_wanted_() ? command_debug_on_() : 2;
    default: return debugger_event(command, argument);
    }
}

/*
==================
debugger_event

The stop decision: a task whose debugging is off never stops; stepping over counts the calls of
the stepped task; breakpoints are not consulted while stepping into (every line stops anyway); a
breakpoint stops each time its line's statement runs; a step does not stop again at the position
of the last stop.
==================
*/
uint32_t debugger_event(uint32_t event, uint32_t argument)
{
    DebuggerState& s = g_state;
    if (event == CMD_CLOSE) return debugger_command(CMD_CLOSE, argument);
    if (!init_if_wanted_()) return 0;
    if (event == EV_ERROR || event == EV_WARNING) return error_stop_(event, argument);
    bool line_event = event == EV_LINE;
    StopPosition at = line_event ? line_position_(argument) : StopPosition{};
    bool key_pending = line_event && break_key_pending_();
    Task* task = current_task();
    if ((!key_pending && task && (task->flags & TASK_DEBUG_OFF)) || !(s.mode & MODE_ACTIVE)) {
        if (line_event && at.line) s.last_line = at;
        return 0;
    }
    if (s.mode & MODE_STEP_OVER) {
        if (!s.over_task) s.over_task = task;
        if (task == s.over_task) {
            if (entry_event_(event)) ++s.over_count;
            else if (event == EV_EXIT && s.over_count > 0) --s.over_count;
        }
        if (task != s.over_task || s.over_count > 0) {
            if (line_event && at.line) s.last_line = at;
            return 0;
        }
    }
    StopPosition here = at.line ? at : current_position_();
    if (!(s.mode & (MODE_STEP_INTO | MODE_IGNORE_BP)) && here.line) {
        int32_t hit = breakpoint_hit(here.file, here.line);
        if (hit >= 0) {
            uint32_t state = breakpoint(hit)->state;
            bool debug_on_point = (state & BP_MARKED) && (state & BP_ACTIVE) && !(state & BP_NOT_SAVED);
            // A statement reached again (a loop's next pass) stops again; other events of the
            // line stopped at do not.
            if (!debug_on_point && (line_event || !same_position_(here, s.last_stop))) {
                s.mode &= ~(MODE_STEP_OVER | MODE_RUN_TO);
                s.over_count = 0;
                s.over_task = nullptr;
                if (line_event) s.last_line = at;
                return stop_(here);
            }
        }
    }
    if (line_event && at.line) s.last_line = at;
    if (access_event_(event)) remember_access_(event, argument);
    if (!here.line || same_position_(here, s.last_stop)) return 0;
    // Steps stop where a statement or a function body begins, not at an exit or an access.
    bool step_point = line_event || event == EV_ENTRY;
    if (step_point && (s.mode & (MODE_STEP_INTO | MODE_STEP_OVER | MODE_ANIMATE))) return stop_(here);
    return 0;
}

void debugger_install()
{
    set_debugger_handlers({&debugger_command, &debugger_event});
    set_debug_word_hooks({&debug_level_, &debug_on_});
    set_debug_hooks({&directive_on_, nullptr, &directive_enter_});
    saved_lines_install();
}

}  // namespace vyn::debugger
