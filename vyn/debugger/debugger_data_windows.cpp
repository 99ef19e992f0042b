// The contents of the debugger's data, stack, task and memory windows at a stop.
#include "vyn/debugger/breakpoints.h"
#include "vyn/debugger/debugger_console.h"
#include "vyn/debugger/debugger_internal.h"
#include "vyn/debugger/debugger_screen_parts.h"
#include "vyn/debugger/text_window.h"
#include "vyn/debugger/variable_lines.h"

#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/call_release.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_printing.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_conversions.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/support/console_keyboard.h"
#include "vyn/support/console_keys.h"
#include "vyn/support/console_mouse.h"
#include "vyn/support/rx_codepage.h"

#include "platform/files.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace vyn::debugger {

namespace {

// Global variables of the dictionary (kinds 1 and 3 with a type), sorted by name.
using GlobalLine = VariableLine;
// Called by vocabularies_find_if for the dictionary's words; it uses the walk only to gather lines
// into the vector behind context. The word's data is the variable's type, and its data cell holds
// the address of the value.
int collect_global_(WordRecord* w, void* context)
{
    uint32_t kind = w->flags & WORD_KIND_MASK;
    // The address takes two steps, first the word's data cell, then what that cell holds. Zero at
    // either step marks a word that gives no line, so words of other kinds are dropped by the test
    // on address below.
    uint32_t cell = (kind == 1 || kind == 3) && w->data > 0x100000 ? word_data_cell(w) : 0;
    uint32_t address = cell ? *reinterpret_cast<const uint32_t*>(uintptr_t(cell)) : 0;
    const char* stored = word_name(w);
    if (address > 0x100000 && stored && *stored) {
        // A static member's word ("$member$$Class$") shows as "Class::member".
        std::string name = stored[0] == '$' ? demangle_function_name(stored, 0) : stored;
        char line[600];
        format_variable(line, sizeof line, name.c_str(), w->data, reinterpret_cast<const void*>(uintptr_t(address)));
        static_cast<std::vector<GlobalLine>*>(context)->push_back({name, line, w->data, address});
    }
    return -4;   // no match: the walk goes on
}


// A cell of the machine stack, false outside it.
bool stack_cell_(uint32_t at, int32_t* value)
{
    // The cell must lie whole inside the stack and on a multiple of 4: the cell at vyn_mstack_high
    // - 4 is the last one read. On false the value is left as it was, so callers must test the
    // result before using it.
    if (at < vyn_mstack_low || at + 4 > vyn_mstack_high || (at & 3)) return false;
    *value = *reinterpret_cast<const int32_t*>(uintptr_t(at));
    return true;
}

void add_task_(std::vector<Task*>& tasks, Task* t)
{
    // Keeps the order in which tasks were first met and drops null and repeats, since the same
    // task can be reached as main task, current task and list member.
    if (t && std::find(tasks.begin(), tasks.end(), t) == tasks.end()) tasks.push_back(t);
}

// A macro line: the name, "($1, ..., $n)" for n parameters, a blank and the body, in which a
// parameter shows as "$n", pasting as " ## " and a double quote with a backslash before it; the
// body is cut after 1022 characters.
std::string macro_line_(const IdentRecord* r)
{
    std::string line = r->name ? r->name : "";
    char part[16];
    for (uint32_t i = 1; i <= r->data && i <= 32; ++i) {
        std::snprintf(part, sizeof part, i == 1 ? "($%u" : ", $%u", i);
        line += part;
    }
    if (r->data) line += ")";
    line += ' ';
    const char* body = reinterpret_cast<const char*>(uintptr_t(r->value));
    std::string shown;
    for (size_t i = 0; body && body[i] && shown.size() < 1022; ++i) {
        unsigned char c = static_cast<unsigned char>(body[i]);
        // A marker byte is followed by a byte one above the parameter's number, so 2 shows as "$1"
        // and 3 as "$2". The ++i inside the call steps over that second byte; a marker at the very
        // end of the body is shown as a plain character.
        if (c == CH_MARKER && body[i + 1]) {
            std::snprintf(part, sizeof part, "$%d", static_cast<unsigned char>(body[++i]) - 1);
            shown += part;
        } else if (c == CH_PASTE) shown += " ## ";
        else if (c == '"') shown += "\\\"";
        else shown += char(c);
    }
    // The loop tests the length before it appends, so one piece can run past the limit: 1021
    // characters plus " ## " make 1025, cut here to 1022.
    return line + shown.substr(0, 1022);
}

int collect_macro_(IdentRecord* r, void* lines)
{
    if (r->kind == TK_MACRO_ID || r->kind == TK_DEFINE_ID)
        static_cast<std::vector<std::string>*>(lines)->push_back(macro_line_(r));
    return 0;
}

}  // namespace

