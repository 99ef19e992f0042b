// Primary operands: literals, names, type names, parentheses and casts; their fetch and address
// forms and conversions.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vyn/compiler/expressions/aggregates.h"
#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/classes/classes.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/expressions/member_access.h"
#include "vyn/compiler/expressions/object_expressions.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/expressions/operators/operator_routines.h"   // paren_sequence
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/conversion_table.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

ExpressionState g_expression_state{};

namespace {

enum : std::uint32_t { WORD_CHECKED_CONVERSION = 2, PRIMITIVE_PUT_TYPE = 46, PRIMITIVE_LINK = 217 };
enum : int { TK_DEFINED = 60, TK_FNC_TY_ID = 247 };

void set_type_(Operand* o, int kind)
{
    o->value_kind = static_cast<std::uint8_t>(kind);
    o->type = kind_type(kind);
}

int literal_kind_for_(int kind)
{
    switch (kind) {
    case KIND_UCHAR:
    case KIND_CHAR: return TK_LIT_CHAR;
    case KIND_UINT8:
    case KIND_UINT16:
    case KIND_UINT32: return TK_LIT_UINT32;
    case KIND_UINT64: return TK_LIT_UINT64;
    case KIND_INT64: return TK_LIT_INT64;
    case KIND_FLOAT: return TK_LIT_FLOAT;
    case KIND_DOUBLE: return TK_LIT_DOUBLE;
    default: return TK_LIT_INT32;
    }
}

// The literal's value as a 64-bit integer the way the run-time conversion words give it.
std::int64_t literal_integer_(const Operand* o, bool to_32)
{
    if (o->kind == TK_LIT_FLOAT) {
        float f;
        std::memcpy(&f, &o->value[0], 4);
        if (to_32 && !(f > -2147483649.0f && f < 2147483648.0f)) return INT32_MIN;
        if (!(f > -9223372036854775808.0f && f < 9223372036854775808.0f)) return INT64_MIN;
        return static_cast<std::int64_t>(f);
    }
    if (o->kind == TK_LIT_DOUBLE) {
        double d;
        std::memcpy(&d, o->value, 8);
        if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
        return static_cast<std::int64_t>(d);
    }
    if (o->kind == TK_LIT_INT64 || o->kind == TK_LIT_UINT64) {
        std::int64_t v;
        std::memcpy(&v, o->value, 8);
        return v;
    }
    // A folded narrow value may hold bits above its width, as the run-time cell does: a
    // conversion reads the value of its own width.
    std::uint32_t cell = kind_cell_value(o->value[0], operand_kind(o));
    if (o->kind == TK_LIT_UINT32) return static_cast<std::int64_t>(cell);
    return static_cast<std::int32_t>(cell);
}

long double literal_real_(const Operand* o)
{
    if (o->kind == TK_LIT_FLOAT) {
        float f;
        std::memcpy(&f, &o->value[0], 4);
        return f;
    }
    if (o->kind == TK_LIT_DOUBLE) {
        double d;
        std::memcpy(&d, o->value, 8);
        return d;
    }
    if (o->kind == TK_LIT_UINT64) {
        std::uint64_t v;
        std::memcpy(&v, o->value, 8);
        return static_cast<long double>(v);
    }
    return static_cast<long double>(literal_integer_(o, false));
}

// A literal rewritten to the target kind; false when the kind is not one a literal takes.
bool rewrite_literal_(Operand* o, int target)
{
    int k = o->kind;
    if (!(k == TK_LIT_CHAR || (k >= TK_LIT_INT32 && k <= TK_LIT_DOUBLE))) return false;
    // A folded truth value keeps its text where a 32-bit integer takes its bits unchanged.
    bool same_bits = operand_kind(o) == KIND_BOOL && (target == KIND_INT32 || target == KIND_UINT32);
    bool integer = target >= int(KIND_BIT) && target <= int(KIND_BOOL);
    if (!integer && target != KIND_FLOAT && target != KIND_DOUBLE) return false;
    if (target == KIND_FLOAT) {
        float f = static_cast<float>(literal_real_(o));
        std::memcpy(&o->value[0], &f, 4);
        o->value[1] = 0;
    } else if (target == KIND_DOUBLE) {
        double d = static_cast<double>(literal_real_(o));
        std::memcpy(o->value, &d, 8);
    } else {
        std::int64_t v = literal_integer_(o, target != KIND_UINT64 && target != KIND_INT64);
        o->value[0] = kind_cell_value(static_cast<std::uint32_t>(v), target);
        o->value[1] = (target == KIND_UINT64 || target == KIND_INT64) ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32) : 0;
    }
    o->kind = literal_kind_for_(target);
    o->token_flags = (o->token_flags & ~TOKEN_CONSTANT) | (integer && target != KIND_UINT64 && target != KIND_INT64 ? std::uint32_t(TOKEN_CONSTANT) : 0u);
    set_type_(o, target);
    if (!same_bits) literal_text(o);
    return true;
}

// Punctuation that ends an expression is no misplaced operator.
bool punctuation_(int kind) { return kind >= TK_COMMA && kind <= TK_COLON && kind != TK_LPAREN && kind != TK_LSQUARE && kind != TK_LBRACE; }

