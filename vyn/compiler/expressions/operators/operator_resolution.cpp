// Binary and unary operations: folding of literal operands, the variant chosen by conversion cost,
// the conversions it asks for, and the call of its routine or operator word.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/types/conversion_table.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/operators/operator_routines.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_letters.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/identifier_tables.h"

namespace vyn {

namespace {

enum : int { TK_ABS = 23, TK_SIN = 209, KIND_ARITH_PSEUDO = 43, KIND_BIT = 1, KIND_DOUBLE_END = 17, ERR_ILLEGAL_OPERAND = -138, ERR_DIVISION_BY_ZERO = -71 };

int type_kind_of_(std::uint32_t type) { return static_cast<int>(type_kind(type_record(type))); }

// The actual type used for matching.
std::uint32_t actual_type_(const Operand* o, bool binary, int op)
{
    bool type_name = o->kind == TK_TY_ID || o->kind == 247;
    bool member_left = op == TK_SCOPE || op == TK_DOT || op == TK_ARROW || op == 148;
    if (type_name && !member_left) return kind_type(30);
    if (!o->type || type_kind_of_(o->type) == KIND_UNDEF) return kind_type(binary ? KIND_INT32 : KIND_UNIV);
    return o->type;
}

const char* op_name_(int token) { return token_kind_name(token); }

// Nothing was parsed for the operand: the token after the operator starts none, or the text ends.
bool operand_missing_(const Operand* o)
{
    if (operand_has_text(o) || (o->state & OPS_STORED) || (o->token_flags & TOKEN_CONSTANT)) return false;
    return (o->flags & OPF_NO_OPERAND) || o->kind == TK_NONE;
}

bool narrow_integer_(int k)
{
    return k == KIND_UINT8 || k == KIND_INT8 || k == KIND_UINT16 || k == KIND_INT16 || k == KIND_UCHAR || k == KIND_CHAR;
}

// The prefix operators computing from their operand's value.
bool value_prefix_(int op) { return op == TK_PLUS || op == TK_MINUS || op == TK_BNOT || op == TK_LNOT || op == TK_ABS || (op >= TK_SIN && op <= TK_SIN + 4); }

void set_result_type_(Operand* left, const Operand* right, std::uint32_t result)
{
    int k = type_kind_of_(result);
    if (k == KIND_RIGHT) {
        left->value_kind = right->value_kind;
        left->type = right->type;
    } else if (k != KIND_LEFT) {
        left->type = result;
        left->value_kind = static_cast<std::uint8_t>(k);
    }
}

void fold_int_text_(Operand* o, std::uint32_t v)
{
    o->value[0] = v;
    o->value[1] = 0;
    o->text = word_text_append("%u", v);
    o->name = o->text;
}

void fold_real_(Operand* left, const Operand* right, long double v)
{
    bool dbl = left->kind == TK_LIT_DOUBLE || right->kind == TK_LIT_DOUBLE;
    if (dbl) {
        double d = static_cast<double>(v);
        std::memcpy(left->value, &d, 8);
        left->kind = TK_LIT_DOUBLE;
        left->type = kind_type(KIND_DOUBLE);
        left->value_kind = KIND_DOUBLE;
        left->text = word_text_append("%u %u", left->value[1], left->value[0]);
    } else {
        float f = static_cast<float>(v);
        std::memcpy(&left->value[0], &f, 4);
        left->value[1] = 0;
        left->kind = TK_LIT_FLOAT;
        left->type = kind_type(KIND_FLOAT);
        left->value_kind = KIND_FLOAT;
        left->text = word_text_append("%u", left->value[0]);
    }
    left->token_flags &= ~TOKEN_CONSTANT;
    left->name = left->text;
}

// The kind a folded operation on two integer constants yields: the left's for shifts, else the
// common kind of the two (the left's when they have none of 32 bits or less).
int folded_kind_(int op, int left, int right)
{
    if (op == TK_SHR || op == TK_SHL) return left;
    int k = conversion_entry(left, right).operation;
    return k >= KIND_BIT && k <= int(KIND_BOOL) && k != int(KIND_UINT64) && k != int(KIND_INT64) ? k : left;
}

bool signed_narrow_(int k) { return k == KIND_INT8 || k == KIND_CHAR || k == KIND_INT16; }

// An integer constant's value as the run-time word reads it: a folded narrow value may hold bits
// above its width, which a conversion to the kind computed in (or a widening) drops.
std::uint32_t fold_input_(const Operand* o, int common, bool widen)
{
    int k = operand_kind(o);
    return k != common || widen ? kind_cell_value(o->value[0], k) : o->value[0];
}

long double real_of_(const Operand* o)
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
    std::uint32_t cell = kind_cell_value(o->value[0], operand_kind(o));
    if (o->kind == TK_LIT_UINT32) return cell;
    return static_cast<std::int32_t>(cell);
}

// The pseudo type "any arithmetic type" stands for an arithmetic actual type as Left and Right
// stand for theirs: an exact match, so that a script variant that needs a conversion does not
// win over the built-in arithmetic on plain numbers.
std::uint32_t arith_formal_(std::uint32_t formal, std::uint32_t actual)
{
    int k = type_kind_of_(actual);
    bool number = k >= KIND_BIT && k <= KIND_DOUBLE_END && k != KIND_UNIV;
    return type_kind_of_(formal) == KIND_ARITH_PSEUDO && number ? actual : formal;
}

// A text is no pointer to step through: "4" + 3 takes the common kind of text and number (a
// concatenation), 3 + "4" that of number and text (a sum), never the pointer words.
bool text_as_pointer_(const OperatorVariant* v, std::uint32_t actual_left, std::uint32_t actual_right)
{
    if (!(v->flags & VAR_BUILT_IN)) return false;
    bool plus = v->handler.binary == pointer_plus_routine;
    if (!plus && v->handler.binary != plus_pointer_routine) return false;
    int k = type_kind_of_(plus ? actual_left : actual_right);
    return k == KIND_CSTRING || k == KIND_STRING;
}

// After a word routine: its operator word (the text's last word) exists, or the operation is
// refused as one without a variant ("4" - 3 would need a text subtraction).
bool last_word_known_(const char* text)
{
    if (!text) return true;
    const char* last = std::strrchr(text, ' ');
    last = last ? last + 1 : text;
    if (!*last || static_cast<unsigned char>(*last) < 32) return true;   // a coded primitive
    return word_lookup(last) != nullptr;
}

bool operator_word_known_(const OperatorVariant* v, const Operand* result)
{
    auto h = v->handler.binary;
    bool word = h == op_word_routine || h == pointer_plus_routine || h == plus_pointer_routine || h == shift_count_routine;
    return !(v->flags & VAR_BUILT_IN) || !word || last_word_known_(result->text);
}

// The same after a unary word routine ("-" of a text has no word). A file, task or function
// handle has an integer's cell, and so would find an integer's word, but is no number.
bool unary_word_known_(const OperatorVariant* v, const Operand* result)
{
    auto h = v->handler.unary;
    bool word = h == unary_word_routine || h == negate_routine;
    if (!(v->flags & VAR_BUILT_IN) || !word) return true;
    return operand_kind(result) <= int(KIND_UNIV64) && last_word_known_(result->text);
}

// A class's operator serves operands of that class: their class (the one a member was found in,
// the class of their word) or type is the class or derives from it.
bool belongs_to_(const Operand* o, std::uint32_t cls)
{
    for (std::uint32_t t : {o->cls, o->word ? o->word->owner : 0u, o->type})
        if (t && (same_type(t, cls) || derives_from(cls, t))) return true;
    return false;
}

// Variant cost; negative when the variant is no candidate. The actual types are the operands'
// (actual_type_), the same for every variant.
double binary_cost_(const OperatorVariant* v, const OperatorSlot* slot, const Operand* left, const Operand* right,
                    std::uint32_t actual_left, std::uint32_t actual_right)
{
    if (text_as_pointer_(v, actual_left, actual_right)) return -1;
    if (v->cls && !belongs_to_(left, v->cls) && !belongs_to_(right, v->cls)) return -1;
    std::uint32_t formal_left = v->left, formal_right = v->right;
    int lk = type_kind_of_(formal_left), rk = type_kind_of_(formal_right);
    if (lk == KIND_LEFT) formal_left = actual_left;
    if (((v->flags & VAR_CVT_TO_RIGHT) && lk != KIND_UNIV) || lk == KIND_RIGHT) formal_left = actual_left = actual_right;
    if (((v->flags & VAR_CVT_TO_LEFT) && rk != KIND_UNIV) || rk == KIND_LEFT) formal_right = actual_right = actual_left;
    else if (rk == KIND_RIGHT) formal_right = actual_right;
    formal_left = arith_formal_(formal_left, actual_left);
    formal_right = arith_formal_(formal_right, actual_right);
    MatchCounters m{};
    std::uint32_t w = argument_compatibility(&m, formal_left, actual_left, left->attributes, 0);
    if (static_cast<std::int32_t>(w) < 0) return -1;
    std::uint32_t r = argument_compatibility(&m, formal_right, actual_right, right->attributes, 0);
    if (static_cast<std::int32_t>(r) < 0) return -1;
    w &= ~0x8421u;
    r &= ~0x8421u;
    double cost = static_cast<double>(w > r ? w : r) + 0.5 * (m.raw + m.same_size) + 2.0 * m.untyped + 1.5 * m.conversions +
                  0.1 * m.const_mismatches + m.compatible;
    if ((slot->level_flags & LVL_SCRIPT) && (v->flags & VAR_BUILT_IN)) cost += 0.25;
    return cost;
}

/*
================
ChoiceMemo

The variants earlier binary operations chose when both operands were of built-in number types.
binary_cost_ then reads nothing of the operands but those two types and their raw and const
bits (a member's class counts in a slot a script added to: named operands are not memoized),
and nothing of the slot but its variants and whether a script added to it; the number
records and the variants' formal types do not change. Every change of a variant list or of a
slot's flags bumps the operator table's generation (routine sets change no variant's cost).
================
*/
struct ChoiceMemo {
    const OperatorVariant* variants = nullptr;   // the slot's list; none: empty entry
    std::uint32_t          left = 0, right = 0;  // actual types
    std::uint32_t          bits = 0;             // raw and const bits of both operands, the script flag
    std::uint32_t          generation = 0;
    const OperatorVariant* best = nullptr;
};

ChoiceMemo g_choices_[64];

bool built_in_number_(std::uint32_t type)
{
    int k = type_kind_of_(type);
    return number_kind(k) && type == kind_type(k);
}

// The memo's entry for the operation, nullptr when its types are not memoized; *key the key.
ChoiceMemo* choice_entry_(const OperatorSlot* slot, const Operand* left, const Operand* right, std::uint32_t actual_left,
                          std::uint32_t actual_right, ChoiceMemo& key)
{
    if (!slot->variants || !built_in_number_(actual_left) || !built_in_number_(actual_right)) return nullptr;
    if ((slot->level_flags & LVL_SCRIPT) && (left->cls || right->cls || left->word || right->word)) return nullptr;
    constexpr std::uint32_t counted = ELEM_RAW | ELEM_CONST;
    key.variants = slot->variants;
    key.left = actual_left;
    key.right = actual_right;
    key.bits = (left->attributes & counted) | (right->attributes & counted) << 12 | ((slot->level_flags & LVL_SCRIPT) ? 1u << 31 : 0);
    key.generation = operator_table_generation();
    std::uint32_t h = reinterpret_cast<std::uintptr_t>(key.variants) >> 5 ^ actual_left >> 3 ^ actual_right >> 1 ^ key.bits;
    return &g_choices_[(h ^ h >> 7) % (sizeof g_choices_ / sizeof g_choices_[0])];
}

bool same_key_(const ChoiceMemo& a, const ChoiceMemo& b)
{
    return a.variants == b.variants && a.left == b.left && a.right == b.right && a.bits == b.bits && a.generation == b.generation;
}

double unary_cost_(const OperatorVariant* v, const OperatorSlot* slot, const Operand* o)
{
    if (v->cls && !belongs_to_(o, v->cls)) return -1;
    std::uint32_t actual = actual_type_(o, false, 0);
    std::uint32_t formal = (v->flags & (VAR_CVT_TO_LEFT | VAR_CVT_TO_RIGHT)) ? actual : v->left;
    if (type_kind_of_(formal) == KIND_LEFT) formal = actual;
    formal = arith_formal_(formal, actual);
    MatchCounters m{};
    std::uint32_t e = argument_compatibility(&m, formal, actual, o->attributes, 0);
    if (static_cast<std::int32_t>(e) < 0) return -1;
    e &= ~0x8421u;
    double cost = static_cast<double>(e) + 4.0 * m.untyped + 3.0 * m.conversions + 2.0 * m.compatible + 0.2 * m.const_mismatches + m.raw +
                  m.same_size;
    if ((slot->level_flags & LVL_SCRIPT) && (v->flags & VAR_BUILT_IN)) cost += 0.25;
    return cost;
}

const char* word_name_(std::uint32_t function)
{
    const auto* w = reinterpret_cast<const WordRecord*>(function);
    return w ? word_name(w) : "";
}

// A defined assignment or increment operator that gives a value: the value is stored into the
// target (an operator that gives nothing is called on the target's value).
bool stores_through_(const OperatorSlot* slot, const OperatorVariant* v)
{
    return slot->assign_mark && !(v->flags & VAR_BUILT_IN) && type_kind_of_(v->result) != KIND_VOID;
}

// The call of such an operator on the target's value (on top, the first argument) after the
// other operand's text, its result stored into the target (in address form) as `=` stores it.
// The target then stands for its new value. False after the report of a store refused.
bool store_result_(Operand* target, const char* operand_text, const OperatorVariant* v)
{
    if (const char* local = local_value_address(target)) target->text = local;
    const char* address = target->text;
    Operand value = *target;
    operand_fetch(&value);
    Operand result;
    operand_clear(&result);
    result.text = *operand_text ? word_text_append("%s %s %s", operand_text, value.text, word_name_(v->handler.function))
                                : word_text_append("%s %s", value.text, word_name_(v->handler.function));
    result.type = v->result;
    result.value_kind = static_cast<std::uint8_t>(type_kind_of_(v->result));
    const char* conversion;
    std::uint32_t store = store_choice(operand_type(target), &result, &conversion);
    if (!store) return false;
    target->text = word_text_append("%s%s %s %C", result.text, conversion, address, store);
    target->text2 = address;
    target->state = (target->state & ~OPS_ADDRESS) | OPS_STORED;
    return true;
}

void drop_marks_(Operand* result, const Operand* left, const Operand* right, std::uint16_t flags)
{
    if (flags & VAR_DROP) {
        if (!((left->flags | (right ? right->flags : 0)) & (OPF_DROP | OPF_NO_DROP))) expression_drop_pending();
        result->flags |= OPF_DROP;
    }
    if (flags & VAR_NO_DROP) result->flags |= OPF_NO_DROP;
}

}  // namespace

