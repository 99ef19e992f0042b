// Declaration heads: prefix words, the type part, the name and the kind of declaration.
#include "vyn/compiler/declarations/declarations.h"

#include "vyn/compiler/classes/classes.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/expressions/member_access.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

// The '*' and '&' read after the type by the last head (parameters take their pointer types).
int g_pointer_levels = 0;
IdentRecord* g_array_element = nullptr;   // the type before the first declarator's brackets


enum : int {
    KW_FNC = 128, KW_OP = 129, KW_WEAK = 130, KW_CTOR = 131, KW_DTOR = 132, KW_CONST = 133, KW_STRONG = 142,
    KW_EXTERN = 145, KW_STATIC = 146, KW_AUTO = 147, KW_TEMPLATE = 149, KW_INLINE = 150, KW_ELLIPSIS = 152,
    KW_VOID = 153, KW_RAW = 157, KW_CATCH = 116, KW_SHORT = 180, KW_LONG = 181, KW_SIGNED = 182,
    KW_UNSIGNED = 183, KW_VOLATILE = 184, KW_PRIVATE = 188, KW_PUBLIC = 189, KW_VIRTUAL = 190,
    TK_FNC_TY_ID = 247, TK_EQ = 3, TK_COLON_ASSIGN = 54, TK_STAR = 9, TK_AMPERSAND = 16,
};

void refuse_()
{
    const Token& t = cctx().token;
    vyn_error("word %'s is used twice or is not compatible with previous prefix", t.text ? t.text : "");
}

// A built-in type by its name, none until the types are declared.
IdentRecord* built_in_type_(const char* name)
{
    IdentRecord* r = ident_lookup(name_intern(name), TK_TY_ID);
    return r && r->kind == TK_TY_ID ? r : nullptr;
}

// Identifiers a statement may begin with: variables, constants, functions, enumerators, this.
bool statement_word_(std::uint32_t kind)
{
    return (kind >= 226 && kind <= 230) || kind == 238 || kind == 239 || kind == 241 || kind == 242 || kind == TK_THIS;
}

bool function_word_(std::uint32_t kind)
{
    return kind == KW_FNC || kind == KW_OP || kind == KW_CTOR || kind == KW_DTOR || kind == KW_CATCH;
}

// The type words; false after an error.
bool type_words_(DeclHead& h, bool& path_read)
{
    CompilerContext& c = cctx();
    for (;;) {
        std::uint32_t k = c.token.kind;
        switch (k) {
        case TK_SCOPE:
            if (h.decl_flags & DECL_GLOBAL_PATH) return refuse_(), false;
            h.decl_flags |= read_global_path();
            continue;
        case KW_ELLIPSIS:
        case TK_TY_ID:
        case TK_FNC_TY_ID:
            if (h.type_word) return refuse_(), false;
            if (k == KW_ELLIPSIS) {
                h.decl_flags |= DECL_FUNCTION;
                h.type_word = DECL_ELLIPSIS;
            } else {
                // conf6: "Outer::Inner" names the class declared in Outer's body.
                nested_class_path_read();
                h.type_word = c.token.word;
            }
            // nsx: a path before the type named the type's namespace, not the declared name's.
            if (path_read) h.namespace_word = nullptr;
            next_token();
            // A class template's arguments name its instance (class_templates.cpp).
            if (h.type_word != DECL_ELLIPSIS && c.token.kind == 6 && class_template_named(h.type_word)) {
                IdentRecord* instance = class_template_instance(h.type_word, true);
                if (!instance) return false;
                h.type_word = instance;
            }
            return true;
        case KW_VOID:
            if (h.type_word) return refuse_(), false;
            h.type_word = built_in_type_("Void");
            next_token();
            return true;
        case KW_SHORT:
        case KW_LONG:
            if (h.decl_flags & (DECL_SHORT | DECL_LONG)) {
                if (k == KW_LONG && (h.decl_flags & DECL_LONG)) {
                    h.type_word = built_in_type_("Int64");
                    next_token();
                    return true;
                }
                return refuse_(), false;
            }
            h.decl_flags |= k == KW_SHORT ? DECL_SHORT : DECL_LONG;
            next_token();
            continue;
        case KW_SIGNED:
        case KW_UNSIGNED:
            if (h.decl_flags & (DECL_SIGNED | DECL_UNSIGNED)) return refuse_(), false;
            h.decl_flags |= k == KW_SIGNED ? DECL_SIGNED : DECL_UNSIGNED;
            next_token();
            continue;
        case TK_MODULE_ID: {
            if (path_read) return refuse_(), false;
            bool stopped = false, found = false;
            h.namespace_word = resolve_namespace_path(true, &stopped, &found);
            path_read = true;
            if (stopped) return false;
            continue;
        }
        default:
            return true;
        }
    }
}

