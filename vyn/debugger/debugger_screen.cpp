// The debugger's screen: its layout, the source windows, drawing every window, and the
// interactive loop that reads the developer's commands at a stop.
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
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/support/console_keyboard.h"
#include "vyn/support/console_keys.h"
#include "vyn/support/console_mouse.h"
#include "vyn/support/rx_codepage.h"

#include "platform/files.h"
#include "platform/terminal_backend.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vyn::debugger {

TextWindow*               g_windows[WIN_COUNT] = {};
std::vector<VariableLine> g_function_vars, g_global_vars;
std::vector<SourceFile>   g_sources;

namespace {

// Tab and Shift+Tab move this; it is back at 0 at each interactive stop and whenever the screen is
// destroyed.
int32_t g_group = 0;   // 0 source, 1 data, 2 stack

// Screen layout for the console's size: B is about a fifth of the height.
struct Layout {
    int32_t w, h, b;
};
// Sizes below 40 by 20 are raised to that minimum so that the window arithmetic stays positive.
// The division rounds down: height 25 gives b = 2504 / 500 = 5, height 24 gives 4.
Layout layout_()
{
    int32_t w = std::max(screen_width(), 40), h = std::max(screen_height(), 20);
    return {w, h, (100 * h + 4) / 500};
}

// Creates just the windows whose slot is null, so existing ones keep their place and size; a new
// layout needs screen_destroy first. On an 80 by 25 console b is 5: the data windows take rows 19
// to 23, the stack windows rows 1 to 13 and the memory window rows 15 to 17. The rows left between
// them, 14 and 18, are borders that neighbours share.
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
    if (!g_windows[WIN_MACROS])
        g_windows[WIN_MACROS] = make_(1, l.h - l.b - 1, l.w - 2, l.b, kDataAttr, " Macros ", 0);
    if (!g_windows[WIN_DATA_STACK])
        g_windows[WIN_DATA_STACK] = make_(l.w - 22, 1, 21, l.h - l.b - 7, kStackAttr, " Data Stack ", 0);
    if (!g_windows[WIN_RETURN_STACK])
        g_windows[WIN_RETURN_STACK] = make_(l.w - 22, 1, 21, l.h - l.b - 7, kStackAttr, " Retn Stack ", WINDOW_MARKS);
    if (!g_windows[WIN_TASKS])
        g_windows[WIN_TASKS] = make_(l.w - 22, 1, 21, l.h - l.b - 7, kStackAttr, " Task Stack ", WINDOW_MARKS);
    if (!g_windows[WIN_MEMORY])
        g_windows[WIN_MEMORY] = make_(l.w - 22, l.h - l.b - 5, 21, 3, kStackAttr, " Used Memory ", 0);
}

// The stack window in front, by the history's choice.
TextWindow* stack_front_()
{
    // Values other than 1 and 2 fall back to the data stack, so the result is a window slot for
    // whatever number the history held.
    int32_t n = state().stack_window;
    return g_windows[n == 1 ? WIN_RETURN_STACK : n == 2 ? WIN_TASKS : WIN_DATA_STACK];
}

// The data window in front: the current function's or the globals.
TextWindow* data_front_()
{
    int32_t n = state().var_window;
    return g_windows[n == 1 ? WIN_GLOBALS : n == 2 ? WIN_WATCH : n == 3 ? WIN_MACROS : WIN_VARIABLES];
}

// Rebuilds the whole screen. Missing windows are made before the fill functions write to them, and
// every data and stack window is filled, though one of each group is shown. The source window is
// drawn first and the others after it, over the borders they share.
void draw_all_()
{
    console_to_debugger();
    fill_rect(0, 0, screen_width(), screen_height(), ' ');
    place_windows_();
    // The value array is needed besides the marks because each task line carries its task's
    // address, which the accept key in interactive_loop reads back.
    window_set_style(g_windows[WIN_TASKS], WINDOW_MARKS | WINDOW_VALUES);
    fill_variables_();
    fill_globals_();
    fill_watches_();
    fill_macros_();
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
    // attr_set hands back the attribute it replaces, so the colour used for the two corner buttons
    // does not leak into later drawing.
    int32_t attr = attr_set(0x70);
    put_text_at(screen_width() - 6, 0, "[_]");
    put_text_at(screen_width() - 3, 0, "[X]");
    attr_set(attr);
}