void literal_operand_(Operand* o)
{
    CompilerContext& c = cctx();
    const Token& t = c.token;
    o->kind = static_cast<std::int32_t>(t.kind);
    o->token_flags = t.flags;
    o->attributes = t.attribute;
    o->value[0] = t.value.cell[0];
    o->value[1] = t.value.cell[1];
    int kind = KIND_INT32;
    switch (t.kind) {
    case TK_LIT_CHAR: kind = KIND_CHAR; break;
    case TK_LIT_INT16: kind = KIND_INT16; break;
    case TK_LIT_UINT16: kind = KIND_UINT16; break;
    case TK_LIT_UINT32: kind = KIND_UINT32; break;
    case TK_LIT_INT64: kind = KIND_INT64; break;
    case TK_LIT_UINT64: kind = KIND_UINT64; break;
    case TK_LIT_FLOAT: kind = KIND_FLOAT; break;
    case TK_LIT_DOUBLE: kind = KIND_DOUBLE; break;
    case TK_LIT_STRING: kind = KIND_CSTRING; break;
    case TK_NULL: kind = KIND_UNIV; break;
    default: break;
    }
    if (t.kind <= TK_LIT_UINT32) o->token_flags |= TOKEN_CONSTANT;
    set_type_(o, kind);
    if (t.kind == TK_LIT_INT16 || t.kind == TK_LIT_UINT16) o->kind = t.kind == TK_LIT_INT16 ? TK_LIT_INT32 : TK_LIT_UINT32;
    literal_text(o);
    if (t.text && *t.text) o->name = t.text;   // its spelling, for the reports that name it
    next_token();
}

// After `*`, a pointer type when no operand follows.
bool pointer_suffix_()
{
    CompilerContext& c = cctx();
    if (c.token.kind != 9) return false;
    TokenNode* mark = token_mark(nullptr);
    next_token();
    int k = static_cast<int>(c.token.kind);
    bool pointer = k == TK_RPAREN || k == TK_COMMA || k == TK_SEMICOLON || k == TK_GT;
    token_rewind(mark);
    token_unmark(mark);
    return pointer;
}

Operand* type_cast_(Operand* type_operand);

void type_name_operand_(Operand* o)
{
    CompilerContext& c = cctx();
    // After `new` a '(' opens the constructor arguments, read by the `new` routine.
    bool after_new = c.previous_kind == TK_KW_NEW;
    // nested: "new Outer::Inner(...)": the inner class with its constructor arguments.
    if (after_new) nested_class_path_read();
    IdentRecord* r = c.token.word;
    o->kind = static_cast<std::int32_t>(c.token.kind);
    o->token_flags = c.token.flags;
    o->attributes = c.token.attribute;
    o->word = r;
    o->name = c.token.text;
    o->type = r ? ident_meaning(r) : 0;
    o->value_kind = static_cast<std::uint8_t>(type_kind(type_record(o->type)));
    o->text = o->name;
    next_token();
    // A class template's arguments name one of its instances (class_templates.cpp).
    if (c.token.kind == TK_LT && class_template_named(r)) {
        IdentRecord* instance = class_template_instance(r, false);
        if (!instance) return;
        o->word = instance;
        o->name = instance->name;
        o->text = o->name;
        o->type = ident_meaning(instance);
        o->value_kind = static_cast<std::uint8_t>(type_kind(type_record(o->type)));
    }
    if (after_new && c.token.kind == TK_LPAREN) {
        if (o->value_kind == KIND_TASK) task_creation_begin(o);
        else o->flags |= OPF_CTOR_ARGS;
        return;
    }
    // new Type[...](n): the brackets that follow make the type, then '(' opens its arguments.
    if (after_new && c.token.kind == TK_LSQUARE) o->flags |= OPF_AFTER_NEW;
    // Type{...}: an aggregate of the type.
    if (c.token.kind == TK_LBRACE) {
        next_token();
        typed_aggregate(o, o->type, TK_RBRACE);
        return;
    }
    if (pointer_suffix_()) {
        next_token();
        o->type = builtin_pointer(o->value_kind) ? reinterpret_cast<std::uint32_t>(builtin_pointer(o->value_kind)) : kind_type(KIND_PTR);
        o->value_kind = KIND_PTR;
    }
    if (c.token.kind == TK_LPAREN) {
        next_token();
        if (c.token.kind == TK_RPAREN) {
            next_token();
            return;
        }
        type_cast_(o);
        if (c.token.kind != TK_RPAREN) vyn_raise(-133);
        else next_token();
        return;
    }
    o->flags |= OPF_TYPE_ALONE;
}

// A function named alone becomes the address of its definition of the target's function type
// (any name), else of its only one; false after the multiple-definition report.
bool function_address_for_(Operand* v, std::uint32_t target)
{
    FunctionRecord* f = function_for_type(v, target);
    if (!f) f = function_address_check(v);
    if (!f) return false;
    function_address_take(v, f);
    return true;
}