bool fold_binary(int op, Operand* right, Operand* left)
{
    bool ints = is_int_constant(left) && is_int_constant(right);
    bool reals = (is_real_literal(left) || is_int_constant(left)) && (is_real_literal(right) || is_int_constant(right)) &&
                 (is_real_literal(left) || is_real_literal(right));
    if (ints) {
        // The kind the run-time word computes in: the left's for shifts, else the common kind of
        // both (an unsigned one compares, divides and shifts unsigned).
        int lk = operand_kind(left), rk = operand_kind(right);
        int common = folded_kind_(op, lk, rk);
        bool shift = op == TK_SHR || op == TK_SHL;
        if (shift && signed_narrow_(lk)) common = KIND_INT32;   // widened before the shift
        // Two signed narrow operands of one kind compare and divide sign-extended.
        bool widen = lk == rk && signed_narrow_(lk) && ((op >= TK_GT && op <= TK_LT) || op == TK_SLASH || op == TK_PERCENT);
        std::uint32_t ua = fold_input_(left, common, widen), ub = fold_input_(right, shift ? int(KIND_UINT32) : common, widen);
        std::int32_t a = static_cast<std::int32_t>(ua), b = static_cast<std::int32_t>(ub);
        bool u = sign_letter(common) == 'u';
        std::uint32_t v;
        bool boolean = false;
        switch (op) {
        case TK_GT: v = (u ? ua > ub : a > b) ? ~0u : 0; boolean = true; break;
        case TK_GE: v = (u ? ua >= ub : a >= b) ? ~0u : 0; boolean = true; break;
        case TK_EQ: v = a == b ? ~0u : 0; boolean = true; break;
        case TK_NE: v = a != b ? ~0u : 0; boolean = true; break;
        case TK_LE: v = (u ? ua <= ub : a <= b) ? ~0u : 0; boolean = true; break;
        case TK_LT: v = (u ? ua < ub : a < b) ? ~0u : 0; boolean = true; break;
        case TK_PLUS: v = ua + ub; break;
        case TK_MINUS: v = ua - ub; break;
        case TK_STAR_OP: v = ua * ub; break;
        case TK_SLASH:
        case TK_PERCENT:
            // INT_MIN / -1 overflows: the run-time word traps it as a division by zero.
            // A catch function that took the error leaves 0: the division is not compiled to
            // fail again when it runs.
            if (b == 0 || (!u && a == INT32_MIN && b == -1)) v = (vyn_raise(ERR_DIVISION_BY_ZERO), 0);
            else if (u) v = op == TK_SLASH ? ua / ub : ua % ub;
            else v = static_cast<std::uint32_t>(op == TK_SLASH ? a / b : a % b);
            break;
        case TK_SHR: v = u ? ua >> (ub & 31) : static_cast<std::uint32_t>(a >> (ub & 31)); break;
        case TK_SHL: v = ua << (ub & 31); break;
        case TK_BOR: v = ua | ub; break;
        case TK_BAND: v = ua & ub; break;
        case TK_BXOR: v = ua ^ ub; break;
        case TK_LOR: v = (a || b) ? ~0u : 0; boolean = true; break;
        case TK_LAND: v = (a && b) ? ~0u : 0; boolean = true; break;
        default: right->token_flags &= ~TOKEN_CONSTANT; return false;
        }
        if (boolean) {
            left->value_kind = KIND_BOOL;
            left->type = kind_type(KIND_BOOL);
        } else if (common != operand_kind(left)) {
            left->value_kind = static_cast<std::uint8_t>(common);
            left->type = kind_type(common);
            if (common == KIND_UINT32 || common == KIND_INT32) left->kind = common == KIND_UINT32 ? TK_LIT_UINT32 : TK_LIT_INT32;
        }
        fold_int_text_(left, v);
        return true;
    }
    if (reals && (op == TK_PLUS || op == TK_MINUS || op == TK_STAR_OP || op == TK_SLASH)) {
        long double a = real_of_(left), b = real_of_(right);
        if (op == TK_SLASH && b == 0) {
            vyn_raise(ERR_DIVISION_BY_ZERO);   // taken: 0, as for integers
            fold_real_(left, right, 0);
            return true;
        }
        fold_real_(left, right, op == TK_PLUS ? a + b : op == TK_MINUS ? a - b : op == TK_STAR_OP ? a * b : a / b);
        return true;
    }
    right->token_flags &= ~TOKEN_CONSTANT;
    return false;
}