// Whether a variable's name, or its part after the last dot, is the watched name.
bool watched_(const std::string& variable, const std::string& watch)
{
    // With a variable "a.b.c" the watch "c" matches and so does "a.b.c", but "b.c" does not,
    // because only the last dot is looked at.
    size_t dot = variable.rfind('.');
    return variable == watch || (dot != std::string::npos && variable.compare(dot + 1, std::string::npos, watch) == 0);
}

std::string current_function_name_()
{
    Task* task = debugger_task();
    uint32_t function = task ? task->fnc_word : 0;
    char name[256] = "";
    // Without a task or a function record the buffer stays empty and the result is an empty
    // string.
    if (function > 0x100000) print_function(name, name + sizeof name, function);
    return name;
}

// Hands each variable of one call to show as name, type and cell address, the address being the
// frame plus the variable's offset. Names are passed as they are, null or starting with '$'
// included, and callers filter them.
void call_variables_(const CallView& call, const std::function<void(const char*, uint32_t, uint32_t)>& show)
{
    if (call.function <= 0x100000 || !call.frame) return;
    // The open blocks' locals, innermost first, then the function's parameters and locals.
    int guard = 0;
    // A block deeper than the call's level is passed over, yet the walk goes on to its outer
    // blocks. The guards here and below bound the walk should a chain be damaged and lead back
    // into itself.
    for (const auto* b = reinterpret_cast<const BlockDescriptor*>(uintptr_t(call.block)); b && guard < 64; b = b->outer, ++guard)
        for (uint32_t i = 0; i < b->count && b->level <= call.level; ++i) show(b->names[i], b->types[i], call.frame + uint32_t(b->offsets[i]));
    guard = 0;
    for (const LocalSlot* slot = reinterpret_cast<const FunctionRecord*>(uintptr_t(call.function))->locals; slot && guard < 4096;
         slot = slot->next, ++guard)
        show(slot->name, slot->type, call.frame + uint32_t(slot->offset));
}

CallView stopped_call_(const Task* task)
{
    // Only the current task has its frames in place on the machine stack. For another task the
    // view is all zeros, and call_variables_ then shows nothing.
    if (!task || task != current_task()) return {0, 0, 0, 0};
    return {task->fnc_word, frame_of_(task), task->dyn_blk_hd, task->blk_lev};
}

// Walks from the stopped call to the outermost script call. The header of 24 bytes below a frame
// holds the distance to the caller's frame at 4, the caller's block level at 8, its function at 12
// and its block chain at 20.
CallView main_call_(const Task* task)
{
    CallView call = stopped_call_(task);
    for (int guard = 0; call.function > 0x100000 && call.frame && guard < 4096; ++guard) {
        int32_t caller = 0, caller_function = 0, caller_level = 0, caller_head = 0;
        uint32_t header = call.frame - 24;
        // The distance counts from the header: a frame at 0x2000 has its header at 0x1FE8, and a
        // distance of 0x100 gives the caller's frame 0x20E8. It must be positive, so that each
        // step moves up the stack and the walk ends.
        if (!stack_cell_(header + 4, &caller) || !stack_cell_(header + 12, &caller_function) || caller <= 0) break;
        if (uint32_t(caller_function) <= 0x100000) break;   // the call the task's routine made
        if (!stack_cell_(header + 8, &caller_level) || !stack_cell_(header + 20, &caller_head)) break;
        // Replaced only after the four cells were read, so a break leaves the last complete call
        // as the result.
        call = {uint32_t(caller_function), header + uint32_t(caller), uint32_t(caller_head), caller_level};
    }
    return call;
}