// A function-type target (a function type or a function pointer kind) takes a function by its
// address, a function or object pointer and a text as they are. Any other value is refused: false.
bool function_cast_(const Operand* type_operand, Operand* v, std::uint32_t target)
{
    const TypeRecord* t = type_record(target);
    int to = static_cast<int>(type_kind(t));
    bool function_type = type_operand->kind == TK_FNC_TY_ID || (t && (t->flags & (TYPE_FUNCTION | TYPE_METHOD))) || to == KIND_FNC_PTR || to == KIND_METH_PTR;
    int from = operand_kind(v);
    if (!function_type || from == KIND_STRING || from == KIND_CSTRING) return true;
    if (v->kind == TK_FNC_ID) return function_address_for_(v, target);
    if (from == KIND_FNC_PTR || from == KIND_METH_PTR || from == KIND_PTR) return true;
    vyn_error("incorrect convertion of type %'T to %'T", operand_type(v), target);
    return false;
}

// The value after a type name converted to that type (the result in the type operand).
Operand* type_cast_(Operand* type_operand)
{
    ExpressionState& e = expr_state();
    std::uint32_t saved = e.flags;
    e.flags = (e.flags | EX_ASSIGN_ENDS) & ~EX_COMMA;
    Operand value;
    operand_clear(&value);
    Operand* v = parse_expression(0, &value);
    e.flags = saved;
    std::uint32_t target = type_operand->type ? type_operand->type : kind_type(KIND_UNDEF);
    if (!function_cast_(type_operand, v, target)) return type_operand;
    const TypeRecord* t = type_record(target);
    if (type_kind(t) == 30) type_name_value(v);
    operand_value(v);
    v->flags &= ~OPF_UNTYPED;
    if (!v->value_kind) {
        set_type_(v, KIND_INT32);
        v->attributes = 0;
    }
    int from = operand_kind(v);
    bool wide = from == KIND_INT64 || from == KIND_UINT64 || from == KIND_DOUBLE || from == KIND_UNIV64;
    if (type_kind(t) == 30 && from != KIND_STRING && from != KIND_CSTRING && !wide) {
        // Type(value): the value untyped, as the type word putter leaves it ( flags object type -- object );
        // without the reference flag, which would have it give an object the type word of Type.
        v->text = word_text_append("%d %s %u %C", int(v->attributes & ~ATTR_REFERENCE), v->text, target, unsigned(PRIMITIVE_PUT_TYPE));
        set_type_(v, KIND_UNIV);
    } else {
        const char* suffix = operand_convert(target, v, 12);
        v->text = word_text_append("%s%s", v->text, suffix);
        v->type = target;
        v->value_kind = static_cast<std::uint8_t>(type_kind(t));
    }
    if (!(t && (t->flags & TYPE_OBJECT)) || v->value_kind == KIND_PTR || v->value_kind == KIND_UNIV) v->attributes &= ATTR_CONST;
    const char* name = type_operand->name;
    *type_operand = *v;
    type_operand->name = name;
    type_operand->flags &= ~OPF_TYPE_ALONE;
    return type_operand;
}

// The fetch word for the operand's value kind.
const char* fetch_word_(const Operand* o)
{
    if (o->flags & OPF_ELEMENT && o->value_kind == KIND_BIT) return "B@";
    switch (o->value_kind) {
    case KIND_BIT:
    case KIND_UINT8:
    case KIND_INT8:
    case KIND_UCHAR:
    case KIND_CHAR:
    case KIND_BOOL8: return "C@";
    case KIND_UINT16:
    case KIND_INT16: return "W@";
    case KIND_UINT64:
    case KIND_INT64:
    case KIND_DOUBLE:
    case KIND_UNIV64: return "L@";
    default: return "@";
    }
}

// The name a local operand (not a reference) of the function being compiled is fetched by,
// one cell or two (wide); else none.
const char* local_name_(const Operand* o, bool wide)
{
    const char* name = nullptr;
    if ((o->attributes & ATTR_REFERENCE) || !o->word || !local_value_text(o->word, &name, wide)) return nullptr;
    return name;
}

// A local's fetch by its name alone, taken before its "&L name" text is made; false when the
// operand needs that text.
bool local_fetched_by_name_(Operand* o)
{
    const char* word = fetch_word_(o);
    bool wide = std::strcmp(word, "L@") == 0;
    if (!wide && std::strcmp(word, "@") != 0) return false;
    const char* name = local_name_(o, wide);
    if (!name) return false;
    o->text = name;
    return true;
}