// The window that gets the keys. With no source loaded, group 0 uses the variables window, so that
// interactive_loop still has something to navigate.
TextWindow* focused_()
{
    if (g_group == 1) return data_front_();
    if (g_group == 2) return stack_front_();
    SourceFile* s = shown_source_();
    return s ? s->window : g_windows[WIN_VARIABLES];
}

// std::_Exit runs no destructors and no exit handlers, so the terminal is restored and the stdio
// streams are flushed by hand first.
[[noreturn]] void end_process_(int code)
{
    orvel::platform::terminal_restore_all();
    std::fflush(nullptr);
    std::_Exit(code);
}

DebuggerProcessEnd g_process_end = &end_process_;

// Shift+F5: the history is saved and the process ends with exit code -1; a host whose process end
// returns (vyn) has the script end at once as `exit;` ends it.
void exit_run_()
{
    // Saved before the process end is called, because the default one does not return.
    history_save();
    state().history_saved = true;
    // The request and the result are set before the call as well, so they already stand if the
    // host's function returns. The two lines after the call run just in that case.
    machine().requests |= REQUEST_EXIT;
    machine().result = 3;
    g_process_end(-1);
    console_to_output();
    vyn_request(STEP_EXIT);
}

// Survives a restart of the script system (which closes the debugger) until the host takes it.
std::string g_run_file;
// Has a meaning only while g_run_file is not empty.
bool        g_run_restart = false;

// Alt+R, Ctrl+R: the running script ends (as with "exit;", or the restart request) so that the
// host runs the file picked; debugging goes on in it.
bool run_file_(bool restart)
{
    // The buffer works both ways: it goes in as the file pattern and comes back as the file
    // picked.
    char mask[1024] = "*.vyn";
    // A cancelled dialog or an empty name leaves the script, its requests and the mode as they
    // were.
    if (file_select(mask, sizeof mask, nullptr, kDialogAttr, " Select file to run ") != K_ENTER || !*mask) return false;
    g_run_file = mask;
    g_run_restart = restart;
    machine().requests |= restart ? REQUEST_REINIT : REQUEST_EXIT;
    machine().result = restart ? 4 : 3;
    // Stepping, animation and breakpoint skipping are dropped; keyboard polling is kept as it was
    // set.
    state().mode = (state().mode & MODE_POLL) | MODE_ACTIVE;   // stops in the file as they would here
    return true;
}

}  // namespace

// Null puts the default process end back.
void debugger_set_process_end(DebuggerProcessEnd end) { g_process_end = end ? end : &end_process_; }

// Hands the picked file over once: the name is cleared here, so a second call answers false until
// another file is picked. On false neither argument is changed.
bool debugger_take_run_request(std::string& file, bool& restart)
{
    if (g_run_file.empty()) return false;
    file.swap(g_run_file);
    g_run_file.clear();
    restart = g_run_restart;
    return true;
}

// The pointer refers into g_sources, so it holds only until source_show or screen_destroy changes
// that list.
SourceFile* shown_source_() { return g_sources.empty() ? nullptr : &g_sources.back(); }

// The title is kept as a pointer, not copied, so it must live as long as the window. Null comes
// back when the window cannot be allocated; place_windows_ then tries again at the next drawing.
TextWindow* make_(int32_t x, int32_t y, int32_t width, int32_t height, int32_t attr, const char* title,
                  uint32_t style)
{
    TextWindow* w = window_create(x, y, width, height, attr, kFrame, title);
    if (w) window_set_style(w, style);
    return w;
}

