// The word text of the built-in operators.
#include "vyn/compiler/expressions/operators/operator_routines.h"

#include <cstring>
#include <initializer_list>

#include "vyn/compiler/expressions/aggregates.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_letters.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : unsigned {
    PRIM_PAIR = 218, PRIM_HEAD = 219, PRIM_TAIL = 220, PRIM_TAKE = 221, PRIM_TAKE_ALL = 222, PRIM_SCOPE = 36,
};

Operand* word_with_suffix_(OperatorSlot* slot, Operand* left, Operand* right, const char* suffix)
{
    left->text = word_text_append("%s %s %s%s", right->text, left->text, op_word_name(slot->token, operand_kind(left)), suffix);
    left->kind = slot->token;
    return left;
}

// Signed 8- and 16-bit values sit zero-extended in their cells: the complement, abs and the
// right shift read the high bits, so such operands are sign-extended to Int32 first.
bool signed_narrow_(int k) { return k == KIND_INT8 || k == KIND_CHAR || k == KIND_INT16; }
const char* signed_narrow_widened_(Operand* o)
{
    return signed_narrow_(operand_kind(o)) ? operand_convert(kind_type(KIND_INT32), o, 1) : "";
}

// Operators whose result depends on the bits above a narrow value.
bool sign_sensitive_(int op) { return (op >= TK_GT && op <= TK_LT) || op == TK_SLASH || op == TK_PERCENT; }

}  // namespace

// Two signed narrow operands of one kind compare and divide by their sign-extended values; the
// operands keep their kind, so the result type stays the narrow one.
Operand* op_word_routine(OperatorSlot* slot, Operand* left, Operand* right)
{
    int k = operand_kind(left);
    if (!sign_sensitive_(slot->token) || operand_kind(right) != k || !signed_narrow_(k))
        return word_with_suffix_(slot, left, right, "");
    Operand l = *left, r = *right;
    const char* lw = signed_narrow_widened_(&l);
    const char* rw = signed_narrow_widened_(&r);
    left->text = word_text_append("%s%s %s%s %s", r.text, rw, l.text, lw, op_word_name(slot->token, k));
    left->kind = slot->token;
    return left;
}
Operand* pointer_plus_routine(OperatorSlot* slot, Operand* left, Operand* right) { return word_with_suffix_(slot, left, right, "PI"); }
Operand* plus_pointer_routine(OperatorSlot* slot, Operand* left, Operand* right) { return word_with_suffix_(slot, left, right, "IP"); }

Operand* sequence_routine(OperatorSlot*, Operand* left, Operand* right)
{
    operand_value(left);
    operand_value(right);
    left->text = word_text_append("%s %s", right->text, left->text);
    left->kind = right->kind;
    left->value_kind = right->value_kind;
    left->type = right->type;
    left->auxiliary = right->auxiliary;
    return left;
}

Operand* shift_count_routine(OperatorSlot* slot, Operand* left, Operand* right)
{
    const char* conversion = operand_convert(kind_type(KIND_UINT32), right, 1);
    const char* widened = signed_narrow_widened_(left);
    left->text = word_text_append("%s%s %s%s %s", right->text, conversion, left->text, widened, op_word_name(slot->token, operand_kind(left)));
    left->kind = slot->token;
    return left;
}

namespace {

enum { OP_EQ = 3, OP_NE = 4, OP_LAND = 20 };

bool numeric_(int kind) { return kind >= int(KIND_BIT) && kind <= int(KIND_DOUBLE); }
bool real_(int kind) { return kind == KIND_FLOAT || kind == KIND_DOUBLE; }
bool wide_(int kind) { return kind == KIND_UINT64 || kind == KIND_INT64 || kind == KIND_DOUBLE; }

// The conversion of a value of the kind, already on the stack, to the target kind.
const char* kind_conversion_(int kind, int target)
{
    Operand o;
    operand_clear(&o);
    o.value_kind = static_cast<std::uint8_t>(kind);
    o.type = kind_type(kind);
    return operand_convert(kind_type(target), &o, 1);
}

}  // namespace

// The bounds of a range share one kind, the common kind of two numbers; the upper bound's text
// stays in the second text (the range text begins with it) for a membership test that widens them.
Operand* range_routine(OperatorSlot* slot, Operand* left, Operand* right)
{
    int lk = operand_kind(left), rk = operand_kind(right);
    if (numeric_(lk) && numeric_(rk) && lk != rk) {
        int common = operation_kind(lk, rk);
        if (numeric_(common)) {
            if (lk != common) left->text = word_text_append("%s%s", left->text, operand_convert(kind_type(common), left, 1));
            if (rk != common) right->text = word_text_append("%s%s", right->text, operand_convert(kind_type(common), right, 1));
            left->value_kind = static_cast<std::uint8_t>(common);
            left->type = kind_type(common);
        }
    }
    left->text = word_text_append("%s %s", right->text, left->text);
    left->text2 = right->text;
    left->kind = slot->token;
    return left;
}

