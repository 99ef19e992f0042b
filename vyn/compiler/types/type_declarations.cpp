#include "vyn/compiler/types/type_declarations.h"

#include <cstdio>

#include "vyn/compiler/classes/classes.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

enum : int {
    KW_ARRAY = 139, KW_POINTER = 140, KW_OF = 141, KW_ENUM = 143, KW_EXTERN = 145, KW_RAW = 157,
    KW_TYPEDEF = 186, TK_GLOB_ID = 226, TK_CONST_ID = 227, TK_ENUM_ID = 241, TK_FNC_TY_ID = 247, KW_FNC = 128, KW_OP = 129, KW_VOID = 153,
    TK_LESS_ = 6, TK_STAR_ = 9, TK_AMPERSAND_ = 16,
};
constexpr std::uint32_t kTypeFlagRaw = 0x1000, kTypeFlagExtern = 0x20000000;

std::uint32_t addr_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }

// The current token's text for the "found" part of a report; none for a token without text.
const char* token_text_() { return cctx().token.text; }

// The name at the current token as a type identifier: an unknown word becomes one, a type of the
// same level is redefined in place, any other word is hidden by a new type identifier.
IdentRecord* declare_type_name_()
{
    CompilerContext& c = cctx();
    const Token& t = c.token;
    if (!token_is_name()) {
        vyn_fail(-131, token_text_());
        return nullptr;
    }
    IdentRecord* r = t.word;
    if (!r || r->kind == TK_UNDEF_ID || (r->flags & IDENT_UNKNOWN_WORD && r->kind != TK_TY_ID)) {
        r = decl_word_ident(t);
        r->kind = TK_TY_ID;
        r->flags |= IDENT_TYPE_FLAGS;
    } else if (r->kind == TK_TY_ID && r->level >= ident_context().level) {
        // The type is declared again: reported below the redefinition level 2.
        if (r->data) error_redefinition(addr_(r));
    } else {
        r = ident_make(t.text, TK_TY_ID, IDENT_TYPE_FLAGS);
    }
    next_token();
    return r;
}

// A type word at the current token, none otherwise (the token is not consumed then).
IdentRecord* type_word_()
{
    const Token& t = cctx().token;
    if ((t.kind == TK_TY_ID || t.kind == TK_FNC_TY_ID) && t.word) {
        IdentRecord* r = t.word;
        next_token();
        return r;
    }
    return nullptr;
}

std::uint32_t type_of_(const IdentRecord* r) { return r ? r->data : 0; }

// Whether a token kind is an operator sign (">" 1 to "abs" 23) that goes on with an expression.
bool operator_kind_(std::uint32_t k) { return k >= 1 && k <= 23; }

// Whether the current token is an integer literal that no operator follows.
bool count_literal_()
{
    const Token& t = cctx().token;
    bool literal = t.kind == TK_LIT_INT32 || t.kind == TK_LIT_UINT32 || t.kind == TK_LIT_INT16 || t.kind == TK_LIT_UINT16;
    return literal && !operator_kind_(token_peek_kind());
}

// A count in brackets or an enumeration value: a constant expression, taken at once when it is
// an integer literal that no operator follows ("2 + 3" is an expression).
std::uint32_t count_read_()
{
    CompilerContext& c = cctx();
    if (count_literal_()) {
        std::uint32_t n = c.token.value.u32;
        next_token();
        return n;
    }
    ExpressionOperand operand{};
    std::uint32_t value[2] = {0, 0};
    char* mark = word_text().write;
    expression_evaluate(&operand, value);
    c.text.write = mark;
    return value[0];
}

void expect_(int kind, int code)
{
    if (static_cast<int>(cctx().token.kind) != kind) vyn_raise(code);
    else next_token();
}

// The element qualifiers of binding storage words.
std::uint32_t binding_qualifiers_(std::uint32_t storage)
{
    std::uint32_t q = 0;
    if (storage & STORE_INLINE) q |= ELEM_INLINE;
    if (storage & STORE_STRONG) q |= ELEM_STRONG;
    if (storage & STORE_WEAK) q |= ELEM_WEAK;
    if (storage & STORE_RAW) q |= ELEM_RAW;
    return q;
}

}  // namespace

bool bracket_constant_ahead()
{
    const Token& t = cctx().token;
    return t.kind == TK_RSQUARE || ((t.kind == TK_TY_ID || t.kind == TK_FNC_TY_ID) && t.word) || count_literal_();
}

bool token_is_name()
{
    const Token& t = cctx().token;
    return t.kind == TK_UNDEF_ID || (t.word && t.text && t.kind >= TK_UNDEF && t.kind <= TK_FNC_TY_ID);
}

