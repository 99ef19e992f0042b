/*
 * Carries native calls into the script system and turns recorded script errors into exceptions
 * once the script has returned. call_prepare starts the system if needed and drops stale state;
 * call_finish then throws the recorded text or maps the step result. Native code running inside a
 * script unwinds through error_to_script instead, which shares the same recorded text.
 */
#include "vyn/binding/context.h"

#include "foundation/core/exception.h"
#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/declarations/runtime_startup.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/native_thunks.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace vyn {

namespace {

bool          g_context = false;
VynErrFnc     g_previous = nullptr;
std::string   g_error;
bool          g_error_set = false;
RequestScope* g_scope = nullptr;

}  // namespace

int vyn_err_fnc(const char* text)
{
    // The first error stays until it is taken; later reports are dropped.
    if (!g_error_set) {
        g_error = text ? text : "";
        g_error_set = true;
    }
    return 1;
}

std::string error_take()
{
    std::string text = g_error_set ? g_error : std::string();
    g_error.clear();
    g_error_set = false;
    return text;
}

bool inside_script() { return vyn_entry_level != 0; }

void error_to_script(std::string text)
{
    // Replaces any text already recorded. Text and result are set first because the abort does not
    // come back.
    g_error = std::move(text);
    g_error_set = true;
    machine().result = VYN_ERR_UNWOUND;
    abort_to_guard();
    throw orvel::Exception(g_error);   // not reached: a script has its guard
}

void error_throw(const char* where, const std::string& text)
{
    orvel::report_and_throw(orvel::SourceLocation{"context", 0, where}, orvel::Exception(text));
}

void script_error_throw(const std::string& text) { error_throw("vyn::vyn_err_fnc", text); }

void context_ensure()
{
    if (g_context && vyn_started()) return;
    if (!g_context) {
        runtime_startup_install();
        g_previous = vynSetErrFnc(vyn_err_fnc);
    }
    // Set before vynInit, so a retry after a failed start does not install the callback again.
    g_context = true;
    if (vynInit() != 0) error_throw("vyn::context", "VYN API routine failed.");
}

// Scopes form a stack through previous and must end in reverse order of creation.
RequestScope::RequestScope() : previous(g_scope) { g_scope = this; }
RequestScope::~RequestScope() { g_scope = previous; }
RequestScope* request_scope() { return g_scope; }

int step_map(int result)
{
    if (result < 0) error_throw("vyn::Program::exec", "VYN API routine failed.");
    if (result == 1 || result == 2) return 1;
    if (g_scope && result == 3) g_scope->code = REQUEST_EXIT_CODE;
    if (g_scope && result == 4) g_scope->code = REQUEST_REINIT_CODE;
    return 0;
}

void call_prepare()
{
    context_ensure();
    requests_clear();
    error_take();
}

int call_finish(int result)
{
    // Checked before the result, so a script's own text wins over the general failure message.
    if (std::string text = error_take(); !text.empty()) script_error_throw(text);
    return step_map(result);
}

int include_file(const char* file)
{
    return host_call([&] { return script_call([&] { return vynInclude(file); }); });
}
int execute_string(const char* text)
{
    return host_call([&] { return script_call([&] { return vynExecStr(text); }); });
}

// Thunks point at native objects of the old start: every one goes first.
void reinit()
{
    orvel::runtime_compiler::delete_functions();
    vynReinit();
}

void done()
{
    orvel::runtime_compiler::delete_functions();
    vynDone();
}

}  // namespace vyn
