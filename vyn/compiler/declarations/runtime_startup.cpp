#include "vyn/compiler/declarations/runtime_startup.h"
#include "vyn/compiler/declarations/api_type_lookups.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/externs/extern_functions.h"

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/classes/classes.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/source/compiler_front.h"
#include "vyn/compiler/source/directives.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/expressions/operators/inspection_operators.h"
#include "vyn/compiler/expressions/object_expressions.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/declarations/using_modules.h"
#include "vyn/runtime/namespace_scopes.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/startup/modules.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace vyn {

namespace {

// The compiler's part of vynInit: its services, options, pragmas, namespaces and built-in types.
int compiler_start_()
{
    compiler_front_start();
    options_reset();
    pragmas_reset();
    namespaces_reset();
    builtins_create();
    type_steps_install();
    expression_compiler_install();
    call_expressions_install();   // exec, task, suspend, extern, nameof, &f
    function_declarations_install();   // function headers and bodies
    // Classes, members and object operators (class_*.cpp, member_*.cpp, object_*.cpp).
    classes_install();
    object_expressions_install();
    inspection_operators_install();   // defined, univ, raw, weak, strong
    api_type_lookups_start();
    return 0;
}

// The compiler's part of shutdown: host modules, namespaces, services, options.
void compiler_stop_()
{
    modules_exit();
    function_declarations_remove();   // catch functions, stubs and templates go with the code
    api_type_lookups_reset();
    expression_compiler_remove();
    namespaces_reset();
    builtins_reset();
    compiler_front_stop();
    CompilerContext& c = cctx();
    for (OptionRecord& o : c.options) o = OptionRecord{};
    c.flags = 0;
    c.pragmas.release = 0;
}

// "#import NAME" of a name that is not a host module: a built-in module, else a dynamic one.
int module_loader_(const char* name, int mode)
{
    int result = builtin_module_import(name);
    if (result == 1) result = dynamic_module_load(name, (mode & 1 ? MODULE_REPORT_MISSING : 0) | MODULE_OWN_NAMESPACE) ? 0 : -4;
    if (result == 0) namespace_import(name);   // its functions serve unqualified calls
    return result;
}

// A dynamic module's namespace: current (with its vocabulary) while the module initialises.
void* module_namespace_enter_(const char* name)
{
    auto* saved = static_cast<NamespaceSnapshot*>(mem_alloc_chk(sizeof(NamespaceSnapshot)));
    namespace_snapshot_take(*saved);
    IdentRecord* ns = namespace_ident_make(name);
    if (!namespace_current()) namespace_add_ident(nullptr, ns);
    namespace_set_current(ns);
    if (ScopeBlock* scope = namespace_scope_get(ident_meaning(ns))) vocabulary_select(scope->vocabulary);
    return saved;
}

void module_namespace_leave_(void* saved)
{
    namespace_snapshot_restore(*static_cast<NamespaceSnapshot*>(saved));
    mem_free(saved);
}

}  // namespace

int runtime_startup_run() { return vynInit(); }

bool runtime_startup_done() { return vyn_started(); }

void runtime_startup_install()
{
    set_compiler_lifecycle({compiler_start_, compiler_stop_});
    set_script_module_loader(module_loader_);
    set_builtin_text_compiler(builtin_declarations_compile);
    api_type_lookups_install();
    set_module_namespace_hook({module_namespace_enter_, module_namespace_leave_});
    using_modules_install();
}

void runtime_startup_undo() { vynDone(); }

}  // namespace vyn
