// The driver of every function-like declaration: result types, keyword, name, template capture,
// operator numbers, parameters, results, then the body, the declaration or the extern binding.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/classes/classes.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/compiler/externs/extern_functions.h"
#include "vyn/compiler/functions/function_breakpoints.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/source/macros.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/expressions/operators/operator_definitions.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : std::uint32_t {
    KW_CATCH = 116, KW_FNC = 128, KW_OP = 129, KW_CTOR = 131, KW_DTOR = 132, KW_STATIC = 146,
    KW_RETURN = 102, KW_VOID = 153, KW_ELLIPSIS = 152, KW_NEW = 49, KW_RAW = 157, KW_WEAK = 130,
    KW_STRONG = 142, TK_FNC_TY_ID = 247,
};

int g_running = 0;   // the compiler's running number of generated names


// A record given back, handed out by the next declaration (one serves unless declarations nest).
FunctionState* g_spare_state = nullptr;

// A zeroed record except its frame table, read only below parameter_count + local_count (the
// table is most of the record's 13 KB).
FunctionState* function_state_new_()
{
    FunctionState* f = g_spare_state ? g_spare_state : new FunctionState;
    g_spare_state = nullptr;
    auto* bytes = reinterpret_cast<unsigned char*>(f);
    constexpr std::size_t table = offsetof(FunctionState, slots), after = table + sizeof f->slots;
    std::memset(bytes, 0, table);
    std::memset(bytes + after, 0, sizeof *f - after);
    return f;
}

void function_state_free_(FunctionState* f)
{
    if (g_spare_state) delete f;
    else g_spare_state = f;
}

// A token that can name a function or a type: a word of the identifier kinds.
bool name_token_(const Token& t) { return t.kind >= TK_UNDEF && t.kind <= TK_FNC_TY_ID; }

bool void_type_(std::uint32_t type) { return type_kind(type_record(type)) == KIND_VOID && type; }

void result_add_(FunctionState& f, std::uint32_t type, std::uint32_t qualifiers)
{
    if (f.result_count < 0 || f.result_count >= kResultsMax) return;
    f.result_types[f.result_count] = type;
    f.result_flags[f.result_count] = qualifiers;
    ++f.result_count;
    if (!void_type_(type)) f.result_words += slot_words(type);
}


// Multiple results before the keyword: each ',' after a type appends it. False after an error.
bool read_more_results_(FunctionState& f, DeclHead& head)
{
    CompilerContext& c = cctx();
    while (c.token.kind == TK_COMMA && head.type_word && !head.name_word) {
        if (head.type_word == DECL_ELLIPSIS) {
            vyn_error("incorrect token sequence \"... ,\" (type \"...\" must be last) ");
            return false;
        }
        if (void_type_(head_type(head.type_word))) {
            vyn_error("incorrect token sequence \"void,\"");
            return false;
        }
        result_add_(f, head_type(head.type_word), storage_qualifiers(head.storage_flags));
        next_token();
        DeclHead next{};
        next.decl_flags = head.decl_flags & DECL_IN_BLOCK;
        if (parse_decl_head(next) < 0) return false;
        if (!next.type_word) {
            vyn_error("expected type identifier after ',' in multiple result definition");
            return false;
        }
        head.type_word = next.type_word;
        head.name_word = next.name_word;
        head.storage_flags |= next.storage_flags;
        head.decl_flags |= next.decl_flags;
    }
    return true;
}

int header_kind_(std::uint32_t k)
{
    switch (k) {
    case KW_FNC: return HEADER_FNC;
    case KW_OP: return HEADER_OP;
    case KW_CTOR: return HEADER_CTOR;
    case KW_DTOR: return HEADER_DTOR;
    case KW_CATCH: return HEADER_CATCH;
    default: return -1;
    }
}

const char* generated_name_(const char* kind)
{
    char text[64];
    std::snprintf(text, sizeof text, "$%s$%d", kind, g_running++);
    return name_intern(text);
}

