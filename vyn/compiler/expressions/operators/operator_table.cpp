/*
 * Keeps the precedence table of expression operators: levels sorted from the highest number down,
 * their slots keyed by token, and on the slots linked lists of typed variants that carry the
 * routines. vyExprInit copies the constant levels into a working array and hangs the variants of
 * the entry tables on it; until then the level count is 0 and lookups find nothing. add_operator
 * joins or creates slots and moves the table to the heap when it first needs a new level. Lookups,
 * additions and routine setters share g_operator_levels, so a slot pointer goes stale once levels
 * are moved or freed.
 */
#include "vyn/compiler/expressions/operators/operator_table.h"

#include <algorithm>
#include <cstring>

#include "vyn/compiler/expressions/aggregates.h"
#include "vyn/compiler/expressions/operators/operator_routines.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace vyn {

namespace {

// A slot stores its parser-side handler as a plain void pointer, so functions of two signatures
// fit one field. The level's parser tells which one it is: parse_expression levels get BIN, prefix
// and postfix levels get UNA. The constant rows leave the field null and vyExprInit fills it.
void* const BIN = reinterpret_cast<void*>(&binary_operation);
void* const UNA = reinterpret_cast<void*>(&unary_operation);

// One slot of the built-in levels: token kind and level flags.
#define S(token, flags) OperatorSlot{nullptr, token, flags, 0, nullptr}
constexpr std::uint16_t L = LVL_LEFT, R = LVL_RIGHT, N = LVL_NOASSOC, B = LVL_BOOLEAN, D = LVL_NODEREF, C = LVL_COMMON;

// The built-in levels in the table's order (loosest first, equal precedences as they must stay).
const OperatorLevel kLevels[BUILT_IN_LEVELS] = {
    {9000, parse_expression, {S(69, R)}},
    {8800, parse_expression, {S(28, R), S(29, R), S(30, R), S(26, R)}},
    {8600, parse_expression, {S(32, R), S(33, R), S(31, R)}},
    {8600, parse_expression, {S(27, R), S(35, R), S(34, R)}},
    {8400, parse_expression, {S(25, R), S(54, R)}},
    {8200, parse_expression, {S(19, L | B)}},
    {8000, parse_expression, {S(20, L | B)}},
    {7800, parse_expression, {S(15, L | C)}},
    {7400, parse_expression, {S(17, L | C), S(16, L | C)}},
    {7200, parse_expression, {S(4, N), S(3, N), S(45, N), S(46, N)}},
    {7200, parse_expression, {S(1, N), S(2, N), S(5, N), S(6, N)}},
    {7200, parse_expression, {S(43, N), S(44, N), S(47, N), S(48, N)}},
    {7000, parse_expression, {S(51, R)}},
    {7000, parse_expression, {S(14, L), S(13, L)}},
    {7000, parse_expression, {S(24, N)}},
    {6800, parse_expression, {S(8, L | C), S(7, L | C), S(39, L), S(42, L)}},
    {6600, parse_expression, {S(41, L)}},
    {6400, parse_expression, {S(11, L), S(10, L | C), S(9, L | C), S(40, L)}},
    {6200, parse_expression, {S(66, N)}},
    {6000, parse_prefix_level, {S(24, 0)}},
    {5800, parse_prefix_level, {S(209, 0), S(210, 0), S(211, 0), S(212, 0)}},
    {5800, parse_prefix_level, {S(213, 0), S(23, 0)}},
    {5800, parse_prefix_level, {S(16, D)}},
    {5600, parse_prefix_level, {S(7, 0), S(8, 0), S(18, 0), S(21, B)}},
    {5400, parse_expression, {S(148, N)}},
    {5200, parse_prefix_level, {S(148, 0), S(157, 0), S(142, 0), S(130, 0)}},
    {5200, parse_prefix_level, {S(149, 0), S(60, D)}},
    {5000, parse_prefix_level, {S(151, 0), S(128, 0), S(135, 0), S(145, 0)}},
    {4800, parse_prefix_level, {S(112, 0), S(111, 0)}},
    {4600, parse_prefix_level, {S(50, 0)}},
    {4400, parse_prefix_level, {S(49, 0)}},
    {4200, parse_prefix_level, {S(61, 0)}},
    {4000, parse_prefix_level, {S(62, 0), S(193, 0), S(65, 0)}},
    {3800, parse_prefix_level, {S(52, 0), S(53, 0), S(6, 0), S(14, 0)}},
    {3600, parse_prefix_level, {S(56, D), S(57, D)}},
    {3400, parse_prefix_level, {S(9, 0)}},
    {3200, parse_postfix_level, {S(56, 0), S(57, 0)}},
    {3000, parse_expression, {S(63, N | D), S(64, N | D)}},
    {2800, parse_expression, {S(67, L), S(68, L), S(195, L)}},
    {2000, parse_prefix_level, {S(67, 0), S(68, 0)}},
};
#undef S

// The working copy of kLevels. Variants, marks and flags are written here, so the constant rows
// stay clean for the next start. It is static storage and must not reach mem_free or mem_realloc;
// code that grows or frees the table first compares the levels pointer with this array.
OperatorLevel  g_builtin[BUILT_IN_LEVELS];

}  // namespace