// A missing type from the size words, and unsigned forms. `short` before Int32, $Discr or Univ
// makes the type count as Int16 for its unsigned form and the pointer types made from it: true
// then (the type itself stays).
bool size_words_(DeclHead& h)
{
    std::uint32_t f = h.decl_flags;
    bool is_unsigned = f & DECL_UNSIGNED;
    if (!h.type_word) {
        if (f & DECL_SHORT) h.type_word = built_in_type_(is_unsigned ? "UInt16" : "Int16");
        else if (is_unsigned) h.type_word = built_in_type_("UInt32");
        else if (f & (DECL_LONG | DECL_SIGNED)) h.type_word = built_in_type_("Int32");
        return false;
    }
    if (h.type_word == DECL_ELLIPSIS) return false;
    // By the type's kind, so that aliases ("int") and copies count as their type.
    const TypeRecord* t = type_record(h.type_word->data);
    int kind = t ? static_cast<int>(type_kind(t)) : -1;
    bool as_short = (f & DECL_SHORT) && (kind == KIND_INT32 || kind == KIND_DISCR || kind == KIND_UNIV);
    if (!is_unsigned) return as_short;
    if (as_short) kind = KIND_INT16;
    static const int kSigned[] = {KIND_INT8, KIND_INT16, KIND_INT32, KIND_INT64, KIND_CHAR};
    static const char* const kUnsigned[] = {"UInt8", "UInt16", "UInt32", "UInt64", "UChar"};
    for (int i = 0; i < 5; ++i) {
        if (kind != kSigned[i]) continue;
        if (IdentRecord* u = built_in_type_(kUnsigned[i])) h.type_word = u;
        return false;
    }
    if (kind == KIND_UINT8 || kind == KIND_UINT16 || kind == KIND_UINT32 || kind == KIND_UINT64 || kind == KIND_UCHAR) return false;
    vyn_error("type %'s can't be unsigned", h.type_word->name);
    return false;
}

// At '[': to the token after the matching ']'.
void skip_dimensions_()
{
    CompilerContext& c = cctx();
    for (int depth = 1; depth > 0 && c.token.kind != TK_END_OF_FILE;) {
        next_token();
        if (c.token.kind == TK_LSQUARE) ++depth;
        else if (c.token.kind == TK_RSQUARE) --depth;
    }
    next_token();
}

// "UInt32[6] inline pad;": binding words after a fixed array type qualify the declared item, as
// they would before the type (the array is then stored in place). They exclude those of the prefix.
bool dimension_qualifiers_(DeclHead& h)
{
    std::uint32_t k = cctx().token.kind;
    if (k != KW_INLINE && k != KW_WEAK && k != KW_STRONG && k != KW_RAW) return true;
    std::uint32_t bits = read_object_qualifiers(h.storage_flags & STORE_BINDING);
    if (cctx().error) return false;
    h.storage_flags = (h.storage_flags & ~std::uint32_t(STORE_BINDING)) | (bits & STORE_BINDING);
    return true;
}

// The kind of declaration, by the token after the name.
void decide_(DeclHead& h)
{
    CompilerContext& c = cctx();
    switch (c.token.kind) {
    case TK_SEMICOLON:
    case TK_END_OF_FILE:
    case TK_ASSIGN:
    case TK_EQ:
    case TK_COLON_ASSIGN:
    case TK_COMMA:
        h.decl_flags |= DECL_DATA;
        return;
    case TK_LSQUARE:
        // A global's array declarator gives the array instance of the type (storage is made
        // with the variable); elsewhere the brackets are read over.
        if (!(h.decl_flags & (DECL_IN_CLASS | DECL_IN_BLOCK)) && h.type_word && h.type_word != DECL_ELLIPSIS &&
            type_record(h.type_word->data)) {
            g_array_element = h.type_word;
            h.type_word = type_brackets_read(h.type_word, h.storage_flags);
            h.decl_flags |= DECL_ARRAY_DECLARATOR;
        }
        while (c.token.kind == TK_LSQUARE) skip_dimensions_();
        h.decl_flags |= DECL_DATA;
        return;
    case TK_SCOPE:
    case TK_DOT:
        // A member of a class or namespace is being defined.
        read_qualified_name(h, h.name_word, static_cast<int>(c.token.kind));
        h.decl_flags |= DECL_FUNCTION;
        return;
    case TK_LPAREN:
        h.decl_flags |= DECL_FUNCTION;
        return;
    default:
        if (c.token.kind == TK_LIT_INT32) h.decl_flags |= DECL_FUNCTION;
        return;
    }
}