// Results after the parameters: `static`, ':' this-type, `return` lists; otherwise the head's type.
bool read_this_and_results_(FunctionState& f, DeclHead& head, int pointer_levels)
{
    CompilerContext& c = cctx();
    bool is_static = false;
    for (;;) {
        if (c.token.kind == KW_STATIC) {
            if (is_static) {
                vyn_fail(-158, c.token.text);
                return false;
            }
            is_static = true;
            f.flags |= FUNC_NO_THIS;
            next_token();
            continue;
        }
        if (c.token.kind == TK_COLON) {
            IdentRecord* type = nullptr;
            DeclHead h{};
            read_typed_name(h, &type);
            if (f.this_type) {
                vyn_error("type of 'this' is already defined, old - '%T' new - '%s'", f.this_type, type ? type->name : "");
                return false;
            }
            f.this_type = head_type(type);
            continue;
        }
        break;
    }
    if (c.token.kind == KW_RETURN) {
        next_token();
        bool paren = c.token.kind == TK_LPAREN;
        if (paren) next_token();
        std::uint32_t q = 0;
        if (c.token.kind == KW_RAW) q = ELEM_RAW;
        else if (c.token.kind == KW_WEAK) q = ELEM_WEAK;
        else if (c.token.kind == KW_STRONG) q = ELEM_STRONG;
        if (q) next_token();
        f.result_count = 0;
        f.result_words = 0;
        if (c.token.kind == KW_VOID) {
            result_add_(f, builtin_type_address(KIND_VOID), q);
            next_token();
        } else if (c.token.kind == KW_ELLIPSIS) {
            f.flags |= FUNC_ANY_RESULTS;
            f.result_words = -1;
            next_token();
        } else {
            while (c.token.kind == TK_TY_ID) {
                result_add_(f, ident_meaning(c.token.word), q);
                next_token();
                if (c.token.kind != TK_COMMA) break;
                next_token();
                if (c.token.kind == KW_ELLIPSIS) {
                    f.flags |= FUNC_OPEN_RESULTS;
                    f.result_words = -1;
                    next_token();
                    break;
                }
            }
        }
        if (paren) {
            if (c.token.kind != TK_RPAREN) {
                vyn_raise(-133);
                return false;
            }
            next_token();
        }
    } else if (f.result_count > 0) {
        // Results listed before the keyword: the last head type closes the list.
        if (head.type_word == DECL_ELLIPSIS) {
            f.flags |= FUNC_OPEN_RESULTS;
            f.result_words = -1;
        } else if (head.type_word) {
            result_add_(f, declared_pointer_type(head_type(head.type_word), pointer_levels), storage_qualifiers(head.storage_flags));
        }
    } else if (head.type_word == DECL_ELLIPSIS) {
        f.flags |= FUNC_ANY_RESULTS;
        f.result_words = -1;
    } else {
        std::uint32_t type = declared_pointer_type(head_type(head.type_word), pointer_levels);
        // A catch function answers whether it took the error: 0 takes it, another value declines.
        // Declared void it answers all the same ("return 0;"), 0 when it says nothing.
        bool no_value = !type || type_kind(type_record(type)) == KIND_VOID;
        if (no_value && f.header == HEADER_CATCH) {
            type = builtin_type_address(KIND_INT32);
            f.answers_zero = true;
        }
        if (!type) type = builtin_type_address(KIND_VOID);
        result_add_(f, type, storage_qualifiers(head.storage_flags));
    }
    f.flags |= 0x80;
    // A result qualifier needs an object result.
    for (int i = 0; i < f.result_count; ++i) {
        std::uint32_t q = f.result_flags[i] & (ELEM_RAW | ELEM_WEAK | ELEM_STRONG);
        const TypeRecord* t = type_record(f.result_types[i]);
        if (q && !(t && (t->flags & TYPE_OBJECT))) {
            vyn_error("incorrect usage of prefix 'weak', 'strong', 'raw' in %s", f.name);
            return false;
        }
    }
    return true;
}

// Operator headers: the optional priority and kind word before '('.
void read_operator_numbers_(FunctionState& f)
{
    CompilerContext& c = cctx();
    std::uint32_t k = c.token.kind;
    if (k == KW_NEW || k == TK_LPAREN || k == TK_LBRACE || k == TK_SEMICOLON || k == TK_LIT_STRING || k == KW_RETURN ||
        k == TK_END_OF_FILE)
        return;
    std::int32_t values[2] = {0, 0};
    int n = 0;
    while (n < 2 && (c.token.kind == TK_LIT_INT32 || c.token.kind == TK_LIT_UINT32)) {
        values[n++] = c.token.value.i32;
        next_token();
        if (c.token.kind == TK_COMMA) next_token();
    }
    if (n == 1) {
        f.operator_kind = std::uint32_t(values[0]);
    } else if (n == 2) {
        f.operator_priority = values[0];
        f.operator_kind = std::uint32_t(values[1]);
    }
    if (f.operator_kind & 0x1000000) {
        f.operator_kind &= ~0x1000000u;
        f.flags |= FUNC_NO_THIS;
    }
}

