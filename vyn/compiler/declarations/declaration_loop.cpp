// One declaration: its head, then the step of its kind.
#include "vyn/compiler/declarations/declarations.h"

#include "vyn/compiler/source/directives.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/macros.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/statements/statement_guard.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/compiler/statements/top_statements.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/message_services.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

enum : int {
    KW_CATCH = 116, KW_FNC = 128, KW_OP = 129, KW_CTOR = 131, KW_DTOR = 132, KW_CONST = 133, KW_VAR = 134,
    KW_GLOB = 135, KW_CLASS = 137, KW_STRUCT = 138, KW_ARRAY = 139, KW_POINTER = 140, KW_ENUM = 143,
    KW_USING = 154, KW_NAMESPACE = 155, KW_TYPEDEF = 186, TK_LESS = 6,
};

// Until a part fills its step: the current token is misused.
void idle_step_(DeclHead&)
{
    MessageServicesI& s = message_services();
    const char* text = s.token_text();
    if (!text) text = s.token_kind_name();
    vyn_fail(-122, text ? text : "<unknown>");
}

DeclarationStep g_steps[DECL_STEP_COUNT] = {
    idle_step_, idle_step_, idle_step_, idle_step_, idle_step_,
    idle_step_, idle_step_, idle_step_, idle_step_, idle_step_,
};

TemplateFormals g_template{-1, 0, {}, {}};
// Set before argument texts are read into g_template.arguments (a failed read may leave some):
// until then every argument is null.
bool g_arguments_held = false;

void run_(DeclarationKind kind, DeclHead& head) { g_steps[kind](head); }

void template_reset_()
{
    if (g_arguments_held) {
        for (char*& a : g_template.arguments) {
            if (a) mem_free(a);
            a = nullptr;
        }
        g_arguments_held = false;
    }
    g_template.handle = -1;
    g_template.flags = 0;
}

void incorrect_token_(const char* with_text, const char* without_text)
{
    const char* text = cctx().token.text;
    if (text) vyn_error(with_text, text);
    else vyn_error(without_text);
}

// After `template`: the formal list and a second head over the first; then, unless the head is
// already a function header or `fnc`, `op` or `class` follows, the current word completes it as
// one. False after an error.
bool template_head_(DeclHead& head)
{
    CompilerContext& c = cctx();
    if (c.token.kind == TK_LESS) {
        MacroFormals formals{};
        int n = macro_formals_read(MACRO_TEMPLATE, formals);
        for (int i = 0; i < n && i < int(TEMPLATE_ARGUMENTS_MAX); ++i) g_template.names[i] = formals.names[i];
        g_template.handle = n;
        g_template.flags |= TEMPLATE_CAPTURED;
        next_token();
        DeclHead second{};
        second.decl_flags = head.decl_flags & DECL_IN_BLOCK;
        if (parse_decl_head(second) < 0) return false;
        second.storage_flags |= head.storage_flags;
        second.decl_flags |= DECL_TEMPLATE;
        head = second;
    } else {
        head.decl_flags &= ~DECL_TEMPLATE;
        return true;
    }
    std::uint32_t k = c.token.kind;
    if ((head.decl_flags & DECL_FUNCTION) || k == KW_FNC || k == KW_OP || k == KW_CLASS) return true;
    // Punctuation and literals complete no head (a template named "." took the member operator).
    if ((head.type_word && head.name_word) || !decl_name_token(c.token)) {
        incorrect_token_("incorrect token %'s after template, must be 'fnc', 'op' or 'class'",
                         "incorrect token after template, must be 'fnc', 'op' or 'class'");
        return false;
    }
    head.decl_flags |= DECL_FUNCTION;
    IdentRecord* word = decl_word_ident(c.token);
    if (head.type_word) head.name_word = word;
    else head.type_word = word;
    next_token();
    return true;
}

// A function that has a descriptor followed by '<': an instance of a function template is wanted.
bool template_instance_()
{
    CompilerContext& c = cctx();
    if (c.token.kind != TK_FNC_ID || !c.token.word || !(c.token.word->flags & IDENT_HAS_DESCRIPTOR)) return false;
    TokenNode* mark = token_mark(nullptr);
    next_token();
    bool instance = c.token.kind == TK_LESS;
    token_rewind(mark);
    token_unmark(mark);
    return instance;
}

// '<' arguments '>' before a declaration: a function or a class must follow.
int template_arguments_(DeclHead& head)
{
    CompilerContext& c = cctx();
    g_arguments_held = true;
    g_template.handle = macro_args_read(MACRO_TEMPLATE, g_template.arguments, TEMPLATE_ARGUMENTS_MAX);
    g_template.flags |= TEMPLATE_CAPTURED;
    next_token();
    std::uint32_t k = c.token.kind;
    if (k == KW_FNC || k == KW_OP || k == KW_CTOR || k == KW_DTOR) {
        run_(DECL_STEP_FUNCTION, head);
        return 1;
    }
    if (k == KW_CLASS || k == KW_STRUCT) {
        run_(DECL_STEP_CLASS, head);
        return 1;
    }
    incorrect_token_("incorrect token %'s after <...>, must be 'fnc', 'op', or 'class'",
                     "incorrect token after <...>, must be 'fnc', 'op', or 'class'");
    return 0;
}

bool function_word_(std::uint32_t k) { return k == KW_FNC || k == KW_OP || k == KW_CTOR || k == KW_DTOR || k == KW_CATCH; }

// A requested exit or reinit ends the text.
void requests_()
{
    CompilerContext& c = cctx();
    std::uint32_t requests = machine().requests;
    if (requests & REQUEST_REINIT) c.error = 4;
    if (requests & REQUEST_EXIT) {
        c.error = 3;
        c.token.kind = TK_END_OF_FILE;
    }
}

}  // namespace

