#include "vyn/compiler/declarations/using_modules.h"

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/startup/modules.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : std::uint32_t { KW_NAMESPACE_ = 155 };

/*
================
using_step_

At `using`: [namespace] NAME {, NAME} ; where a namespace's NAME may be a path N::M of nested
namespaces.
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
        bool script_namespace = c.token.kind == TK_MODULE_ID && c.token.word && !builtin_module_registered(name) &&
                                !dynamic_module_handle(name) && type_record(ident_meaning(c.token.word));
        if (script_namespace) {
            bool member = false;
            IdentRecord* ns = resolve_namespace_path(false, nullptr, &member);
            if (member || (c.token.kind != TK_COMMA && c.token.kind != TK_SEMICOLON && c.token.kind != TK_END_OF_FILE)) {
                vyn_error("expected name of imported module or namespace) ");
                return;
            }
            namespace_import_ident(ns);
        } else {
            if (int result = module_import(name); result < 0) vyn_raise(result);
            namespace_import(name);
            next_token();
        }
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
