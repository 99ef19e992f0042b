#include "vyn/compiler/using_modules.h"

#include "vyn/compiler/compiler_context.h"
#include "vyn/compiler/namespaces.h"
#include "vyn/compiler/next_token.h"
#include "vyn/compiler/token_kinds.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/startup/modules.h"

namespace vyn {

namespace {

enum : std::uint32_t { KW_NAMESPACE_ = 155 };

/*
================
using_step_

At `using`: [namespace] NAME {, NAME} ;
================
*/
void using_step_(DeclHead&)
{
    CompilerContext& c = cctx();
    next_token();
    if (c.token.kind == KW_NAMESPACE_) next_token();
    for (;;) {
        if (c.token.kind < TK_ID || c.token.kind == TK_END_OF_FILE || !c.token.text || !*c.token.text) {
            vyn_error("expected name of imported module or namespace) ");
            return;
        }
        // A namespace of the script is imported as it is; a module is loaded first. Either way
        // the namespace's functions then serve unqualified calls.
        const char* name = c.token.text;
        bool script_namespace = c.token.kind == TK_MODULE_ID && !builtin_module_registered(name) &&
                                !dynamic_module_handle(name) && namespace_import(name);
        if (!script_namespace) {
            if (int result = module_import(name); result < 0) vyn_raise(result);
            namespace_import(name);
        }
        next_token();
        if (c.token.kind == TK_COMMA) {
            next_token();
            continue;
        }
        if (c.token.kind == TK_SEMICOLON) next_token();
        return;
    }
}

}  // namespace

void using_modules_install() { set_declaration_step(DECL_STEP_USING, using_step_); }

}  // namespace vyn