void fill_variables_()
{
    TextWindow* w = g_windows[WIN_VARIABLES];
    window_clear(w);
    // This list is shared: fill_watches_ and select_watches_ search it by name, so it has to be
    // filled again at a stop before either of them runs.
    g_function_vars.clear();
    const DebuggerState& s = state();
    if (!s.message.empty()) text_(w, "%s: %s", s.message_title.c_str(), s.message.c_str());
    Task* task = debugger_task();
    uint32_t function = task ? task->fnc_word : 0;
    text_(w, "Current function - %s", current_function_name_().c_str());
    auto show = [&](const char* variable, uint32_t type, uint32_t cell) {
        // The limit of 20 counts locals and recently reported variables together. Locals are shown
        // first, so a function with 20 of them leaves no room for the others.
        if (g_function_vars.size() >= 20 || !variable || variable[0] == '$') return;
        char line[600];
        format_variable(line, sizeof line, variable, type, reinterpret_cast<const void*>(uintptr_t(cell)));
        window_add_line(w, line);
        g_function_vars.push_back({variable, line, type, cell});
        // The line's value is the variable's 1-based place in g_function_vars, which ties the row
        // to its type and cell although heading lines come before it.
        window_set_value(w, w->count, int32_t(g_function_vars.size()));
    };
    if (task) call_variables_({function, frame_of_(task), task->dyn_blk_hd, task->blk_lev}, show);
    // The variables the access events reported.
    for (const RecentVariable& v : s.recent) show(v.name, v.type, v.address);
}

void fill_globals_()
{
    TextWindow* w = g_windows[WIN_GLOBALS];
    window_clear(w);
    std::vector<GlobalLine>& lines = g_global_vars;
    lines.clear();
    vocabularies_find_if(&collect_global_, &lines);
    // Sorted before the lines are added, since each row's value is its 1-based place in
    // g_global_vars; a later sort would tie rows to the wrong variables.
    std::sort(lines.begin(), lines.end(), [](const GlobalLine& a, const GlobalLine& b) { return a.name < b.name; });
    for (size_t i = 0; i < lines.size(); ++i) {
        window_add_line(w, lines[i].line.c_str());
        window_set_value(w, w->count, int32_t(i + 1));
    }
}

// One line per watched variable found (the value is the watch's index), the name alone for a
// watch that finds none, and '-' on a watch switched off.
void fill_watches_()
{
    // Looks through the lists left by fill_variables_ and fill_globals_, so both must have run for
    // this stop. A name that is both a local and a global gives two rows, each with the same watch
    // index, which here counts from 0.
    TextWindow* w = g_windows[WIN_WATCH];
    window_clear(w);
    const auto& watches = state().watches;
    for (size_t i = 0; i < watches.size(); ++i) {
        int found = 0;
        if (watches[i].on)
            for (const auto* list : {&g_function_vars, &g_global_vars})
                for (const VariableLine& v : *list)
                    if (watched_(v.name, watches[i].name)) {
                        window_add_line(w, v.line.c_str());
                        window_set_value(w, w->count, int32_t(i));
                        ++found;
                    }
        if (found) continue;
        window_add_line(w, watches[i].name.c_str());
        window_set_value(w, w->count, int32_t(i));
        if (!watches[i].on) window_mark(w, w->count, '-');
    }
}

