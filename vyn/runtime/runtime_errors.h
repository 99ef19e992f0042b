// Runtime errors: reports by code or text, warnings, and the unwinding to the error guards.
#pragma once

#include <cstdint>

#include "vyn/support/rx_context.h"

namespace vyn {

enum : std::int32_t {
    VYN_ERR_NO_MEMORY    = -2,
    VYN_ERR_NOT_HANDLED  = -4,
    VYN_ERR_NULL         = -69,
    VYN_ERR_ACCESS       = -249,   // access violation
    VYN_ERR_UNWOUND      = -101,
    // A catch function's answer while script code runs: it takes the error once the outermost run
    // has unwound (no script may run inside the machine's error route).
    VYN_CATCH_LATER      = -5,
};

// A saved execution context to which an unrecoverable error returns with its code. Guards of
// one slot nest through outer; the slot names the innermost.
struct ErrorGuard {
    RxJumpState jump;
    ErrorGuard* outer;
    int         handling;      // the error kind being handled when the guard was set
    int         definitions;   // the code space's definition areas open then
    // Puts back what the guard's frame restores on its way out, when a script throw caught
    // outside that frame abandons it (none: nothing to put back).
    void (*abandoned)(ErrorGuard* guard) = nullptr;
};

enum GuardSlot { GUARD_RUN = 0, GUARD_API = 1, GUARD_COMPILER = 2 };

void vyn_guard_push(GuardSlot slot, ErrorGuard* guard);
void vyn_guard_pop(GuardSlot slot, ErrorGuard* guard);   // on the path that did not unwind
ErrorGuard* vyn_guard(GuardSlot slot);
// Resumes the innermost guard of the slot with the code: the guard is popped and the catch
// handling in force when it was set is in force again (an error or a request that left a catch
// function ends its handling), as are its definition areas (a word maker the error left never
// leaves its own).
[[noreturn]] void vyn_guard_jump(GuardSlot slot, int code);

// Hands an error that a guard took on to the innermost guard there is (a guard that only tidies
// up); returns only when there is none.
void vyn_guard_rethrow(int code);

// Pattern (as for the support library's error frames, no object with a destructor may live
// between the guard and an error, and locals read after an error must be volatile):
//     ErrorGuard guard;
//     if (int code = VYN_GUARD(GUARD_RUN, guard)) { ...the guard is already popped... }
//     else { ...work...; vyn_guard_pop(GUARD_RUN, &guard); }
#define VYN_GUARD(slot, guard) (::vyn::vyn_guard_push((slot), &(guard)), rx_frame_save(&(guard).jump))

// Runs work under a guard of the run slot: 0, or the code of the error that unwound it.
template <class F>
int run_guarded(F work)
{
    ErrorGuard guard;
    if (int code = VYN_GUARD(GUARD_RUN, guard)) return code;
    work();
    vyn_guard_pop(GUARD_RUN, &guard);
    return 0;
}

// Global error state.
struct ErrorState {
    bool         fatal = false;       // an error is being unwound and no guard has taken it yet
    bool         break_pending = false;
    std::int32_t propagate = 0;       // code handed on to enclosing compilations
    bool         starting = false;    // the runtime's start-up is running
    int          quiet = 0;           // the report being made is quiet
    bool         offer_later = false; // the report of running script code is offered after the run
    bool         taken_later = false; // a catch function took the last run's error after the run
    std::uint32_t taken = 0;          // reports a catch function took at once, counted
};
ErrorState& error_state();

// Host functions: the error function and the warning function get the message; returning 1
// means the host took it (nothing is printed on the console then).
using HostMessageFunction = int (*)(const char* message);
HostMessageFunction set_error_function(HostMessageFunction fn);
HostMessageFunction set_warning_function(HostMessageFunction fn);

// Catch functions of the scripts: offered every error first. kind 0 (ERROR_KIND_TEXT) is a text
// error (value is the text), else the kind is the error's type and the value the error. Answers 0
// when handled, -4 when not.
enum { ERROR_KIND_TEXT = 0 };
using CatchFunction = int (*)(int kind, std::uint32_t value);
CatchFunction set_catch_function(CatchFunction fn);

// An error of running script code that a catch function asked for later (VYN_CATCH_LATER) is
// kept, not printed, and the run unwound. Once the outermost run has returned, the entry offers it:
// true when a catch function took it (taken_later is then set); otherwise the report is delivered
// as it would have been at once. False when nothing is kept.
bool deferred_error_pending();
bool deferred_error_offer();

// Reports. They return only when a catch function handled the error (result 0).
int  vyn_fail(int code, ...);
int  vyn_fail_quiet(int code, ...);
int  vyn_raise(int code);
int  vyn_error(const char* format, ...);
int  vyn_error_quiet(const char* format, ...);
[[noreturn]] void vyn_no_memory();
// Script exceptions, caught by script try blocks: a code as the built-in error type, a text (kept
// interned) as the string error type. Outside a running script, or while the string error type is
// not known, they are reported as errors.
void vyn_throw_code(int code);
void vyn_throw_text(const char* text);
void vyn_throw_fmt(const char* format, ...);
int  vyn_warning(const char* format, ...);

// An error value of a kind: offered to the catch functions of that kind first; unhandled, a text
// (a string object or a C string) is reported as a text error, any other value as an error code
// (with the argument its message may name). Offered while script code runs, the value and the
// report are kept and offered after the run (deferred_error_offer).
int  vyn_error_kind(int kind, std::uint32_t value, std::uint32_t argument = 0);
// -158 for a reserved identifier as the current token, else -122, with the token's text.
int  error_incorrect_usage();
// Quiet; silent from the compiler's redefinition level 2 on.
int  error_redefinition(std::uint32_t variable);
int  error_for_statement();
// At the end of a compilation: lists the words still declared forward and the references the
// compiler could not resolve under one report, delivered but not unwound. 0 when there is none,
// else -4.
int  report_undefined_forwards();

const char* error_message_text();   // the text of the error being, or last, reported
void        errors_shutdown(bool close_logs = true);   // frees the message buffer, clears the flags

void abort_to_guard();   // returns only for a console break with nowhere to unwind

}  // namespace vyn