void declared_in_namespace(const DeclHead& head, IdentRecord* ident)
{
    if (ident && !(head.decl_flags & DECL_GLOBAL_PATH)) namespace_add_ident(head.namespace_word, ident);
}

std::uint32_t declaration_namespace(const DeclHead& head)
{
    return (head.decl_flags & DECL_GLOBAL_PATH) ? 0 : namespace_record_of(head.namespace_word);
}

IdentRecord* declaration_ident(const DeclHead& head, IdentRecord* name)
{
    if (!name || name->kind == TK_UNDEF_ID || ident_namespace_record(name) == declaration_namespace(head)) return name;
    return ident_make(name->name, TK_UNDEF_ID, 0);
}

std::int32_t enum_value(const IdentRecord* member) { return member ? static_cast<std::int32_t>(member->value) : 0; }

IdentRecord* type_brackets_read(IdentRecord* type_word, std::uint32_t storage_flags)
{
    std::uint32_t t = type_brackets_instance(type_of_(type_word), storage_flags);
    IdentRecord* r = t ? ident_lookup(type_record(t)->name, TK_TY_ID) : nullptr;
    return r ? r : type_word;
}

std::uint32_t type_brackets_instance(std::uint32_t element, std::uint32_t storage_flags, bool opened)
{
    CompilerContext& c = cctx();
    struct Group {
        std::uint32_t key, count;
    };
    Group groups[8];
    int n = 0;
    while (opened || c.token.kind == TK_LSQUARE) {
        if (!opened) next_token();
        opened = false;
        Group g{0, 0};
        if (IdentRecord* key = type_word_()) g.key = type_of_(key);
        else if (c.token.kind != TK_RSQUARE) g.count = count_read_();
        expect_(TK_RSQUARE, -129);
        if (n < 8) groups[n++] = g;
    }
    // The later brackets apply to the element: build from the last group outwards.
    std::uint32_t qualifiers = binding_qualifiers_(storage_flags);
    TypeRecord* t = nullptr;
    for (int i = n - 1; i >= 0; --i) {
        t = array_instance(groups[i].key, element, groups[i].count, qualifiers);
        element = addr_(t);
    }
    return t ? addr_(t) : 0;
}

// conf3: at a namespace path before a type ("A::T a"): to the type word, the namespace's own
// member of the name (as `A::T` in an expression); false when no type follows.
bool namespace_path_skip_()
{
    CompilerContext& c = cctx();
    while (c.token.kind == TK_MODULE_ID) {
        IdentRecord* ns = c.token.word;
        int k = next_token();
        if (k != TK_SCOPE && k != TK_DOT) return false;
        next_token();
        if (IdentRecord* member = ns && c.token.text ? member_set_find(ns, c.token.text) : nullptr)
            token_from_ident(c.token, member);
    }
    return c.token.kind == TK_TY_ID && c.token.word;
}

bool nested_class_path_skip()
{
    CompilerContext& c = cctx();
    for (;;) {
        if (c.token.kind != TK_TY_ID || !c.token.word) return true;
        // The peek replays the current token as read: a namespace's member put in its place stays.
        Token current = c.token;
        bool scope = token_peek_kind() == TK_SCOPE;
        c.token = current;
        if (!scope) return true;
        std::uint32_t outer = ident_meaning(c.token.word);
        next_token();
        next_token();
        const TypeRecord* inner = c.token.kind == TK_TY_ID && c.token.word ? type_record(ident_meaning(c.token.word)) : nullptr;
        if (!inner || inner->outer != outer) return false;
    }
}

void nested_class_path_read()
{
    CompilerContext& c = cctx();
    TokenNode* mark = token_mark(nullptr);
    Token current = c.token;
    if (!nested_class_path_skip()) {
        token_rewind(mark);
        c.token = current;
    }
    token_unmark(mark);
}

bool token_is_word_operator()
{
    const Token& t = cctx().token;
    return t.text && (t.flags & TOKEN_WORD_OP) == TOKEN_WORD_OP && t.kind < TK_UNDEF;
}

