// Assignment, compound assignment, multiple assignment and the increment operators.
#include <cstring>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/inline_copy.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_routines.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_letters.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : unsigned { PRIM_BIT_AS = 47, PRIM_W08_AS = 48, PRIM_W32_AS = 50, PRIM_COMP_CPY = 60 };
enum : unsigned { PRIM_STRONG_AS = 53 };   // blk: the store of a strong local
enum : int { ERR_ILLEGAL_OPERAND = -138, TK_TYPEOF = 62, TK_SLASH_ASSIGN = 29, TK_PERCENT_ASSIGN = 30 };

std::uint32_t target_type_(const Operand* o) { return operand_type(o); }

// An element of a bit array, whose text pushes the array and the index, takes the bit store; a
// Bit variable the byte store.
std::uint32_t bit_element_store_(const Operand* t, std::uint32_t store)
{
    return store == PRIM_W08_AS && (t->flags & OPF_ELEMENT) && t->value_kind == KIND_BIT ? PRIM_BIT_AS : store;
}

// blk: values of the type are counted references.
bool is_object_type_(std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    return t && (t->flags & TYPE_OBJECT);
}

// A field of an object, or a class-level member, declared strong (explicitly or by default).
bool strong_field_(const Operand* t)
{
    bool member = t->kind == TK_DOT || t->kind == TK_CLS_LOC_ID || t->kind == TK_CLS_GLOB_ID;
    return member && t->word && (t->word->kind == TK_CLS_LOC_ID || t->word->kind == TK_CLS_GLOB_ID) &&
           (t->word->decl_bits & ATTR_STRONG);
}

bool ends_with_fetch_(const char* text)
{
    std::size_t n = std::strlen(text);
    return n && text[n - 1] == '@';
}

// A simple named target: the typed store words read its name. A field reached through its object
// (`++p.y`) carries the object's name and is stored through its address.
bool named_target_(const Operand* t)
{
    return (t->token_flags & 0x40) && t->kind != TK_DOT && !ends_with_fetch_(t->text) && !(t->token_flags & 0x800000) &&
           !(expr_state().flags & EX_KEEP_ADDRESS) && !(t->state & OPS_STORED);
}

// A named store works on the whole cell of a local, where a signed 8- or 16-bit value sits
// zero-extended: the signed division, remainder and right shift go through the sized word.
bool signed_narrow_sensitive_(int op, int kind)
{
    bool narrow = kind == KIND_INT8 || kind == KIND_CHAR || kind == KIND_INT16;
    return narrow && (op == TK_SLASH_ASSIGN || op == TK_PERCENT_ASSIGN || op == TK_SHR_ASSIGN);
}

// The target checks shared by assignments and increments; false after the report.
bool target_checks_(Operand* t, bool increment)
{
    if (!t->word) {
        vyn_error("undefined variable %'s or undefined type in assignment", t->name ? t->name : "");
        return false;
    }
    if (!operand_has_text(t) && !(t->state & OPS_STORED)) {
        vyn_raise(ERR_ILLEGAL_OPERAND);
        return false;
    }
    if (t->kind == TK_TY_ID) {
        vyn_error("assignment to type %'V", t->word);
        return false;
    }
    // A typeof value is a type record of the system's, no variable: a store would write over it.
    if (t->kind == TK_TYPEOF) {
        vyn_raise(ERR_ILLEGAL_OPERAND);
        return false;
    }
    if (t->kind == TK_CONST_ID || ((t->attributes & ATTR_CONST) && (t->word->decl_bits & ATTR_CONST))) {
        if (increment) vyn_error("assignment to constant or type %V", t->word);
        else vyn_error("assignment to constant %'V", t->word);
        return false;
    }
    if ((t->attributes & ATTR_INLINE) && !(t->word->flags & IDENT_CLASS_MEMBER)) {
        vyn_error("assignment to inline variable %'V", t->word);
        return false;
    }
    return true;
}

// A target that holds its object in place (an inline field) and takes a whole object by copy.
bool inline_target_(const Operand* t) { return (t->attributes & ATTR_INLINE) && inline_copy_type(target_type_(t)); }

// The result of a store: the target, its address kept for a use as value or target.
Operand* stored_(Operand* target, const char* text, const char* address, int op)
{
    target->text = text;
    target->text2 = address;
    target->state |= OPS_STORED;
    target->kind = op;
    if (target->word) target->word->flags |= 0x400;
    expr_state().expected_type = 0;
    return target;
}