void name_operand_(Operand* o)
{
    CompilerContext& c = cctx();
    ExpressionState& e = expr_state();
    const Token& t = c.token;
    int k = static_cast<int>(t.kind);
    if ((k == TK_UNDEF || k == TK_UNDEF_ID) && (e.flags & EX_UNDEF_NOT_OPERAND)) {
        o->flags |= OPF_NO_OPERAND;
        return;
    }
    IdentRecord* r = t.word;
    // unwind: an inline function has no frame for its parameters (`this` and its fields included).
    if ((k == TK_ARG_ID || k == TK_THIS || k == TK_CLS_LOC_ID) && inline_body_refuses(k == TK_ARG_ID ? t.text : "this", true)) {
        o->flags |= OPF_NO_OPERAND;
        return;
    }
    // A member of an enumeration declared in a class or namespace: its constant word has the
    // owner's name in it, so the value is taken directly.
    if (k == TK_ENUM_ID && r && r->owner) {
        namespace_qualifier_take();
        enum_constant_operand(o, ident_meaning(r), r->value);
        next_token();
        return;
    }
    o->kind = k;
    o->token_flags = t.flags;
    o->attributes = t.attribute;
    o->name = t.text;
    o->text = t.text;
    // Locals of top-level blocks and of function frames are addressed by name ("&L name"); that
    // text is made below unless the local is fetched by its name alone.
    bool local = k == TK_LOC_ID || k == TK_ARG_ID;
    // A field of the current object inside its class's methods, and the object (member_access.cpp).
    if (k == TK_CLS_LOC_ID && t.word) o->text = current_object_field_text(t.word);
    if (k == TK_THIS) o->text = current_object_text();
    if (k == TK_CLS_GLOB_ID && r && r->value) o->text = word_name(reinterpret_cast<const WordRecord*>(r->value));
    // nsx: a namespace's variable or constant, by its word's own name.
    if ((k == TK_GLOB_ID || k == TK_CONST_ID) && r && r->value && ident_namespace_record(r))
        o->text = word_name(reinterpret_cast<const WordRecord*>(r->value));
    o->word = r;
    // ns: a name read after `N::` carries its namespace (calls choose N's definitions).
    if (std::uint32_t ns = namespace_qualifier_take()) o->auxiliary = ns;
    o->value[0] = t.value.cell[0];
    if (r && k != TK_FNC_ID) {
        o->type = ident_meaning(r);
        o->value_kind = static_cast<std::uint8_t>(type_kind(type_record(o->type)));
    }
    if (r) r->flags |= IDENT_NO_VALUE;
    // `defined` reads the name, it does not run it.
    bool named_only = c.previous_kind == TK_DEFINED;
    next_token();
    const Token& n = c.token;
    bool assign_next = (n.flags & TOKEN_ASSIGN_OP) == TOKEN_ASSIGN_OP;
    // Its own call (the arguments follow) and its address (`&`) do not run it here.
    if (k == TK_UNDEF_ID && n.kind != TK_LPAREN && !assign_next && !(e.flags & EX_ADDRESS_OF) && !e.no_code && !named_only &&
        word_needs_cells(o->name)) {
        vyn_fail(-144, o->name);
        // Taken: the name goes on as a 0, so that no operator runs the word on cells of its own.
        refused_name_value(o);
        return;
    }
    bool fetch = !assign_next && !(o->attributes & ATTR_INLINE) && !(e.flags & EX_NODEREF) && n.kind != TK_LSQUARE;
    bool variable = k == TK_GLOB_ID || k == TK_CLS_GLOB_ID || k == TK_CLS_LOC_ID || k == TK_LOC_ID || k == TK_ARG_ID ||
                    (o->attributes & ATTR_REFERENCE);
    bool by_name = local && fetch && local_fetched_by_name_(o);
    if (local && !by_name) o->text = word_text_append("&L %s", o->name);
    // A reference not fetched (a target, an operand of ++ or --) is the address the variable
    // holds, from then on a plain address.
    if (by_name) {
        // its value text is its name
    } else if (!fetch && (o->attributes & ATTR_REFERENCE)) {
        o->text = word_text_append("%s @", o->text);
        o->attributes &= ~ATTR_REFERENCE;
        o->state |= OPS_ADDRESS;
    } else if (fetch && variable) operand_fetch(o);
    // Before an assignment operator the address stays; a use as value fetches it.
    else if (assign_next && variable) o->state |= OPS_ADDRESS;
    if (assign_next || c.previous_kind == TK_INC || c.previous_kind == TK_DEC) {
        e.expected_type = o->type;
        e.expected_attributes = o->attributes;
        if (!((o->token_flags & 0x40) && !(o->attributes & ATTR_REFERENCE))) e.flags |= EX_KEEP_ADDRESS;
    }
}

// A call of the built-in str_printf, which leaves a String made for it and held by nothing else:
// stored into a String variable it needs no copy.
bool fresh_string_call_(const Operand* value)
{
    if (value->kind != TK_FNC_ID || !value->text) return false;
    auto ends_with = [&](const char* word) {
        std::size_t length = std::strlen(value->text), n = std::strlen(word);
        return length > n && value->text[length - n - 1] == ' ' && std::strcmp(value->text + length - n, word) == 0;
    };
    return ends_with(kStrPrintfOneCell) || (ends_with("str_printf") && str_printf_builtin());
}

// The current token is an operator that only stands before an operand (sqrt, ~, !): after a
// type in parentheses it starts the value cast, as it cannot join the type to anything.
bool prefix_only_operator_()
{
    const Token& t = cctx().token;
    if (!(t.flags & TOKEN_OPERATOR)) return false;
    int k = t.kind == TK_OP_ID && t.word ? static_cast<int>(t.value.u32) : static_cast<int>(t.kind);
    auto slot = [k](LevelParser parser) {
        int precedence = 0;
        std::uint16_t flags = 0;
        return find_level_slot(k, parser, &precedence, &flags) != nullptr;
    };
    return slot(parse_prefix_level) && !slot(parse_expression) && !slot(parse_postfix_level);
}

