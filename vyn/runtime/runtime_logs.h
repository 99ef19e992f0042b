// The script system's logs ("vyn_usr.log", "vyn_sys.log") and its console output.
#pragma once

#include <cstdint>

namespace vyn {

// An output destination of the formatted output engine: the engine's column is taken from here
// before each call and stored back after it, so that every destination keeps its own line state.
struct OutputDestination {
    std::int32_t column = 0;
};

// Formats into a destination with the engine's mode bits set to mode for the call.
int destination_vformat(OutputDestination& to, void (*putc)(void*, int), void* sink, std::uint32_t mode,
                        const char* format, const void* args);

enum : std::uint32_t {
    OUT_MODE_BUFFER = 13,   // raw lines, escapes, tabs
    OUT_MODE_TEXT   = 12,   // escapes, tabs
    OUT_MODE_DOS    = 28,   // escapes, tabs, 1251 to 866
};

bool user_log_open();     // opened on first call; false when it cannot be created
// The user log's stream (opened on first call), none when it cannot be created; user_log_close
// closes and forgets it, so that the next use opens it again.
void* user_log_stream();
void  user_log_close();
bool system_log_open();
void logs_close();        // at shutdown

void syslog_printf(const char* format, ...);
void syslog_vprintf(const char* format, const void* args);
void user_log_printf(const char* format, ...);
void user_log_vprintf(const char* format, const void* args);
void console_vprint(const char* format, const void* args, std::uint32_t mode = OUT_MODE_TEXT);
void console_printf(const char* format, ...);
void sys_vprint(const char* format, const void* args);   // system log and console
void sys_printf(const char* format, ...);
// sys_printf with the coded names of the compiler's intermediate text in "%s" texts expanded.
void sys_printf_coded(const char* format, ...);

// The output option word while no compiler gives its "print" pragma (compiler_services.h);
// log_printf writes only while OUTPUT_USER_LOG is set.
enum : std::uint32_t { OUTPUT_USER_LOG = 0x10 };
std::uint32_t& output_options();

// The console as the error path sees it: shown when the console host has it in front (or it was
// set shown here). Output goes to standard output; a prompt never waits without a shown console.
bool console_shown();
void set_console_shown(bool shown);

// The key reader of a prompt (none: the started keyboard driver, else standard input, and neither
// unless standard input is a terminal). Its codes 0x319, 0x41A and 0x91A are the abort keys: they
// end the process with the abort signal.
using KeyReader = int (*)();
KeyReader set_key_reader(KeyReader reader);
bool      abort_key(int code);
void      press_any_key();   // "Press any key ...", then a key only when a person can press one

}  // namespace vyn