// Capacity 0 goes with the static array even while its levels are in use. The first addition that
// needs a level therefore sees count >= capacity and moves to the heap instead of writing past the
// end of g_builtin.
OperatorLevels g_operator_levels{g_builtin, 0, 0};
// Rises when the table is built, released or extended. A value that differs from one noted earlier
// means that slot pointers taken back then may no longer be good. Swapping a routine with the two
// setters at the end leaves it alone, as no slot moves.
std::uint32_t  g_operator_table_generation = 0;

namespace {

OperatorLevels& g_levels = g_operator_levels;

// Built-in variants: token, routine, flags, left, right, result (kinds).
struct BinaryEntry {
    int token;
    BinaryRoutine routine;
    std::uint16_t flags;
    int left, right, result;
};
// The same for one operand. The table of these entries serves the prefix parser; the increment
// operators are registered apart because their tokens have both a prefix and a postfix slot.
struct UnaryEntry {
    int token;
    UnaryRoutine routine;
    std::uint16_t flags;
    int operand, result;
};

// Short names for the kinds in the entry tables. The values go through type_ to
// builtin_type_address, so a bare number here has to agree with the numbering that function
// expects.
enum : int {
    UNIV = 18, ARITH = KIND_ARITH, LEFT = KIND_LEFT, RIGHT = KIND_RIGHT, BOOL = 13, SET = 28, TYPE = 30,
    PTR = 21, ARRAY = 24, STRING = 23, ANY = 31, TEXTF = 34, BINF = 35, U32 = 6, I64 = 9, U64 = 8,
    FLT = 15, DBL = 16, LIST = 32, VOID = 20,
};

// Row order matters: variant_push_ puts a new variant at the head, so a slot's list runs from the
// last row of its token back to the first. For token 7 the list starts with STRING, then ARRAY,
// then SET, and ends with the ARITH, ARITH row. Moving a row changes the order in which a walk of
// the list meets the variants. Tokens must have a parse_expression slot in kLevels, or vyExprInit
// fails.
const BinaryEntry kBinary[] = {
    {69, sequence_routine, 0x8080, UNIV, UNIV, RIGHT},
    {19, logical_word_routine, 0x8010, LEFT, RIGHT, BOOL},
    {20, logical_word_routine, 0x8010, LEFT, RIGHT, BOOL},
    {15, op_word_routine, 0x8010, ARITH, ARITH, LEFT}, {15, op_word_routine, 0x8000, SET, SET, LEFT},
    {16, op_word_routine, 0x8010, ARITH, ARITH, LEFT}, {16, op_word_routine, 0x8000, SET, SET, LEFT},
    {17, op_word_routine, 0x8010, ARITH, ARITH, LEFT},
    {1, op_word_routine, 0x8010, ARITH, ARITH, BOOL}, {2, op_word_routine, 0x8010, ARITH, ARITH, BOOL},
    {6, op_word_routine, 0x8010, ARITH, ARITH, BOOL},
    {3, op_word_routine, 0x8010, UNIV, UNIV, BOOL}, {3, op_word_routine, 0x8010, TYPE, TYPE, BOOL},
    {4, op_word_routine, 0x8010, UNIV, UNIV, BOOL}, {5, op_word_routine, 0x8010, UNIV, UNIV, BOOL},
    {45, op_word_routine, 0x8010, UNIV, UNIV, BOOL}, {46, op_word_routine, 0x8010, UNIV, UNIV, BOOL},
    {47, op_word_routine, 0x8010, UNIV, UNIV, BOOL},
    {43, op_word_routine, 0x8000, UNIV, UNIV, BOOL}, {44, op_word_routine, 0x8000, UNIV, UNIV, BOOL},
    {48, op_word_routine, 0x8000, UNIV, UNIV, BOOL},
    {24, membership_routine, 0x8000, UNIV, UNIV, BOOL},
    {51, pair_routine, 0x8080, UNIV, UNIV, UNIV},
    {66, range_routine, 0x8010, UNIV, UNIV, LEFT},
    {13, file_read_routine, 0x8009, ANY, RIGHT, ANY}, {13, file_read_routine, 0x8009, TEXTF, RIGHT, TEXTF},
    {13, file_read_routine, 0x8009, BINF, RIGHT, BINF}, {13, file_read_routine, 0x8009, STRING, RIGHT, STRING},
    {13, shift_count_routine, 0x8000, ARITH, RIGHT, LEFT},
    {14, file_write_routine, 0x8001, ANY, RIGHT, ANY}, {14, file_write_routine, 0x8001, TEXTF, RIGHT, TEXTF},
    {14, file_write_routine, 0x8001, BINF, RIGHT, BINF}, {14, file_write_routine, 0x8001, STRING, RIGHT, STRING},
    {14, shift_count_routine, 0x8000, ARITH, RIGHT, LEFT},
#define PLUS_MINUS(t)                                                                                   \
    {t, op_word_routine, 0x8010, ARITH, ARITH, LEFT}, {t, op_word_routine, 0x8010, UNIV, ARITH, LEFT},  \
    {t, op_word_routine, 0x8010, ARITH, UNIV, LEFT}, {t, op_word_routine, 0x8010, UNIV, UNIV, LEFT},    \
    {t, pointer_plus_routine, 0x8000, PTR, ARITH, LEFT}, {t, pointer_plus_routine, 0x8000, TYPE, ARITH, LEFT}, \
    {t, plus_pointer_routine, 0x8000, ARITH, PTR, RIGHT}, {t, plus_pointer_routine, 0x8000, ARITH, TYPE, RIGHT}, \
    {t, op_word_routine, 0x8000, SET, SET, SET}
    PLUS_MINUS(7), PLUS_MINUS(8),
#undef PLUS_MINUS
    {7, op_word_routine, 0x8000, ARRAY, ARRAY, ARRAY}, {7, op_word_routine, 0x8000, STRING, STRING, STRING},
    {9, op_word_routine, 0x8010, ARITH, ARITH, LEFT},
    {10, op_word_routine, 0x8010, ARITH, ARITH, LEFT}, {10, op_word_routine, 0x8020, U32, LEFT, LEFT},
    {11, op_word_routine, 0x8010, ARITH, ARITH, LEFT}, {11, op_word_routine, 0x8020, U32, LEFT, LEFT},
    {39, op_word_routine, 0x8000, UNIV, UNIV, LEFT}, {42, op_word_routine, 0x8000, UNIV, UNIV, LEFT},
    {41, op_word_routine, 0x8000, UNIV, UNIV, LEFT}, {40, op_word_routine, 0x8000, UNIV, UNIV, LEFT},
    {148, univ_pair_routine, 0x8080, UNIV, UNIV, UNIV},
    {64, unbuilt_binary_routine, 0x8000, UNIV, UNIV, BOOL}, {63, unbuilt_binary_routine, 0x8000, UNIV, UNIV, BOOL},
    {67, unbuilt_binary_routine, 0x8080, UNIV, UNIV, UNIV}, {68, unbuilt_binary_routine, 0x8080, UNIV, UNIV, UNIV},
    {195, unbuilt_binary_routine, 0x8080, UNIV, UNIV, UNIV},
};

// Assignment operators: token, left, right.
const int kAssign[][3] = {
    {28, ARITH, ARITH}, {29, ARITH, ARITH}, {30, ARITH, ARITH}, {35, ARITH, ARITH}, {34, ARITH, ARITH},
    {32, ARITH, ARITH}, {33, ARITH, ARITH}, {31, ARITH, ARITH},
    {26, UNIV, ARITH}, {26, ARRAY, ARRAY}, {26, STRING, STRING}, {27, UNIV, ARITH},
    {25, UNIV, UNIV}, {54, UNIV, UNIV},
};

// Rows with unbuilt_unary_routine hold the place of an operator: types and flags are set now, and
// prefix_routine_set later swaps in the real routine. MATH gives a token five variants: Float and
// Double operands take the plain word, the two 64-bit integer kinds are converted to Double, and
// the ARITH row converts to Float. Being pushed first, that ARITH row ends up last in the list.
const UnaryEntry kPrefix[] = {
    {21, logical_not_routine, 0x8080, UNIV, BOOL}, {18, unary_word_routine, 0x8000, UNIV, BOOL},
    {23, unary_word_routine, 0x8000, UNIV, LEFT},
    {149, unbuilt_unary_routine, 0x8000, UNIV, UNIV}, {49, unbuilt_unary_routine, 0x8000, UNIV, UNIV},
    {112, unbuilt_unary_routine, 0x8000, UNIV, UNIV}, {151, unbuilt_unary_routine, 0x8000, UNIV, UNIV},
    {145, unbuilt_unary_routine, 0x8000, UNIV, UNIV}, {111, unbuilt_unary_routine, 0x8000, UNIV, UNIV},
    {24, no_text_routine, 0x8000, UNIV, UNIV}, {128, no_text_routine, 0x8000, UNIV, UNIV},
    {135, no_text_routine, 0x8000, UNIV, UNIV}, {7, no_text_routine, 0x8000, UNIV, LEFT},
    {8, negate_routine, 0x8000, UNIV, LEFT},
    {50, unbuilt_unary_routine, 0x8000, UNIV, VOID},
#define MATH(t)                                                                                        \
    {t, math_float_routine, 0x8000, ARITH, FLT}, {t, math_double_routine, 0x8000, U64, DBL},           \
    {t, math_double_routine, 0x8000, I64, DBL}, {t, unary_word_routine, 0x8000, DBL, DBL},             \
    {t, unary_word_routine, 0x8000, FLT, FLT}
    MATH(209), MATH(210), MATH(211), MATH(212), MATH(213),
#undef MATH
    {9, unbuilt_unary_routine, 0x8080, UNIV, UNIV}, {16, unbuilt_unary_routine, 0x8080, UNIV, PTR},
    {148, unbuilt_unary_routine, 0x8080, UNIV, UNIV}, {157, unbuilt_unary_routine, 0x8080, UNIV, LEFT},
    {130, unbuilt_unary_routine, 0x8080, UNIV, LEFT}, {142, unbuilt_unary_routine, 0x8080, UNIV, LEFT},
    {62, unbuilt_unary_routine, 0x8080, UNIV, TYPE}, {61, unbuilt_unary_routine, 0x8080, UNIV, STRING},
    {65, unbuilt_unary_routine, 0x8080, UNIV, UNIV},
    {60, unbuilt_unary_routine, 0x80a0, LEFT, BOOL},
    {193, size_routine, 0x8080, UNIV, U32}, {193, size_routine, 0x8080, TYPE, U32},
    {6, list_take_routine, 0x8000, LIST, LIST}, {14, list_take_routine, 0x8000, LIST, LIST},
    {52, head_tail_routine, 0x8200, UNIV, LIST}, {53, head_tail_routine, 0x8200, UNIV, LIST},
    {67, scope_routine, 0x8080, UNIV, UNIV}, {68, unbuilt_unary_routine, 0x8080, UNIV, UNIV},
};

std::uint32_t type_(int kind) { return builtin_type_address(kind); }

// Adds a zeroed variant at the head of the slot's list, with kinds turned into type addresses. A
// negative left or right kind means no such operand and is stored as 0, which is how unary entries
// pass their right side. The handler stays null: the caller sets the union member that matches the
// arity. Returns null when the allocation fails, so callers test it before writing the handler.
OperatorVariant* variant_push_(OperatorSlot* slot, std::uint16_t flags, int arity, int origin, int left, int right, int result)
{
    auto* v = static_cast<OperatorVariant*>(mem_alloc_zero(sizeof(OperatorVariant)));
    if (!v) return nullptr;
    v->flags = flags;
    v->arity = static_cast<std::uint8_t>(arity);
    v->origin = static_cast<std::uint8_t>(origin);
    v->left = left >= 0 ? type_(left) : 0;
    v->right = right >= 0 ? type_(right) : 0;
    v->result = type_(result);
    v->next = slot->variants;
    slot->variants = v;
    return v;
}

// The slot find_level_slot gives a token under one parser when neither a precedence nor flags
// are asked: its first slot in level order. Taken once for all the built-in variants, which
// change no slot's token.
class FirstSlots {
public:
    // Needs the levels copied, counted and sorted beforehand, because it keeps addresses of slots
    // inside them. A later sort or a move to the heap would leave those addresses pointing at
    // other slots or at the old array.
    explicit FirstSlots(LevelParser parser)
    {
        for (int i = 0; i < g_levels.count; ++i) {
            OperatorLevel& l = g_levels.levels[i];
            if (l.parser != parser) continue;
            for (OperatorSlot& s : l.slots) {
                // Slots are filled from the front, so a zero token ends the used part of the
                // level.
                if (!s.token) break;
                // The first slot met wins, which gives the same answer as find_level_slot with
                // nothing asked. Tokens outside 1 to 255 are left to the fallback in find.
                if (s.token > 0 && s.token < kTokens && !first_[s.token]) first_[s.token] = &s;
            }
        }
    }
    OperatorSlot* find(int token, LevelParser parser) const
    {
        // Within the range a null entry is a final answer: the token has no slot under this
        // parser. Beyond it the table is searched directly, and the zero precedence and flags ask
        // for the first match.
        if (token > 0 && token < kTokens) return first_[token];
        int precedence = 0;
        std::uint16_t flags = 0;
        return find_level_slot(token, parser, &precedence, &flags);
    }

private:
    static constexpr int kTokens = 256;
    OperatorSlot* first_[kTokens] = {};
};

// Null means that an entry table names a token which kLevels lacks under that parser. The error is
// reported here and vyExprInit then returns false.
OperatorSlot* slot_or_report_(const FirstSlots& slots, int token, LevelParser parser)
{
    OperatorSlot* slot = slots.find(token, parser);
    if (!slot) vyn_error("vyExprInit: internal error (standard operator not found)");
    return slot;
}

// Stable: levels of equal precedence keep their order, added ones after the built-in ones.
void sort_levels_()
{
    // Larger numbers come first and bind looser. Stability matters because several built-in levels
    // share a number, such as the three at 7200, and lookups return the first match: a level
    // appended at 7200 lands after those three.
    std::stable_sort(g_levels.levels, g_levels.levels + g_levels.count,
                     [](const OperatorLevel& a, const OperatorLevel& b) { return a.precedence > b.precedence; });
}

// Frees the variant lists but not the levels themselves, which may be the static array. Each
// slot's head is advanced before its old head is freed, so the slots end with empty lists.
void free_variants_(OperatorLevel* levels, int count)
{
    for (int i = 0; i < count; ++i)
        for (OperatorSlot& s : levels[i].slots) {
            while (OperatorVariant* v = s.variants) {
                s.variants = v->next;
                mem_free(v);
            }
        }
}

}  // namespace