bool type_then_name(bool* paren_after, bool word_operators)
{
    CompilerContext& c = cctx();
    bool path = c.token.kind == TK_MODULE_ID;   // conf3: "A::T a"
    if (!path && c.token.kind != TK_TY_ID && c.token.kind != TK_FNC_TY_ID) return false;   // unwind: `FncPtr p` too
    TokenNode* mark = token_mark(nullptr);
    if ((path && !namespace_path_skip_()) || !nested_class_path_skip()) {
        token_rewind(mark);
        token_unmark(mark);
        return false;
    }
    IdentRecord* word = c.token.word;
    // A class template's arguments: its instance stands for the type (the recording keeps it).
    if (next_token() == TK_LESS_ && class_template_named(word) && !class_template_instance(word, true)) {
        token_rewind(mark);
        token_unmark(mark);
        return false;
    }
    while (c.token.kind == TK_LSQUARE) {
        for (int depth = 1; depth > 0 && c.token.kind != TK_END_OF_FILE;) {
            next_token();
            if (c.token.kind == TK_LSQUARE) ++depth;
            else if (c.token.kind == TK_RSQUARE) --depth;
        }
        next_token();
    }
    while (c.token.kind == TK_STAR_ || c.token.kind == TK_AMPERSAND_) next_token();
    bool named = token_is_name() || (word_operators && token_is_word_operator());
    if (named && paren_after) *paren_after = next_token() == int(TK_LPAREN);
    token_rewind(mark);
    token_unmark(mark);
    return named;
}

std::uint32_t declared_pointer_type(std::uint32_t base, int levels)
{
    if (levels <= 0 || !type_record(base)) return base;
    int kind = static_cast<int>(type_kind(type_record(base)));
    if (kind == KIND_CHAR || kind == KIND_UCHAR) return builtin_type_address(levels == 1 ? int(KIND_CSTRING) : int(KIND_ARRAY));
    const TypeRecord* pointer = builtin_pointer(levels == 1 ? kind : int(KIND_VOID));
    return pointer ? addr_(pointer) : builtin_type_address(KIND_PTR);
}

std::uint32_t type_suffixes_read(std::uint32_t type)
{
    CompilerContext& c = cctx();
    int levels = 0;
    for (; c.token.kind == TK_STAR_ || c.token.kind == TK_AMPERSAND_; next_token()) ++levels;
    return declared_pointer_type(type, levels);
}

std::uint32_t declarator_suffixes_read(std::uint32_t base, std::uint32_t type)
{
    CompilerContext& c = cctx();
    if (c.token.kind != TK_STAR_ && c.token.kind != TK_AMPERSAND_) return type;
    return type_suffixes_read(base);
}

IdentRecord* type_word_read()
{
    CompilerContext& c = cctx();
    if (c.token.kind == TK_MODULE_ID) namespace_path_skip_();   // conf3: "A::T a"
    nested_class_path_skip();
    IdentRecord* word = c.token.word;
    next_token();
    if (word && c.token.kind == TK_LSQUARE) word = type_brackets_read(word, 0);
    return word;
}

/*
================
compile_array_type

array Name [ [raw|extern] count-or-key ] of [qualifiers] Type ;
================
*/
void compile_array_type(DeclHead& head)
{
    CompilerContext& c = cctx();
    next_token();
    IdentRecord* name = declare_type_name_();
    if (!name) return;
    std::uint32_t key = 0, count = 0, type_flags = 0;
    if (head.storage_flags & STORE_EXTERN) type_flags |= kTypeFlagExtern;
    if (c.token.kind == TK_LSQUARE) {
        next_token();
        for (;;) {
            if (c.token.kind == KW_RAW) type_flags |= kTypeFlagRaw;
            else if (c.token.kind == KW_EXTERN) type_flags |= kTypeFlagExtern;
            else break;
            next_token();
        }
        if (IdentRecord* k = type_word_()) key = type_of_(k);
        else if (c.token.kind != TK_RSQUARE) count = count_read_();
        expect_(TK_RSQUARE, -129);
    }
    if (c.token.kind == KW_OF) next_token();
    std::uint32_t storage = read_object_qualifiers(head.storage_flags);
    IdentRecord* element_word = type_word_();
    if (!element_word) {
        vyn_fail(-131, token_text_());
        return;
    }
    std::uint32_t element = type_of_(element_word);
    std::uint32_t qualifiers = binding_qualifiers_(storage);
    TypeRecord* t;
    if (key) {
        // A raw or extern key is the key type's qualified copy.
        if (type_flags) key = addr_(derive_type_for(key, type_flags));
        t = table_type_of(name, key, element);
        t->flags = 0x1010000 | KIND_TABLE | type_flags;
        t->element_flags = static_cast<std::uint16_t>(qualifiers);
    } else {
        t = make_type_record(name, KIND_ARRAY, RECORD_ARRAY);
        t->flags = 0x3010000 | KIND_ARRAY | type_flags;
        t->element_type = element;
        t->element_flags = static_cast<std::uint16_t>(qualifiers);
        t->element_size = value_size(element, qualifiers);
        t->count = count;
        // Bits are counted in bytes.
        std::uint32_t units = type_kind(type_record(element)) == KIND_BIT ? (count + 7) / 8 : count;
        t->size = !count || (type_flags & kTypeFlagExtern) ? DYNAMIC_ARRAY_SIZE : t->element_size * units;
        base_append(t, builtin_type_address(KIND_ARRAY));
    }
    if (head.storage_flags & STORE_PRIVATE) t->flags |= TYPE_DECLARED_PRIVATE;
    declared_in_namespace(head, name);
    expect_(TK_SEMICOLON, -154);
}