bool fold_unary(int op, Operand* o)
{
    if (is_int_constant(o)) {
        std::int32_t a = static_cast<std::int32_t>(o->value[0]);
        switch (op) {
        case TK_MINUS: o->value[0] = static_cast<std::uint32_t>(0u - o->value[0]); break;
        case TK_BNOT:
            // A signed narrow value is complemented as the Int32 its run-time word widens it to;
            // the complement of any narrow value fills the cell: an Int32.
            if (int k = operand_kind(o); narrow_integer_(k)) {
                o->value[0] = ~(signed_narrow_(k) ? kind_cell_value(o->value[0], k) : o->value[0]);
                o->value_kind = KIND_INT32;
                o->type = kind_type(KIND_INT32);
                o->kind = TK_LIT_INT32;
            } else {
                o->value[0] = ~o->value[0];
            }
            break;
        case TK_LNOT:
            if (!operand_has_text(o) && (expr_state().flags & EX_CONDITION)) return false;
            o->value[0] = a == 0 ? 1 : 0;
            o->value_kind = KIND_BOOL;
            o->type = kind_type(KIND_BOOL);
            break;
        default: o->token_flags &= ~TOKEN_CONSTANT; return false;
        }
        o->text = word_text_append("%d", static_cast<int>(o->value[0]));
        o->name = o->text;
        return true;
    }
    if (op == TK_MINUS && o->kind == TK_LIT_FLOAT) {
        o->value[0] ^= 0x80000000u;
        o->text = word_text_append("%u", o->value[0]);
        o->name = o->text;
        return true;
    }
    if (op == TK_MINUS && o->kind == TK_LIT_DOUBLE) {
        o->value[1] ^= 0x80000000u;
        o->text = word_text_append("%u %u", o->value[1], o->value[0]);
        o->name = o->text;
        return true;
    }
    o->token_flags &= ~TOKEN_CONSTANT;
    return false;
}