namespace {

// A number tested against a range of numbers: the value takes the range's kind, or, when the
// value is a real or 64-bit number the range's kind cannot hold, both bounds take the value's.
const char* range_member_(Operand* value, Operand* range, int* range_kind)
{
    int vk = operand_kind(value), rk = *range_kind;
    const char* upper = range->text2;
    const char* lower = range->text + std::strlen(upper) + 1;
    // Signed narrow bounds sit zero-extended in their cells: the test is made on Int32 values.
    if (signed_narrow_(rk) && numeric_(vk) && !real_(vk) && !wide_(vk)) {
        const char* widen = kind_conversion_(rk, KIND_INT32);
        range->text = word_text_append("%s%s %s%s", upper, widen, lower, widen);
        *range_kind = KIND_INT32;
        return vk == KIND_INT32 ? "" : operand_convert(kind_type(KIND_INT32), value, 1);
    }
    if (!numeric_(vk) || !numeric_(rk) || vk == rk) return "";
    int common = operation_kind(vk, rk);
    if (!numeric_(common)) return "";
    bool widen = common != rk && ((real_(common) && !real_(rk)) || (wide_(common) && !wide_(rk)));
    if (!widen) return operand_convert(kind_type(rk), value, 1);
    range->text = word_text_append("%s%s %s%s", upper, kind_conversion_(rk, common), lower, kind_conversion_(rk, common));
    *range_kind = common;
    return "";
}

// A number tested against an array of wider numbers takes the element kind (2 in an array of
// Double compares 2.0); the word is named by the value's width and the container's letter: the
// 32-bit words for every one-cell value, the 64-bit words for two cells.
const char* element_member_(Operand* value, Operand* container, const char** word)
{
    const TypeRecord* t = type_record(operand_type(container));
    int ek = t && (t->flags & TYPE_ARRAY) ? int(type_kind(type_record(t->element_type & TYPE_ADDRESS_MASK))) : 0;
    int vk = operand_kind(value);
    const char* conversion = "";
    if (numeric_(vk) && numeric_(ek) && vk != ek && operation_kind(vk, ek) == ek) {
        conversion = operand_convert(kind_type(ek), value, 1);
        vk = ek;
    }
    char r = operand_letter(operand_kind(container));
    if (!r || !std::strchr("AEPK", r)) r = 'I';
    char v = operand_letter(vk);
    if (wide_(vk) || vk == KIND_UNIV64) v = 'L';
    else if (!v || !((r == 'A' && std::strchr("CHIPA", v)) || (r == 'P' && v == 'P'))) v = 'I';
    const char name[] = {'$', v, r, 'I', 'N', 0};
    *word = word_text_append("%s", name);
    return conversion;
}

}  // namespace

Operand* membership_routine(OperatorSlot* slot, Operand* left, Operand* right)
{
    type_name_value(left);
    type_name_value(right);   // a class named as the container
    int rk = operand_kind(right);
    if (rk == KIND_TABLE && table_key_refused(left)) return left;
    const char* element_word = nullptr;
    const char* conversion = right->kind == TK_RANGE            ? range_member_(left, right, &rk)
                             : rk == KIND_TABLE || rk == KIND_CSTRING || rk == KIND_STRING ? ""
                                                                  : element_member_(left, right, &element_word);
    // Texts are searched by the 32-bit membership word, byte by byte.
    bool text = rk == KIND_CSTRING || rk == KIND_STRING;
    const char* word = right->kind == TK_RANGE ? op_word_name(slot->token, rk)
                       : rk == KIND_TABLE     ? "$T_IN"
                       : text                 ? "$IAIN"
                                              : element_word;
    left->text = word_text_append("%s %s%s %s", right->text, left->text, conversion, word);
    left->kind = slot->token;
    right->attributes = 0;
    return left;
}

Operand* pair_routine(OperatorSlot* slot, Operand* left, Operand* right)
{
    left->text = word_text_append("%s %u %s %u %C", left->text, kind_type(operand_kind(left)), right->text, kind_type(operand_kind(right)), PRIM_PAIR);
    left->value_kind = KIND_LIST;
    left->type = kind_type(KIND_LIST);
    left->kind = slot->token;
    return left;
}

Operand* univ_pair_routine(OperatorSlot* slot, Operand* left, Operand* right)
{
    left->text = right->text;
    // A literal on the left gives only the type: its value is not the text's.
    if (is_literal(left)) left->kind = slot->token;
    return left;
}

Operand* unbuilt_binary_routine(OperatorSlot* slot, Operand* left, Operand*)
{
    vyn_error("operator %'s is not available here", token_kind_name(slot->token));
    return left;
}

Operand* no_text_routine(OperatorSlot*, Operand* operand) { return operand; }

Operand* unary_word_routine(OperatorSlot* slot, Operand* o)
{
    const char* widened = signed_narrow_widened_(o);
    o->text = word_text_append("%s%s %s", o->text, widened, op_word_name(slot->token, operand_kind(o)));
    o->kind = slot->token;
    return o;
}