void paren_operand_(Operand* o)
{
    CompilerContext& c = cctx();
    ExpressionState& e = expr_state();
    std::uint32_t saved = e.flags & (EX_PARENS | EX_COMMA);
    next_token();
    if (c.token.kind == TK_KW_CONST) next_token();
    e.flags |= EX_PARENS | EX_COMMA;
    Operand* r = o;
    if (c.token.kind != TK_RPAREN) r = paren_sequence(o);
    e.flags = (e.flags & ~(EX_PARENS | EX_COMMA)) | saved;
    if (c.token.kind != TK_RPAREN) {
        vyn_raise(-133);
        return;
    }
    next_token();
    if (r != o) *o = *r;
    // (Type)(value) is a cast as well: a type standing alone has no call of its own.
    if ((o->kind == TK_TY_ID || o->kind == TK_FNC_TY_ID) && (o->flags & OPF_TYPE_ALONE) &&
        (c.token.kind == TK_LPAREN || !(c.token.flags & TOKEN_OPERATOR) || prefix_only_operator_()))
        type_cast_(o);
}

}  // namespace

// Of the static words, those that leave a value from nothing, and "push"/"pop", which do nothing,
// are the ones a name alone may run; a native word of the data stack takes what it takes.
bool word_needs_cells(const char* name)
{
    static constexpr const char* kFromNothing[] = {"errno", "cin", "cout", "cerr", "clog", "rand", "rrand", "StkDepth",
                                                   "top", "nop", "push", "pop", "any_key", "chk_forw", "$debug_on", "$int3"};
    const WordRecord* w = name ? word_lookup(name) : nullptr;
    if (w && (w->flags & WORD_KIND_MASK) == KIND_NATIVE_FUNCTION) return true;
    if (!w || (w->flags & WORD_KIND_MASK) != KIND_PRIMITIVE || !w->action) return false;
    for (const char* n : kFromNothing)
        if (std::strcmp(n, name) == 0) return false;
    return true;
}

void refused_name_value(Operand* o)
{
    const char* name = o->name;
    o->kind = TK_LIT_INT32;
    o->token_flags = TOKEN_CONSTANT;
    o->attributes = 0;
    o->state = 0;
    o->word = nullptr;
    o->auxiliary = 0;
    o->value[0] = o->value[1] = 0;
    set_type_(o, KIND_INT32);
    literal_text(o);
    o->name = name;
}

void expression_state_reset() { g_expression_state = ExpressionState{}; }

std::uint32_t kind_type(int kind) { return builtin_type_address(kind); }

int operand_kind(const Operand* o)
{
    if (const TypeRecord* t = type_record(o->type)) return static_cast<int>(type_kind(t));
    return o->value_kind;
}

std::uint32_t kind_cell_value(std::uint32_t cell, int kind)
{
    switch (kind) {
    case KIND_UINT8:
    case KIND_UCHAR: return cell & 0xFF;
    case KIND_INT8:
    case KIND_CHAR:
    case KIND_BOOL8: return static_cast<std::uint32_t>(static_cast<std::int8_t>(cell));
    case KIND_UINT16: return cell & 0xFFFF;
    case KIND_INT16: return static_cast<std::uint32_t>(static_cast<std::int16_t>(cell));
    case KIND_BIT: return cell & 1;
    default: return cell;
    }
}

// The empty list is a constant cell 0 but no number: operators choose their variant for a List.
bool is_int_constant(const Operand* o)
{
    return (o->token_flags & TOKEN_CONSTANT) && o->kind != TK_LIT_FLOAT && o->kind != TK_LIT_DOUBLE && operand_kind(o) != KIND_LIST;
}
bool is_real_literal(const Operand* o) { return o->kind == TK_LIT_FLOAT || o->kind == TK_LIT_DOUBLE; }
bool is_literal(const Operand* o) { return o->kind == TK_LIT_CHAR || (o->kind >= TK_LIT_INT32 && o->kind <= TK_LIT_DOUBLE); }
std::uint32_t operand_type(const Operand* o) { return o->type ? o->type : kind_type(o->value_kind); }

namespace {

bool function_kind_(std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    int k = static_cast<int>(type_kind(t));
    return (t && (t->flags & (TYPE_FUNCTION | TYPE_METHOD))) || k == KIND_FNC_PTR || k == KIND_METH_PTR;
}

// A function pointer variable takes no type name, and no function of another signature; false
// after the report.
bool function_value_fits_(std::uint32_t target, const Operand* value)
{
    if (!function_kind_(target)) return true;
    if ((value->kind == TK_TY_ID || value->kind == TK_FNC_TY_ID) && (value->flags & OPF_TYPE_ALONE)) {
        vyn_error("can't assign value of type %'T to variable of type %'M", operand_type(value), target);
        return false;
    }
    std::uint32_t source = operand_type(value);
    bool basic = source == kind_type(KIND_FNC_PTR) || source == kind_type(KIND_METH_PTR);
    if (!function_kind_(source) || basic || same_type(target, source)) return true;
    if (!(argument_compatibility(nullptr, target, source, 0, 0) & COMPAT_INCOMPATIBLE)) return true;
    vyn_error("can't assign value of type %'M to variable of type %'M", source, target);
    return false;
}

}  // namespace