void text_(TextWindow* w, const char* format, ...)
{
    // Longer text is cut to 511 characters.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    window_add_line(w, line);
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
    // A real space rather than 0, because window_mark takes 0 as a wish for the default mark,
    // which is the border character.
    int32_t blank = ' ';
    for (int32_t n = 1; n <= w->count; ++n) window_mark(w, n, blank);
    for (int32_t i = 0; i < BP_COUNT; ++i) {
        const Breakpoint* b = breakpoint(i);
        // Breakpoints of other files are passed over, and so are lines beyond the end of the
        // loaded text.
        if (!b || b->line < 1 || b->line > w->count || !b->file || std::strcmp(b->file, s.file) != 0) continue;
        window_mark(w, b->line, (b->state & BP_INACTIVE) ? '-' : '*');
    }
    // The stop line is marked last because its sign depends on the breakpoint mark already there:
    // '*' becomes '=', while the '-' of an inactive breakpoint gives way to '>'.
    const StopPosition& at = state().last_stop;
    if (at.file && std::strcmp(at.file, s.file) == 0 && at.line >= 1 && at.line <= w->count)
        window_mark(w, at.line, window_mark_of(w, at.line) == '*' ? '=' : '>');
}

// The frame pointer of the stopped task's running call (0: none).
uint32_t frame_of_(const Task* task)
{
    if (!task) return 0;
    // The current task's value is taken from the machine's saved register, another task's from its
    // own record.
    return task == current_task() ? vyn_saved_fp : task->saved_fp;
}

// Unlike frame_of_ this does not test for null: pass a real task.
uint32_t dp_of_(const Task* task) { return task == current_task() ? vyn_saved_dp : task->saved_dp; }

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
    // The pointers are compared first, then the text. A file already loaded is not read again, so
    // edits on disk show only after it was closed and loaded anew.
    for (size_t i = 0; i < g_sources.size(); ++i) {
        if (g_sources[i].file != file && std::strcmp(g_sources[i].file, file) != 0) continue;
        // Moves the match to the back and keeps the order of the rest: showing A in A, B, C gives
        // B, C, A.
        std::rotate(g_sources.begin() + long(i), g_sources.begin() + long(i) + 1, g_sources.end());
        return true;
    }
    std::ifstream in(orvel::platform::native_path(file), std::ios::binary);
    if (!in) return false;
    // The name is held as the caller's pointer and also serves as the window title, so it must
    // outlive the entry.
    SourceFile s{file, {}, nullptr};
    for (std::string line; std::getline(in, line);) {
        // The file is opened in binary mode, so the carriage return of a CR LF line end is still
        // there and is removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        s.lines.push_back(line);
    }
    Layout l = layout_();
    s.window = make_(1, 1, l.w - 24, l.h - l.b - 3, kSourceAttr, file, WINDOW_MARKS | WINDOW_TABS);
    // Both failures return before g_sources is touched, so the files already loaded stay.
    if (!s.window) return false;
    // The window does not wrap, so line n of the file is line n of the window; breakpoints, marks
    // and the stop selection count on that.
    for (const std::string& line : s.lines) window_add_line(s.window, line.c_str());
    if (int32_t(g_sources.size()) >= kSourcesMax) {
        window_destroy(g_sources.front().window);
        g_sources.erase(g_sources.begin());
    }
    g_sources.push_back(std::move(s));
    return true;
}