// Can be called again to start afresh: earlier variants and added operators are dropped first. The
// order is fixed: release, copy, set the count, sort, index the slots, then push variants. Returns
// false as soon as an entry finds no slot, leaving the table partly filled.
bool vyExprInit()
{
    ++g_operator_table_generation;
    // Must come before the copy below, which would overwrite the slots' list heads and lose the
    // old variants. It also points the levels back at g_builtin and sets the count to 0. On the
    // very first call the static slots hold null lists, so there is nothing to free.
    free_operator_levels();
    std::memcpy(g_builtin, kLevels, sizeof g_builtin);
    g_levels.count = BUILT_IN_LEVELS;
    for (OperatorLevel& l : g_builtin)
        for (OperatorSlot& s : l.slots)
            if (s.token) s.handler = l.parser == parse_expression ? BIN : UNA;
    sort_levels_();
    // One index per parser, since a token may stand under several: 14 has an infix slot at 7000
    // and a prefix slot at 3800, and their variants must not mix.
    const FirstSlots binary(parse_expression), prefix(parse_prefix_level), postfix(parse_postfix_level);
    for (const BinaryEntry& e : kBinary) {
        OperatorSlot* s = slot_or_report_(binary, e.token, parse_expression);
        if (!s) return false;
        if (OperatorVariant* v = variant_push_(s, e.flags, 2, 1, e.left, e.right, e.result)) v->handler.binary = e.routine;
    }
    for (const auto& e : kAssign) {
        OperatorSlot* s = slot_or_report_(binary, e[0], parse_expression);
        if (!s) return false;
        // The mark belongs to the slot and so covers its whole variant list. Token 26 has three
        // rows here, which set the same mark again and push three variants. These variants have
        // origin 0, unlike the 1 given to the other binary entries, and a Void result.
        s->assign_mark = ASSIGN_MARK;
        if (OperatorVariant* v = variant_push_(s, 0x8080, 2, 0, e[1], e[2], VOID)) v->handler.binary = assignment_routine;
    }
    for (const UnaryEntry& e : kPrefix) {
        OperatorSlot* s = slot_or_report_(prefix, e.token, parse_prefix_level);
        if (!s) return false;
        if (OperatorVariant* v = variant_push_(s, e.flags, 1, 1, e.operand, -1, e.result)) v->handler.unary = e.routine;
    }
    // Tokens 56 and 57 stand in the prefix level 3600 and in the postfix level 3200. Each pairing
    // gets its own routine, so the parser has to be named along with the token.
    const struct { int token; const FirstSlots& slots; LevelParser parser; UnaryRoutine routine; } increments[] = {
        {56, prefix, parse_prefix_level, increment_prefix_routine}, {57, prefix, parse_prefix_level, increment_prefix_routine},
        {56, postfix, parse_postfix_level, increment_postfix_routine}, {57, postfix, parse_postfix_level, increment_postfix_routine},
    };
    for (const auto& e : increments) {
        OperatorSlot* s = slot_or_report_(e.slots, e.token, e.parser);
        if (!s) return false;
        s->assign_mark = ASSIGN_MARK;
        if (OperatorVariant* v = variant_push_(s, 0x8080, 1, 0, UNIV, -1, UNIV)) v->handler.unary = e.routine;
    }
    return true;
}