std::uint32_t store_choice(std::uint32_t target, Operand* value, const char** conversion)
{
    // A type named alone stored into a Type variable is a Type value.
    const TypeRecord* t = type_record(target);
    if (type_kind(t) == 30) type_name_as_value(value);
    // A function named alone is called (without arguments) for the value it returns, unless a
    // pointer or function pointer takes it.
    int kind = static_cast<int>(type_kind(t));
    bool pointer = kind == KIND_PTR || kind == KIND_FNC_PTR || kind == KIND_METH_PTR || (t && (t->flags & (TYPE_FUNCTION | TYPE_METHOD)));
    if (value->kind == TK_FNC_ID && !value->type && !pointer && !call_named_alone(value)) return 0;
    // A function pointer takes the function itself: the address of its definition.
    if (value->kind == TK_FNC_ID && !value->type && pointer && kind != KIND_PTR && !(value->flags & OPF_CALL_WRITTEN) &&
        !function_address_for_(value, target))
        return 0;
    if (!function_value_fits_(target, value)) return 0;
    bool literal = is_literal(value);
    *conversion = literal ? operand_convert(target, value, 2) : "";
    int source_kind = operand_kind(value);
    bool string_source = source_kind == KIND_STRING || source_kind == KIND_UNIV || source_kind == KIND_UNDEF;
    std::uint32_t store = store_word(target, operand_type(value));
    if (store && !literal) *conversion = operand_convert(target, value, 2);
    // A String stored into a String variable is a copy of its text (an untyped value may hold one).
    if (store == W_STR_AS && string_source && !fresh_string_call_(value))
        *conversion = word_text_append("%s $S_COPY", *conversion);
    return store;
}

const char* store_target(const char* target, std::uint32_t store, std::uint32_t source, const Operand* value)
{
    if (store != W_LOG_VAR_AS) return target;
    // A logged variable's record keeps the value's own type and its owner and strong bits.
    std::uint32_t flags = value->attributes & (ATTR_OWNER_FNC | ATTR_OWNER_TASK | ATTR_STRONG);
    return word_text_append("%s %u %u", target, source, flags);
}

bool type_name_as_value(Operand* o)
{
    if (o->kind != TK_TY_ID || !(o->flags & OPF_TYPE_ALONE) || !o->type) return false;
    o->text = word_text_append("%u", o->type);   // the type record itself
    o->type = kind_type(30);
    o->value_kind = 30;
    o->flags &= ~OPF_TYPE_ALONE;
    o->kind = TK_NONE;
    return true;
}

void type_name_value(Operand* o)
{
    if (o->kind != TK_TY_ID || !(o->flags & OPF_TYPE_ALONE) || !o->word) return;
    o->type = ident_meaning(o->word);
    type_name_as_value(o);
}

void literal_text(Operand* o)
{
    switch (o->kind) {
    case TK_LIT_CHAR:
    case TK_LIT_INT32:
    case TK_NULL: o->text = word_text_append("%d", static_cast<int>(o->value[0])); break;
    case TK_LIT_INT64: o->text = word_text_append("%d %u", static_cast<int>(o->value[1]), o->value[0]); break;
    case TK_LIT_UINT64:
    case TK_LIT_DOUBLE: o->text = word_text_append("%u %u", o->value[1], o->value[0]); break;
    default: o->text = word_text_append("%u", o->value[0]); break;
    }
    o->name = o->text;
}

Operand* parse_level(int level, Operand* operand)
{
    OperatorLevels& l = operator_levels();
    if (level >= l.count) return parse_primary(operand);
    return l.levels[level].parser(level, operand);
}

Operand* parse_primary(Operand* o)
{
    CompilerContext& c = cctx();
    int k = static_cast<int>(c.token.kind);
    switch (k) {
    case TK_LPAREN: paren_operand_(o); return call_through_value(o);
    case TK_LIT_CHAR:
    case TK_LIT_INT16:
    case TK_LIT_UINT16:
    case TK_LIT_INT32:
    case TK_LIT_UINT32:
    case TK_LIT_INT64:
    case TK_LIT_UINT64:
    case TK_LIT_FLOAT:
    case TK_LIT_DOUBLE:
    case TK_LIT_STRING:
    case TK_NULL: literal_operand_(o); return o;
    case TK_KW_CONST:
        next_token();
        return parse_primary(o);
    case TK_DEFINE_ID:
    case TK_MACRO_ID:
        o->kind = k;
        o->name = o->text = c.token.text;
        next_token();
        return o;
    case TK_TY_ID:
    case 247: type_name_operand_(o); return o;
    case TK_MODULE_ID:
        // A module name: its member follows after `::` or `.` (member_access.cpp).
        if (c.token.word) {
            o->kind = k;
            o->word = c.token.word;
            o->name = c.token.text;
            next_token();
            return o;
        }
        break;
    case TK_END_OF_FILE: return o;
    // Aggregates in braces or brackets.
    case TK_LBRACE:
    case TK_LSQUARE: return bracket_aggregate(o, k);
    default: break;
    }
    if ((k >= TK_UNDEF && k <= TK_ENUM_ID + 1 && k != TK_TY_ID && k != TK_DEFINE_ID) || k == TK_THIS) {
        name_operand_(o);
        // A template's arguments make its instance, which the operand then names.
        if (o->kind == TK_FNC_ID && c.token.kind == 6 /* "<" */)
            if (IdentRecord* instance = template_arguments_instance(o->word, o->auxiliary)) {
                if (c.error) return o;
                o->word = instance;
                o->name = o->text = instance->name;
            }
        if (c.token.kind == TK_LPAREN && !(o->flags & OPF_NO_OPERAND)) {
            if (o->kind == TK_FNC_ID) {
                next_token();
                return call_through_value(compile_call(o));
            }
            // A value holding a function or method address is called through it.
            if (operand_kind(o) == KIND_FNC_PTR || operand_kind(o) == KIND_METH_PTR) return call_through_value(o);
            if (o->kind == TK_UNDEF || o->kind == TK_UNDEF_ID) {
                next_token();
                return undeclared_call(o);
            }
        }
        return o;
    }
    if ((c.token.flags & TOKEN_OPERATOR) && !punctuation_(k) && (c.token.flags & 0xA) != 0xA) {
        const char* name = c.token.text ? c.token.text : token_kind_name(k);
        vyn_error("incorrect using of operator %'s as operand", name);
        // Taken by a catch function: the operator is read over and the operand after it is the
        // operand; with none there, the value 0 (no caller meets the operator again, and no value
        // is left out of the code).
        next_token();
        Operand* r = parse_primary(o);
        if (r != o) *o = *r;
        if (operand_has_text(o) || (o->kind != TK_NONE && !(o->flags & OPF_NO_OPERAND))) return o;
        o->flags &= ~OPF_NO_OPERAND;
        o->name = name;
        refused_name_value(o);
        return o;
    }
    o->flags |= OPF_NO_OPERAND;
    return o;
}

