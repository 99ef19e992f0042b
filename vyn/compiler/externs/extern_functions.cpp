// Extern headers and renamed headers: bound to native entries instead of compiled bodies.
#include "vyn/compiler/externs/extern_functions.h"

#include <cstring>

#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/externs/extern_binding.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

ExternHeader header_of_(const FunctionState& f)
{
    if (f.header == HEADER_CTOR) return EXTERN_CTOR;
    if (f.header == HEADER_DTOR) return EXTERN_DTOR;
    return f.owner_class ? EXTERN_METHOD : EXTERN_FUNCTION;
}

bool this_in_slots_(const FunctionState& f) { return f.parameter_count > 0 && f.slots[0].name && std::strcmp(f.slots[0].name, "this") == 0; }

// The declaration as binding sees it: a method's object counts as its first parameter.
ExternDeclaration declaration_of_(FunctionState& f, const RenameClause& rename, bool numeric)
{
    ExternDeclaration d = extern_declaration(f.name, f.descriptor);
    d.header = header_of_(f);
    d.cls = f.owner_class;
    d.space = f.namespace_record ? current_vocabulary() : nullptr;
    d.saveable = cctx().pragmas.saveable;
    d.has_this = f.owner_class && f.header != HEADER_CTOR && !(f.flags & FUNC_NO_THIS);
    d.parameters = f.parameter_count;
    d.parameter_words = f.parameter_words;
    if (d.has_this && !this_in_slots_(f)) {
        ++d.parameters;
        ++d.parameter_words;
    }
    // Arguments counted only at the call: the counted thunk.
    if (f.flags & FUNC_OPEN_ARGUMENTS) d.parameter_words = -1;
    if (numeric) d.renamed_address = rename.address;
    else if (rename.target) d.renamed_name = rename.target->name;
    // A word of its own for operators, methods, nested functions and renamings to an old name.
    if (f.word) d.word_name = word_name(f.word);
    else if (f.header == HEADER_OP || f.depth > 0 || f.owner_class || d.renamed_name) d.word_name = make_internal_name(f);
    return d;
}

// A body after an extern header is read over.
void body_skip_()
{
    CompilerContext& c = cctx();
    for (int depth = 0; c.token.kind != TK_END_OF_FILE; next_token()) {
        if (c.token.kind == TK_LBRACE) ++depth;
        if (c.token.kind == TK_RBRACE && --depth == 0) break;
    }
    next_token();
}

// The native a redeclaration names: by its renaming clause, else by its name.
WordRecord* named_entry_(ExternDeclaration& d)
{
    if (d.renamed_address) return nullptr;
    if (d.renamed_name) return renamed_entry(d);
    return find_native(d.name, d.header == EXTERN_FUNCTION ? 0 : d.cls, d.space);
}

// Whether the word a declaration was bound to calls what the new header names: the entry itself, a
// raw word at the same native address, or a word that jumps to the entry's code.
bool same_native_(const WordRecord* bound, const WordRecord* entry, std::uint32_t address)
{
    if (!bound) return false;
    if (address) return native_entry_raw(bound) && native_entry_address(bound) == address;
    if (!entry) return false;
    if (bound == entry) return true;
    if (native_entry_raw(bound) && native_entry_raw(entry)) return native_entry_address(bound) == native_entry_address(entry);
    return follow_jumps(bound->code) == follow_jumps(entry->code);
}

// A repeated extern header names the native it is bound to; another one is a different body.
void redeclaration_(FunctionState& f, ExternDeclaration& d)
{
    FunctionRecord* old = f.descriptor;
    if (cctx().pragmas.can_redef || !(old->flags & FUNC_EXTERN)) return;
    if (same_native_(old->word, named_entry_(d), d.renamed_address)) return;
    std::uint32_t function = reinterpret_cast<std::uint32_t>(old);
    if (f.owner_class) vyn_error("extern method %'M is redefined with different body", function);
    else vyn_error("extern function %'M is redefined with different body", function);
}

}  // namespace

void extern_function_compile(FunctionState& f)
{
    CompilerContext& c = cctx();
    if (c.token.kind == TK_LBRACE) {
        if (f.owner_class) vyn_error("extern method '%T::%s' can not have VYN body", f.owner_class, f.name);
        else vyn_error("extern function %'s\n can not have VYN body", f.name);
        body_skip_();
        return;
    }
    DeclHead head{};
    head.decl_flags = f.decl_flags;
    RenameClause rename = read_rename_clause(head);
    if (c.error) return;
    bool numeric = head.decl_flags & DECL_BOUND_ADDRESS;
    bool renamed = numeric || rename.target;
    if (numeric && !rename.address) {
        // No native lies at address 0: reported like a renaming to a name nothing has.
        if (f.owner_class) vyn_error("old name of renamed native method '%T::%s is not found", f.owner_class, "0");
        else vyn_error("old name of renamed C function %'s is not found", "0");
        return;
    }
    if (c.token.kind != TK_SEMICOLON && c.token.kind != TK_END_OF_FILE) {
        vyn_error("expected ';' or '{' after header of function '%s'", f.name);
        return;
    }
    if (find_prototype(f) < 0) {
        next_token();
        return;
    }
    if (f.descriptor) {
        // Only a repetition of a known declaration: nothing is left behind.
        ExternDeclaration again = declaration_of_(f, rename, numeric);
        redeclaration_(f, again);
        next_token();
        return;
    }
    FunctionRecord* descriptor = build_descriptor(f);
    ExternDeclaration d = declaration_of_(f, rename, numeric);
    // Words made inside a body lie beside its code: its flow jumps over them.
    std::uint32_t over = f.outer ? side_code_begin() : 0;
    WordRecord* w = renamed ? bind_renamed(d) : bind_extern(d);
    side_code_end(over);
    if (!w) return;
    descriptor->word = w;
    f.word = w;
    insert_overload(f.ident, descriptor);
    // Calls made before the declaration reach the native now.
    if ((w->flags & WORD_KIND_MASK) != NATIVE_COMPLETE) {
        w->flags &= ~WORD_RAW_CODE;
        forward_stubs_resolve(word_name(w), w->code);
        if (std::strcmp(word_name(w), f.name) != 0) forward_stubs_resolve(f.name, w->code);
    }
    next_token();
}

int builtin_declarations_compile(const char* text) { return vynExecStr(text); }

}  // namespace vyn