Operand* binary_operation(OperatorSlot* slot, Operand* left, Operand* right)
{
    int op = slot->token;
    // conf5: a type name alone compared with == or != is a Type value, as typeof gives one.
    if (op == 3 || op == 4)
        for (Operand* o : {left, right}) type_name_as_value(o);
    // A range is an operand only as the right side of 'in': anywhere else its text would leave both
    // bounds on the stack (a loop's condition would grow the stack at each test).
    if (left->kind == TK_RANGE || (right->kind == TK_RANGE && op != TK_IN)) {
        vyn_fail(-158, "..");
        return left;
    }
    // A function named alone as an operand of a computing operator is called for its value, as a
    // store calls it: a word that leaves nothing is then refused instead of taking a cell it never
    // pushed. Stores and comparisons keep their own rules.
    if (op != 3 && op != 4 && !slot->assign_mark)
        for (Operand* o : {left, right})
            if (o->kind == TK_FNC_ID && !o->type && !(o->state & OPS_CALLED) &&
                !(o->flags & (OPF_CALL_WRITTEN | OPF_ADDRESS_TAKEN)) && !call_named_alone(o))
                return left;
    // After a report a catch function took, the right operand goes on in the left's record: the
    // right one is the caller's local, gone once the caller returns.
    if (!operand_has_text(left) && !(left->state & OPS_STORED)) {
        vyn_raise(ERR_ILLEGAL_OPERAND);
        if (right != left) *left = *right;
        return left;
    }
    if (!operand_has_text(right) && !(right->state & OPS_STORED)) {
        vyn_raise(ERR_ILLEGAL_OPERAND);
        // A target kept as its address (`d += ;`) goes on as its value: the statement drops a
        // value of the target's kind.
        if (left->state & OPS_ADDRESS) operand_value(left);
        return left;
    }
    bool folded = !(slot->level_flags & LVL_SCRIPT) && !slot->assign_mark && fold_binary(op, right, left);
    if (!folded) {
        const OperatorVariant* best = nullptr;
        double best_cost = 2147483648.0;
        std::uint32_t actual_left = actual_type_(left, true, op), actual_right = actual_type_(right, true, op);
        ChoiceMemo key;
        ChoiceMemo* memo = choice_entry_(slot, left, right, actual_left, actual_right, key);
        if (memo && same_key_(*memo, key)) best = memo->best;
        for (const OperatorVariant* v = best ? nullptr : slot->variants; v; v = v->next) {
            double cost = binary_cost_(v, slot, left, right, actual_left, actual_right);
            if (cost < 0 || cost >= best_cost) continue;
            best = v;
            best_cost = cost;
            if (cost == 0) break;
        }
        if (memo && best) {
            *memo = key;
            memo->best = best;
        }
        if (!best) {
            if (!right->type) right->type = kind_type(KIND_UNDEF);
            std::uint32_t lt = actual_type_(left, true, op), rt = actual_type_(right, true, op);
            if (op == TK_LT && left->name && *left->name)
                vyn_error("undefined template function %'s or incorrect binary operation \"<\" for types %'T and %'T", left->name, lt, rt);
            else if (op > 255)
                vyn_error("incorrect binary operation for types %'T and %'T", lt, rt);
            else
                vyn_error("incorrect binary operation %'s for types %'T and %'T", op_name_(op), lt, rt);
            return left;
        }
        // A built-in variant chosen in a slot a script added to folds literals as well.
        if ((best->flags & VAR_BUILT_IN) && (slot->level_flags & LVL_SCRIPT) && !slot->assign_mark && fold_binary(op, right, left)) {
            left->flags &= ~OPF_CALL_VALUE;
            return left;
        }
        // The types as written, for a report after the conversions.
        std::uint32_t written_left = actual_left, written_right = actual_right;
        if (!(best->flags & VAR_NO_AUTO)) {
            if (best->flags & VAR_CVT_TO_LEFT) {
                right->text = word_text_append("%s%s", right->text, operand_convert(left->type ? left->type : kind_type(operand_kind(left)), right, 1));
            } else if (best->flags & VAR_CVT_TO_RIGHT) {
                left->text = word_text_append("%s%s", left->text, operand_convert(right->type ? right->type : kind_type(operand_kind(right)), left, 1));
            } else if ((best->flags & VAR_CVT_SYMM) || ((slot->level_flags & LVL_COMMON) && (best->flags & VAR_BUILT_IN))) {
                // The slot's common kind serves its built-in variants only. || and && test each
                // operand on its own: operands of no common kind (an object and a number) stay.
                int lk = operand_kind(left), rk = operand_kind(right);
                bool alone = (slot->level_flags & LVL_BOOLEAN) && conversion_entry(lk, rk).operation == OPERATION_NONE;
                int common = alone ? int(OPERATION_NONE) : operation_kind(lk, rk);
                if (common != 45) {
                    std::uint32_t t = kind_type(common);
                    if (operand_kind(left) != common) left->text = word_text_append("%s%s", left->text, operand_convert(t, left, 1));
                    if (operand_kind(right) != common) right->text = word_text_append("%s%s", right->text, operand_convert(t, right, 1));
                }
            }
            bool store_through = stores_through_(slot, best);
            if ((best->flags & VAR_LEFT_ADDRESS) || store_through) operand_address(left);
            else operand_value(left);
            if (best->flags & VAR_RIGHT_ADDRESS) operand_address(right);
            else operand_value(right);
        }
        std::uint32_t result_type = best->result;
        if (best->flags & VAR_BUILT_IN) {
            left = best->handler.binary(slot, left, right);
            if (!operator_word_known_(best, left)) {
                vyn_error("incorrect binary operation %'s for types %'T and %'T", op_name_(op), written_left, written_right);
                return left;
            }
        } else {
            const char* w = word_name_(best->handler.function);
            if (slot->level_flags & (LVL_LEFT | LVL_NOASSOC)) {
                left->text = word_text_append("%s %s %s", right->text, left->text, w);
            } else if (stores_through_(slot, best)) {
                if (!store_result_(left, right->text, best)) return left;
                right->token_flags &= ~0x8u;
            } else if (slot->assign_mark) {
                // An operator that gives nothing works on the target's value (an object) itself.
                left->text = word_text_append("%s %s %s", right->text, left->text, w);
                left->value_kind = KIND_VOID;
                left->type = kind_type(KIND_VOID);
            } else {
                left->text = word_text_append("%s %s %s", left->text, right->text, w);
            }
            left->kind = op > 255 ? TK_OP_ID : op;
        }
        drop_marks_(left, left, right, best->flags);
        if (slot->assign_mark) return left;
        if (!(best->flags & VAR_NO_AUTO)) set_result_type_(left, right, result_type);
        if (right->token_flags & TOKEN_CONSTANT) {
            right->token_flags &= ~TOKEN_CONSTANT;
            right->attributes &= ~ATTR_CONST;
        }
    }
    if (!folded) {
        left->auxiliary = right->auxiliary;
        left->name = right->name;
        left->state = right->state;
        left->token_flags = right->token_flags;
        left->attributes = right->attributes;
        left->flags = right->flags | (left->flags & OPF_CTOR_ARGS);
    }
    left->flags &= ~OPF_CALL_VALUE;
    return left;
}