// Leaves the table empty but usable: the levels point at the static array, with count and capacity
// 0. Lookups then return null until vyExprInit runs again.
void free_operator_levels()
{
    ++g_operator_table_generation;
    // At shutdown the heap is released as a whole next: its blocks are dropped, not freed.
    bool heap_goes = vyn_shutting_down();
    // A heap table took over the variant lists when the built-in levels were copied into it, so
    // the lists are freed through it alone. Freeing them through g_builtin as well would release
    // the same blocks twice.
    if (g_levels.levels != g_builtin) {
        if (!heap_goes) {
            free_variants_(g_levels.levels, g_levels.count);
            mem_free(g_levels.levels);
        }
        g_levels.levels = g_builtin;
    } else if (!heap_goes) {
        // Takes the full built-in size rather than the count; slots not yet given variants have
        // null lists and are passed over.
        free_variants_(g_builtin, BUILT_IN_LEVELS);
    }
    // Drops the list heads still held in the static array. After a move to the heap these are old
    // copies of pointers that have just been freed.
    std::memcpy(g_builtin, kLevels, sizeof g_builtin);
    g_levels.count = 0;
    g_levels.capacity = 0;
}

// Finds a token's slot under one parser. Precedence and flags work both ways: a non-zero value
// restricts the search, a zero asks for whatever is there and is filled from the match. With both
// at 0, token 7 under parse_expression gives the slot at 6800 and sets the precedence to 6800.
// Returns null when nothing fits.
OperatorSlot* find_level_slot(int token, LevelParser parser, int* precedence, std::uint16_t* level_flags)
{
    for (int i = 0; i < g_levels.count; ++i) {
        OperatorLevel& l = g_levels.levels[i];
        if (l.parser != parser || (*precedence && *precedence != l.precedence)) continue;
        for (OperatorSlot& s : l.slots) {
            if (!s.token) break;
            if (s.token != token) continue;
            // Set as soon as the token is met, before the flags are compared. If the flags then
            // differ, the search goes on only among levels of this same precedence.
            if (!*precedence) *precedence = l.precedence;
            if (!*level_flags) {
                *level_flags = s.level_flags;
                return &s;
            }
            // Requested flags must equal the slot's flags exactly; sharing some bits is not
            // enough.
            if (*level_flags == s.level_flags) return &s;
        }
    }
    return nullptr;
}