// A class-qualified name: "Univ ::Table::find(", "::Task::NONE", "::Table::ctor(", "void
// ::Task::sched_set_prior(". Classes joined by '::' or '.' lead to the name; the last one is the
// owner. A type followed by '::' alone is the owner itself (the head has no type then, and a
// function header is constructor-like); a function word after the path makes a function header.
void qualified_path_(DeclHead& h)
{
    CompilerContext& c = cctx();
    if (!h.type_word && c.token.kind == TK_SCOPE && !(h.decl_flags & DECL_GLOBAL_PATH)) h.decl_flags |= read_global_path();
    IdentRecord* last_class = nullptr;
    if (!h.type_word) {
        if (c.token.kind != TK_TY_ID || !c.token.word) return;
        h.type_word = c.token.word;   // the first class stands where the type would
        next_token();
    }
    if (h.type_word == DECL_ELLIPSIS || (c.token.kind != TK_SCOPE && c.token.kind != TK_DOT)) return;
    bool function = false;
    bool from_type = false;   // nested: "O::I::..." after the type word O starts at it (no result type)
    while (c.token.kind == TK_SCOPE || c.token.kind == TK_DOT) {
        next_token();
        if (function_word_(c.token.kind)) {
            function = true;
            break;
        }
        if (!decl_name_token(c.token)) return;
        IdentRecord* word = decl_word_ident(c.token);
        if (!last_class && class_nested_in(h.type_word, word)) from_type = true;
        next_token();
        if (word->kind == TK_TY_ID && (c.token.kind == TK_SCOPE || c.token.kind == TK_DOT)) {
            last_class = word;
            continue;
        }
        h.name_word = word;
    }
    bool ctor_like = !last_class || from_type;
    h.owner_word = last_class ? last_class : h.type_word;
    if (ctor_like) h.type_word = nullptr;
    if (function) {
        h.decl_flags |= DECL_FUNCTION;
        return;
    }
    decide_(h);
    if (ctor_like && (h.decl_flags & DECL_FUNCTION)) h.decl_flags |= DECL_CTOR_LIKE;
}

// At '(': whether a '{' follows the matching ')' (a definition rather than a call); nothing read.
bool body_follows_()
{
    CompilerContext& c = cctx();
    TokenNode* mark = token_mark(nullptr);
    for (int depth = 0; c.token.kind != TK_END_OF_FILE;) {
        if (c.token.kind == TK_LPAREN) ++depth;
        else if (c.token.kind == TK_RPAREN && --depth == 0) break;
        next_token();
    }
    next_token();
    bool body = c.token.kind == TK_LBRACE;
    token_rewind(mark);
    token_unmark(mark);
    return body;
}

// At a namespace's name: whether a member path goes on after it; nothing read.
bool path_follows_()
{
    std::uint32_t k = token_peek_kind();
    return k == TK_SCOPE || k == TK_DOT;
}

}  // namespace

int decl_head_pointer_levels() { return g_pointer_levels; }

bool size_word(std::uint32_t kind) { return kind >= KW_SHORT && kind <= KW_UNSIGNED; }

// conf3: size words and the type after them in a body, read as a declaration head reads them.
std::uint32_t size_words_type_read(std::uint32_t* base)
{
    CompilerContext& c = cctx();
    DeclHead h{};
    bool path_read = false;
    if (!type_words_(h, path_read)) return 0;
    bool as_short = size_words_(h);
    if (!h.type_word || h.type_word == DECL_ELLIPSIS) return 0;
    int levels = 0;
    for (; c.token.kind == TK_STAR || c.token.kind == TK_AMPERSAND; next_token()) ++levels;
    IdentRecord* type = as_short && levels > 0 ? built_in_type_("Int16") : h.type_word;
    if (!type) return 0;
    if (base) *base = type->data;
    return declared_pointer_type(type->data, levels);
}