// Formal counts of an operator: unary kinds take one, binary ones one or two.
bool operator_formals_(const FunctionState& f)
{
    bool method = f.owner_class && !(f.flags & FUNC_NO_THIS);
    // The formals as written: a method's `this` slot is counted once, below.
    int formals = 0;
    for (int i = 0; i < f.parameter_count; ++i)
        if (f.slots[i].name && std::strcmp(f.slots[i].name, "$L") != 0 && std::strcmp(f.slots[i].name, "this") != 0) ++formals;
    int with_this = formals + (method ? 1 : 0);
    if (f.operator_kind & 0xC0000000u) {
        if (with_this != 1) {
            vyn_error("illegal number of formals for unary operator '%s'\nis %d, must be %d", f.name, formals, method ? 0 : 1);
            return false;
        }
    } else if (with_this < 1 || with_this > 2) {
        vyn_error("illegal number of formals for operator '%s'\nis %d, must be 1 or 2", f.name, formals);
        return false;
    }
    return true;
}

// A method's identifier belongs to its class: visible from the class's own code and found by
// member access, never a global name (a global variable may share it).
bool method_identifier_(FunctionState& f)
{
    IdentContext& ic = ident_context();
    std::uint32_t saved = ic.current_class;
    ic.current_class = f.owner_class;
    IdentRecord* r = ident_lookup(f.name);
    ic.current_class = saved;
    bool own = r && (r->flags & IDENT_CLASS_MEMBER) && r->owner == f.owner_class;
    // Outside its class's body a method declared there is found as a member of the class.
    if (!own) {
        IdentRecord* member = ident_lookup_member(f.owner_class, f.name, TK_FNC_ID);
        if (member && (member->flags & IDENT_CLASS_MEMBER) && member->owner == f.owner_class) r = member, own = true;
    }
    if (own && r->kind != TK_FNC_ID && !(r->flags & (IDENT_UNKNOWN_WORD | 0x2 | 0x8))) {
        vyn_error("redefinition of '%V' as function is not allowed", reinterpret_cast<std::uint32_t>(r));
        return false;
    }
    if (!own || r->kind != TK_FNC_ID) {
        r = ident_make(f.name, TK_FNC_ID, IDENT_HAS_DESCRIPTOR);
        r->flags |= IDENT_CLASS_MEMBER;
        r->owner = f.owner_class;
        r->data = 0;
        r->level = static_cast<std::uint8_t>(ic.level);
    }
    r->flags |= IDENT_HAS_DESCRIPTOR;
    f.ident = r;
    return true;
}