Operand* unary_operation(OperatorSlot* slot, Operand* o)
{
    int op = slot->token;
    // A value operator with nothing after it (`!)`, `~;`) is refused, as a binary one is: its word
    // would take a cell nothing pushed.
    if (value_prefix_(op) && !(slot->level_flags & LVL_SCRIPT) && operand_missing_(o)) {
        vyn_raise(ERR_ILLEGAL_OPERAND);
        return o;
    }
    if (!(slot->level_flags & LVL_SCRIPT) && !slot->assign_mark && fold_unary(op, o)) return o;
    const OperatorVariant* best = nullptr;
    double best_cost = 2147483648.0;
    for (const OperatorVariant* v = slot->variants; v; v = v->next) {
        double cost = unary_cost_(v, slot, o);
        if (cost < 0 || cost >= best_cost) continue;
        best = v;
        best_cost = cost;
        if (cost == 0) break;
    }
    if (!best) {
        if (o->flags & OPF_CALL_WRITTEN) return o;
        if (!o->type) o->type = kind_type(KIND_UNDEF);
        if (op > 255) vyn_error("incorrect unary operation for type %'T", o->type);
        else vyn_error("incorrect unary operation %'s for type %'T", op_name_(op), o->type);
        return o;
    }
    bool store_through = stores_through_(slot, best);
    if (!(best->flags & VAR_NO_AUTO)) {
        if ((best->flags & VAR_LEFT_ADDRESS) || store_through) operand_address(o);
        else operand_value(o);
    }
    if (best->flags & VAR_BUILT_IN) {
        // As for binary operators: a built-in variant folds a literal after the choice.
        if ((slot->level_flags & LVL_SCRIPT) && !slot->assign_mark && fold_unary(op, o)) return o;
        std::uint32_t written = o->type ? o->type : kind_type(KIND_UNDEF);
        o = best->handler.unary(slot, o);
        if (!unary_word_known_(best, o)) {
            vyn_error("incorrect unary operation %'s for type %'T", op_name_(op), written);
            return o;
        }
    } else {
        const char* w = word_name_(best->handler.function);
        if (store_through) {
            if (!store_result_(o, "", best)) return o;
            o->token_flags &= ~0x8u;
        } else if (slot->assign_mark) {
            // Read without its fetch (the operator level takes addresses): the target's value.
            operand_address(o);
            if (const char* address = local_value_address(o)) o->text = address;
            operand_fetch(o);
            o->text = word_text_append("%s %s", o->text, w);
            o->value_kind = KIND_VOID;
            o->type = kind_type(KIND_VOID);
        } else {
            o->text = word_text_append("%s %s", o->text, w);
        }
        o->kind = op > 255 ? TK_OP_ID : op;
        if (o->word) o->word->flags |= 0x400;
        // The operator's value is computed at run time: a literal operand is one no more.
        o->token_flags &= ~TOKEN_CONSTANT;
        o->attributes &= ~ATTR_CONST;
    }
    drop_marks_(o, o, nullptr, best->flags);
    if (!(best->flags & VAR_NO_AUTO)) {
        int k = type_kind_of_(best->result);
        // The complement of an integer is a number of its operand's type, as a folded one is
        // (a 64-bit one leaves two cells a one-cell result type would split); the narrow kinds'
        // complement fills the 32-bit cell: an Int32.
        int ok = operand_kind(o);
        bool complement = op == TK_BNOT && (best->flags & VAR_BUILT_IN);
        bool keeps_type = complement && (ok == KIND_INT64 || ok == KIND_UINT64 || ok == KIND_UNIV64 || ok == KIND_INT32 || ok == KIND_UINT32);
        if (complement && narrow_integer_(ok)) {
            o->type = kind_type(KIND_INT32);
            o->value_kind = KIND_INT32;
        } else if (!keeps_type &&
            ((best->flags & VAR_PSEUDO_RESULT) || (k != KIND_RIGHT && k != KIND_LEFT && k != KIND_UNDEF && k != KIND_UNIV))) {
            o->type = best->result;
            o->value_kind = static_cast<std::uint8_t>(k);
        }
        o->state &= ~OPS_ADDRESS;
    }
    return o;
}

}  // namespace vyn