void fill_macros_()
{
    TextWindow* w = g_windows[WIN_MACROS];
    window_clear(w);
    std::vector<std::string> lines;
    ident_for_each(&collect_macro_, &lines);
    std::sort(lines.begin(), lines.end());   // by name: unsigned bytes
    for (const std::string& l : lines) window_add_line(w, l.c_str());
}

void fill_data_stack_()
{
    TextWindow* w = g_windows[WIN_DATA_STACK];
    window_clear(w);
    Task* task = debugger_task();
    if (!task) return;
    // The stack grows down, from dp_top towards lower addresses: with dp_top 0x1000 and a pointer
    // of 0x0FF8 there are two cells, the top of the stack listed first.
    uint32_t dp = dp_of_(task), bottom = task->dp_top;
    text_(w, "DP == 0x%08x", dp);
    text_(w, "----------------");
    // The order of the tests matters because the addresses are unsigned: with the pointer above
    // the bottom, bottom - dp would wrap to a huge number and an underflow would be reported as a
    // destroyed stack.
    if (dp == bottom) text_(w, "Stack Empty");
    else if (dp > bottom) text_(w, "Stack Underflow");
    else if (bottom - dp > vyn_dstack_size + 16) text_(w, "Stack Destroyed");
    else
        for (uint32_t at = dp; at < bottom; at += 4) {
            int32_t v = *reinterpret_cast<const int32_t*>(uintptr_t(at));
            text_(w, "%08x %d", uint32_t(v), v);
        }
}

// The cells of a call's open block frames (each with its size cell): the descriptor chain from
// its head, the blocks of levels up to its blk_lev (blk).
static uint32_t open_block_cells_(uint32_t head, int32_t level)
{
    uint32_t cells = 0;
    int guard = 0;
    for (uint32_t at = head; at && mem_valid(at) && guard < 256; ++guard) {
        const auto* b = reinterpret_cast<const BlockDescriptor*>(uintptr_t(at));
        // The one extra cell is the block's size cell. Blocks deeper than the level are left out
        // but still followed to their outer block.
        if (b->level <= level) cells += b->cells + 1;
        at = uint32_t(reinterpret_cast<uintptr_t>(b->outer));
    }
    return cells;
}