namespace {

// A real or 64-bit value on the stack compared with zero by the operator's word (a Float with one
// zero cell, the 8-byte kinds with two); empty for the kinds of one cell.
const char* zero_compare_(int kind, int op)
{
    switch (kind) {
    case KIND_FLOAT: return word_text_append(" 0 %s", op_word_name(op, KIND_FLOAT));
    case KIND_DOUBLE:
    case KIND_UINT64:
    case KIND_INT64:
    case KIND_UNIV64: return word_text_append(" 0 0 %s", op_word_name(op, kind));
    default: return "";
    }
}

}  // namespace

const char* truth_cell_suffix(int kind) { return zero_compare_(kind, OP_NE); }

// || and && on truth cells, as their folding and their jumps in bodies take them: a real or
// 64-bit operand is turned into its truth cell first, a reference is tested as its cell, and the
// operands of && become -1 or 0 (the word ANDs the cells: 1 && 2 is true).
Operand* logical_word_routine(OperatorSlot* slot, Operand* left, Operand* right)
{
    for (Operand* o : {left, right}) {
        int k = operand_kind(o);
        const char* truth = truth_cell_suffix(k);
        if (!*truth && slot->token == OP_LAND) truth = word_text_append(" 0 %s", op_word_name(OP_NE, KIND_INT32));
        if (!*truth && k <= int(KIND_UNIV64)) continue;
        o->text = word_text_append("%s%s", o->text, truth);
        o->value_kind = KIND_BOOL;
        o->type = kind_type(KIND_BOOL);
    }
    return op_word_routine(slot, left, right);
}

// The truth value of "no value": -1 for zero, 0.0 or a null reference, else 0, always one Bool
// cell. Reals compare with zero; texts, pointers and objects test their 32-bit cell.
Operand* logical_not_routine(OperatorSlot* slot, Operand* o)
{
    operand_value(o);
    int k = operand_kind(o);
    if (real_(k)) o->text = word_text_append("%s%s", o->text, zero_compare_(k, OP_EQ));
    else o->text = word_text_append("%s %s", o->text, op_word_name(slot->token, k <= int(KIND_UNIV64) ? k : int(KIND_INT32)));
    o->kind = slot->token;
    o->value_kind = KIND_BOOL;
    o->type = kind_type(KIND_BOOL);
    return o;
}

Operand* math_float_routine(OperatorSlot* slot, Operand* o)
{
    const char* conversion = operand_convert(kind_type(KIND_FLOAT), o, 1);
    o->text = word_text_append("%s%s %s", o->text, conversion, op_word_name(slot->token, KIND_FLOAT));
    o->kind = slot->token;
    return o;
}

Operand* math_double_routine(OperatorSlot* slot, Operand* o)
{
    const char* conversion = operand_convert(kind_type(KIND_DOUBLE), o, 1);
    o->text = word_text_append("%s%s %s", o->text, conversion, op_word_name(slot->token, KIND_DOUBLE));
    o->kind = slot->token;
    return o;
}

Operand* negate_routine(OperatorSlot* slot, Operand* o)
{
    o->text = word_text_append("%s %s", o->text, op_word_name(TK_UMINUS, operand_kind(o)));
    o->kind = slot->token;
    return o;
}

Operand* size_routine(OperatorSlot*, Operand* o)
{
    const TypeRecord* t = type_record(o->type);
    if (!t || static_cast<std::int32_t>(t->size) < 0) return o;
    o->value[0] = t->size;
    o->value[1] = 0;
    o->kind = TK_LIT_UINT32;
    o->token_flags = TOKEN_CONSTANT;
    o->attributes = ATTR_CONST;
    o->value_kind = KIND_UINT32;
    o->type = kind_type(KIND_UINT32);
    o->flags &= ~OPF_TYPE_ALONE;
    literal_text(o);
    return o;
}

Operand* head_tail_routine(OperatorSlot* slot, Operand* o)
{
    o->text = word_text_append("%s %C", o->text, slot->token == 52 ? PRIM_HEAD : PRIM_TAIL);
    o->state |= 0x3;
    o->kind = slot->token;
    return o;
}

Operand* list_take_routine(OperatorSlot* slot, Operand* o)
{
    if (slot->token == 14 && !operand_has_text(o)) {
        vyn_raise(-138);
        return o;
    }
    o->text = word_text_append("%s %C", o->text, slot->token == 6 ? PRIM_TAKE : PRIM_TAKE_ALL);
    return o;
}

Operand* scope_routine(OperatorSlot*, Operand* o)
{
    o->text = word_text_append("%C %s", PRIM_SCOPE, o->text);
    return o;
}

Operand* unbuilt_unary_routine(OperatorSlot* slot, Operand* o)
{
    vyn_error("operator %'s is not available here", token_kind_name(slot->token));
    return o;
}

}  // namespace vyn