// The name's identifier: a function word (made from an unknown word when needed). False when the
// name belongs to something that is no function.
bool name_identifier_(FunctionState& f)
{
    // An operator gets no identifier: its sign or word must stay an operator token (a word of
    // its own is made one when the operator is registered).
    if (f.header == HEADER_OP) return true;
    if (f.owner_class && f.header != HEADER_OP) return method_identifier_(f);
    IdentRecord* r = ident_lookup(f.name);
    // Globals and constants carry the unknown-word bit from their declaration; they are data all the
    // same, as parameters and locals are.
    bool data = r && (r->kind == TK_GLOB_ID || r->kind == TK_CONST_ID || r->kind == TK_ENUM_ID || r->kind == TK_LOC_ID ||
                      r->kind == TK_ARG_ID);
    // So are type names (class identifiers carry the bit as well).
    bool type_name = r && (r->kind == TK_TY_ID || r->kind == TK_FNC_TY_ID);
    // A nested function is read among its body's first locals, before the body's level is entered.
    int depth = std::max(static_cast<int>(ident_context().level), static_cast<int>(f.depth));
    if (r && r->kind != TK_FNC_ID && r->kind != TK_UNDEF_ID && (data || type_name || !(r->flags & IDENT_UNKNOWN_WORD)) &&
        r->level >= depth && !(r->flags & (0x2 | 0x8)) &&
        (!(data || type_name) || ident_namespace_record(r) == f.namespace_record)) {
        vyn_error("redefinition of '%V' as function is not allowed", reinterpret_cast<std::uint32_t>(r));
        return false;
    }
    if (r && r->kind != TK_FNC_ID && !data && !type_name && (r->kind == TK_UNDEF_ID || (r->flags & IDENT_UNKNOWN_WORD))) {
        f.ident_taken = true;
        f.ident_kind = r->kind;
        f.ident_flags = r->flags;
        f.ident_data = r->data;
        r->kind = TK_FNC_ID;
        r->flags = (r->flags & ~IDENT_UNKNOWN_WORD) | IDENT_HAS_DESCRIPTOR;
        r->data = 0;
        r->level = static_cast<std::uint8_t>(ident_context().level);
    }
    if (!r || r->kind != TK_FNC_ID) {
        f.ident_made = true;
        r = ident_make(f.name, TK_FNC_ID, IDENT_HAS_DESCRIPTOR);
        r->data = 0;
        r->level = static_cast<std::uint8_t>(ident_context().level);
    }
    r->flags |= IDENT_HAS_DESCRIPTOR;
    f.ident = r;
    // A function of a namespace: its definitions carry the namespace, `N::name` finds the name.
    if (f.namespace_record) namespace_add_ident(nullptr, r);
    return true;
}

// `typedef R fnc Name(...);`: Name is a type whose record is the header's descriptor (no word,
// no code), a function type, or a method type for a method header. False after an error.
bool function_type_define_(FunctionState& f)
{
    CompilerContext& c = cctx();
    if (c.token.kind != TK_SEMICOLON) {
        vyn_fail(-154);
        return false;
    }
    IdentRecord* r = ident_lookup(f.name);
    // Globals and constants carry the unknown-word bit from their declaration; they are data all the same.
    bool data = r && (r->kind == TK_GLOB_ID || r->kind == TK_CONST_ID || r->kind == TK_ENUM_ID);
    bool unknown = r && !data && (r->kind == TK_UNDEF_ID || (r->flags & IDENT_UNKNOWN_WORD));
    if (r && !unknown && r->level >= ident_context().level) {
        vyn_error("redefinition of identifier %'V", reinterpret_cast<std::uint32_t>(r));
        return false;
    }
    FunctionRecord* d = build_descriptor(f);
    d->kind = f.owner_class ? std::uint32_t(KIND_METH_PTR) | TYPE_METHOD : std::uint32_t(KIND_FNC_PTR) | TYPE_FUNCTION;
    if (unknown) {
        r->kind = TK_FNC_TY_ID;
        r->flags = (r->flags & ~IDENT_UNKNOWN_WORD) | IDENT_TYPE_FLAGS;
        r->level = static_cast<std::uint8_t>(ident_context().level);
    } else {
        r = ident_make(f.name, TK_FNC_TY_ID, IDENT_TYPE_FLAGS);
    }
    r->data = reinterpret_cast<std::uint32_t>(d);
    if (f.namespace_record) namespace_add_ident(nullptr, r);
    next_token();
    return true;
}

