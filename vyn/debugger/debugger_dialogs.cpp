// The debugger's dialogs: messages, breakpoints, find, help, task state, watches, options and
// the fields of objects.
#include "vyn/debugger/breakpoints.h"
#include "vyn/debugger/debugger_console.h"
#include "vyn/debugger/debugger_internal.h"
#include "vyn/debugger/debugger_screen_parts.h"
#include "vyn/debugger/text_window.h"
#include "vyn/debugger/variable_lines.h"

#include "vyn/runtime/call_release.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_printing.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/table_objects.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/support/console_keyboard.h"
#include "vyn/support/console_keys.h"
#include "vyn/support/console_mouse.h"
#include "vyn/support/rx_codepage.h"
#include "vyn/support/vyn_print.h"

#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace vyn::debugger {

namespace {

// Kept between calls of find_, so that repeated searches can tell when they have gone all the way
// round.
int32_t g_first_hit = 0;   // the line of a search's first hit (1-based), 0 none

}  // namespace

// Shows one line of text in a window as wide as the text and waits for a key. When no window can
// be made it returns at once, without waiting.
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
    // The window counts its selected line from 0, breakpoints count lines from 1.
    int32_t line = s->window->selected + 1;
    // The window may have more rows than the source has lines; such a row is taken as empty text
    // and so as no debug(on) line.
    const char* text = line <= int32_t(s->lines.size()) ? s->lines[size_t(line - 1)].c_str() : "";
    if (breakpoint_toggle(s->file, line, line_has_debug_on(text)) == BP_FULL)
        message_(" Breakpoints ", "   No free breakpoint   ");
    // The marks are set again from the breakpoint table, so the window shows its state whether the
    // toggle succeeded or not.
    source_marks_(*s);
    window_show(s->window);
}

