// The debugger's windows: the source windows, the data, stack and memory windows, their layout,
// and the interactive loop that reads the developer's commands at a stop.
#include "vyn/debugger/breakpoints.h"
#include "vyn/debugger/debugger_console.h"
#include "vyn/debugger/debugger_internal.h"
#include "vyn/debugger/debugger_windows.h"
#include "vyn/debugger/text_window.h"
#include "vyn/debugger/variable_lines.h"

#include "vyn/compiler/compiler_context.h"
#include "vyn/runtime/call_release.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_printing.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/support/console_debugger.h"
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

// Keys of the commands.
enum : int32_t {
    K_TAB = 9, K_ENTER = 13, K_ESCAPE = 27, K_CTRL_F = 6, K_SHIFT_TAB = 0x809,
    K_F1 = 0x116, K_F3 = 0x118, K_F5 = 0x11A, K_F9 = 0x11E, K_F10 = 0x11F, K_F11 = 0x916,
    K_SHIFT_F5 = 0x91A, K_CTRL_F5 = 0x51A, K_CTRL_F10 = 0x51F, K_ALT_F9 = 0x31E, K_ALT_F4 = 0x319,
    K_ALT_Q = 0x251, K_ALT_A = 0x241, K_CTRL_A = 1, K_ALT_E = 0x245, K_ALT_O = 0x24F, K_CTRL_O = 15, K_CTRL_F6 = 0x51B, K_SPACE = 32,
};

constexpr int32_t kSourceAttr = 0x1E, kDataAttr = 0x30, kStackAttr = 0x70, kDialogAttr = 0x4F;
constexpr int32_t kSourcesMax = 5;
constexpr char kFrame[12] = {char(0xDA), char(0xC0), char(0xBF), char(0xD9),
                             char(0xC4), char(0xB3), char(0xC4), char(0xB3)};

// A variable line of the data windows with the variable's name.
struct VariableLine {
    std::string name;
    std::string line;
    uint32_t    type;
    uint32_t    address;   // of the variable's cell
};

struct SourceFile {
    const char*              file;
    std::vector<std::string> lines;
    TextWindow*              window;
};

// Loaded sources, the one shown last at the back.
std::vector<SourceFile> g_sources;
TextWindow* g_windows[WIN_COUNT] = {};
std::vector<VariableLine> g_function_vars, g_global_vars;   // as the data windows show them
int32_t     g_group = 0;   // 0 source, 1 data, 2 stack

SourceFile* shown_source_() { return g_sources.empty() ? nullptr : &g_sources.back(); }

// Screen layout for the console's size: B is about a fifth of the height.
struct Layout {
    int32_t w, h, b;
};
Layout layout_()
{
    int32_t w = std::max(screen_width(), 40), h = std::max(screen_height(), 20);
    return {w, h, (100 * h + 4) / 500};
}

TextWindow* make_(int32_t x, int32_t y, int32_t width, int32_t height, int32_t attr, const char* title,
                  uint32_t style)
{
    TextWindow* w = window_create(x, y, width, height, attr, kFrame, title);
    if (w) window_set_style(w, style);
    return w;
}

