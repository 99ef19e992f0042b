#include "vyn/runtime/runtime_errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/error_context.h"
#include "vyn/runtime/error_table.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/message_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_conversions.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/support/rx_format.h"

namespace vyn {

namespace {

constexpr const char* kFatal = "VYN-system called another time after fatal error in VYN-program";

// The text of the error being reported: [start, pos) written, end the block's end. It is a
// block of pool 0, grown 256 bytes at a time, except while "no memory" is reported, when it is
// the reserve area (a heap that cannot give a block cannot grow a buffer either).
struct MessageBuffer {
    char* start = nullptr;
    char* pos = nullptr;
    char* end = nullptr;
    bool  reserve = false;
    OutputDestination out;
};

MessageBuffer g_msg;
char          g_reserve[512];
ErrorState    g_state;
ErrorGuard*   g_guards[3] = {};
HostMessageFunction g_error_fn = nullptr;
HostMessageFunction g_warning_fn = nullptr;
CatchFunction g_catch = nullptr;
int           g_handling = -1;   // the kind a catch function is handling, -1 none

// The report of running script code that a catch function takes after the run. An error value
// of a kind (typed) is offered to the catch functions of its kind first, then as the text.
struct KeptReport {
    bool          kept = false;
    bool          quiet = false;
    bool          typed = false;
    int           kind = ERROR_KIND_TEXT;
    std::uint32_t value = 0;
    std::string   text;
};
KeptReport    g_kept;

// The process ends without running destructors: the runtime's state is not fit for them.
[[noreturn]] void end_process_()
{
    std::fflush(nullptr);
    std::_Exit(-1);
}

// Through the support library's error report, and where a person or a CI log can read it.
[[noreturn]] void report_fatal_(const char* text)
{
    syslog_printf("%s\n", text);
    std::fprintf(stderr, "%s\n", text);
    if (support_report_error(RX_KIND_ERROR, "%s", text) == RX_ANSWER_DEBUG) rx_debug_break();
    end_process_();
}

bool owned_(const char* p) { return p && obj_pool_id(reinterpret_cast<std::uint32_t>(p)) == 0; }

bool grow_(std::size_t need)
{
    if (g_msg.reserve) return false;
    std::size_t used = g_msg.pos - g_msg.start;
    std::size_t size = g_msg.end - g_msg.start;
    while (size - used < need) size += 256;
    std::uint32_t p = pool_realloc(0, reinterpret_cast<std::uint32_t>(g_msg.start), static_cast<std::uint32_t>(size), false);
    if (!p) return false;
    g_msg.start = reinterpret_cast<char*>(p);
    g_msg.pos = g_msg.start + used;
    g_msg.end = g_msg.start + size;
    return true;
}

void message_reset_(bool reserve)
{
    conversions_install();
    if (reserve) {
        g_msg.start = g_reserve;
        g_msg.end = g_reserve + sizeof g_reserve;
    } else if (g_msg.reserve || !owned_(g_msg.start)) {
        // First use, after the reserve, or after the heap it lived in was stopped.
        g_msg.start = g_msg.end = nullptr;
    }
    g_msg.reserve = reserve;
    g_msg.pos = g_msg.start;
    g_msg.out = {};
    if (!reserve && !grow_(256)) message_reset_(true);
    *g_msg.pos = 0;
}

void message_putc_(void*, int ch)
{
    if (g_msg.end - g_msg.pos < 2 && !grow_(256)) return;
    *g_msg.pos++ = static_cast<char>(ch);
    *g_msg.pos = 0;
}

void message_vappend_(const char* format, const void* args)
{
    if (g_msg.end - g_msg.pos < 80) grow_(80);
    destination_vformat(g_msg.out, message_putc_, &g_msg, OUT_MODE_BUFFER, format, args);
}

void message_append_(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    message_vappend_(format, RX_VA_WORDS(ap));
    va_end(ap);
}

// Whether a script function is executing, and which: the current task's name and function.
struct Running {
    const char*   task = nullptr;
    std::uint32_t function = 0;
    bool          record = false;
};

bool running_(Running& r)
{
    ErrorContext& x = error_context();
    if (!x.running || !x.running(&r.task, &r.function, &r.record)) return false;
    if (!r.task || !*r.task) r.task = "main";
    return true;
}

// "file(line) : error C0115: " and the like; at run time "error R0069: current task t, last
// function called f: ".
void position_prefix_(const char* what, char letter)
{
    CompilerServicesI& c = compiler_services();
    const char* file = nullptr;
    int line = 0;
    bool located = c.compiling() && c.position(&file, &line) && file;
    if (located) message_append_("%s(%d) : ", file, line);
    std::int32_t n = std::abs(machine().result);
    message_append_("%s %c%04d: ", what, letter, n ? n : 1);
    Running r;
    if (!located && !c.compiling() && running_(r)) {
        message_append_("current task %s, last function called ", r.task);
        if (r.record) message_append_("%'M: ", r.function);
        else message_append_("%'s: ", word_name(reinterpret_cast<const WordRecord*>(r.function)));
    }
}

// The functions on the current task's return stack, innermost first.
void last_functions_()
{
    Running r;
    ErrorContext& x = error_context();
    if (g_state.break_pending || !x.last_functions || !running_(r)) return;
    std::uint32_t functions[LAST_FUNCTIONS_MAX];
    int n = x.last_functions(functions, LAST_FUNCTIONS_MAX);
    if (n <= 0) return;
    message_append_("\nLast functions:");
    for (int i = 0; i < n && i < LAST_FUNCTIONS_MAX; ++i) message_append_("\n  %-40M", functions[i]);
}

// Whether the debugger takes the report: its source line is then not printed, and the debugger
// is told of it.
bool debugger_takes_(bool quiet)
{
    int level = error_context().debugger_level;
    return ((machine().flags & MACHINE_DEBUG) && level > 0 && !quiet) || compiler_services().error_reporting() ||
           level >= 2;
}

char letter_() { return compiler_services().compiling() ? 'C' : 'R'; }

// The error's source line, read again from its file: "\n" and the line, tabs expanded to 8
// columns, at most 4096 characters. Lines end at CR, LF or CR LF.
void source_line_()
{
    CompilerServicesI& c = compiler_services();
    const char* file = nullptr;
    int line = 0;
    if (!c.compiling() && !(c.option_byte() & 0x13)) return;
    if (!c.position(&file, &line) || !file || line < 1) return;
    std::FILE* f = std::fopen(file, "rb");
    if (!f) return;
    static char text[4097];
    std::size_t length = 0;
    int current = 1, previous = 0;
    bool done = false;
    char block[4096];
    for (std::size_t n; !done && (n = std::fread(block, 1, sizeof block, f)) > 0;) {
        for (std::size_t i = 0; i < n; ++i) {
            int ch = static_cast<unsigned char>(block[i]);
            if (ch == '\n' && previous == '\r') {   // the second half of a CR LF
                previous = ch;
                continue;
            }
            if (current == line) {
                if (ch == '\r' || ch == '\n') {
                    done = true;
                    break;
                }
                if (ch == '\t') {
                    do text[length++] = ' '; while (length % 8 && length < 4096);
                } else if (length < 4096) {
                    text[length++] = static_cast<char>(ch);
                }
                if (length >= 4096) length = 4096;
            } else if (ch == '\r' || ch == '\n') {
                ++current;
            }
            previous = ch;
        }
    }
    std::fclose(f);
    text[length] = 0;
    if (length) message_append_("\n%s", text);
}

// Offers the error to the catch function; 0 when it handled it. A catch function is never
// offered the kind it is handling already.
int offer_(int kind, std::uint32_t value)
{
    if (!g_catch || g_handling == kind) return VYN_ERR_NOT_HANDLED;
    int outer = g_handling;
    std::int32_t code = machine().result;
    g_handling = kind;
    int result = g_catch(kind, value);
    g_handling = outer;
    if (result) machine().result = code;   // a declined error keeps its code (the handler's run reset it)
    if (result == VYN_ERR_NOT_HANDLED) return result;
    if (result == VYN_CATCH_LATER && kind != ERROR_KIND_TEXT) {
        // the report that follows is kept with it (error_end_)
        g_kept.typed = true;
        g_kept.kind = kind;
        g_kept.value = value;
        return result;
    }
    if (result == VYN_CATCH_LATER) {
        g_kept.kept = true;
        g_kept.quiet = g_state.quiet != 0;
        g_kept.text = g_msg.start ? g_msg.start : "";
        return result;
    }
    g_state.fatal = false;
    g_state.propagate = result;
    if (result == 0) message_reset_(g_msg.reserve);
    return result;
}

// The message to the system log, the host, and the console unless the host took it.
void deliver_()
{
    syslog_printf("%s\n", g_msg.start);
    int taken = g_error_fn ? g_error_fn(g_msg.start) : 0;
    if (g_state.starting) report_fatal_(g_msg.start);
    if (taken != 1) console_printf("%s\n", g_msg.start);
}

// The message buffer holds the text again (a catch function's own reports reuse it).
void message_set_(const std::string& text)
{
    message_reset_(false);
    for (char ch : text) message_putc_(nullptr, static_cast<unsigned char>(ch));
}

int error_end_(bool quiet)
{
    int offered = VYN_CATCH_LATER;
    if (g_kept.typed) {
        g_kept.kept = true;
        g_kept.quiet = quiet;
        g_kept.text = g_msg.start ? g_msg.start : "";
    } else {
        offered = offer_(0, reinterpret_cast<std::uint32_t>(g_msg.start));
    }
    if (offered == 0) {
        ++g_state.taken;
        return 0;
    }
    if (offered == VYN_CATCH_LATER) {
        abort_to_guard();
        return machine().result;
    }
    if (debugger_takes_(quiet)) debugger_notify(DEBUG_EVENT_ERROR, g_msg.start);
    deliver_();
    abort_to_guard();
    return machine().result;
}

int report_code_(int code, bool quiet, const std::uint32_t* args)
{
    bool reserve = code == VYN_ERR_NO_MEMORY;
    message_reset_(reserve);
    machine().result = code;
    g_state.quiet = quiet;
    position_prefix_("error", letter_());
    if (g_state.break_pending) {
        message_append_(" Control break pressed ");
    } else {
        ErrorText t = error_text(code, args, compiler_services().current_class_name(), machine().error_class);
        message_vappend_(t.format, t.args);
    }
    machine().error_class = 0;   // named by this report only
    if (!debugger_takes_(quiet)) source_line_();
    last_functions_();
    return error_end_(quiet);
}

int report_text_(bool quiet, const char* format, const void* args)
{
    message_reset_(false);
    if (!machine().result) machine().result = VYN_ERR_UNWOUND;
    g_state.quiet = quiet;
    position_prefix_("error", letter_());
    message_vappend_(format, args);
    if (!debugger_takes_(quiet)) source_line_();
    last_functions_();
    return error_end_(quiet);
}

}  // namespace

ErrorState& error_state() { return g_state; }

bool deferred_error_pending() { return g_kept.kept; }

bool deferred_error_offer()
{
    if (!g_kept.kept) return false;
    g_kept.kept = false;
    bool typed = g_kept.typed;
    g_kept.typed = false;
    message_set_(g_kept.text);
    g_state.offer_later = true;
    int offered = typed ? offer_(g_kept.kind, g_kept.value) : VYN_ERR_NOT_HANDLED;
    if (offered != 0) {
        message_set_(g_kept.text);
        offered = offer_(0, reinterpret_cast<std::uint32_t>(g_msg.start));
    }
    g_state.offer_later = false;
    if (offered == 0) {
        g_state.taken_later = true;
        return true;
    }
    message_set_(g_kept.text);
    if (debugger_takes_(g_kept.quiet)) debugger_notify(DEBUG_EVENT_ERROR, g_msg.start);
    deliver_();
    return false;
}

void vyn_guard_push(GuardSlot slot, ErrorGuard* guard)
{
    guard->outer = g_guards[slot];
    guard->handling = g_handling;
    guard->definitions = definition_depth();
    g_guards[slot] = guard;
}

void vyn_guard_pop(GuardSlot slot, ErrorGuard* guard)
{
    if (g_guards[slot] == guard) g_guards[slot] = guard->outer;
}

ErrorGuard* vyn_guard(GuardSlot slot) { return g_guards[slot]; }

void vyn_guard_jump(GuardSlot slot, int code)
{
    ErrorGuard* guard = g_guards[slot];
    g_guards[slot] = guard->outer;
    g_handling = guard->handling;
    definition_areas_unwind(guard->definitions);
    rx_frame_jump(&guard->jump, code);
}

void vyn_guard_rethrow(int code)
{
    for (GuardSlot slot : {GUARD_RUN, GUARD_API, GUARD_COMPILER})
        if (g_guards[slot]) vyn_guard_jump(slot, code);
}

HostMessageFunction set_error_function(HostMessageFunction fn)
{
    HostMessageFunction old = g_error_fn;
    g_error_fn = fn;
    return old;
}

HostMessageFunction set_warning_function(HostMessageFunction fn)
{
    HostMessageFunction old = g_warning_fn;
    g_warning_fn = fn;
    return old;
}

CatchFunction set_catch_function(CatchFunction fn)
{
    CatchFunction old = g_catch;
    g_catch = fn;
    return old;
}

/*
================
abort_to_guard

The guard that takes the error owns it from then on: the fatal state ends there, so that the
next error is reported like the first.
================
*/
void abort_to_guard()
{
    if (g_state.break_pending) {
        if ((machine().flags & MACHINE_DEBUG) && error_context().debugger_level > 0) {
            g_state.break_pending = false;
            return;
        }
        machine().result = VYN_ERR_UNWOUND;
    } else if (machine().result == 0) {
        machine().result = VYN_ERR_UNWOUND;
    }
    std::int32_t code = machine().result;
    g_state.fatal = true;
    ErrorGuard* guard = g_guards[GUARD_RUN];
    GuardSlot slot = GUARD_RUN;
    if (!guard && g_guards[GUARD_API]) {
        guard = g_guards[GUARD_API];
        slot = GUARD_API;
        g_state.propagate = code;
    }
    if (!guard && g_guards[GUARD_COMPILER]) {
        guard = g_guards[GUARD_COMPILER];
        slot = GUARD_COMPILER;
    }
    if (guard) {
        g_state.fatal = false;
        vyn_guard_jump(slot, code);
    }
    if (g_state.break_pending) {
        g_state.break_pending = false;
        return;
    }
    // Nowhere to unwind to.
    report_fatal_(kFatal);
}

int vyn_fail(int code, ...)
{
    va_list ap;
    va_start(ap, code);
    int r = report_code_(code, false, static_cast<const std::uint32_t*>(RX_VA_WORDS(ap)));
    va_end(ap);
    return r;
}

int vyn_fail_quiet(int code, ...)
{
    va_list ap;
    va_start(ap, code);
    int r = report_code_(code, true, static_cast<const std::uint32_t*>(RX_VA_WORDS(ap)));
    va_end(ap);
    return r;
}

int vyn_raise(int code)
{
    std::uint32_t args[4] = {machine().pending_argument, 0, 0, 0};
    return report_code_(code, true, args);
}

int vyn_error(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int r = report_text_(false, format, RX_VA_WORDS(ap));
    va_end(ap);
    return r;
}

int vyn_error_quiet(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int r = report_text_(true, format, RX_VA_WORDS(ap));
    va_end(ap);
    return r;
}

void vyn_no_memory()
{
    vyn_fail(VYN_ERR_NO_MEMORY);
    // A catch function took it, but the allocation has no block to return.
    machine().result = VYN_ERR_NO_MEMORY;
    g_state.break_pending = false;
    abort_to_guard();
    end_process_();
}

void vyn_throw_code(int code)
{
    ErrorContext& x = error_context();
    if (x.throw_value && x.throw_value(0, static_cast<std::uint32_t>(code))) return;
    vyn_fail(code);
}

void vyn_throw_text(const char* text)
{
    ErrorContext& x = error_context();
    if (x.throw_value && x.string_error_type &&
        x.throw_value(x.string_error_type, reinterpret_cast<std::uint32_t>(name_intern(text))))
        return;
    vyn_error("%s", text);
}

void vyn_throw_fmt(const char* format, ...)
{
    char text[2048];
    text[0] = 0;
    RxTextSink sink{text, text + sizeof text, 0};
    conversions_install();
    va_list ap;
    va_start(ap, format);
    rx_vformat(&sink, rx_buffer_putc, format, 0, RX_VA_WORDS(ap));
    va_end(ap);
    vyn_throw_text(text);
}

int vyn_warning(const char* format, ...)
{
    if (!compiler_services().warning_option()) return 0;
    std::int32_t saved = machine().result;
    message_reset_(false);
    position_prefix_("warning", 'W');
    va_list ap;
    va_start(ap, format);
    message_vappend_(format, RX_VA_WORDS(ap));
    va_end(ap);
    source_line_();
    machine().result = saved;
    syslog_printf("%s\n", g_msg.start);
    if (machine().flags & MACHINE_DEBUG) {
        debugger_notify(DEBUG_EVENT_WARNING, g_msg.start);
        return 0;
    }
    int taken = g_warning_fn ? g_warning_fn(g_msg.start) : 0;
    if (taken != 1) {
        console_printf("%s\n", g_msg.start);
        if (console_shown()) press_any_key();
    }
    return 0;
}

int vyn_error_kind(int kind, std::uint32_t value, std::uint32_t argument)
{
    if (kind != ERROR_KIND_TEXT && offer_(kind, value) == 0) return 0;
    if (kind != ERROR_KIND_TEXT) return vyn_fail(static_cast<int>(value), argument);
    const char* chars = nullptr;
    int length = message_services().string_chars(value, &chars);
    if (length < 0) return vyn_error("%s", reinterpret_cast<const char*>(value));
    return vyn_error("%.*s", length, chars ? chars : "");
}

int error_incorrect_usage()
{
    MessageServicesI& s = message_services();
    const char* text = s.token_text();
    bool reserved = s.token_reserved();
    // A reserved word without text is named by its kind; any other word by "<unknown>".
    if (!text && reserved) text = s.token_kind_name();
    if (!text) text = "<unknown>";
    return vyn_fail(reserved ? -158 : -122, text);
}

int error_redefinition(std::uint32_t variable)
{
    if (message_services().redefinition_level() >= 2) return 0;
    if (std::uint32_t type = compiler_services().current_type())
        return vyn_error_quiet("redefinition of identifier %'V in class %'T", variable, type);
    return vyn_error_quiet("redefinition of identifier %'V", variable);
}

int error_for_statement() { return vyn_error_quiet("expecting ';' in \"for\" statement"); }

namespace {

// Words of the vocabularies that are still forward declarations: forward references, and
// functions declared without a body so far (their stub keeps the raw-code bit until the body
// comes). The static image's words use the raw-code bit for their own ends and are never
// forward declarations.
bool forward_(const WordRecord* word)
{
    if (in_static_image(word) || !(word->flags & WORD_RAW_CODE)) return false;
    std::uint32_t kind = word->flags & WORD_KIND_MASK;
    if (kind == 37 || kind == 38) return message_services().native_undefined(word);
    return true;
}

int count_forward_(WordRecord* word, void* count)
{
    if (forward_(word)) ++*static_cast<int*>(count);
    return 1;
}

int list_forward_(WordRecord* word, void*)
{
    if (!forward_(word)) return 1;
    if (word->flags & WORD_FUNCTION) message_append_("\n  %-30M", word->data);
    else message_append_("\n  %-30s", word_name(word));
    const char* file = nullptr;
    int line = 0;
    if (message_services().declaration_position(word, &file, &line) && file) message_append_(" %s(%d)", file, line);
    return 1;
}

}  // namespace

int report_undefined_forwards()
{
    MessageServicesI& s = message_services();
    int forwards = 0;
    vocabularies_find_if(count_forward_, &forwards);
    int unresolved = s.unresolved_count();
    if (forwards == 0 && unresolved <= 0) return 0;
    message_reset_(false);
    machine().result = VYN_ERR_NOT_HANDLED;
    g_state.quiet = false;
    position_prefix_("error", letter_());
    message_append_("undefined forward references:");
    vocabularies_find_if(list_forward_, nullptr);
    for (int i = 0; i < unresolved; ++i) {
        UnresolvedReference r = s.unresolved(i);
        message_append_("\n  %-30s", r.name ? r.name : "");
        if (r.file) message_append_(" %s(%d)", r.file, r.line);
        if (r.function) message_append_(" in function \"%M\"", r.function);
    }
    last_functions_();
    if (debugger_takes_(false)) debugger_notify(DEBUG_EVENT_ERROR, g_msg.start);
    deliver_();
    return VYN_ERR_NOT_HANDLED;
}

const char* error_message_text() { return g_msg.start ? g_msg.start : ""; }

void errors_shutdown(bool close_logs)
{
    if (!g_msg.reserve && owned_(g_msg.start)) pool_free(0, reinterpret_cast<std::uint32_t>(g_msg.start), false);
    g_msg = MessageBuffer{};
    g_state = ErrorState{};
    g_handling = -1;
    g_kept.kept = false;
    g_kept.typed = false;
    conversions_restore();
    if (close_logs) logs_close();
}

}  // namespace vyn