// Looks under all parsers, so a token known as a prefix operator alone also counts. The token must
// not be 0, the value that marks an unused slot.
bool operator_token_known(int token)
{
    for (int i = 0; i < g_levels.count; ++i)
        for (const OperatorSlot& s : g_levels.levels[i].slots)
            if (s.token == token) return true;
    return false;
}

// Gives an unused place in an existing level of that precedence and parser, trying levels of equal
// precedence in table order. Null means that the caller has to append a level.
OperatorSlot* find_free_slot(int precedence, LevelParser parser)
{
    for (int i = 0; i < g_levels.count; ++i) {
        OperatorLevel& l = g_levels.levels[i];
        if (l.parser != parser || l.precedence != precedence) continue;
        for (OperatorSlot& s : l.slots)
            if (!s.token) return &s;
    }
    return nullptr;
}

// Adds a script operator as a new variant of a token's slot, creating the slot, and a level for
// it, when needed. The low five bits of the attributes are level flags and bits 16 to 23 become
// the variant's flags. Precedence 0 accepts an existing slot at whatever precedence, or 5000 for a
// new one. Returns the slot, or null when an allocation fails; earlier slot pointers may be stale
// afterwards.
OperatorSlot* add_operator(int token, const OperatorFunction& function, int precedence, std::uint32_t attributes)
{
    ++g_operator_table_generation;
    LevelParser parser = parse_expression;
    int arity = 2;
    // Postfix is tested first, so it decides the arity whatever the parameter count. Otherwise
    // fewer than two parameters make a prefix operator, and two or more an infix one.
    if (attributes & OPA_POSTFIX) {
        parser = parse_postfix_level;
        arity = 1;
    } else if (function.parameters < 2) {
        parser = parse_prefix_level;
        arity = 1;
    }
    void* handler = arity == 1 ? UNA : BIN;
    // No flags asked: the operator joins an existing slot of its token whatever its flags.
    std::uint16_t level_flags = static_cast<std::uint16_t>(attributes & 0x1F);
    // Copies, because the lookup writes what it finds into them; the values as asked are still
    // needed below to create a slot.
    int found_precedence = precedence;
    std::uint16_t found_flags = level_flags;
    OperatorSlot* slot = find_level_slot(token, parser, &found_precedence, &found_flags);
    bool appended = false;
    if (!slot) {
        slot = find_free_slot(precedence ? precedence : 5000, parser);
        if (!slot) {
            if (g_levels.count >= g_levels.capacity) {
                int capacity = g_levels.count + 10;
                OperatorLevel* grown;
                // The static array cannot be reallocated, so the first growth copies it to a new
                // block. From BUILT_IN_LEVELS levels the capacity becomes BUILT_IN_LEVELS + 10,
                // and nine more levels then fit without another move. The copied slots carry their
                // list heads along. In both branches g_levels changes after the null test, so a
                // failed allocation keeps the table in use as it was.
                if (g_levels.levels == g_builtin) {
                    grown = static_cast<OperatorLevel*>(mem_alloc_zero(capacity * sizeof(OperatorLevel)));
                    if (!grown) return nullptr;
                    std::memcpy(grown, g_builtin, g_levels.count * sizeof(OperatorLevel));
                } else {
                    grown = static_cast<OperatorLevel*>(mem_realloc(g_levels.levels, capacity * sizeof(OperatorLevel)));
                    if (!grown) return nullptr;
                }
                g_levels.levels = grown;
                g_levels.capacity = capacity;
            }
            OperatorLevel& l = g_levels.levels[g_levels.count++];
            // Reallocated memory is not cleared, and a zero token and null list are what mark the
            // other slots as unused.
            std::memset(&l, 0, sizeof l);
            l.precedence = static_cast<std::int16_t>(precedence ? precedence : 5000);
            l.parser = parser;
            slot = &l.slots[0];
            appended = true;
        }
        slot->token = token;
        slot->handler = handler;
        // An infix operator given no flags becomes left-associative; prefix and postfix ones keep
        // the flags as asked, even 0.
        slot->level_flags = arity == 2 && !level_flags ? std::uint16_t(LVL_LEFT) : level_flags;
    }
    // Also set when the operator joins a built-in slot, so the flag says that the slot has a
    // script variant, not that the slot itself is new.
    slot->level_flags |= LVL_SCRIPT;
    auto* v = static_cast<OperatorVariant*>(mem_alloc_zero(sizeof(OperatorVariant)));
    if (!v) return nullptr;
    v->handler.function = function.word;
    v->cls = function.cls;
    // The mask keeps eight bits, so the 0x8000 bit carried by the built-in variants is not set on
    // a script one.
    v->flags = static_cast<std::uint16_t>((attributes >> 16) & 0xFF);
    v->arity = static_cast<std::uint8_t>(arity);
    // A type address of 0 means that none was declared and stands for the universal type. For a
    // unary operator the right type stays 0, the same as in built-in unary variants.
    v->left = function.left ? function.left : type_(UNIV);
    v->right = arity == 2 ? (function.right ? function.right : type_(UNIV)) : 0;
    v->result = function.result ? function.result : type_(UNIV);
    // Placed at the head, so a walk of the slot meets the newest script variant before older ones
    // and the built-in ones.
    v->next = slot->variants;
    slot->variants = v;
    // An appended level sits at the end of the array and has to be sorted into place. An infix
    // operator of precedence 6500 ends up between the levels 6600 and 6400, and the slot pointer
    // taken above then addresses a different level.
    if (appended) {
        // The slot moves with its level.
        OperatorLevel* added = &g_levels.levels[g_levels.count - 1];
        // Taken after the variant is linked. Its newly allocated address is part of the copied
        // bytes, so the comparison below cannot match another level of the same precedence and
        // parser.
        OperatorLevel copy = *added;
        sort_levels_();
        for (int i = 0; i < g_levels.count; ++i)
            if (std::memcmp(&g_levels.levels[i], &copy, sizeof copy) == 0) return &g_levels.levels[i].slots[0];
    }
    return slot;
}