const char* increment_constant_(int kind)
{
    if (kind == KIND_UINT64 || kind == KIND_INT64 || kind == KIND_UNIV64) return "0 1";
    if (kind == KIND_FLOAT) return "1065353216";
    if (kind == KIND_DOUBLE) return "1072693248 0";
    return "1";
}

Operand* increment_(OperatorSlot* slot, Operand* t, bool postfix)
{
    if (!target_checks_(t, true)) return t;
    int op = slot->token == TK_INC ? TK_PLUS_ASSIGN : TK_MINUS_ASSIGN;
    int kind = operand_kind(t);
    const char* constant = increment_constant_(kind);
    const char* suffix = kind >= int(KIND_PTR) && kind <= int(KIND_TABLE) ? "PI" : "";
    const char* text;
    bool named = named_target_(t);
    operand_address(t);
    // A local read in value form (a postfix operand) is its bare name: its address is "&L name".
    if (const char* address = local_value_address(t)) t->text = address;
    if (named) text = word_text_append("%s %s%s %s", constant, assign_word_name_typed(op, kind), suffix, t->name);
    else text = word_text_append("%s %s %s%s", constant, t->text, assign_word_name(op, kind), suffix);
    Operand* r = stored_(t, text, t->text, slot->token);
    if (postfix) r->state |= OPS_POSTFIX;
    return r;
}

}  // namespace

std::uint32_t strong_global_store(std::uint32_t store, std::uint32_t qualifiers, std::uint32_t type)
{
    bool instance = type_kind(type_record(type)) == KIND_CLASS;
    return store == PRIM_W32_AS && (qualifiers & ATTR_STRONG) && instance ? std::uint32_t(PRIM_STRONG_AS) : store;
}

Operand* assignment_routine(OperatorSlot* slot, Operand* target, Operand* value)
{
    int op = slot->token;
    // A function named as the target is a setter: called with the value.
    if (op == TK_ASSIGN && target->kind == TK_FNC_ID && !target->cls && !(target->flags & 0x8u)) return setter_call(target, value);
    if (!target_checks_(target, false)) return target;
    operand_value(value);
    // Whole arrays and tables have no named compound store: their general word reports the operation.
    int whole = operand_kind(target);
    bool named = op != TK_ASSIGN && op != TK_COLON_EQ && named_target_(target) && whole != KIND_STRING &&
                 whole != KIND_CSTRING && whole != KIND_ARRAY && whole != KIND_TYPE_ARRAY && whole != KIND_TABLE &&
                 !(target->attributes & ATTR_REFERENCE) && !signed_narrow_sensitive_(op, whole);
    operand_address(target);
    std::uint32_t type = target_type_(target);
    int kind = operand_kind(target);
    const char* text;
    if ((op == TK_ASSIGN || op == TK_COLON_EQ) && inline_target_(target)) {
        // The object's contents are copied in; a store's type checks still apply.
        const char* conversion;
        if (!store_choice(type, value, &conversion)) return target;
        text = word_text_append("%s%s %s", value->text, conversion, inline_copy_store(target->text, type, operand_type(value)));
    } else if (op == TK_ASSIGN) {
        const char* conversion;
        std::uint32_t source = operand_type(value);
        std::uint32_t store = bit_element_store_(target, store_choice(type, value, &conversion));
        if (!store) return target;
        // A strong local counts the object it holds: its block or function releases it (blk).
        if ((target->attributes & ATTR_STRONG) && target->kind == TK_LOC_ID && is_object_type_(type)) store = PRIM_STRONG_AS;
        // strong: so does a strong global holding a class instance; its old object is released.
        if (target->kind == TK_GLOB_ID) store = strong_global_store(store, target->attributes, type);
        // So does a strong field (deleting the object that holds it releases what it holds) and a
        // strong class-level member.
        if (strong_field_(target)) store = strong_global_store(store, ATTR_STRONG, type);
        // A 32-bit integer local of the function takes its own store word: no address, no check.
        bool plain_int = kind == KIND_INT32 || kind == KIND_UINT32 || kind == KIND_BOOL;
        const char* local = store == PRIM_W32_AS && plain_int ? local_by_name(target, false) : nullptr;
        if (local) text = word_text_append("%s%s $I_TO %s", value->text, conversion, local);
        else text = word_text_append("%s%s %s %C", value->text, conversion, store_target(target->text, store, source, value), store);
    } else if (op == TK_COLON_EQ) {
        text = word_text_append("%s %s %C", value->text, target->text, PRIM_COMP_CPY);
    } else {
        // A LogVar is written only by its own store word, which a compound operator has not.
        if (kind == KIND_LOG_VAR) {
            vyn_error("bad assignment operator '%s, use \"=\"", token_kind_name(op));
            return target;
        }
        // A kind without the compound word (String -= 1, Double <<= 1): no such operation.
        if (!word_lookup(assign_word_name(op, kind))) {
            vyn_error("incorrect binary operation %'s for types %'T and %'T", token_kind_name(op), type ? type : kind_type(kind), operand_type(value));
            return target;
        }
        bool shift = op == TK_SHL_ASSIGN || op == TK_SHR_ASSIGN;
        const char* conversion = operand_convert(shift ? kind_type(KIND_UINT32) : type, value, named ? (op == TK_PLUS_ASSIGN || op == TK_MINUS_ASSIGN ? 5 : 4) : 1);
        if (named) text = word_text_append("%s%s %s %s", value->text, conversion, assign_word_name_typed(op, kind), target->name);
        else text = word_text_append("%s%s %s %s", value->text, conversion, target->text, assign_word_name(op, kind));
    }
    return stored_(target, text, target->text, op);
}