void compile_pointer_type(DeclHead& head)
{
    CompilerContext& c = cctx();
    next_token();
    IdentRecord* name = declare_type_name_();
    if (!name) return;
    TypeRecord* t = make_type_record(name, KIND_PTR, RECORD_POINTER);
    t->flags |= TYPE_OBJECT;
    t->size = POINTER_TYPE_SIZE;
    t->element_size = 4;
    if (c.token.kind == KW_OF) {
        next_token();
        IdentRecord* element = type_word_();
        if (!element) {
            vyn_fail(-131, token_text_());
            return;
        }
        std::uint32_t q = (head.storage_flags & STORE_INLINE) ? ELEM_INLINE : 0;
        t->element_type = type_of_(element);
        t->element_size = value_size(t->element_type, q);
        t->element_flags = static_cast<std::uint16_t>(q);
    }
    base_append(t, builtin_type_address(KIND_PTR));
    if (head.storage_flags & STORE_PRIVATE) t->flags |= TYPE_DECLARED_PRIVATE;
    declared_in_namespace(head, name);
    expect_(TK_SEMICOLON, -154);
}

/*
================
compile_enum

Members are put at the front of the enumeration's member list; each holds its value in a
constant word named after it, or "$member$$owner$" inside a class or namespace.
================
*/
void compile_enum(DeclHead& head)
{
    CompilerContext& c = cctx();
    next_token();
    TypeRecord* type = nullptr;
    if (c.token.kind != TK_LBRACE) {
        IdentRecord* name = declare_type_name_();
        if (!name) return;
        type = make_type_record(name, KIND_ENUM, RECORD_ENUM);
        type->size = 4;
        if (head.storage_flags & STORE_PRIVATE) type->flags |= TYPE_DECLARED_PRIVATE;
        declared_in_namespace(head, name);
    } else {
        type = builtin_type(KIND_ENUM);
    }
    expect_(TK_LBRACE, -114);
    std::int32_t value = -1;
    IdentRecord* owner = head.owner_word ? head.owner_word : head.namespace_word;
    // In a class body the members belong to the class: C::m outside it, unqualified in its methods.
    TypeRecord* cls = current_function() ? nullptr : type_record(current_class_record());
    const char* owner_name = owner ? owner->name : cls ? cls->name : nullptr;
    std::uint32_t scope = cls ? addr_(cls) : declaration_namespace(head);
    // A named enumeration of a class body is a type of that class (C::E outside it).
    if (cls && type != builtin_type(KIND_ENUM) && !type->outer) type->outer = addr_(cls);
    while (token_is_name()) {
        const char* member_name = c.token.text;
        IdentRecord* existing = c.token.word;
        IdentRecord* member;
        // A member may not take the name of another member of its scope or of a global or
        // constant declared at its level in the same namespace.
        bool data = existing && (existing->kind == TK_GLOB_ID || existing->kind == TK_CONST_ID);
        if (existing && ((existing->kind == TK_ENUM_ID && existing->owner == scope) ||
                         (data && !owner && !cls && !current_function() && ident_namespace_record(existing) == namespace_current_record())) &&
            existing->level >= ident_context().level) {
            error_redefinition(addr_(existing));
            member = existing;
        } else if (existing && existing->kind == TK_UNDEF_ID && !cls) {
            member = existing;
            member->kind = TK_ENUM_ID;
        } else {
            member = ident_make(member_name, TK_ENUM_ID, cls ? 0x601 | IDENT_CLASS_MEMBER : 0x601);
            if (cls) member->owner = scope;
        }
        next_token();
        if (c.token.kind == TK_ASSIGN) {
            next_token();
            value = static_cast<std::int32_t>(count_read_());
        } else {
            ++value;
        }
        member->data = addr_(type);
        member->value = static_cast<std::uint32_t>(value);
        member->decl_bits |= ELEM_CONST;
        if (type) {
            auto* entry = static_cast<MemberRecord*>(mem_alloc_zero(sizeof(MemberRecord)));
            entry->name = member_name;
            entry->type = addr_(type);
            entry->size = 4;
            entry->initial[0] = static_cast<std::uint32_t>(value);
            entry->next = type->own_members;
            type->own_members = entry;
        }
        char word_name[600];
        if (owner_name) std::snprintf(word_name, sizeof word_name, "$%.250s$$%.250s$", member_name, owner_name);
        else std::snprintf(word_name, sizeof word_name, "%s", member_name);
        std::uint32_t cell = static_cast<std::uint32_t>(value);
        add_constant_word(name_intern(word_name), 2, addr_(type), 0, 4, 0, &cell);
        if (cls) {
            // A class-level constant without a word: the member operator takes its value.
            auto* constant = static_cast<MemberRecord*>(mem_alloc_zero(sizeof(MemberRecord)));
            constant->name = member_name;
            constant->type = addr_(type);
            constant->size = 4;
            constant->initial[0] = cell;
            constant->flags |= MEMBER_CONSTANT;
            constant->next = cls->statics;
            cls->statics = constant;
        } else {
            declared_in_namespace(head, member);
        }
        if (c.token.kind == TK_COMMA) next_token();
    }
    expect_(TK_RBRACE, -115);
}