// Routines of prefix operators built by later parts of the compiler.
void prefix_routine_set(int token, UnaryRoutine routine)
{
    // Replaces just the placeholder, so variants with a routine of their own stay as they are and
    // a second call for the same token changes nothing. It has to follow vyExprInit, which puts
    // the placeholders back. Infix slots of the token are skipped: for 148 the prefix variant
    // changes and the infix one does not.
    for (int i = 0; i < g_levels.count; ++i) {
        if (g_levels.levels[i].parser != parse_prefix_level) continue;
        for (OperatorSlot& s : g_levels.levels[i].slots) {
            if (s.token != token) continue;
            for (OperatorVariant* v = s.variants; v; v = v->next)
                if (v->handler.unary == unbuilt_unary_routine) {
                    v->handler.unary = routine;
                    v->flags |= VAR_NO_AUTO;
                }
        }
    }
}

// The infix counterpart, for tokens such as 63, 64 and 195 that start with unbuilt_binary_routine.
// Unlike the prefix setter it leaves the variant's flags unchanged.
void binary_routine_set(int token, BinaryRoutine routine)
{
    for (int i = 0; i < g_levels.count; ++i) {
        if (g_levels.levels[i].parser != parse_expression) continue;
        for (OperatorSlot& s : g_levels.levels[i].slots) {
            if (s.token != token) continue;
            for (OperatorVariant* v = s.variants; v; v = v->next)
                if (v->handler.binary == unbuilt_binary_routine) v->handler.binary = routine;
        }
    }
}

}  // namespace vyn