const char* local_by_name(const Operand* o, bool wide)
{
    if (!o->text || std::strncmp(o->text, "&L ", 3) != 0 || std::strcmp(o->text + 3, o->name ? o->name : "") != 0)
        return nullptr;
    return local_name_(o, wide);
}

const char* local_value_address(const Operand* o)
{
    bool local = o->kind == TK_LOC_ID || o->kind == TK_ARG_ID;
    return local && o->name && o->text && std::strcmp(o->text, o->name) == 0 ? word_text_append("&L %s", o->name) : nullptr;
}

namespace {

// The variable's address: a local's value text is its bare name.
const char* variable_address_(Operand* o)
{
    Operand address = *o;
    operand_address(&address);
    const char* local = local_value_address(o);
    return local ? local : address.text;
}

// Whether the value is held in a place whose address can be taken (a variable, field or
// element: fetched, or a local by its name); a call's or an operation's value has none, and the
// address made of it would be the value itself.
bool held_in_place_(Operand* o)
{
    if ((o->state & (std::uint32_t(OPS_STORED) | OPS_ADDRESS)) || local_value_address(o)) return true;
    Operand stripped = *o;
    strip_fetch(&stripped);
    return std::strcmp(stripped.text, o->text) != 0;
}

}  // namespace

void string_variable_object(Operand* o)
{
    if (!held_in_place_(o)) return;
    o->text = word_text_append("%u %s $S_+= %s", reinterpret_cast<std::uint32_t>(name_intern("")), variable_address_(o), o->text);
}

void cstring_variable_emptied(Operand* o)
{
    if (!held_in_place_(o)) return;
    o->text = word_text_append("%s $CLR %u %s !W32 %s", o->text, reinterpret_cast<std::uint32_t>(name_intern("")), variable_address_(o), o->text);
}

void operand_fetch(Operand* o)
{
    const char* word = fetch_word_(o);
    // A function's local is fetched by its name alone.
    bool wide = std::strcmp(word, "L@") == 0;
    if (wide || std::strcmp(word, "@") == 0)
        if (const char* name = local_by_name(o, wide)) {
            o->text = name;
            return;
        }
    if (o->attributes & ATTR_REFERENCE) {
        o->text = word_text_append(std::strcmp(word, "@") == 0 ? "%s @@" : "%s @ %s", o->text, word);
        return;
    }
    std::size_t n = std::strlen(o->text);
    if (std::strcmp(word, "@") == 0 && n >= 2 && std::strcmp(o->text + n - 2, " @") == 0) {
        o->text = word_text_append("%s@", o->text);
        return;
    }
    o->text = word_text_append("%s %s", o->text, word);
}

void operand_value(Operand* o)
{
    if (o->state & OPS_STORED) {
        const char* store = o->text;
        o->text = o->text2;
        o->text2 = "";
        if (!(o->attributes & ATTR_INLINE)) operand_fetch(o);   // an object held inline is its address
        o->text = (o->state & OPS_POSTFIX) ? word_text_append("%s %s", o->text, store) : word_text_append("%s %s", store, o->text);
        o->state &= ~(OPS_STORED | OPS_POSTFIX);
        return;
    }
    if (o->state & OPS_ADDRESS) {
        o->state &= ~OPS_ADDRESS;
        operand_fetch(o);
    }
}

void strip_fetch(Operand* o)
{
    std::size_t n = std::strlen(o->text);
    if (n < 1 || o->text[n - 1] != '@') return;
    std::size_t cut = n - 1;
    // "X @@" fetches through the address X holds: that address is "X @".
    if (n >= 3 && std::strcmp(o->text + n - 3, " @@") == 0) {
        char* copy = const_cast<char*>(word_text_append("%s", o->text));
        copy[cut] = 0;
        o->text = copy;
        return;
    }
    if (cut >= 1 && std::strchr("BCLTW", o->text[cut - 1]) && (cut == 1 || o->text[cut - 2] == ' ')) --cut;
    if (cut >= 1 && o->text[cut - 1] != ' ') return;
    while (cut > 0 && o->text[cut - 1] == ' ') --cut;
    char* copy = const_cast<char*>(word_text_append("%s", o->text));
    copy[cut] = 0;
    o->text = copy;
}