// conf3: "Int32 *p, *q;": a later declarator's own '*' and '&' (none: the head's).
void declarator_stars_read()
{
    CompilerContext& c = cctx();
    if (c.token.kind != TK_STAR && c.token.kind != TK_AMPERSAND) return;
    g_pointer_levels = 0;
    for (; c.token.kind == TK_STAR || c.token.kind == TK_AMPERSAND; next_token()) ++g_pointer_levels;
}
IdentRecord* decl_head_array_element() { return g_array_element; }

bool decl_name_token(const Token& t)
{
    bool punctuation = (t.flags & TOKEN_OPERATOR) && (t.flags & TOKEN_WORD_OP) != TOKEN_WORD_OP;
    return t.text && !punctuation && !(t.kind >= TK_LIT_CHAR && t.kind <= TK_LIT_STRING);
}

IdentRecord* decl_word_ident(const Token& t)
{
    return t.word && t.kind != TK_UNDEF_ID ? t.word : ident_make(t.text, TK_UNDEF_ID, IDENT_UNKNOWN_WORD);
}

/*
================
parse_decl_words
================
*/
int parse_decl_words(DeclHead& h)
{
    CompilerContext& c = cctx();
    int externs = (h.storage_flags & STORE_EXTERN) ? 1 : 0;
    for (;;) {
        std::uint32_t* field = &h.decl_flags;
        std::uint32_t bit = 0, refused = 0;
        switch (c.token.kind) {
        case KW_STATIC: bit = refused = DECL_STATIC; break;
        case KW_AUTO: bit = refused = DECL_AUTO; break;
        case KW_TEMPLATE: bit = refused = DECL_TEMPLATE; break;
        case KW_VOLATILE: bit = refused = DECL_VOLATILE; break;
        case KW_PUBLIC: bit = refused = DECL_PUBLIC; break;
        case KW_EXTERN:
            field = &h.storage_flags;
            bit = STORE_EXTERN;
            break;
        case KW_CONST:
            field = &h.storage_flags;
            if (h.storage_flags & STORE_CONST2) refused = STORE_CONST2;
            bit = (h.storage_flags & STORE_CONST) ? STORE_CONST2 : STORE_CONST;
            break;
        case KW_PRIVATE: field = &h.storage_flags; bit = refused = STORE_PRIVATE; break;
        case KW_INLINE: field = &h.storage_flags; bit = STORE_INLINE; refused = STORE_BINDING; break;
        case KW_WEAK: field = &h.storage_flags; bit = STORE_WEAK; refused = STORE_BINDING; break;
        case KW_STRONG: field = &h.storage_flags; bit = STORE_STRONG; refused = STORE_BINDING; break;
        case KW_RAW: field = &h.storage_flags; bit = STORE_RAW; refused = STORE_BINDING; break;
        case KW_VIRTUAL: field = &h.storage_flags; bit = refused = STORE_VIRTUAL; break;
        default: return 0;
        }
        // A second extern is accepted and changes nothing; a third is refused.
        if (c.token.kind == KW_EXTERN && ++externs > 2) refused = STORE_EXTERN;
        if (*field & refused) {
            refuse_();
            return -1;
        }
        *field |= bit;
        next_token();
    }
}

std::uint32_t read_object_qualifiers(std::uint32_t bits)
{
    CompilerContext& c = cctx();
    for (;;) {
        std::uint32_t k = c.token.kind;
        if (k == KW_WEAK || k == KW_STRONG || k == KW_RAW) {
            if (bits & STORE_BINDING) return refuse_(), bits;
            bits |= k == KW_WEAK ? STORE_WEAK : k == KW_STRONG ? STORE_STRONG : STORE_RAW;
        } else if (k == KW_INLINE) {
            if (bits & (STORE_BINDING | 0x20000)) return refuse_(), bits;
            bits |= STORE_INLINE;
        } else if (k == KW_VIRTUAL) {
            if (bits & (STORE_VIRTUAL | 0x40000)) return refuse_(), bits;
            bits = 0x40000;
        } else {
            return bits;
        }
        next_token();
    }
}