// Every TextWindow pointer taken earlier is dead afterwards. The slots are set to null so that
// place_windows_ builds new windows for the current console size.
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
        // Returning with the mode untouched leaves the animation and its step flag on for the next
        // step. Once there is input, the flags are cleared and this becomes an ordinary stop.
        if (!read_input_event()) return 0;
        s.mode &= ~(MODE_ANIMATE | MODE_STEP_INTO | MODE_STEP_OVER);
    }
    g_group = 0;
    for (;;) {
        // Looked up again on every pass, because the last command may have changed the group,
        // brought another window forward or destroyed them all.
        TextWindow* w = focused_();
        window_focus(w);
        int32_t key = window_navigate(w, 0);
        window_unfocus(w);
        // The watch window sees the key first; a key it handles does not reach the commands below.
        if (w == g_windows[WIN_WATCH] && watch_key_(w, key)) {
            draw_all_();
            continue;
        }
        switch (key) {
        // The resuming commands assign the mode afresh and carry over only MODE_POLL, so an
        // earlier step, run or break request does not survive.
        case K_F5: s.mode = (s.mode & MODE_POLL) | MODE_ACTIVE; return 0;
        case K_CTRL_F5: s.mode = (s.mode & MODE_POLL) | MODE_ACTIVE | MODE_IGNORE_BP; return 0;
        case K_F10:
            s.mode = (s.mode & MODE_POLL) | MODE_ACTIVE | MODE_STEP_OVER;
            // Cleared so that the new step over does not start from the count and task of an
            // earlier one.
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
        // The return is reached only with a host whose process end returns.
        case K_SHIFT_F5: exit_run_(); return 1;
        case K_ALT_R:
        case K_CTRL_R:
            if (run_file_(key == K_CTRL_R)) return 1;
            draw_all_();
            break;
        case K_ALT_Q:
        case K_ALT_F4:
            // With no flag left debugging is off, and the script goes on without it.
            s.mode = 0;
            console_to_output();
            return 0;
        case K_F9: toggle_breakpoint_(); break;
        case K_ALT_F9: breakpoints_window_(); draw_all_(); break;
        case K_F1: help_(); break;
        case K_ALT_O: options_(); draw_all_(); break;
        case K_ALT_2:   // the program's output until a key (with SwapScreen)
            // The unset value -1 counts as on; only 0 turns the switch off.
            if (s.options[OPT_SWAP_SCREEN] != 0) {
                console_to_output();
                read_command_key();
                draw_all_();
            }
            break;
        case K_CTRL_O: {
            char mask[1024] = "*.vy[nh]";   // ".vyn" and ".vyh" files
            // The picked name is interned because source_show keeps the pointer, while mask is
            // gone at the end of this block.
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
        // Adding 2 modulo 3 is one step back without a negative number: 0 goes to 2.
        case K_SHIFT_TAB: g_group = (g_group + 2) % 3; break;
        case K_CTRL_F6:
            if (g_group == 2) state().stack_window = (state().stack_window + 1) % 3;
            if (g_group == 1) state().var_window = (state().var_window + 1) % 4;
            draw_all_();
            break;
        case WINDOW_ACCEPT:   // also Enter
            if ((w == g_windows[WIN_VARIABLES] || w == g_windows[WIN_GLOBALS]) && w->count) {
                const auto& list = w == g_windows[WIN_GLOBALS] ? g_global_vars : g_function_vars;
                // A line's value is its variable's position in the list, counted from 1; 0 marks a
                // line without a variable.
                int32_t n = window_value(w, w->selected + 1);
                if (n > 0 && size_t(n) <= list.size()) {
                    // A copy, so it stays valid even if the list is filled again while the object
                    // window is open.
                    const VariableLine v = list[size_t(n - 1)];
                    object_window_(v.name, v.type, v.address, w == g_windows[WIN_GLOBALS] ? "Global Variables" : current_function_name_());
                    draw_all_();
                }
            }
            // In a source window (a click on the selected line): watch variables the line names.
            if (SourceFile* src = shown_source_(); src && w == src->window && w->count) {
                if (const char* text = window_line(w, w->selected + 1)) select_watches_(text);
                draw_all_();
            }
            if (w == g_windows[WIN_TASKS] && w->count) {
                // The cast through uint32_t stops sign extension: an address such as 0x80001000 is
                // negative as an int32_t and would otherwise widen to a different pointer.
                task_state_(reinterpret_cast<Task*>(uintptr_t(uint32_t(window_value(w, w->selected + 1)))));
                draw_all_();
            }
            break;
        case KEY_RESIZE:
            // Only the source of the last stop is loaded again; other files return when they are
            // next opened.
            screen_destroy();
            if (s.last_stop.file) source_show(s.last_stop.file);
            draw_all_();
            break;
        default: break;
        }
    }
}

}  // namespace vyn::debugger
