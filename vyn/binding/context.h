// The binding layer's context: the lazy start of the script system, the error callback that
// records script errors for the binding layer to throw, and the request scopes of calls.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/exception.h"

namespace vyn {

// Creates the context on first use: starts the script system, installs vyn_err_fnc (keeping the
// previous callback). Throws "VYN API routine failed." when the start fails.
void context_ensure();

// The error callback: records the text (no exception ever unwinds through script code); the
// call that ran the script throws it once the script has returned.
int  vyn_err_fnc(const char* text);
// The recorded error text, taken (empty when none).
std::string error_take();
// Reports the text at the given place and throws orvel::Exception with it.
[[noreturn]] void error_throw(const char* where, const std::string& text);
// Throws a recorded script error as the error callback's own report.
[[noreturn]] void script_error_throw(const std::string& text);

// Native code that a running script called (an exported function) is inside that script.
bool inside_script();
// Records the text as the script's error and unwinds to the script's error guard: the outermost
// call throws it, and no exception crosses the script's frames.
[[noreturn]] void error_to_script(std::string text);
// Runs a call into the script system; inside a script, the exception it throws goes on to that
// script as its error instead.
template <class F>
auto host_call(F call) -> decltype(call())
{
    std::string error;
    try {
        return call();
    } catch (const orvel::Exception& e) {
        if (!inside_script()) throw;
        error = e.what();
    }
    error_to_script(std::move(error));
}

// Request scopes: codes 0 none, 1 reinit, 2 exit; the innermost is process-wide.
enum : int { REQUEST_NONE = 0, REQUEST_REINIT_CODE = 1, REQUEST_EXIT_CODE = 2 };
struct RequestScope {
    RequestScope();
    ~RequestScope();
    int           code = REQUEST_NONE;
    RequestScope* previous;
};
RequestScope* request_scope();

// Step results: 1 to go on, 0 done; 3 and 4 set the innermost scope's request; negative throws.
int step_map(int result);

// A call into the script system: makes sure of the context, clears the requests and the recorded
// error, then throws the error the call recorded and maps its step result.
void call_prepare();
int  call_finish(int result);
template <class F>
int script_call(F call)
{
    call_prepare();
    return call_finish(call());
}

// The game's API wrappers: include and execute make sure of the context, throw a recorded script
// error and map their step result (1 to go on, else 0); restart and shut-down.
int  include_file(const char* file);
int  execute_string(const char* text);
void reinit();
void done();

}  // namespace vyn