// The definition's text from the current token to the '}' that closes the body, as written
// (comments dropped); none after a reported end of input.
char* template_text_read_(const char* name, const char* first)
{
    std::string text = first;
    int braces = 0;
    for (;;) {
        int ch = get_char();
        if (lex_at_end(ch)) {
            vyn_error("unexpected end of file in body of template %'s", name);
            return nullptr;
        }
        if (ch == '\n') line_counted();
        if (int comment = skip_comment_after_slash(ch)) {
            if (comment == 2) text += ' ';
            continue;
        }
        text += static_cast<char>(ch);
        if (ch == '"' || ch == '\'') {
            for (int q; (q = get_char()) != ch;) {
                if (lex_at_end(q)) break;
                text += static_cast<char>(q);
                if (q == '\\') text += static_cast<char>(get_char());
            }
            text += static_cast<char>(ch);
        }
        if (ch == '{') ++braces;
        if (ch == '}' && --braces == 0) break;
    }
    char* copy = static_cast<char*>(mem_alloc_chk(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// A template header: the rest of the definition is kept as text with its formals.
void template_capture_(FunctionState& f, DeclHead& head)
{
    const TemplateFormals& t = template_formals();
    if (!(t.flags & TEMPLATE_CAPTURED) || t.handle < 0) {
        vyn_error("expected \"<\"");
        return;
    }
    for (FunctionRecord* d = function_definitions(f.ident); d; d = d->overload) {
        if (d->template_text && d->owner == f.namespace_record && cctx().pragmas.can_redef != 2) {
            vyn_error("template %'s is already defined", f.name);
            return;
        }
    }
    // The text takes the '(' already read as the current token: its bracket is no longer open.
    bool paren = cctx().token.kind == TK_LPAREN;
    if (paren) --cctx().parens;
    char* body = template_text_read_(f.name, paren ? "(" : "");
    if (!body) return;
    FunctionRecord* d = static_cast<FunctionRecord*>(mem_alloc_zero(sizeof(FunctionRecord)));
    d->kind = KIND_FNC_PTR;
    d->size = 4;
    d->name = f.name;
    d->flags = FUNC_NO_PARAMETERS | f.flags;
    d->owner = f.namespace_record;   // its instances are compiled there
    d->cls = f.owner_class;          // a template method's instances are methods of its class
    d->template_text = body;
    d->template_formal_count = t.handle;
    d->template_formals = static_cast<const char**>(mem_alloc_zero(sizeof(char*) * std::size_t(t.handle + 1)));
    for (int i = 0; i < t.handle; ++i) d->template_formals[i] = t.names[i];
    // The result type as written (a formal or a type) opens the instance text.
    IdentRecord* result = head.type_word && head.type_word != DECL_ELLIPSIS ? head.type_word : nullptr;
    if (!result && head.name_word && head.name_word != f.ident) result = head.name_word;
    d->identifiers = static_cast<const char**>(mem_alloc_zero(sizeof(char*)));
    d->identifiers[0] = result ? result->name : "void";
    d->identifier_count = 1;
    insert_overload(f.ident, d);
    next_token();
}

// The template an explicit instance names; none, reported, when the name has none, or has one
// only of a namespace that is not visible here.
const FunctionRecord* template_visible_(IdentRecord* word, const char* name)
{
    const FunctionRecord* t = word ? function_template_of(word) : nullptr;
    if (!t) {
        vyn_error("template for %'s not found", name ? name : "");
        return nullptr;
    }
    if (!namespace_open(t->owner)) {
        vyn_error("template %M is not visible in current namespace", reinterpret_cast<std::uint32_t>(t));
        return nullptr;
    }
    return t;
}

}  // namespace

/*
================
function_declaration
================
*/
void function_declaration(DeclHead& head)
{
    CompilerContext& c = cctx();
    // A template's name with '<' arguments begins an expression (its instance is called).
    if (!head.type_word && !head.name_word && c.token.kind == TK_FNC_ID && function_template_of(c.token.word)) {
        if (current_function()) statement_compile();
        else expression_statement_run(false);
        return;
    }
    FunctionState* fp = function_state_new_();
    FunctionState& f = *fp;
    f.first_default = -1;
    function_enter(fp);
    f.decl_flags = head.decl_flags;
    f.storage_flags = head.storage_flags;
    f.depth = f.outer ? f.outer->depth + 1 : static_cast<std::int32_t>(ident_context().level);
    if (head.storage_flags & STORE_EXTERN) f.flags |= FUNC_EXTERN;
    if (head.storage_flags & STORE_PRIVATE) f.flags |= FN_PRIVATE;
    if (head.decl_flags & DECL_STATIC) f.flags |= FUNC_NO_THIS;
    if (head.storage_flags & STORE_VIRTUAL) f.flags |= FUNC_VIRTUAL;
    f.namespace_record = namespace_current_record();
    if (head.owner_word && head.owner_word->kind == TK_TY_ID) f.owner_class = ident_meaning(head.owner_word);
    if ((head.storage_flags & (STORE_CONST | STORE_CONST2)) && f.owner_class) f.flags |= FN_CONST_METHOD;

    bool ok = read_more_results_(f, head);
    // The result type's '*' and '&', read before the parameters' heads replace them.
    int result_pointer_levels = decl_head_pointer_levels();
    // The declaration loop reads `fnc` after a type as the head's name: the keyword was there.
    bool fnc_read = head.name_word && head.name_word != DECL_ELLIPSIS && head.name_word->name == name_intern("fnc");
    if (fnc_read) head.name_word = nullptr;
    int kind = ok ? (fnc_read ? int(HEADER_FNC) : header_kind_(c.token.kind)) : -1;
    if (ok && kind >= 0) {
        f.header = kind;
        if (!fnc_read) next_token();
        // `T fnc name`: the head's word before the keyword is the result type.
        if (!head.type_word && head.name_word) head.type_word = head.name_word, head.name_word = nullptr;
        if (c.token.kind == TK_SCOPE && kind == HEADER_FNC) next_token();
        if (kind == HEADER_CATCH && c.token.kind == TK_LPAREN) {
            f.name = generated_name_("catch");
        } else if ((kind == HEADER_CTOR || kind == HEADER_DTOR) && (c.token.kind == TK_LPAREN || c.token.kind == TK_LBRACE)) {
            // Without a name of its own: "$ctor$$Class$N" by the class's counter (classes.h).
            f.name = f.owner_class ? class_member_function_name(f.owner_class, kind == HEADER_CTOR) : generated_name_(kind == HEADER_CTOR ? "ctor" : "dtor");
            f.flags |= FN_UNNAMED;
        } else if ((kind == HEADER_CTOR || kind == HEADER_DTOR) &&
                   (c.token.kind == TK_SEMICOLON || c.token.kind == TK_END_OF_FILE)) {
            next_token();
            function_leave(fp);
            function_state_free_(fp);
            return;
        } else if (c.token.text && (kind == HEADER_OP ? operator_name_allowed(c.token.kind, c.token.text) : name_token_(c.token))) {
            f.name = name_intern(c.token.text);
            next_token();
        } else if (c.token.text) {
            error_incorrect_usage();   // a keyword, a literal or punctuation names no function or operator
            ok = false;
        } else {
            vyn_fail(-112);
            ok = false;
        }
    } else if (ok) {
        f.header = HEADER_FNC;
        if (head.name_word) f.name = head.name_word->name;
        else ok = false, vyn_fail(-112);
    }
    if (ok && !f.name) ok = false;
    // `T N::name(...)` outside N: a function N declared belongs to N, and its body is compiled as
    // inside N.
    IdentRecord* outer_namespace = namespace_current();
    bool namespace_entered = false;
    if (ok && head.namespace_word && head.namespace_word->kind == TK_MODULE_ID && head.namespace_word != outer_namespace) {
        IdentRecord* r = ident_lookup(f.name, TK_FNC_ID);
        if (r && r->kind == TK_FNC_ID && member_set_contains(head.namespace_word, reinterpret_cast<std::uint32_t>(r))) {
            namespace_set_current(head.namespace_word);
            f.namespace_record = namespace_current_record();
            namespace_entered = true;
        }
    }
    bool function_type = head.decl_flags & DECL_FUNCTION_TYPE;
    if (ok && !function_type) ok = name_identifier_(f);
    if (ok && (head.decl_flags & DECL_TEMPLATE)) {
        template_capture_(f, head);
        if (namespace_entered) namespace_set_current(outer_namespace);
        function_leave(fp);
        function_state_free_(fp);
        return;
    }
    // '<' arguments '>' before the keyword: the instance of the name's template is made.
    const TemplateFormals& given = template_formals();
    if (ok && !function_type && !(head.decl_flags & DECL_TEMPLATE) && (given.flags & TEMPLATE_CAPTURED) && given.handle >= 0 &&
        given.arguments[0]) {
        if (c.token.kind == TK_ASSIGN) {
            // `<...> fnc name = tmpl;`: the instance of tmpl's template, compiled under the name.
            next_token();
            IdentRecord* source = c.token.kind == TK_FNC_ID ? c.token.word : nullptr;
            if (const FunctionRecord* t = template_visible_(source, c.token.text)) {
                next_token();
                template_instantiate(source, t, given.handle, const_cast<char**>(given.arguments), f.name);
            }
        } else if (const FunctionRecord* t = template_visible_(f.ident, f.name)) {
            template_instantiate(f.ident, t, given.handle, const_cast<char**>(given.arguments), f.ident->name);
        }
        if (!c.error && c.token.kind == TK_SEMICOLON) next_token();
        if (namespace_entered) namespace_set_current(outer_namespace);
        function_leave(fp);
        function_state_free_(fp);
        return;
    }
    bool number = c.token.kind == TK_LIT_INT32 || c.token.kind == TK_LIT_UINT32;
    if (ok && c.token.kind != TK_LPAREN && !number && f.header == HEADER_FNC) {
        vyn_fail(-112);
        ok = false;
    }
    if (ok && f.header == HEADER_OP) {
        read_operator_numbers_(f);
    } else if (ok && number) {
        // A constant before the parameters: its bit 0x1000000 makes the function static.
        if (c.token.value.i32 & 0x1000000) f.flags |= FUNC_NO_THIS;
        next_token();
    }
    if (ok && c.token.kind == TK_LPAREN) {
        f.flags |= FN_PARAMETERS_READ;
        read_parameters(f);
        ok = !c.error;
        if (ok && f.header == HEADER_CATCH && f.parameter_count > 1) {
            vyn_error("'catch' cannot have %d parameters (only one)", f.parameter_count);
            ok = false;
        }
    }
    // conf5: `ctor { ... }` and `dtor { ... }` take no parameters but their object.
    if (ok && (f.flags & FN_UNNAMED) && c.token.kind == TK_LBRACE && !(f.flags & FN_PARAMETERS_READ)) this_parameter_add(f);
    if (ok) ok = read_this_and_results_(f, head, result_pointer_levels);
    if (ok && f.header == HEADER_OP) ok = operator_formals_(f);
    // An unnamed constructor or destructor defined outside its class is the body of the one its
    // class declared with the same parameters (a second body is refused as for every method).
    if (ok && (f.flags & FN_UNNAMED) && c.token.kind == TK_LBRACE && f.owner_class != current_class_record())
        if (const char* declared = declared_unnamed_name(f)) {
            f.name = name_intern(declared);
            ok = method_identifier_(f);
        }
    if (ok && function_type) {
        ok = function_type_define_(f);
    } else if (ok) {
        std::uint32_t k = c.token.kind;
        if (k == TK_LBRACE) {
            if (f.flags & FUNC_EXTERN) extern_function_compile(f);
            else compile_body(f);
        } else if (k == TK_SEMICOLON || k == TK_END_OF_FILE || k == KW_NEW) {
            if ((f.flags & FUNC_EXTERN) || k == KW_NEW) extern_function_compile(f);
            else declare_without_body(f);
        } else {
            vyn_error("expected ';' or '{' after header of function '%s'", f.name);
        }
    }
    if (ok && !c.error && f.header == HEADER_CATCH && f.descriptor) catch_function_register(f.descriptor);
    // A method joins its class's list of its kind at its declaration, inside the body or outside.
    if (ok && !c.error && f.owner_class && f.descriptor && f.word) {
        int kind = f.header == HEADER_CTOR ? METHOD_CTOR : f.header == HEADER_DTOR ? METHOD_DTOR
                 : f.header == HEADER_OP ? METHOD_OPERATOR : METHOD_PLAIN;
        class_method_add(f.owner_class, reinterpret_cast<std::uint32_t>(f.descriptor), f.word->code, word_name(f.word), kind);
    }
    // A defined operator joins the operator table (operator_definitions.cpp).
    if (ok && !c.error && f.header == HEADER_OP && !(head.decl_flags & DECL_TEMPLATE)) operator_definition_register(f);
    if (f.outer && f.ident && f.outer->nested_count < 32) f.outer->nested[f.outer->nested_count++] = f.ident;
    if (namespace_entered) namespace_set_current(outer_namespace);
    frame_names_drop(f);
    // The token after the definition was read while the frame's names stood.
    token_name_refresh();
    function_leave(fp);
    function_state_free_(fp);
}

void function_declarations_install()
{
    set_declaration_step(DECL_STEP_FUNCTION, &function_declaration);
    forward_hook_install();
    function_bodies_install();
}

void function_declarations_remove()
{
    function_compile_abandon();
    catch_functions_reset();
    forward_stubs_reset();
    function_templates_reset();
    breakpoints_clear();
    function_positions_reset();
    function_bodies_reset();
}

}  // namespace vyn