void operand_address(Operand* o)
{
    if (o->state & OPS_STORED) {
        o->state &= ~(OPS_STORED | OPS_POSTFIX);
        o->text = word_text_append("%s %s", o->text, o->text2);
        o->text2 = "";
        return;
    }
    if (o->state & OPS_ADDRESS) {
        o->state &= ~OPS_ADDRESS;
        return;
    }
    strip_fetch(o);
    // A reference stripped of its fetch is the referenced value's address, fetched plainly.
    o->attributes &= ~ATTR_REFERENCE;
    if (o->word) o->word->flags |= 0x600;
}

namespace {

// The 8- and 16-bit words to real zero-extend and those to text sign-extend: a narrow value of
// the other signedness is first extended to 32 bits by its own sign and converted from there.
// The 32-bit words between integers and reals are signed: a UInt32 goes through 64 bits, so that
// 0xFFFFFFFF becomes 4294967295.0, and 3e9 a UInt32 of that value. 0 when no such pair applies.
const char* two_step_(int from, int to, std::uint32_t word)
{
    bool signed_narrow = from == KIND_INT8 || from == KIND_CHAR || from == KIND_BOOL8 || from == KIND_INT16;
    bool unsigned_narrow = from == KIND_UINT8 || from == KIND_UCHAR || from == KIND_UINT16;
    std::uint32_t extend = 0, then = 0;
    if (from == KIND_UINT32 && (word == W_W32_FLT || word == W_W32_DBL)) {
        extend = W_W32_W64;
        then = word == W_W32_FLT ? W_W64_FLT : W_W64_DBL;
    } else if (to == KIND_UINT32 && (word == W_FLT_W32 || word == W_DBL_W32)) {
        extend = word == W_FLT_W32 ? W_FLT_W64 : W_DBL_W64;
        then = W_W64_W32;
    } else if (signed_narrow) {
        extend = from == KIND_INT16 ? W_I16_I32 : W_I08_I32;
        if (word == W_W08_FLT || word == W_W16_FLT) then = W_W32_FLT;
        else if (word == W_W08_DBL || word == W_W16_DBL) then = W_W32_DBL;
    } else if (unsigned_narrow) {
        extend = from == KIND_UINT16 ? W_W16_W32 : W_W08_W32;
        if (word == W_I08_S || word == W_I16_S) then = W_W32_S;
        else if (word == W_I08_Z || word == W_I16_Z) then = W_W32_Z;
    }
    return then ? word_text_append(" %C %C", unsigned(extend), unsigned(then)) : nullptr;
}

// A 64-bit or real value mapped to an 8- or 16-bit kind: its word leaves a 32-bit value, which is
// then cut as a 32-bit value is, so UInt8(d) holds what UInt8(300.7) and UInt8(i) hold. 0 when no
// cut applies.
const char* narrow_cut_(int to, std::uint32_t word, std::uint32_t mode)
{
    enum : std::uint32_t { W_W32_W08 = 76, W_W32_W16 = 77 };   // the words the mapping mode gives a 32-bit value
    if (!(mode & CONVERT_WORD_MAPPING) || (word != W_W64_W32 && word != W_FLT_W32 && word != W_DBL_W32)) return nullptr;
    std::uint32_t cut = 0;
    switch (to) {
    case KIND_BIT: case KIND_UINT8: case KIND_INT8: case KIND_UCHAR: case KIND_CHAR: case KIND_BOOL8: cut = W_W32_W08; break;
    case KIND_UINT16: case KIND_INT16: cut = W_W32_W16; break;
    default: return nullptr;
    }
    return word_text_append(" %C %C", unsigned(word), unsigned(cut));
}

}  // namespace

const char* operand_convert(std::uint32_t target, Operand* o, std::uint32_t mode)
{
    int to = static_cast<int>(type_kind(type_record(target)));
    int from = operand_kind(o);
    if (to == from) return "";
    if (rewrite_literal_(o, to)) return "";
    std::uint32_t source = o->type ? o->type : kind_type(from);
    std::uint32_t word = conversion_word(target, source, mode & (CONVERT_INT_POINTER | CONVERT_WORD_MAPPING | CONVERT_ALTERNATE));
    const char* suffix = "";
    if (word == WORD_CHECKED_CONVERSION) {
        if ((mode & 0x6) && !expr_state().no_code) suffix = word_text_append(" %u %C", target, unsigned(PRIMITIVE_LINK));
    } else if (const char* two_step = two_step_(from, to, word)) {
        suffix = two_step;
    } else if (const char* cut = narrow_cut_(to, word, mode)) {
        suffix = cut;
    } else if (word > 1) {
        suffix = word_text_append(" %C", word);
    }
    if (to == KIND_UNIV && type_record(source) && (type_record(source)->flags & 0x2000)) to = KIND_UNIV64;
    if (to != KIND_CLASS) {
        o->type = to == KIND_UNIV64 ? kind_type(KIND_UNIV64) : target;
    }
    o->value_kind = static_cast<std::uint8_t>(to);
    return suffix;
}

}  // namespace vyn
