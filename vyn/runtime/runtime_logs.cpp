/*
 * Formats text into two log files and standard output, and runs the prompt that waits for a key.
 * The printf-style functions turn their variable arguments into a plain word pointer, and the text
 * ends up in destination_vformat, which lends the shared format state the destination's own column
 * and takes it back afterwards. A log file is opened by its first use and flushed after each
 * write; closing it clears its state, so a later write opens it afresh. sys_vprint writes the
 * system log first, then the console, then tells the debugger hook.
 */
#include "vyn/runtime/runtime_logs.h"

#include "platform/terminal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <unistd.h>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/error_context.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_conversions.h"
#include "vyn/support/console_host.h"
#include "vyn/support/rx_format.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

// A log file: opened for writing on first use, kept open until shutdown. A log that could not
// be created stays closed and its writes are skipped.
struct LogFile {
    const char*       name;
    const char*       failure;
    std::FILE*        file = nullptr;
    // Set after the first attempt whatever its result, so a log that failed is not tried again
    // until it is closed.
    bool              tried = false;
    bool              opening = false;
    OutputDestination out;
};

LogFile g_user{"vyn_usr.log", "cannot create user log file %'s", nullptr, false, false, {}};
LogFile g_system{"vyn_sys.log", "cannot create system log file %'s", nullptr, false, false, {}};
OutputDestination g_console;
std::uint32_t     g_output_options = 0;
bool              g_console_shown = false;
KeyReader         g_key_reader = nullptr;

void file_putc_(void* file, int ch) { std::fputc(ch, static_cast<std::FILE*>(file)); }

bool open_(LogFile& log)
{
    if (log.file) return true;
    if (log.tried || log.opening) return false;
    log.opening = true;
    // Mode "w" empties an existing file, so reopening a log after a close drops what was written
    // to it before.
    log.file = std::fopen(log.name, "w");
    log.tried = true;
    log.opening = false;
    // By now tried is set: if the report itself writes to this log, open_ answers false at once
    // instead of failing and throwing again.
    if (!log.file && compiler_services().error_reporting()) vyn_throw_fmt(log.failure, log.name);
    return log.file != nullptr;
}

void log_vprintf_(LogFile& log, const char* format, const void* args)
{
    if (!open_(log)) return;
    destination_vformat(log.out, file_putc_, log.file, OUT_MODE_TEXT, format, args);
    std::fflush(log.file);
}

}  // namespace

int destination_vformat(OutputDestination& to, void (*putc)(void*, int), void* sink, std::uint32_t mode,
                        const char* format, const void* args)
{
    // The engine starts a fresh line for a new destination; the column is ours to restore.
    rx_format_state->destination = sink;
    rx_format_state->column = to.column;
    // The mode belongs to the shared engine state, so the caller's bits are put back after the
    // call; otherwise an outer format would go on in the inner one's mode.
    std::uint32_t old_mode = rx_format_set_mode(mode);
    int n = rx_vformat(sink, putc, format, 0, args);
    to.column = rx_format_state->column;
    rx_format_set_mode(old_mode);
    return n;
}

bool user_log_open() { return open_(g_user); }
bool system_log_open() { return open_(g_system); }

void* user_log_stream() { return open_(g_user) ? g_user.file : nullptr; }

void user_log_close()
{
    if (g_user.file) std::fclose(g_user.file);
    g_user.file = nullptr;
    g_user.tried = false;
    g_user.out = {};
}

void logs_close()
{
    for (LogFile* log : {&g_user, &g_system}) {
        if (log->file) std::fclose(log->file);
        log->file = nullptr;
        log->tried = false;
        log->out = {};
    }
}

void syslog_vprintf(const char* format, const void* args) { log_vprintf_(g_system, format, args); }

void syslog_printf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    syslog_vprintf(format, RX_VA_WORDS(ap));
    va_end(ap);
}

void user_log_vprintf(const char* format, const void* args) { log_vprintf_(g_user, format, args); }

void user_log_printf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    log_vprintf_(g_user, format, RX_VA_WORDS(ap));
    va_end(ap);
}

void console_vprint(const char* format, const void* args, std::uint32_t mode)
{
    destination_vformat(g_console, file_putc_, stdout, mode, format, args);
    std::fflush(stdout);
}

void console_printf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    console_vprint(format, RX_VA_WORDS(ap));
    va_end(ap);
}

void sys_vprint(const char* format, const void* args)
{
    // The same argument pointer serves both outputs: it points to words and is not a va_list that
    // the first pass would use up.
    syslog_vprintf(format, args);
    console_vprint(format, args);
    if (ErrorContext& x = error_context(); x.debugger_event) x.debugger_event(DEBUG_EVENT_DISPLAY, 2);
}

void sys_printf(const char* format, ...)
{
    runtime_start_if_needed();   // a failed start-up has reported itself; the text goes out all the same
    va_list ap;
    va_start(ap, format);
    sys_vprint(format, RX_VA_WORDS(ap));
    va_end(ap);
}

void sys_printf_coded(const char* format, ...)
{
    // The hook stays in place for both the log and the console pass; then the previous one
    // returns, so that later output is not expanded.
    RxFormatHook old = rx_format_set_string_hook(coded_text_hook);
    va_list ap;
    va_start(ap, format);
    sys_vprint(format, RX_VA_WORDS(ap));
    va_end(ap);
    rx_format_set_string_hook(old);
}

std::uint32_t& output_options() { return g_output_options; }

bool console_shown() { return g_console_shown || (console_flags & CONSOLE_SHOWN); }
void set_console_shown(bool shown) { g_console_shown = shown; }

KeyReader set_key_reader(KeyReader reader)
{
    KeyReader old = g_key_reader;
    g_key_reader = reader;
    return old;
}

bool abort_key(int code) { return code == 0x319 || code == 0x41A || code == 0x91A; }

void press_any_key()
{
    console_printf("Press any key ...\n");
    // Headless (no console of our own and no terminal at the input): never wait.
    bool terminal = orvel::platform::is_terminal(STDIN_FILENO);
    if (!console_shown() && !terminal) return;
    int key;
    KeyboardDriver* keyboard = keyboard_driver();
    // A reader that was set comes first and works even without a terminal, provided the console is
    // shown; the other two sources need a terminal.
    if (g_key_reader) key = g_key_reader();
    else if (!terminal) return;
    else if ((console_flags & CONSOLE_KEYBOARD_ON) && keyboard->read_key) key = keyboard->read_key();
    else key = orvel::platform::terminal_wait_key(STDIN_FILENO);
    if (abort_key(key)) std::abort();
}

}  // namespace vyn