void compile_typedef(DeclHead& head)
{
    CompilerContext& c = cctx();
    next_token();
    DeclHead alias{};
    alias.decl_flags = head.decl_flags & DECL_IN_BLOCK;
    if (parse_decl_words(alias) < 0) return;
    IdentRecord* type = type_word_();
    // A function type may have no result: `void` before its keyword.
    if (!type && c.token.kind == KW_VOID && token_peek_kind() == KW_FNC) next_token();
    if (c.token.kind == KW_FNC || c.token.kind == KW_OP) {
        // A function type: the header after its result type, defined through the function step.
        DeclHead header{};
        header.decl_flags = (head.decl_flags & DECL_IN_BLOCK) | DECL_FUNCTION_TYPE;
        header.storage_flags = alias.storage_flags;
        header.type_word = type;
        run_declaration_step(DECL_STEP_FUNCTION, header);
        return;
    }
    if (!type || (type->kind != TK_TY_ID && type->kind != TK_FNC_TY_ID)) {
        vyn_error("undefined type definition in 'typedef'");
        return;
    }
    if (c.token.kind == TK_LSQUARE) type = type_brackets_read(type, alias.storage_flags);
    if (!token_is_name()) {
        vyn_error("undefined alias type name in 'typedef'");
        return;
    }
    IdentRecord* existing = c.token.word;
    // A built-in type (flag 0x800000) may be aliased again by a type related to it.
    if (existing && existing->kind == TK_TY_ID && existing->data && existing->data != type->data &&
        !(type_record(existing->data) && (type_record(existing->data)->flags & 0x800000) &&
          (derives_from(existing->data, type->data) || derives_from(type->data, existing->data)))) {
        if (c.pragmas.can_redef < 2) vyn_error("redefinition of identifier %'V", existing);
    }
    IdentRecord* name = existing && existing->kind == TK_TY_ID && existing->level >= ident_context().level
                            ? existing
                            : (existing && existing->kind == TK_UNDEF_ID ? existing : ident_make(c.token.text, TK_TY_ID, IDENT_TYPE_FLAGS));
    name->kind = type->kind;
    name->flags = (type->flags & ~IDENT_PRIVATE_DECL) | IDENT_TYPE_FLAGS;
    if (alias.storage_flags & STORE_PRIVATE) name->flags |= IDENT_PRIVATE_DECL;
    name->data = type->data;
    // An alias in another namespace than its type gets a copy of the record, so that entering it
    // there leaves the type where it is.
    const TypeRecord* shared = type_record(type->data);
    std::uint32_t changed = 0;
    if (alias.storage_flags & STORE_EXTERN) changed |= TYPE_EXTERN;
    if (alias.storage_flags & STORE_RAW) changed |= TYPE_RAW;
    bool elsewhere = !(head.decl_flags & DECL_GLOBAL_PATH) && namespace_current_record() && shared && shared->owner != namespace_current_record();
    if (shared && (elsewhere || (changed & ~shared->flags))) {
        TypeRecord* copy = type_copy(type->data, name->name);
        copy->flags |= changed;
        name->data = addr_(copy);
    }
    declared_in_namespace(head, name);
    next_token();
    expect_(TK_SEMICOLON, -154);
}

}  // namespace vyn
