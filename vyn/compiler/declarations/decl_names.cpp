// The short syntaxes declarations embed: typed names after ':', renaming clauses after `new`,
// and class-qualified member names.
#include "vyn/compiler/declarations/declarations.h"

#include "vyn/compiler/classes/classes.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/macros.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : int { KW_NEW = 49, KW_OP = 129, TK_FNC_TY_ID = 247 };

// At '<' after an unknown word: the arguments up to '>' name an instance, whose type identifier
// is found or made.
IdentRecord* unknown_instance_(const char* name)
{
    char* arguments[TEMPLATE_ARGUMENTS_MAX] = {};
    int count = macro_args_read(MACRO_TEMPLATE, arguments, static_cast<int>(TEMPLATE_ARGUMENTS_MAX));
    if (count > int(TEMPLATE_ARGUMENTS_MAX)) count = int(TEMPLATE_ARGUMENTS_MAX);
    const char* instance = template_instance_name(name, count, arguments);
    for (int i = 0; i < count; ++i)
        if (arguments[i]) mem_free(arguments[i]);
    IdentRecord* r = ident_lookup(instance, TK_TY_ID);
    if (!r || r->kind != TK_TY_ID) r = ident_make(instance, TK_TY_ID, 0);
    token_recorded_instance(r);
    next_token();
    return r;
}

}  // namespace

/*
================
read_typed_name
================
*/
int read_typed_name(DeclHead& head, IdentRecord** type)
{
    CompilerContext& c = cctx();
    *type = nullptr;
    if (c.token.kind != TK_COLON) return 0;
    next_token();
    std::uint32_t decl = head.decl_flags;
    if (parse_decl_words(head) < 0) return 0;
    head.decl_flags |= decl;
    head.decl_flags |= read_global_path() | DECL_TYPED_NAME;
    if (c.token.kind == TK_MODULE_ID) {
        bool stopped = false;
        resolve_namespace_path(true, &stopped, nullptr);
        if (stopped) return 0;
    }
    IdentRecord* found = nullptr;
    bool known = false;
    if (c.token.kind == TK_UNDEF_ID && c.token.text) {
        found = c.token.word && c.token.word->kind == TK_UNDEF_ID ? c.token.word : nullptr;
    } else if (c.token.kind == TK_TY_ID || c.token.kind == TK_FNC_TY_ID) {
        found = c.token.word;
        known = true;
    } else {
        vyn_error("word \"%s\" after \":\" is not type identifier", c.token.text ? c.token.text : "");
        return 0;
    }
    const char* written = c.token.text;
    next_token();
    if (known && c.token.kind == TK_LT) {
        // Template arguments name an instance of a class template.
        if (!class_template_named(found)) {
            vyn_error("word \"%s\" after \":\" is not template", found->name);
            return 0;
        }
        found = class_template_instance(found, true);
        if (!found) return 0;
    } else if (!known && c.token.kind == TK_LT) {
        // An unknown word with arguments: the instance's name is a new type.
        found = unknown_instance_(written);
    } else if (!known) {
        if (!found) found = ident_make(written, TK_TY_ID, 0);
        found->kind = TK_TY_ID;
    }
    if (head.type_word && head.type_word != DECL_ELLIPSIS && head.type_word != found)
        vyn_error("first type %'s not equal to second %'s", head.type_word->name, found->name);
    // A type named before its class is declared: a forward class, which the declaration completes.
    // Only a name of the top level joins the namespace (a block's names are dropped with it).
    if (!type_record(ident_meaning(found))) {
        forward_class(found);
        if (!(head.decl_flags & DECL_GLOBAL_PATH) && found->level == 0) namespace_add_ident(nullptr, found);
    }
    *type = found;
    return static_cast<int>(type_kind(type_record(ident_meaning(found))));
}

/*
================
read_rename_clause
================
*/
RenameClause read_rename_clause(DeclHead& head)
{
    CompilerContext& c = cctx();
    RenameClause r{};
    if (c.token.kind != KW_NEW) return r;
    next_token();
    if (c.token.kind == KW_OP) next_token();
    head.decl_flags |= read_global_path();
    // Native addresses from 2 GB up read as wider literals (decimal ones as 64-bit).
    bool wide = (c.token.kind == TK_LIT_INT64 || c.token.kind == TK_LIT_UINT64) && c.token.value.u64 <= 0xFFFFFFFFu;
    if (c.token.kind == TK_LIT_INT32 || c.token.kind == TK_LIT_UINT32 || wide) {
        head.decl_flags |= DECL_BOUND_ADDRESS;
        r.address = c.token.value.u32;
        next_token();
        return r;
    }
    if (!decl_name_token(c.token)) return r;
    IdentRecord* name = decl_word_ident(c.token);
    std::uint32_t renamed = name->flags & IDENT_RENAMED;
    name->flags |= IDENT_RENAMED;
    next_token();
    if (c.token.kind == TK_SCOPE || c.token.kind == TK_DOT) {
        DeclHead qualified{};
        read_qualified_name(qualified, name, static_cast<int>(c.token.kind));
        r.owner = qualified.owner_word;
        name->flags = (name->flags & ~IDENT_RENAMED) | renamed;
        name = qualified.name_word;
    } else {
        name->flags = (name->flags & ~IDENT_RENAMED) | renamed;
    }
    r.target = name;
    return r;
}

bool class_nested_in(const IdentRecord* outer, const IdentRecord* inner)
{
    if (!outer || !inner || outer->kind != TK_TY_ID || inner->kind != TK_TY_ID) return false;
    const TypeRecord* t = type_record(inner->data);
    return t && t->outer && t->outer == outer->data;
}

void read_qualified_name(DeclHead& head, IdentRecord* name, int token)
{
    CompilerContext& c = cctx();
    if (c.token.kind == static_cast<std::uint32_t>(token)) next_token();
    head.owner_word = name;
    if (decl_name_token(c.token)) {
        head.name_word = decl_word_ident(c.token);
        next_token();
    }
    // nested: "O::I::g": a class declared in the owner's body owns the member that follows it.
    while ((c.token.kind == TK_SCOPE || c.token.kind == TK_DOT) && class_nested_in(head.owner_word, head.name_word)) {
        next_token();
        head.owner_word = head.name_word;
        head.name_word = decl_name_token(c.token) ? decl_word_ident(c.token) : nullptr;
        if (head.name_word) next_token();
    }
}

}  // namespace vyn