Operand* increment_prefix_routine(OperatorSlot* slot, Operand* operand) { return increment_(slot, operand, false); }
Operand* increment_postfix_routine(OperatorSlot* slot, Operand* operand) { return increment_(slot, operand, true); }

Operand* multiple_assignment(Operand* first)
{
    CompilerContext& c = cctx();
    ExpressionState& e = expr_state();
    enum { MAX_TARGETS = 32 };
    Operand targets[MAX_TARGETS];
    int count = 0;
    targets[count++] = *first;
    std::uint32_t saved = e.flags;
    e.flags |= 0x3801;
    for (;;) {
        int k = static_cast<int>(c.token.kind);
        if (k == TK_ASSIGN) break;
        if (k == TK_MULTI_ASSIGN || k == TK_COMMA) {
            next_token();
            if (count == MAX_TARGETS) {
                vyn_raise(-140);
                return first;
            }
            Operand* t = &targets[count];
            operand_clear(t);
            t = parse_primary(t);
            targets[count++] = *t;
            continue;
        }
        e.flags = saved;
        vyn_error("expected '=,' or '=' separated by spaces");
        return first;
    }
    next_token();
    e.flags = saved & ~0x3801u;
    Operand value_record;
    operand_clear(&value_record);
    Operand* value = parse_expression(0, &value_record);
    e.flags = saved;
    operand_value(value);
    std::uint32_t source = operand_type(value);   // the type a LogVar target records
    // Each store converts its own copy of the value; a literal is written again for each target,
    // in the target's type, so that no target takes it as cut to another's.
    bool literal = is_literal(value);
    const char* text = literal ? "" : value->text;
    bool wide = value->value_kind == KIND_DOUBLE || value->value_kind == KIND_INT64 || value->value_kind == KIND_UINT64;
    for (int i = 0; i < count; ++i) {
        Operand* t = &targets[i];
        if (!target_checks_(t, false)) return first;
        operand_address(t);
        if (const char* address = local_value_address(t)) t->text = address;   // conf5: a local target of "a =, b = v"
        Operand copy = *value;
        if (!literal) copy.kind = copy.kind == TK_LIT_STRING ? copy.kind : TK_NONE;   // the value is on the stack now
        const char* conversion;
        std::uint32_t store = bit_element_store_(t, store_choice(target_type_(t), &copy, &conversion));
        if (!store) return first;
        const char* dup = literal ? "" : i + 1 < count ? (wide ? " StkLDup" : " $DUP") : "";
        if (literal) text = *text ? word_text_append("%s %s", text, copy.text) : copy.text;
        if (inline_target_(t))
            text = word_text_append("%s%s%s %s", text, dup, conversion, inline_copy_store(t->text, target_type_(t), source));
        else
            text = word_text_append("%s%s%s %s %C", text, dup, conversion, store_target(t->text, store, source, &copy), store);
    }
    e.expected_type = 0;
    *first = targets[0];
    first->text = text;
    first->kind = TK_MULTI_ASSIGN;
    first->value_kind = 0;
    return first;
}

}  // namespace vyn