const TemplateFormals& template_formals() { return g_template; }
void template_formals_release() { template_reset_(); }

DeclarationStep set_declaration_step(DeclarationKind kind, DeclarationStep step)
{
    DeclarationStep old = g_steps[kind];
    g_steps[kind] = step ? step : idle_step_;
    return old == idle_step_ ? nullptr : old;
}

// A class body's member functions go to the function step.
bool run_declaration_step(DeclarationKind kind, DeclHead& head)
{
    if (g_steps[kind] == idle_step_) return false;
    g_steps[kind](head);
    return true;
}

int compile_type_declaration(DeclHead& head)
{
    switch (cctx().token.kind) {
    case KW_CLASS:
    case KW_STRUCT: run_(DECL_STEP_CLASS, head); return 1;
    case KW_ARRAY: run_(DECL_STEP_ARRAY, head); return 1;
    case KW_POINTER: run_(DECL_STEP_POINTER, head); return 1;
    case KW_ENUM: run_(DECL_STEP_ENUM, head); return 1;
    case KW_TYPEDEF: run_(DECL_STEP_TYPEDEF, head); return 1;
    default: return 0;
    }
}

/*
================
compile_declaration

Stray ';' and ',' are read over and directives carried out before a head is read, so that
declarations can follow one another.
================
*/
namespace {

int declaration_(DeclHead* given, bool head_only);

}  // namespace

// A top-level statement whose run a catch function ended is read over (statement_guard.h).
int compile_declaration(DeclHead* given, bool head_only)
{
    if (head_only || current_function()) return declaration_(given, head_only);
    StatementGuard guard;
    if (STATEMENT_GUARD(guard)) {
        // A function the statement began ends with it (its body's state too): the texts after it
        // are no part of its body.
        body_abandon();
        if (current_function()) function_compile_abandon();
        template_reset_();
        statement_rest_skip(&guard);
        return 1;
    }
    int result = declaration_(given, head_only);
    statement_guard_pop(&guard);
    template_reset_();
    return result;
}

namespace {

int declaration_(DeclHead* given, bool head_only)
{
    CompilerContext& c = cctx();
    std::uint32_t k = c.token.kind;
    if (k == TK_SEMICOLON || k == TK_COMMA) {
        next_token();
        return 1;
    }
    if ((c.token.flags & TOKEN_DIRECTIVE) && directive_dispatch(static_cast<int>(k))) {
        requests_();
        return 1;
    }
    DeclHead head{};
    head.decl_flags = given ? given->decl_flags & DECL_IN_BLOCK : 0;
    if (!given) known_name_label_check();
    if (top_label_follows()) {
        run_(DECL_STEP_STATEMENT, head);
        return 1;
    }
    if (parse_decl_head(head) < 0) return 1;
    if (head.type_word && !head.name_word && c.token.kind == KW_FNC) {
        head.name_word = decl_word_ident(c.token);
        next_token();
    }
    template_reset_();
    bool instance = false;
    if (head.decl_flags & DECL_TEMPLATE) {
        if (!template_head_(head)) return 1;
    } else {
        instance = template_instance_();
    }
    c.text.write = c.text.start;
    if (head_only) {
        if (instance) {
            run_(DECL_STEP_FUNCTION, head);
            return 1;
        }
        if (head.decl_flags & DECL_FUNCTION || !compile_type_declaration(head)) {
            if (given) *given = head;
            return 0;
        }
        return 1;
    }
    k = c.token.kind;
    // A type followed by ',' opens a list of results: a function header follows.
    if (head.type_word && !head.name_word && k == TK_COMMA && !(head.decl_flags & (DECL_DATA | DECL_EXPRESSION))) {
        run_(DECL_STEP_FUNCTION, head);
        requests_();
        return 1;
    }
    if ((head.storage_flags & STORE_CONST) && !(head.decl_flags & DECL_FUNCTION)) {
        run_(DECL_STEP_CONSTANT, head);
    } else if (head.decl_flags & DECL_DATA) {
        run_(DECL_STEP_GLOBAL, head);
    } else if ((head.decl_flags & DECL_FUNCTION) || instance) {
        run_(DECL_STEP_FUNCTION, head);
    } else if (compile_type_declaration(head)) {
    } else if (head.decl_flags & DECL_EXPRESSION) {
        run_(DECL_STEP_STATEMENT, head);
    } else if (function_word_(k)) {
        run_(DECL_STEP_FUNCTION, head);
    } else {
        switch (k) {
        case TK_LESS:
            if (!template_arguments_(head)) return 0;
            break;
        case KW_CONST: run_(DECL_STEP_CONSTANT, head); break;
        case KW_VAR:
        case KW_GLOB: run_(DECL_STEP_GLOBAL, head); break;
        case KW_NAMESPACE: compile_namespace(head); break;
        case KW_USING: run_(DECL_STEP_USING, head); break;
        case TK_RPAREN: vyn_raise(-136); break;
        case TK_RBRACE: vyn_raise(-116); break;
        case TK_COLON:
            vyn_raise(-119);
            next_token();   // taken by a catch function: the text goes on after it
            break;
        case TK_END_OF_FILE: break;
        default:
            if ((c.token.flags & TOKEN_DIRECTIVE) && directive_dispatch(static_cast<int>(k))) break;
            if (k == TK_SEMICOLON || k == TK_COMMA) {
                next_token();
                break;
            }
            run_(DECL_STEP_STATEMENT, head);
            break;
        }
    }
    requests_();
    return 1;
}

}  // namespace

}  // namespace vyn