/*
================
parse_decl_head

A head without prefix and type words is a statement (DECL_EXPRESSION, nothing consumed) when
its first word is a known variable, constant or function, or an unknown word before '('.
================
*/
int parse_decl_head(DeclHead& h)
{
    CompilerContext& c = cctx();
    g_pointer_levels = 0;
    g_array_element = nullptr;
    if (h.type_word && c.token.kind == TK_COMMA) {
        h.decl_flags |= DECL_MORE_RESULTS | DECL_FUNCTION;
        next_token();
        return 0;
    }
    h.decl_flags &= DECL_IN_BLOCK;
    h.storage_flags = 0;
    if (parse_decl_words(h) < 0) return -1;
    bool plain = !(h.decl_flags & ~DECL_IN_BLOCK) && !h.storage_flags;
    TokenNode* mark = token_mark(nullptr);
    bool rewind = false;
    bool path_read = false;
    if (plain && statement_word_(c.token.kind)) {
        h.decl_flags |= DECL_EXPRESSION;
    } else if (type_words_(h, path_read)) {
        if (plain && !h.type_word && path_read && c.token.word && statement_word_(c.token.kind)) {
            // A member of a namespace begins a statement.
            h.decl_flags |= DECL_EXPRESSION;
            rewind = true;
        }
        bool as_short = !(h.decl_flags & DECL_EXPRESSION) && size_words_(h);
        if (!(h.decl_flags & DECL_EXPRESSION) && h.type_word) {
            std::uint32_t k = c.token.kind;
            if (k == TK_ASSIGN || k == TK_OWN || k == TK_HAS || k == TK_DOT || k == TK_LPAREN || k == TK_ARROW) {
                h.type_word = nullptr;
                h.decl_flags |= DECL_EXPRESSION;
                rewind = true;
            } else {
                // Pointer and array forms keep the base type until the type tables give theirs.
                for (; c.token.kind == TK_STAR || c.token.kind == TK_AMPERSAND; next_token()) ++g_pointer_levels;
                if (as_short && g_pointer_levels > 0) h.type_word = built_in_type_("Int16");
                if (function_word_(c.token.kind)) h.decl_flags |= DECL_FUNCTION;
                else if (c.token.kind == TK_LSQUARE) {
                    // A type with a record gets its array or table instance; others are read over.
                    if (h.type_word != DECL_ELLIPSIS && type_record(h.type_word->data))
                        h.type_word = type_brackets_read(h.type_word, h.storage_flags);
                    else
                        while (c.token.kind == TK_LSQUARE) skip_dimensions_();
                    if (!dimension_qualifiers_(h)) return -1;
                }
            }
        }
        if (!(h.decl_flags & (DECL_EXPRESSION | DECL_FUNCTION))) qualified_path_(h);
        // A class followed by the name of one of its functions and '(' is a call ("A::s();").
        if (plain && !h.type_word && h.owner_word && h.name_word && (h.decl_flags & DECL_CTOR_LIKE) &&
            c.token.kind == TK_LPAREN && method_find(h.owner_word->data, h.name_word->name, -1) && !body_follows_()) {
            h.owner_word = nullptr;
            h.decl_flags = (h.decl_flags & DECL_IN_BLOCK) | DECL_EXPRESSION;
            rewind = true;
        }
        // texts: a class member path without a type ("Task::NONE = 3;") declares nothing: a statement.
        if (plain && !h.type_word && h.owner_word && h.name_word && !(h.decl_flags & (DECL_EXPRESSION | DECL_FUNCTION))) {
            h.owner_word = nullptr;
            h.decl_flags = (h.decl_flags & DECL_IN_BLOCK) | DECL_EXPRESSION;
            rewind = true;
        }
        if (!(h.decl_flags & (DECL_EXPRESSION | DECL_FUNCTION)) && !h.name_word) {
            // Inside a function or a class body, after a type, a namespace's name without "::" or
            // "." is the name declared: a parameter, a local or a field hides the namespace.
            bool hides = current_function() || ident_context().current_class;
            if (c.token.kind == TK_MODULE_ID && (!h.type_word || !hides || path_follows_())) {
                bool stopped = false, found = false;
                h.namespace_word = resolve_namespace_path(true, &stopped, &found);
            }
            if (c.token.kind == TK_UNDEF_ID || (c.token.word && c.token.kind >= TK_UNDEF && c.token.kind <= 247)) {
                Token name = c.token;
                next_token();
                if (plain && !h.type_word && name.kind == TK_UNDEF_ID && c.token.kind == TK_LPAREN) {
                    h.decl_flags |= DECL_EXPRESSION;
                    rewind = true;
                } else {
                    h.name_word = decl_word_ident(name);
                    decide_(h);
                }
            } else if (h.type_word && c.token.kind == TK_LIT_INT32) {
                // A number after the type: a function header without a name (refused by its driver).
                h.decl_flags |= DECL_FUNCTION;
            }
        }
    }
    if (rewind) {
        h.name_word = nullptr;
        h.namespace_word = nullptr;
        token_rewind(mark);
    }
    token_unmark(mark);
    return 0;
}

}  // namespace vyn