void breakpoints_window_()
{
    // The window is built afresh after each change, because deleting or switching a breakpoint
    // alters its rows and marks.
    for (;;) {
        TextWindow* w = make_(-1, -1, 50, 8, kDialogAttr, " Breakpoints ", WINDOW_SAVE_UNDER | WINDOW_VALUES | WINDOW_MARKS);
        if (!w) return;
        for (int32_t i = 0; i < BP_COUNT; ++i) {
            const Breakpoint* b = breakpoint(i);
            if (!b) continue;
            if (b->state & BP_MARKED) text_(w, " debug(on)");
            else text_(w, "at '(%s) @%d'", b->file ? b->file : "", b->line);
            // Free slots give no row, so the row keeps its slot number: with slots 0 and 3 in use,
            // rows 1 and 2 have the values 0 and 3.
            window_set_value(w, w->count, i);
            window_mark(w, w->count, (b->state & BP_INACTIVE) ? '-' : '*');
        }
        window_show(w);
        // An empty list has no row to move over, so any key closes it; index is then -1 and
        // nothing is changed.
        int32_t key = w->count ? window_navigate(w, 0) : read_command_key();
        // Read before window_destroy, since the window is gone afterwards.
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
    // Converted in place, byte for byte, so the length and the buffer's size stay the same.
    for (char* p = text; *p; ++p) *p = char(rx_cp1251_to_866[uint8_t(*p)]);
    line_edit_set_help(&editor_help_);
    int32_t r = line_edit(prompt, kDialogAttr, text, size);
    // Done before the result is tested, so the caller's buffer is back in code page 1251 after
    // Escape too.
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
        // A new search text starts a new round, so the old first hit must not end it.
        g_first_hit = 0;
    }
    TextWindow* w = src->window;
    int32_t count = int32_t(src->lines.size());
    if (s.last_find.empty() || !count) {
        message_(" Find ", "   Text not found   ");
        return;
    }
    // A new search includes the selected line; a repeated one starts after it, or it would find
    // the same line for ever.
    int32_t start = w->selected + (ask ? 0 : 1);
    for (int32_t i = 0; i < count; ++i) {
        // Wraps past the end: with 10 lines and the last one selected, a repeated search starts at
        // 10 % 10, the first line. After count steps the selected line itself has been tried last.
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

// A window of help lines until a key.
void help_lines_(const char* title, std::initializer_list<const char*> lines)
{
    // The height follows the number of lines, so entries can be added without changing a size
    // here; the width is fixed at 44.
    TextWindow* w = make_(-1, -1, 44, int32_t(lines.size()), kDialogAttr, title, WINDOW_SAVE_UNDER);
    if (!w) return;
    for (const char* line : lines) window_add_line(w, line);
    window_show(w);
    window_navigate(w, 0);
    window_destroy(w);
}

void help_()
{
    // The version in the last line is a literal of its own, apart from DEBUGGER_VERSION in
    // debugger.h, so a new version has to change both.
    help_lines_(" VYN Debugger Help ",
                {"F1          this help",           "F3, Ctrl+F  find next, find",
                 "F5          run to breakpoint",   "Ctrl+F5     run to next debug(on)",
                 "Shift+F5    stop debugging",      "F9          breakpoint on/off",
                 "Alt+F9      breakpoints",         "F10, F11    step over, step into",
                 "Ctrl+F10    run to cursor",       "Alt+A       animate into",
                 "Ctrl+A      animate over",        "Alt+D       break execution",
                 "Alt+E       last error",          "Alt+O       options",
                 "Ctrl+O      open a file",         "Alt+R       run a file",
                 "Ctrl+R      restart and run a file", "Alt+Q, Alt+F4  quit debugger",
                 "Alt+2       program output",      "Tab, Shift+Tab  next, previous group",
                 "Ctrl+F6     next window in group", "Enter       show object, task",
                 "Left mouse  select window, line, watch", "Right mouse current line, show object",
                 "",                                "Version 1.7.69, built " __DATE__});
}

void editor_help_()
{
    help_lines_(" String Editor Help ", {"Up, Down    history strings", "Ctrl+Del    delete a history string",
                                         "Ctrl+U      clear the line", "Shift+Ins   paste"});
}

void watch_help_()
{
    help_lines_(" Watch Window Help ", {"Ins         add a variable to watch", "Enter       edit the name",
                                        "Del         delete the watch", "Space       switch the watch on or off"});
}

/*
================
function_state_

A call's state: the function by %M and each variable of the call with its value (the stopped
task's calls only: another task's frames are parked). Enter on an object shows its fields.
================
*/
void function_state_(const char* heading, const CallView& call)
{
    char name[256] = "";
    if (call.function > 0x100000) print_function(name, name + sizeof name, call.function);
    char title[260];
    // The title has room for the longest name in the buffer, 255 characters, with its two blanks
    // and the final zero.
    std::snprintf(title, sizeof title, " %s ", name);
    std::vector<VariableLine> variables;
    // Each round reads the variables again, so returning from object_window_ shows their present
    // values.
    for (;;) {
        TextWindow* w = make_(-1, -1, screen_width() - 8, screen_height() / 2, kDialogAttr, title, WINDOW_SAVE_UNDER | WINDOW_VALUES);
        if (!w) return;
        // The heading is used as a format and must hold exactly one %s, for the function's name.
        text_(w, heading, name);
        // Row values index this list, so it is emptied together with the window's rows. Unlike the
        // variables window there is no limit of 20 here.
        variables.clear();
        call_variables_(call, [&](const char* variable, uint32_t type, uint32_t cell) {
            if (!variable || variable[0] == '$') return;
            char text[600];
            format_variable(text, sizeof text, variable, type, reinterpret_cast<const void*>(uintptr_t(cell)));
            window_add_line(w, text);
            variables.push_back({variable, text, type, cell});
            window_set_value(w, w->count, int32_t(variables.size()));
        });
        window_show(w);
        int32_t key = window_navigate(w, 0);
        int32_t chosen = window_value(w, w->selected + 1);
        window_destroy(w);
        // Heading rows do not stand for a variable, and a value outside the list is refused; in
        // both cases, as with a key other than Enter, the window is left.
        if (key != WINDOW_ACCEPT || chosen <= 0 || size_t(chosen) > variables.size()) return;
        const VariableLine& v = variables[size_t(chosen - 1)];
        object_window_(v.name, v.type, v.address, name);
    }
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
    int32_t line = 1;   // the selected line, kept while the window is shown again
    for (;;) {
        std::string states;
        // Puts " | " before each name but the first, so a current task that is also scheduled
        // reads "CURRENT | SCHEDULED".
        auto add = [&](const char* n) { states += (states.empty() ? "" : " | ") + std::string(n); };
        for (const auto& s : kStates)
            if (t->flags & s.bit) add(s.name);
        // These three are not flag bits: they follow from which task is current and from the list
        // the task is in.
        if (t == current_task()) add("CURRENT");
        if (t->list == &sched_list()) add("SCHEDULED");
        if (t->list == &free_list()) add("FREE");
        if (states.empty()) states = "NONE";
        char current[256] = "", main_fn[256] = "";
        if (t->fnc_word > 0x100000) print_function(current, current + sizeof current, t->fnc_word);
        // The routine by the function whose code it is, else by its address.
        const WordRecord* routine = t->routine ? code_word_find(t->routine) : nullptr;
        // A code word that is no function, or has no function record, falls through to the plain
        // address below.
        if (routine && (routine->flags & WORD_FUNCTION) && routine->data > 0x100000)
            print_function(main_fn, main_fn + sizeof main_fn, routine->data);
        else if (t->routine)
            std::snprintf(main_fn, sizeof main_fn, "0x%08x", t->routine);
        TextWindow* w = make_(-1, -1, 60, 5, kDialogAttr, task_name(t), WINDOW_SAVE_UNDER);
        if (!w) return;
        text_(w, "Debugging        - %s", (t->flags & TASK_DEBUG_OFF) ? "Disabled" : "Enabled");
        text_(w, "Task State       - %s", states.c_str());
        text_(w, "Current function - %s", current);
        text_(w, "Main function    - %s", main_fn);
        text_(w, "%d bytes in saved return stack (max - %d)", int32_t(t->rs_saved), int32_t(vyn_task_capacity));
        window_select(w, line, 0);
        window_show(w);
        int32_t key = window_navigate(w, 0);
        // Turned into a 1-based row, as window_select takes it, and read before the window is
        // destroyed.
        line = w->selected + 1;
        window_destroy(w);
        if (key == K_F1) {
            help_lines_(" Task State Help ", {"Enter on \"Debugging\"  debugging of the task on or off",
                                              "Enter on a function  that function's state",
                                              "Escape               back"});
            continue;
        }
        if (key == WINDOW_ACCEPT) {
            // The row numbers here and below follow the order of the text_ calls above: 1 is
            // debugging, 3 the current function, 4 the main function. A row added between them
            // would shift these tests.
            if (line == 1) {
                // Flips the bit in the task itself; the next round shows the new state with the
                // same row selected.
                t->flags ^= TASK_DEBUG_OFF;
                continue;
            }
            if (line == 3 || line == 4) {
                // For a task that is not the current one both calls give an all-zero view, so the
                // state window opens with a heading but no variables.
                function_state_(line == 3 ? "Current function - %s" : "Main function    - %s", line == 3 ? stopped_call_(t) : main_call_(t));
                continue;
            }
        }
        // Reached by Escape and by Enter on the rows that offer nothing, 2 and 5.
        return;
    }
}

// Ins adds a watch, Enter edits the selected one, Del deletes it, Space switches it: whether the
// key was one of those.
bool watch_key_(TextWindow* w, int32_t key)
{
    // Works on the watch list and not on the window: after an insert, edit or delete the rows no
    // longer match and fill_watches_ has to run again before their values are used.
    auto& watches = state().watches;
    // The value is the watch's index counted from 0, as fill_watches_ set it. A watch that shows
    // several rows has the same index on each, so a key on any of them acts on the whole watch.
    int32_t index = w->count ? window_value(w, w->selected + 1) : -1;
    bool selected = index >= 0 && index < int32_t(watches.size());
    char name[257] = "";
    switch (key) {
    case K_F1: watch_help_(); return true;
    case KEY_INSERT:
        if (edit_1251_(" Enter new variable name to watch ", name, sizeof name)) watches.push_back({name, true});
        return true;
    case WINDOW_ACCEPT:
        // Enter without a selected watch still counts as handled, so the caller does not take it
        // for a key of its own.
        if (!selected) return true;
        std::snprintf(name, sizeof name, "%s", watches[size_t(index)].name.c_str());
        // Leaving with Escape or with an emptied line keeps the old name; a watch is removed with
        // Del only.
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

/*
==================
select_watches_

" Select variable(s) for 'Watch' window ": the variables of the current function and the globals
named (whole or after their last dot) by a word of the text; Space marks a candidate, Enter adds
the marked ones (the selected one when none is marked) that are not watched yet.
==================
*/
void select_watches_(const std::string& text)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Words start with a letter or '_' and go on with digits too: "total[12].x1" gives "total"
        // and "x1", while the digits 12 are passed over one by one.
        if (!std::isalpha(c) && c != '_') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        std::string word = text.substr(i, end - i);
        i = end;
        for (const auto* list : {&g_function_vars, &g_global_vars})
            for (const VariableLine& v : *list)
                if (watched_(v.name, word) && std::find(names.begin(), names.end(), v.name) == names.end())
                    names.push_back(v.name);
    }
    // No window opens when no word of the text names a known variable.
    if (names.empty()) return;
    // The marks and the selected row are held outside the loop because the window is made anew
    // after each Space.
    std::vector<bool> marked(names.size(), false);
    int32_t selected = 1;
    for (;;) {
        // Up to 12 rows high; a longer list of candidates has more lines than rows.
        TextWindow* w = make_(-1, -1, 44, int32_t(std::min<size_t>(names.size(), 12)), kDialogAttr,
                              " Select variable(s) for 'Watch' window ", WINDOW_SAVE_UNDER | WINDOW_MARKS);
        if (!w) return;
        for (size_t i = 0; i < names.size(); ++i) {
            window_add_line(w, names[i].c_str());
            if (marked[i]) window_mark(w, w->count, '+');
        }
        window_show(w);
        window_select(w, selected, 0);
        int32_t key = window_navigate(w, 0);
        selected = w->selected + 1;
        window_destroy(w);
        if (key == K_SPACE) {
            marked[size_t(selected - 1)] = !marked[size_t(selected - 1)];
            continue;
        }
        // Any other key drops the choice and leaves the watches unchanged.
        if (key != WINDOW_ACCEPT) return;
        // With nothing marked, the selected row is taken as the one choice.
        if (std::find(marked.begin(), marked.end(), true) == marked.end()) marked[size_t(selected - 1)] = true;
        auto& watches = state().watches;
        for (size_t i = 0; i < names.size(); ++i)
            if (marked[i] && std::none_of(watches.begin(), watches.end(), [&](const Watch& x) { return x.name == names[i]; }))
                watches.push_back({names[i], true});
        return;
    }
}

// " Options ": Space or Enter switches the selected option (the default, -1, counts as on).
void options_()
{
    // In the order of DebuggerOption, since row, description and option share one index; a new
    // option needs its text at the same place.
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
        // The first switch turns the default -1 into 0, the next into 1, then 0 again; this dialog
        // does not bring -1 back.
        option = option != 0 ? 0 : 1;
    }
}

/*
==================
object_window_

The object a variable holds: one line per field (each at the sum of the sizes of the fields before
it), list cell, table entry or array element. Enter on one that holds an object goes into it,
"[Up level]" or Escape back out; "Called from - " names the enclosing object (at the top, where the
variable was shown).
==================
*/
namespace {

// One variable on the way into an object. The cell is the address of the variable, and what it
// holds is the handle of the object.
struct Level {
    std::string name;
    uint32_t    type, cell;
};

// An array of up to 1024 elements is listed whole; a longer one shows at most its first 10.
constexpr int32_t kArrayShownMax = 1024, kArrayShownLong = 10;

// Adds the row and its item together, the row's value being the item's 1-based place.
// object_window_ uses that value to find what Enter goes into, so rows and items must stay in
// step.
void element_line_(TextWindow* w, std::vector<Level>& items, const std::string& name, uint32_t type, uint32_t cell)
{
    char line[600];
    format_variable(line, sizeof line, name.c_str(), type, reinterpret_cast<const void*>(uintptr_t(cell)));
    window_add_line(w, line);
    items.push_back({name, type, cell});
    window_set_value(w, w->count, int32_t(items.size()));
}

std::string indexed_(const std::string& name, int32_t n) { return name + "[" + std::to_string(n) + "]"; }

// The lines of the object (handle) of the type; false for a value that has none.
bool object_lines_(TextWindow* w, std::vector<Level>& items, const Level& here, const TypeRecord* t, uint32_t handle)
{
    switch (type_kind(t)) {
    case KIND_CLASS: {
        uint32_t offset = 0;
        int guard = 0;
        // Members lie one after another: sizes 4, 8 and 4 put them at offsets 0, 4 and 12.
        for (const MemberRecord* m = t->members; m && guard < 1024; m = m->next, ++guard) {
            element_line_(w, items, m->name ? m->name : "", m->type, handle + offset);
            offset += m->size;
        }
        return true;
    }
    case KIND_LIST: {   // cells {value, high, next, value type}, the object the first
        int32_t n = 0;
        // The address is tested before each cell is read, so a broken link ends the list; the
        // count stops at 65536 cells, which also ends a list that runs in a circle.
        for (uint32_t cell = handle; cell > 0x100000 && mem_valid(cell - 8) && n < (1 << 16); ++n) {
            const uint32_t* c = reinterpret_cast<const uint32_t*>(uintptr_t(cell));
            // A cell's own type wins over the list's element type, which serves only for cells
            // that carry none.
            element_line_(w, items, indexed_(here.name, n), (c[3] ? c[3] : t->element_type) & TYPE_ADDRESS_MASK, cell);
            cell = c[2];
        }
        return true;
    }
    case KIND_TABLE: {
        int32_t n = 0;
        for (uint32_t at = table_iter_first(handle); at && n < (1 << 16); at = table_iter_next(handle, at), ++n) {
            uint32_t key = table_position_key(at);
            // The iterator gives the address of the value inside the entry, so the entry starts
            // offsetof(TableElement, value) bytes before it.
            const auto* e = reinterpret_cast<const TableElement*>(at - offsetof(TableElement, value));
            const char* text = reinterpret_cast<const char*>(uintptr_t(key));
            std::string name = indexed_(here.name, int32_t(key));
            // Keys are numbers or addresses of interned text. The number form is made first and
            // replaced only when the key proves to be such a name.
            if (key > 0x100000 && name_is_interned(text)) {   // a text key in double quotes
                char keyed[600];
                vyn_snprintf(keyed, sizeof keyed, "%s[%'s]", here.name.c_str(), text);
                name = keyed;
            }
            element_line_(w, items, name, (e->type ? e->type : t->element_type) & TYPE_ADDRESS_MASK, at);
        }
        return true;
    }
    default: break;
    }
    // Strings and pointers may have the array flag as well, but have no element rows.
    if (!(t->flags & TYPE_ARRAY) || type_kind(t) == KIND_STRING || type_kind(t) == KIND_PTR) return false;
    uint32_t data = aggregate_data(handle);
    int32_t count = int32_t(aggregate_count(handle));
    uint32_t size = t->element_size ? t->element_size : 4;
    if (type_kind(type_record(t->element_type & TYPE_ADDRESS_MASK)) == KIND_BIT) {   // packed: its bytes
        // Rounded up to whole bytes: 9 bits take 2 rows. These rows add no item, so there is
        // nothing to go into.
        for (int32_t n = 0; n < (count + 7) / 8 && n < kArrayShownMax; ++n) {
            char line[600];
            std::snprintf(line, sizeof line, "%-30s:%-13s = %u", indexed_(here.name, n).c_str(), "UInt8",
                          unsigned(reinterpret_cast<const uint8_t*>(uintptr_t(data))[n]));
            window_add_line(w, line);
        }
        return true;
    }
    // An array without storage counts as shown, with no rows.
    if (data <= 0x100000) return true;
    bool long_array = count > kArrayShownMax;
    for (int32_t n = 0; n < count && (!long_array || n < kArrayShownLong); ++n) {
        uint32_t cell = data + uint32_t(n) * size;
        // A long array's short list also ends at its first zero element: with 2000 elements and
        // the fourth one zero, three rows are shown.
        if (long_array && *reinterpret_cast<const uint32_t*>(uintptr_t(cell)) == 0) break;
        element_line_(w, items, indexed_(here.name, n), t->element_type & TYPE_ADDRESS_MASK, cell);
    }
    return true;
}

}  // namespace

void object_window_(const std::string& name, uint32_t type, uint32_t cell, const std::string& from)
{
    // A stack of the objects gone into, the one shown last. Enter adds to it and leaving takes one
    // off; the dialog ends when it is empty or reaches 64 levels.
    std::vector<Level> levels{{name, type, cell}};
    while (!levels.empty() && levels.size() < 64) {
        const Level here = levels.back();
        const TypeRecord* t = type_record(here.type);
        // Read again in each round, so coming back from a field shows the object the variable
        // holds now.
        uint32_t handle = *reinterpret_cast<const uint32_t*>(uintptr_t(here.cell));
        bool shown_kind = type_kind(t) == KIND_CLASS || type_kind(t) == KIND_LIST || type_kind(t) == KIND_TABLE ||
                          (t && (t->flags & TYPE_ARRAY) && type_kind(t) != KIND_STRING && type_kind(t) != KIND_PTR);
        // Enter on a plain value lands here: its level is taken off at once and the enclosing
        // object is shown again. For the first level this means that no window opens at all.
        if (!shown_kind || handle <= 0x100000 || !mem_valid(handle - 8)) {
            levels.pop_back();
            continue;
        }
        TextWindow* w = make_(-1, -1, screen_width() - 8, screen_height() / 2, kDialogAttr, here.name.c_str(),
                              WINDOW_SAVE_UNDER | WINDOW_VALUES);
        if (!w) return;
        text_(w, "[Up level]");
        text_(w, "Called from - %s", levels.size() > 1 ? levels[levels.size() - 2].name.c_str() : from.c_str());
        std::vector<Level> items;
        object_lines_(w, items, here, t, handle);
        window_show(w);
        int32_t key = window_navigate(w, 0);
        int32_t chosen = window_value(w, w->selected + 1);
        window_destroy(w);
        // Rows without an item, such as "[Up level]", and any key but Enter go back one level; the
        // others go into the item that belongs to the row.
        if (key != WINDOW_ACCEPT || chosen <= 0) levels.pop_back();
        else levels.push_back(items[size_t(chosen - 1)]);
    }
}

}  // namespace vyn::debugger