void text_(TextWindow* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void text_(TextWindow* w, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    window_add_line(w, line);
}

void place_windows_()
{
    Layout l = layout_();
    if (!g_windows[WIN_VARIABLES])
        g_windows[WIN_VARIABLES] = make_(1, l.h - l.b - 1, l.w - 2, l.b, kDataAttr,
                                         " Current Function and Variables ", WINDOW_MARKS | WINDOW_VALUES);
    if (!g_windows[WIN_GLOBALS])
        g_windows[WIN_GLOBALS] = make_(1, l.h - l.b - 1, l.w - 2, l.b, kDataAttr, " Global Variables ", WINDOW_VALUES);
    if (!g_windows[WIN_WATCH])
        g_windows[WIN_WATCH] = make_(1, l.h - l.b - 1, l.w - 2, l.b, kDataAttr, " Watch ", WINDOW_VALUES | WINDOW_MARKS);
    if (!g_windows[WIN_DATA_STACK])
        g_windows[WIN_DATA_STACK] = make_(l.w - 22, 1, 21, l.h - l.b - 7, kStackAttr, " Data Stack ", 0);
    if (!g_windows[WIN_RETURN_STACK])
        g_windows[WIN_RETURN_STACK] = make_(l.w - 22, 1, 21, l.h - l.b - 7, kStackAttr, " Retn Stack ", WINDOW_MARKS);
    if (!g_windows[WIN_TASKS])
        g_windows[WIN_TASKS] = make_(l.w - 22, 1, 21, l.h - l.b - 7, kStackAttr, " Task Stack ", WINDOW_MARKS);
    if (!g_windows[WIN_MEMORY])
        g_windows[WIN_MEMORY] = make_(l.w - 22, l.h - l.b - 5, 21, 3, kStackAttr, " Used Memory ", 0);
}

/*
==================
source_marks_

'>' the current line, '*' a breakpoint, '=' the current line on a breakpoint, '-' an inactive one.
==================
*/
void source_marks_(SourceFile& s)
{
    TextWindow* w = s.window;
    int32_t blank = ' ';
    for (int32_t n = 1; n <= w->count; ++n) window_mark(w, n, blank);
    for (int32_t i = 0; i < BP_COUNT; ++i) {
        const Breakpoint* b = breakpoint(i);
        if (!b || b->line < 1 || b->line > w->count || !b->file || std::strcmp(b->file, s.file) != 0) continue;
        window_mark(w, b->line, (b->state & BP_INACTIVE) ? '-' : '*');
    }
    const StopPosition& at = state().last_stop;
    if (at.file && std::strcmp(at.file, s.file) == 0 && at.line >= 1 && at.line <= w->count)
        window_mark(w, at.line, window_mark_of(w, at.line) == '*' ? '=' : '>');
}

// The frame pointer of the stopped task's running call (0: none).
uint32_t frame_of_(const Task* task)
{
    if (!task) return 0;
    return task == current_task() ? vyn_saved_fp : task->saved_fp;
}

uint32_t dp_of_(const Task* task) { return task == current_task() ? vyn_saved_dp : task->saved_dp; }

void fill_variables_()
{
    TextWindow* w = g_windows[WIN_VARIABLES];
    window_clear(w);
    g_function_vars.clear();
    const DebuggerState& s = state();
    if (!s.message.empty()) text_(w, "%s: %s", s.message_title.c_str(), s.message.c_str());
    Task* task = debugger_task();
    uint32_t function = task ? task->fnc_word : 0;
    char name[256] = "";
    if (function > 0x100000) print_function(name, name + sizeof name, function);
    text_(w, "Current function - %s", name);
    uint32_t frame = frame_of_(task);
    int shown = 0;
    if (function <= 0x100000 || !frame) return;
    auto add = [&](const LocalSlot* slot) {
        for (; slot && shown < 20; slot = slot->next) {
            if (!slot->name || slot->name[0] == '$') continue;
            char line[600];
            format_variable(line, sizeof line, slot->name, slot->type,
                            reinterpret_cast<const void*>(uintptr_t(frame + uint32_t(slot->offset))));
            window_add_line(w, line);
            uint32_t cell = frame + uint32_t(slot->offset);
            g_function_vars.push_back({slot->name, line, slot->type, cell});
            window_set_value(w, w->count, int32_t(g_function_vars.size()));
            ++shown;
        }
    };
    // The open blocks' locals, innermost first, then the function's parameters and locals.
    int guard = 0;
    for (const auto* b = reinterpret_cast<const BlockDescriptor*>(uintptr_t(task->dyn_blk_hd)); b && guard < 64;
         b = b->outer, ++guard)
        add(b->locals);
    add(reinterpret_cast<const FunctionRecord*>(uintptr_t(function))->locals);
}

// Global variables of the dictionary (kinds 1 and 3 with a type), sorted by name.
using GlobalLine = VariableLine;
int collect_global_(WordRecord* w, void* context)
{
    uint32_t kind = w->flags & WORD_KIND_MASK;
    uint32_t cell = (kind == 1 || kind == 3) && w->data > 0x100000 ? word_data_cell(w) : 0;
    uint32_t address = cell ? *reinterpret_cast<const uint32_t*>(uintptr_t(cell)) : 0;
    const char* name = word_name(w);
    if (address > 0x100000 && name && *name) {
        char line[600];
        format_variable(line, sizeof line, name, w->data, reinterpret_cast<const void*>(uintptr_t(address)));
        static_cast<std::vector<GlobalLine>*>(context)->push_back({name, line, w->data, address});
    }
    return -4;   // no match: the walk goes on
}

void fill_globals_()
{
    TextWindow* w = g_windows[WIN_GLOBALS];
    window_clear(w);
    std::vector<GlobalLine>& lines = g_global_vars;
    lines.clear();
    vocabularies_find_if(&collect_global_, &lines);
    std::sort(lines.begin(), lines.end(), [](const GlobalLine& a, const GlobalLine& b) { return a.name < b.name; });
    for (size_t i = 0; i < lines.size(); ++i) {
        window_add_line(w, lines[i].line.c_str());
        window_set_value(w, w->count, int32_t(i + 1));
    }
}

// Whether a variable's name, or its part after the last dot, is the watched name.
bool watched_(const std::string& variable, const std::string& watch)
{
    size_t dot = variable.rfind('.');
    return variable == watch || (dot != std::string::npos && variable.compare(dot + 1, std::string::npos, watch) == 0);
}

// One line per watched variable found (the value is the watch's index), the name alone for a
// watch that finds none, and '-' on a watch switched off.
void fill_watches_()
{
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

void fill_data_stack_()
{
    TextWindow* w = g_windows[WIN_DATA_STACK];
    window_clear(w);
    Task* task = debugger_task();
    if (!task) return;
    uint32_t dp = dp_of_(task), bottom = task->dp_top;
    text_(w, "DP == 0x%08x", dp);
    text_(w, "----------------");
    if (dp == bottom) text_(w, "Stack Empty");
    else if (dp > bottom) text_(w, "Stack Underflow");
    else if (bottom - dp > vyn_dstack_size + 16) text_(w, "Stack Destroyed");
    else
        for (uint32_t at = dp; at < bottom; at += 4) {
            int32_t v = *reinterpret_cast<const int32_t*>(uintptr_t(at));
            text_(w, "%08x %d", uint32_t(v), v);
        }
}

// A cell of the machine stack, false outside it.
bool stack_cell_(uint32_t at, int32_t* value)
{
    if (at < vyn_mstack_low || at + 4 > vyn_mstack_high || (at & 3)) return false;
    *value = *reinterpret_cast<const int32_t*>(uintptr_t(at));
    return true;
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
    if (!fp || task != current_task()) {
        text_(w, "----------------");
        text_(w, "Stack Empty");
        return;
    }
    std::vector<uint32_t> tries;   // first cells, innermost first
    int32_t cell = 0;
    for (uint32_t e = task->ep; e && tries.size() < 256 && stack_cell_(e + 4, &cell); e += uint32_t(cell))
        tries.push_back(e);
    uint32_t t = 9 * uint32_t(tries.size());
    uint32_t total = 0, stopped = 0, function = task->fnc_word;
    for (uint32_t call = 0, at = fp; function > 0x100000 && call < 256; ++call) {
        const auto* record = reinterpret_cast<const FunctionRecord*>(uintptr_t(function));
        uint32_t count = 6;
        if (call == 0) stopped = count + ((record->flags & 1) ? t : 0);
        total += count + uint32_t(std::max(record->parameter_words, 0) + std::max(record->local_words, 0));
        int32_t caller = 0, caller_function = 0;
        if (!stack_cell_(at - 24 + 4, &caller) || !stack_cell_(at - 24 + 12, &caller_function) || caller <= 0) break;
        at = at - 24 + uint32_t(caller);
        function = uint32_t(caller_function);
    }
    uint32_t rp = fp - 4 * stopped;
    text_(w, "RP == 0x%08x", rp);
    text_(w, "----------------");
    for (uint32_t i = 0; i < total + t; ++i) {
        uint32_t at = rp + 4 * i;
        int32_t v = 0;
        if (!stack_cell_(at, &v)) break;
        if (std::find(tries.begin(), tries.end(), at) != tries.end()) {
            window_mark_next(w, '=');
            text_(w, "Try block:");
        }
        if (at == fp - 24) {
            window_mark_next(w, '*');
            text_(w, "Function frame:");
        }
        text_(w, "%08x %d", uint32_t(v), v);
    }
}

void add_task_(std::vector<Task*>& tasks, Task* t)
{
    if (t && std::find(tasks.begin(), tasks.end(), t) == tasks.end()) tasks.push_back(t);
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
        const char* name = task_name(t);
        const char* state_name = t == current_task() ? " Curr"
                                 : (t->rs_saved || (t->flags & TASK_SUSPENDED)) ? " Susp" : " Free";
        text_(w, "%-10s%s%s", name ? name : "", state_name, t->list == &sched_list() ? " Sch" : "");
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
    text_(w, "Total %8d %dK", int32_t(total), int32_t((total + 1023) / 1024));
    text_(w, "Diff  %8d bytes", int32_t(total - s.heap_at_stop));
    text_(w, "Debug %8d bytes", int32_t(s.own_bytes));
}

// The stack window in front, by the history's choice.
TextWindow* stack_front_()
{
    int32_t n = state().stack_window;
    return g_windows[n == 1 ? WIN_RETURN_STACK : n == 2 ? WIN_TASKS : WIN_DATA_STACK];
}

// The data window in front: the current function's or the globals.
TextWindow* data_front_()
{
    int32_t n = state().var_window;
    return g_windows[n == 1 ? WIN_GLOBALS : n == 2 ? WIN_WATCH : WIN_VARIABLES];
}

void draw_all_()
{
    console_to_debugger();
    fill_rect(0, 0, screen_width(), screen_height(), ' ');
    place_windows_();
    window_set_style(g_windows[WIN_TASKS], WINDOW_MARKS | WINDOW_VALUES);
    fill_variables_();
    fill_globals_();
    fill_watches_();
    fill_data_stack_();
    fill_return_stack_();
    fill_tasks_();
    fill_memory_();
    if (SourceFile* s = shown_source_()) {
        source_marks_(*s);
        window_show(s->window);
    }
    window_show(data_front_());
    window_show(stack_front_());
    window_show(g_windows[WIN_MEMORY]);
    int32_t attr = attr_set(0x70);
    put_text_at(screen_width() - 6, 0, "[_]");
    put_text_at(screen_width() - 3, 0, "[X]");
    attr_set(attr);
}

TextWindow* focused_()
{
    if (g_group == 1) return data_front_();
    if (g_group == 2) return stack_front_();
    SourceFile* s = shown_source_();
    return s ? s->window : g_windows[WIN_VARIABLES];
}

void message_(const char* title, const char* text)
{
    TextWindow* w = make_(-1, -1, int32_t(std::strlen(text)), 1, kDialogAttr, title, WINDOW_SAVE_UNDER);
    if (!w) return;
    window_add_line(w, text);
    window_show(w);
    read_command_key();
    window_destroy(w);
}

void toggle_breakpoint_()
{
    SourceFile* s = shown_source_();
    if (!s || !s->window->count) return;
    int32_t line = s->window->selected + 1;
    const char* text = line <= int32_t(s->lines.size()) ? s->lines[size_t(line - 1)].c_str() : "";
    if (breakpoint_toggle(s->file, line, line_has_debug_on(text)) == BP_FULL)
        message_(" Breakpoints ", "   No free breakpoint   ");
    source_marks_(*s);
    window_show(s->window);
}

void breakpoints_window_()
{
    for (;;) {
        TextWindow* w = make_(-1, -1, 50, 8, kDialogAttr, " Breakpoints ", WINDOW_SAVE_UNDER | WINDOW_VALUES | WINDOW_MARKS);
        if (!w) return;
        for (int32_t i = 0; i < BP_COUNT; ++i) {
            const Breakpoint* b = breakpoint(i);
            if (!b) continue;
            if (b->state & BP_MARKED) text_(w, " debug(on)");
            else text_(w, "at '(%s) @%d'", b->file ? b->file : "", b->line);
            window_set_value(w, w->count, i);
            window_mark(w, w->count, (b->state & BP_INACTIVE) ? '-' : '*');
        }
        window_show(w);
        int32_t key = w->count ? window_navigate(w, 0) : read_command_key();
        int32_t index = w->count ? window_value(w, w->selected + 1) : -1;
        window_destroy(w);
        if (key == K_SPACE && index >= 0) breakpoint_switch(index);
        else if (key == KEY_DELETE && index >= 0) breakpoint_delete(index);
        else break;
    }
    if (SourceFile* s = shown_source_()) source_marks_(*s);
}

// The line editor over a text of code page 1251, shown and typed in the console's 866: false when
// it was left with Escape or empty.
bool edit_1251_(const char* prompt, char* text, int32_t size)
{
    for (char* p = text; *p; ++p) *p = char(rx_cp1251_to_866[uint8_t(*p)]);
    int32_t r = line_edit(prompt, kDialogAttr, text, size);
    for (char* p = text; *p; ++p) *p = char(rx_cp866_to_1251[uint8_t(*p)]);
    return r != K_ESCAPE && *text;
}

/*
==================
find_

A case-sensitive search over the lines of the source in front, from the selected line (or the one
after it), going round from the last line to the first until it comes back to where it started.
==================
*/
int32_t g_first_hit = 0;
void find_(bool ask)
{
    DebuggerState& s = state();
    SourceFile* src = shown_source_();
    if (!src) return;
    if (ask) {
        char text[257];
        std::snprintf(text, sizeof text, "%s", s.last_find.c_str());
        if (!edit_1251_(" Find ", text, sizeof text)) return;
        s.last_find = text;
        g_first_hit = 0;
    }
    TextWindow* w = src->window;
    int32_t count = int32_t(src->lines.size());
    if (s.last_find.empty() || !count) {
        message_(" Find ", "   Text not found   ");
        return;
    }
    int32_t start = w->selected + (ask ? 0 : 1);
    for (int32_t i = 0; i < count; ++i) {
        int32_t n = (start + i) % count;
        if (src->lines[size_t(n)].find(s.last_find) == std::string::npos) continue;
        if (g_first_hit == n + 1) {
            message_(" Find ", "   End of search   ");
            g_first_hit = 0;
        } else if (!g_first_hit) {
            g_first_hit = n + 1;
        }
        window_select(w, n + 1, 5);
        return;
    }
    message_(" Find ", "   Text not found   ");
}

void help_()
{
    static const char* const kHelp[] = {
        "F1          this help",           "F3, Ctrl+F  find next, find",
        "F5          run to breakpoint",   "Ctrl+F5     run to next debug(on)",
        "Shift+F5    stop debugging",      "F9          breakpoint on/off",
        "Alt+F9      breakpoints",         "F10, F11    step over, step into",
        "Ctrl+F10    run to cursor",       "Alt+A       animate",
        "Alt+Q       quit debugger",       "Tab         next window group",
        "",                                "Version 1.7.69, built " __DATE__,
    };
    TextWindow* w = make_(-1, -1, 40, int32_t(std::size(kHelp)), kDialogAttr, " VYN Debugger Help ", WINDOW_SAVE_UNDER);
    if (!w) return;
    for (const char* line : kHelp) window_add_line(w, line);
    window_show(w);
    window_navigate(w, 0);
    window_destroy(w);
}

void task_state_(Task* t)
{
    static const struct {
        uint32_t    bit;
        const char* name;
    } kStates[] = {{TASK_TO_START, "TO_START"},       {TASK_TEMP, "TEMP"},
                   {TASK_POOLED, "TO_POOL"},          {TASK_ABORT_PENDING, "ABORT"},
                   {TASK_SUSPENDED, "SUSPENDED"},     {TASK_C_SUSPENDED, "C_SUSPENDED"},
                   {TASK_TERMINATED, "TERMINATED"},   {TASK_LOADED, "LOADED"}};
    for (;;) {
        std::string states;
        auto add = [&](const char* n) { states += (states.empty() ? "" : " | ") + std::string(n); };
        for (const auto& s : kStates)
            if (t->flags & s.bit) add(s.name);
        if (t == current_task()) add("CURRENT");
        if (t->list == &sched_list()) add("SCHEDULED");
        if (t->list == &free_list()) add("FREE");
        if (states.empty()) states = "NONE";
        char current[256] = "", main_fn[256] = "";
        if (t->fnc_word > 0x100000) print_function(current, current + sizeof current, t->fnc_word);
        if (t->routine) std::snprintf(main_fn, sizeof main_fn, "0x%08x", t->routine);
        TextWindow* w = make_(-1, -1, 60, 5, kDialogAttr, task_name(t), WINDOW_SAVE_UNDER);
        if (!w) return;
        text_(w, "Debugging        - %s", (t->flags & TASK_DEBUG_OFF) ? "Disabled" : "Enabled");
        text_(w, "Task State       - %s", states.c_str());
        text_(w, "Current function - %s", current);
        text_(w, "Main function    - %s", main_fn);
        text_(w, "%d bytes in saved return stack (max - %d)", int32_t(t->rs_saved), int32_t(vyn_task_capacity));
        window_show(w);
        int32_t key = window_navigate(w, 0);
        int32_t line = w->selected + 1;
        window_destroy(w);
        if (key == WINDOW_ACCEPT) {
            if (line == 1) {
                t->flags ^= TASK_DEBUG_OFF;
                continue;
            }
        }
        return;
    }
}

// Ins adds a watch, Enter edits the selected one, Del deletes it, Space switches it: whether the
// key was one of those.
bool watch_key_(TextWindow* w, int32_t key)
{
    auto& watches = state().watches;
    int32_t index = w->count ? window_value(w, w->selected + 1) : -1;
    bool selected = index >= 0 && index < int32_t(watches.size());
    char name[257] = "";
    switch (key) {
    case KEY_INSERT:
        if (edit_1251_(" Enter new variable name to watch ", name, sizeof name)) watches.push_back({name, true});
        return true;
    case WINDOW_ACCEPT:
        if (!selected) return true;
        std::snprintf(name, sizeof name, "%s", watches[size_t(index)].name.c_str());
        if (edit_1251_(" Edit ", name, sizeof name)) watches[size_t(index)].name = name;
        return true;
    case KEY_DELETE:
        if (selected) watches.erase(watches.begin() + index);
        return true;
    case K_SPACE:
        if (selected) watches[size_t(index)].on = !watches[size_t(index)].on;
        return true;
    default: return false;
    }
}

// " Options ": Space or Enter switches the selected option (the default, -1, counts as on).
void options_()
{
    static const char* const kDescriptions[OPT_COUNT] = {
        "Swap debugger and output screens", "Activate debugger on errors", "Save debugger history at exit",
        "Load debugger history at start"};
    int32_t selected = 1;
    for (;;) {
        TextWindow* w = make_(-1, -1, 44, OPT_COUNT, kDialogAttr, " Options ", WINDOW_SAVE_UNDER);
        if (!w) return;
        for (int i = 0; i < OPT_COUNT; ++i)
            text_(w, "[%c] %s", debugger_option(DebuggerOption(i)) != 0 ? 'x' : ' ', kDescriptions[i]);
        window_show(w);
        window_select(w, selected, 0);
        int32_t key = window_navigate(w, 0);
        selected = w->selected + 1;
        window_destroy(w);
        if (key != K_SPACE && key != WINDOW_ACCEPT) return;
        int32_t& option = debugger_option(DebuggerOption(selected - 1));
        option = option != 0 ? 0 : 1;
    }
}

/*
==================
object_window_

The fields of the object a variable holds, each at the sum of the sizes of the fields before it;
Enter on a field that holds an object goes into it, "[Up level]" or Escape back out.
==================
*/
void object_window_(const std::string& name, uint32_t type, uint32_t cell)
{
    struct Level {
        std::string name;
        uint32_t    type, cell;
    };
    std::vector<Level> levels{{name, type, cell}};
    while (!levels.empty() && levels.size() < 64) {
        const Level here = levels.back();
        const TypeRecord* t = type_record(here.type);
        uint32_t handle = *reinterpret_cast<const uint32_t*>(uintptr_t(here.cell));
        if (type_kind(t) != KIND_CLASS || !mem_valid(handle - 8)) {
            levels.pop_back();
            continue;
        }
        TextWindow* w = make_(-1, -1, screen_width() - 8, screen_height() / 2, kDialogAttr, here.name.c_str(),
                              WINDOW_SAVE_UNDER | WINDOW_VALUES);
        if (!w) return;
        text_(w, "[Up level]");
        std::vector<Level> fields;
        uint32_t offset = 0;
        int guard = 0;
        for (const MemberRecord* m = t->members; m && guard < 1024; m = m->next, ++guard) {
            char line[600];
            format_variable(line, sizeof line, m->name, m->type, reinterpret_cast<const void*>(uintptr_t(handle + offset)));
            window_add_line(w, line);
            fields.push_back({m->name ? m->name : "", m->type, handle + offset});
            window_set_value(w, w->count, int32_t(fields.size()));
            offset += m->size;
        }
        window_show(w);
        int32_t key = window_navigate(w, 0);
        int32_t chosen = window_value(w, w->selected + 1);
        window_destroy(w);
        if (key != WINDOW_ACCEPT || chosen <= 0) levels.pop_back();
        else levels.push_back(fields[size_t(chosen - 1)]);
    }
}

void exit_run_()
{
    history_save();
    state().history_saved = true;
    machine().requests |= REQUEST_EXIT;
    machine().result = 3;
}

}  // namespace

TextWindow* debugger_window(DebuggerWindow which)
{
    if (which == WIN_SOURCE) {
        SourceFile* s = shown_source_();
        return s ? s->window : nullptr;
    }
    return g_windows[which];
}

/*
==================
source_show

A loaded file comes to the front; a sixth file closes the one shown least recently.
==================
*/
bool source_show(const char* file)
{
    for (size_t i = 0; i < g_sources.size(); ++i) {
        if (g_sources[i].file != file && std::strcmp(g_sources[i].file, file) != 0) continue;
        std::rotate(g_sources.begin() + long(i), g_sources.begin() + long(i) + 1, g_sources.end());
        return true;
    }
    std::ifstream in(orvel::platform::native_path(file), std::ios::binary);
    if (!in) return false;
    SourceFile s{file, {}, nullptr};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        s.lines.push_back(line);
    }
    Layout l = layout_();
    s.window = make_(1, 1, l.w - 24, l.h - l.b - 3, kSourceAttr, file, WINDOW_MARKS | WINDOW_TABS);
    if (!s.window) return false;
    for (const std::string& line : s.lines) window_add_line(s.window, line.c_str());
    if (int32_t(g_sources.size()) >= kSourcesMax) {
        window_destroy(g_sources.front().window);
        g_sources.erase(g_sources.begin());
    }
    g_sources.push_back(std::move(s));
    return true;
}

