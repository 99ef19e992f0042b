// Parts of the debugger's screen shared by its window contents, its dialogs and its loop.
#pragma once

#include "vyn/debugger/debugger_windows.h"
#include "vyn/debugger/text_window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vyn {
struct Task;
}

namespace vyn::debugger {

// Keys of the commands (Ctrl with a letter: 0x400 + the letter's control code).
enum : int32_t {
    K_TAB = 9, K_ENTER = 13, K_ESCAPE = 27, K_CTRL_F = 0x406, K_SHIFT_TAB = 0x809,
    K_F1 = 0x116, K_F3 = 0x118, K_F5 = 0x11A, K_F9 = 0x11E, K_F10 = 0x11F, K_F11 = 0x916,
    K_SHIFT_F5 = 0x91A, K_CTRL_F5 = 0x51A, K_CTRL_F10 = 0x51F, K_ALT_F9 = 0x31E, K_ALT_F4 = 0x319,
    K_ALT_Q = 0x251, K_ALT_A = 0x241, K_CTRL_A = 0x401, K_ALT_E = 0x245, K_ALT_O = 0x24F, K_CTRL_O = 0x40F, K_ALT_2 = 0x232, K_CTRL_F6 = 0x51B, K_SPACE = 32,
    K_ALT_R = 0x252, K_CTRL_R = 0x412,
};

inline constexpr int32_t kSourceAttr = 0x1E, kDataAttr = 0x30, kStackAttr = 0x70, kDialogAttr = 0x4F;
inline constexpr int32_t kSourcesMax = 5;
inline constexpr char kFrame[12] = {char(0xDA), char(0xC0), char(0xBF), char(0xD9),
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

// The screen's windows (by DebuggerWindow; the source windows are the loaded sources'), the
// variables the data windows show, the loaded sources (the one shown last at the back).
extern TextWindow*               g_windows[WIN_COUNT];
extern std::vector<VariableLine> g_function_vars, g_global_vars;
extern std::vector<SourceFile>   g_sources;

SourceFile* shown_source_();
TextWindow* make_(int32_t x, int32_t y, int32_t width, int32_t height, int32_t attr, const char* title, uint32_t style);
void        text_(TextWindow* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void        source_marks_(SourceFile& s);
uint32_t    frame_of_(const Task* task);   // the stopped call's frame pointer, 0 none
uint32_t    dp_of_(const Task* task);

// A script call as the frames show it: its function record, frame pointer, innermost open block
// descriptor and open block count.
struct CallView {
    uint32_t function;
    uint32_t frame;
    uint32_t block;
    int32_t  level;
};

// Window contents (debugger_data_windows.cpp).
// Each variable of the call (open blocks' locals innermost first, then parameters and locals):
// its name, type and cell address.
void call_variables_(const CallView& call, const std::function<void(const char*, uint32_t, uint32_t)>& show);
// The stopped task's running call and its outermost script call; no function for another task.
CallView stopped_call_(const Task* task);
CallView main_call_(const Task* task);
void fill_variables_();
std::string current_function_name_();   // the stopped task's function by %M, "" none
void fill_globals_();
void fill_watches_();
void fill_macros_();
void fill_data_stack_();
void fill_return_stack_();
void fill_tasks_();
void fill_memory_();
bool watched_(const std::string& variable, const std::string& watch);   // whole or after the last dot

// Dialogs (debugger_dialogs.cpp).
void message_(const char* title, const char* text);
void toggle_breakpoint_();
void breakpoints_window_();
bool edit_1251_(const char* prompt, char* text, int32_t size);
void find_(bool ask);
void help_();
void editor_help_();   // F1 in the line editor
void task_state_(Task* t);
bool watch_key_(TextWindow* w, int32_t key);
void select_watches_(const std::string& text);   // candidates named on a source line
void options_();
// The object a variable holds; from: where the variable was shown.
void object_window_(const std::string& name, uint32_t type, uint32_t cell, const std::string& from);

}  // namespace vyn::debugger