/*
==================
fill_return_stack_

The return stack of the stopped task rebuilt from its frames: 9 cells per try frame, and per call
its open blocks, the 6-cell header and the argument and local cells of its descriptor, from the
stopped call outwards until a caller that is no script function.
==================
*/
void fill_return_stack_()
{
    TextWindow* w = g_windows[WIN_RETURN_STACK];
    window_clear(w);
    Task* task = debugger_task();
    uint32_t fp = frame_of_(task);
    // Another task's frames are not in place on the machine stack, so its return stack is shown as
    // empty.
    if (!fp || task != current_task()) {
        text_(w, "----------------");
        text_(w, "Stack Empty");
        return;
    }
    std::vector<uint32_t> tries;   // first cells, innermost first
    int32_t cell = 0;
    // Each try frame keeps the distance to the next outer one in its second cell; the chain ends
    // at 0, at an address outside the stack or after 256 frames.
    for (uint32_t e = task->ep; e && tries.size() < 256 && stack_cell_(e + 4, &cell); e += uint32_t(cell))
        tries.push_back(e);
    uint32_t t = 9 * uint32_t(tries.size());
    uint32_t total = 0, stopped = 0, function = task->fnc_word;
    bool blocks = false;   // the stopped call has an open block
    uint32_t head = task->dyn_blk_hd;
    int32_t level = task->blk_lev;
    for (uint32_t call = 0, at = fp; function > 0x100000 && call < 256; ++call) {
        const auto* record = reinterpret_cast<const FunctionRecord*>(uintptr_t(function));
        uint32_t count = open_block_cells_(head, level) + 6;
        if (call == 0) {
            // Counts the cells below the stopped call's frame: one open block of 3 cells gives 4
            // plus the 6 of the header, 10 in all, so RP is fp - 40. With flag 1 set and one try
            // frame it is 19, and RP is fp - 76.
            stopped = count + ((record->flags & 1) ? t : 0);
            blocks = count > 6;
        }
        total += count + uint32_t(std::max(record->parameter_words, 0) + std::max(record->local_words, 0));
        int32_t caller = 0, caller_function = 0, caller_head = 0;
        if (!stack_cell_(at - 24 + 4, &caller) || !stack_cell_(at - 24 + 12, &caller_function) || caller <= 0) break;
        // The caller's level and block chain come from the same header as its function, so the
        // next round counts the caller's blocks and not those of the call just left.
        if (!stack_cell_(at - 24 + 8, &level) || !stack_cell_(at - 24 + 20, &caller_head)) break;
        head = uint32_t(caller_head);
        at = at - 24 + uint32_t(caller);
        function = uint32_t(caller_function);
    }
    uint32_t rp = fp - 4 * stopped;
    text_(w, "RP == 0x%08x", rp);
    text_(w, "----------------");
    for (uint32_t i = 0; i < total + t; ++i) {
        uint32_t at = rp + 4 * i;
        int32_t v = 0;
        // The count comes from descriptors, so the walk also ends at the first address that is no
        // stack cell.
        if (!stack_cell_(at, &v)) break;
        if (std::find(tries.begin(), tries.end(), at) != tries.end()) {
            // The mark is given before the line it belongs to: window_mark_next applies to the
            // heading that text_ adds next.
            window_mark_next(w, '=');
            text_(w, "Try block:");
        }
        if (at == fp - 24) {
            window_mark_next(w, '*');
            text_(w, "Function frame:");
        }
        // 36 bytes are the 9 cells of a try frame, so this is true for the first cell after one.
        bool after_try = std::find(tries.begin(), tries.end(), at - 36) != tries.end();
        if (blocks && (at == rp || at == fp || after_try)) {
            window_mark_next(w, '-');
            text_(w, "Locals:");
        }
        text_(w, "%08x %d", uint32_t(v), v);
    }
}

void fill_tasks_()
{
    TextWindow* w = g_windows[WIN_TASKS];
    window_clear(w);
    std::vector<Task*> tasks;
    add_task_(tasks, main_task());
    add_task_(tasks, current_task());
    for (TaskList* list : {&ready_list(), &sched_list(), &free_list()}) {
        int guard = 0;
        for (Task* t = list->head; t && guard < 4096; t = t->next, ++guard) add_task_(tasks, t);
    }
    for (Task* t : tasks) {
        // The current task is tested first, so it shows as " Curr" even when its suspended flag is
        // set.
        const char* name = task_name(t);
        const char* state_name = t == current_task() ? " Curr"
                                 : (t->rs_saved || (t->flags & TASK_SUSPENDED)) ? " Susp" : " Free";
        text_(w, "%-10s%s%s", name ? name : "", state_name, t->list == &sched_list() ? " Sch" : "");
        // The row carries the task's address itself in its 32-bit value, so the row stays tied to
        // its task whatever the order of the list.
        window_set_value(w, w->count, int32_t(reinterpret_cast<uintptr_t>(t)));
        if (t == current_task()) window_mark(w, w->count, '>');
    }
}

void fill_memory_()
{
    TextWindow* w = g_windows[WIN_MEMORY];
    window_clear(w);
    const DebuggerState& s = state();
    int64_t total = heap_stats().in_use;
    // Kilobytes are rounded up: 1024 bytes show as 1K and 1025 as 2K. The difference below may be
    // negative when memory was released since the stop.
    text_(w, "Total %8d %dK", int32_t(total), int32_t((total + 1023) / 1024));
    text_(w, "Diff  %8d bytes", int32_t(total - s.heap_at_stop));
    text_(w, "Debug %8d bytes", int32_t(s.own_bytes));
}

}  // namespace vyn::debugger