void screen_destroy()
{
    for (SourceFile& s : g_sources) window_destroy(s.window);
    g_sources.clear();
    for (TextWindow*& w : g_windows) {
        window_destroy(w);
        w = nullptr;
    }
    g_group = 0;
}

/*
==================
interactive_loop

Draws the windows with the stop line selected and reads commands until one resumes the script.
==================
*/
uint32_t interactive_loop()
{
    DebuggerState& s = state();
    draw_all_();
    if (SourceFile* src = shown_source_(); src && s.last_stop.line)
        window_select(src->window, s.last_stop.line, 5);
    // Animating: each step is drawn and the script goes on until a key is pressed.
    if (s.mode & MODE_ANIMATE) {
        if (!read_input_event()) return 0;
        s.mode &= ~(MODE_ANIMATE | MODE_STEP_INTO | MODE_STEP_OVER);
    }
    g_group = 0;
    for (;;) {
        TextWindow* w = focused_();
        window_focus(w);
        int32_t key = window_navigate(w, 0);
        window_unfocus(w);
        if (w == g_windows[WIN_WATCH] && watch_key_(w, key)) {
            draw_all_();
            continue;
        }
        switch (key) {
        case K_F5: s.mode = (s.mode & MODE_POLL) | MODE_ACTIVE; return 0;
        case K_CTRL_F5: s.mode = (s.mode & MODE_POLL) | MODE_ACTIVE | MODE_IGNORE_BP; return 0;
        case K_F10:
            s.mode = (s.mode & MODE_POLL) | MODE_ACTIVE | MODE_STEP_OVER;
            s.over_count = 0;
            s.over_task = nullptr;
            return 0;
        case K_F11: s.mode = (s.mode & MODE_POLL) | MODE_ACTIVE | MODE_STEP_INTO; return 0;
        case K_ALT_A:
        case K_CTRL_A: s.mode = (s.mode & MODE_POLL) | MODE_ACTIVE | MODE_ANIMATE | (key == K_ALT_A ? MODE_STEP_INTO : MODE_STEP_OVER); return 0;
        case K_CTRL_F10:
            if (SourceFile* src = shown_source_(); src && src->window->count) {
                breakpoint_add(src->file, src->window->selected + 1, BP_ONE_SHOT);
                s.mode = (s.mode & MODE_POLL) | MODE_ACTIVE | MODE_RUN_TO;
                return 0;
            }
            break;
        case K_SHIFT_F5: exit_run_(); return 1;
        case K_ALT_Q:
        case K_ALT_F4:
            s.mode = 0;
            console_to_output();
            return 0;
        case K_F9: toggle_breakpoint_(); break;
        case K_ALT_F9: breakpoints_window_(); draw_all_(); break;
        case K_F1: help_(); break;
        case K_ALT_O: options_(); draw_all_(); break;
        case K_CTRL_O: {
            char mask[1024] = "*.vy?";   // ".vyn" and ".vyh" files
            if (file_select(mask, sizeof mask, nullptr, kDialogAttr, " Select file from list ") == K_ENTER &&
                source_show(name_intern(mask)))
                window_select(shown_source_()->window, 1, 0);
            draw_all_();
            break;
        }
        case K_CTRL_F: find_(true); break;
        case K_F3: find_(false); break;
        case K_ALT_E:
            if (!s.message.empty()) message_(s.message_title.c_str(), s.message.c_str());
            break;
        case K_TAB: g_group = (g_group + 1) % 3; break;
        case K_SHIFT_TAB: g_group = (g_group + 2) % 3; break;
        case K_CTRL_F6:
            if (g_group == 2) state().stack_window = (state().stack_window + 1) % 3;
            if (g_group == 1) state().var_window = (state().var_window + 1) % 3;
            draw_all_();
            break;
        case WINDOW_ACCEPT:   // also Enter
            if ((w == g_windows[WIN_VARIABLES] || w == g_windows[WIN_GLOBALS]) && w->count) {
                const auto& list = w == g_windows[WIN_GLOBALS] ? g_global_vars : g_function_vars;
                int32_t n = window_value(w, w->selected + 1);
                if (n > 0 && size_t(n) <= list.size()) {
                    const VariableLine v = list[size_t(n - 1)];
                    object_window_(v.name, v.type, v.address);
                    draw_all_();
                }
            }
            if (w == g_windows[WIN_TASKS] && w->count) {
                task_state_(reinterpret_cast<Task*>(uintptr_t(uint32_t(window_value(w, w->selected + 1)))));
                draw_all_();
            }
            break;
        case KEY_RESIZE:
            screen_destroy();
            if (s.last_stop.file) source_show(s.last_stop.file);
            draw_all_();
            break;
        default: break;
        }
    }
}

}  // namespace vyn::debugger
