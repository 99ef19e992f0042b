// The level parsers of the precedence table: binary, prefix and postfix levels.
#include <array>
#include <bit>
#include <cstring>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/expressions/aggregates.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/expressions/member_access.h"
#include "vyn/compiler/statements/nesting_guard.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/expressions/operators/short_circuit.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

// The zero bits below the lowest one (64 for none), in two 32-bit halves: no library call on i386.
int low_zeros_(std::uint64_t v)
{
    std::uint32_t low = static_cast<std::uint32_t>(v);
    return low ? std::countr_zero(low) : 32 + std::countr_zero(static_cast<std::uint32_t>(v >> 32));
}

// The stop rules every level applies before looking at the current token; true: not an operator.
bool not_operator_()
{
    CompilerContext& c = cctx();
    ExpressionState& e = expr_state();
    int k = static_cast<int>(c.token.kind);
    if ((e.flags & EX_BRACKET_STOP) && c.parens <= 0) return true;
    if (k == TK_COMMA && !(e.flags & EX_COMMA)) return true;
    if (k == TK_GT && (e.flags & EX_GREATER_ENDS)) return true;
    if ((k == TK_IN || k == TK_RANGE) && expression_for_head()) return true;
    if ((c.token.flags & TOKEN_ASSIGN_OP) == TOKEN_ASSIGN_OP) {
        e.flags |= EX_ASSIGNED;
        if (e.flags & EX_ASSIGN_ENDS) return true;
    }
    return false;
}

OperatorSlot* slot_of_(int level)
{
    CompilerContext& c = cctx();
    int k = static_cast<int>(c.token.kind);
    if (k == TK_OP_ID && c.token.word) k = static_cast<int>(c.token.value.u32);
    for (OperatorSlot& s : operator_levels().levels[level].slots) {
        if (!s.token) break;
        if (s.token == k) return &s;
    }
    return nullptr;
}

// startup: levels holding a slot of each token kind below 256 and the levels of each parser, made
// again when the operator table changes; a table of more than 64 levels has none.
struct TokenLevels {
    bool          made = false;
    std::uint32_t generation = 0;
    std::uint64_t levels[256];
    std::uint64_t all = 0;       // every level of the table
    std::uint64_t binary = 0;    // levels parsed by parse_expression
    std::uint64_t prefix = 0;    // levels parsed by parse_prefix_level
    std::uint64_t postfix = 0;   // levels parsed by parse_postfix_level
    std::uint64_t other = 0;     // levels of any other parser
    std::uint32_t made_count = 0;  // tables made so far: the stamp of the level tops below
};
TokenLevels g_token_levels;

// The binary and postfix levels of a row of TokenLevels, as the highest of them at or below each
// level (-1 for none); rows 0-255 for the token kinds, row 256 for every level. Made when first
// asked after each table is made.
struct LevelTops {
    std::uint32_t made = 0;   // made_count of the table the row was made from
    std::int8_t   top[64];
};
LevelTops g_level_tops[257];

[[gnu::noinline]] void token_levels_make_()
{
    TokenLevels& t = g_token_levels;
    const OperatorLevels& table = operator_levels();
    std::memset(t.levels, 0, sizeof t.levels);
    t.all = t.binary = t.prefix = t.postfix = t.other = 0;
    for (int i = 0; i < table.count && i < 64; ++i) {
        std::uint64_t bit = std::uint64_t(1) << i;
        LevelParser parser = table.levels[i].parser;
        t.all |= bit;
        if (parser == parse_expression) t.binary |= bit;
        else if (parser == parse_prefix_level) t.prefix |= bit;
        else if (parser == parse_postfix_level) t.postfix |= bit;
        else t.other |= bit;
        for (const OperatorSlot& s : table.levels[i].slots) {
            if (!s.token) break;
            if (s.token > 0 && s.token < 256) t.levels[s.token] |= bit;
        }
    }
    t.made = true;
    t.generation = operator_table_generation();
    ++t.made_count;
}

// The table above, made for the current operator table; none when that has more than 64 levels.
inline const TokenLevels* token_table_()
{
    if (operator_levels().count > 64) return nullptr;
    TokenLevels& levels = g_token_levels;
    if (!levels.made || levels.generation != operator_table_generation()) token_levels_make_();
    return &levels;
}

// The current token's kind as the slots hold it.
inline int slot_token_()
{
    const Token& t = cctx().token;
    return t.kind == TK_OP_ID && t.word ? static_cast<int>(t.value.u32) : static_cast<int>(t.kind);
}

// The levels holding a slot of the token kind: all of them for a kind the table does not cover.
inline std::uint64_t slot_levels_(const TokenLevels* table, int k)
{
    return k < 0 || k >= 256 || !table ? ~std::uint64_t(0) : table->levels[k];
}

[[gnu::noinline]] void level_tops_make_(LevelTops& row, const TokenLevels* table, std::uint64_t levels)
{
    levels &= table->binary | table->postfix;
    std::uint32_t half[2] = {static_cast<std::uint32_t>(levels), static_cast<std::uint32_t>(levels >> 32)};
    int top = -1;
    for (int i = 0; i < 64; ++i) {
        if ((half[i >> 5] >> (i & 31)) & 1) top = i;
        row.top[i] = static_cast<std::int8_t>(top);
    }
    row.made = table->made_count;
}

// The row of level tops of the token kind k (outside 0-255: every level).
inline const std::int8_t* level_tops_(const TokenLevels* table, int k)
{
    if (k < 0 || k >= 256) k = 256;
    LevelTops& row = g_level_tops[k];
    if (row.made != table->made_count) level_tops_make_(row, table, k == 256 ? ~std::uint64_t(0) : table->levels[k]);
    return row.top;
}

// token_levels_ as level tops.
inline const std::int8_t* token_tops_(const TokenLevels* table)
{
    const Token& t = cctx().token;
    int k = static_cast<int>(t.kind);
    if (k == TK_IN || k == TK_RANGE || (t.flags & TOKEN_ASSIGN_OP) == TOKEN_ASSIGN_OP) return level_tops_(table, 256);
    return level_tops_(table, slot_token_());
}

// The levels (bits) at which the current token may act: those holding a slot of it; all of them
// for the tokens the stop rules look at (assignment marks, the for-head stops) and for a table of
// more than 64 levels.
inline std::uint64_t token_levels_(const TokenLevels* table)
{
    const Token& t = cctx().token;
    int k = static_cast<int>(t.kind);
    if (k == TK_IN || k == TK_RANGE || (t.flags & TOKEN_ASSIGN_OP) == TOKEN_ASSIGN_OP) return ~std::uint64_t(0);
    return slot_levels_(table, slot_token_());
}

// The token has no slot at the level and the stop rules could change nothing there: the level is
// passed without looking further.
inline bool passes_level_(int level) { return level < 64 && !((token_levels_(token_table_()) >> level) & 1); }

OperatorSlot* ruled_slot_(int level) { return not_operator_() ? nullptr : slot_of_(level); }

// The level's slot of the current token, after the stop rules.
inline OperatorSlot* operator_slot_(int level) { return passes_level_(level) ? nullptr : ruled_slot_(level); }

// Bits the prefix keywords set while their operand is parsed.
std::uint32_t keyword_bits_(int token)
{
    switch (token) {
    case 16: return 0x200000;
    case 112: return 0x18200;
    case 128: return EX_FNC_PREFIX;
    case 130: return 0x1000000;
    case 135: return EX_GLOB_PREFIX;
    case 142: return 0x800000;
    case 145: return 0x400000;
    case 151: return EX_TASK_PREFIX;
    case 157: return 0x2000000;
    default: return 0;
    }
}

}  // namespace

// Nested expressions recurse through every operator level: stop before the native stack runs out.
constexpr std::size_t kExpressionStackReserve = 256 * 1024;

namespace {

// One binary level's operators, applied from the left operand the levels below it gave.
[[gnu::always_inline]] inline Operand* binary_level_(int level, Operand* left)
{
    CompilerContext& c = cctx();
    ExpressionState& e = expr_state();
    ShortCircuit chain;   // `&&`/`||` jumps of this level
    for (;;) {
        // Index suffixes bind at the member level.
        if (c.token.kind == TK_LSQUARE && index_level(level)) {
            left = index_operand(left);
            if (c.error) break;
            continue;
        }
        // An element or a field holding a function address is called by a '(' after it.
        if (c.token.kind == TK_LPAREN && index_level(level)) {
            Operand* called = call_through_value(left);
            if (called != left || c.error) {
                left = called;
                if (c.error) break;
                continue;
            }
        }
        OperatorSlot* slot = operator_slot_(level);
        if (!slot) {
            if (c.token.kind == TK_MULTI_ASSIGN && !(e.flags & EX_NO_MULTI)) {
                left = multiple_assignment(left);
                continue;
            }
            break;
        }
        // The member operators read their member name themselves (member_access.cpp).
        if (slot->token == TK_DOT || slot->token == TK_ARROW || slot->token == TK_SCOPE) {
            if (Operand* member = member_operator(slot->token, left)) {
                left = member;
                continue;
            }
        }
        std::uint32_t saved = e.flags & EX_NODEREF;
        if (slot->level_flags & LVL_NODEREF) e.flags |= EX_NODEREF;
        if (slot->assign_mark) {
            e.expected_type = left->type;
            e.expected_attributes = left->attributes;
        }
        bool short_circuit = short_circuit_applies(slot);
        if (short_circuit) short_circuit_step(chain, slot, left);
        next_token();
        Operand right_record;
        operand_clear(&right_record);
        Operand* right = (slot->level_flags & LVL_LEFT) ? parse_level(level + 1, &right_record)
                                                        : parse_expression(level, &right_record);
        e.flags = (e.flags & ~EX_NODEREF) | saved;
        if (short_circuit) {
            // The right operand goes on as the chain's pending operand (in this level's record).
            if (right != left) *left = *right;
        } else if (!e.no_code) {
            left = reinterpret_cast<BinaryRoutine>(slot->handler)(slot, left, right);
        }
        if (slot->level_flags & LVL_NOASSOC) break;
    }
    if (chain.label && !cctx().error) short_circuit_end(chain, left);
    return left;
}

}  // namespace

namespace {

// The levels below each level up to 64, as bits: no 64-bit shifts on i386.
constexpr auto kBelow = [] {
    std::array<std::uint64_t, 65> below{};
    for (int i = 0; i < 64; ++i) below[i + 1] = below[i] | std::uint64_t(1) << i;
    return below;
}();

// The levels from level to last (below 64) as bits.
inline std::uint64_t level_span_(int level, int last) { return kBelow[last + 1] & ~kBelow[level]; }

// The highest binary or postfix level from level to last (below 64) where the current token may act, -1 for none:
// a level holding a slot of it, and every binary level for the tokens binary_level_ takes whatever
// its slots (an index suffix, a multiple assignment). The stop rules hold alike at every level: a
// token they stop acts nowhere, and their one trace, the assignment mark, is left here as the
// first level looking at the token would leave it.
int acting_level_(const TokenLevels* table, int level, int last)
{
    int kind = static_cast<int>(cctx().token.kind);
    if (kind == TK_LSQUARE || kind == TK_MULTI_ASSIGN) {
        std::uint64_t acting = table->binary | slot_levels_(table, slot_token_());
        std::uint64_t pending = level_span_(level, last) & (table->binary | table->postfix) & acting;
        return pending ? 63 - std::countl_zero(pending) : -1;
    }
    if (token_tops_(table)[last] < level || not_operator_()) return -1;
    int top = level_tops_(table, slot_token_())[last];
    return top >= level ? top : -1;
}

// A postfix level's operators, applied to the operand the levels below it gave.
Operand* postfix_operators_(int level, Operand* o)
{
    ExpressionState& e = expr_state();
    for (;;) {
        OperatorSlot* slot = operator_slot_(level);
        if (!slot) return o;
        next_token();
        if (!e.no_code) o = reinterpret_cast<UnaryRoutine>(slot->handler)(slot, o);
    }
}

/*
================
levels_up_

The binary and postfix levels from level to last (below 64) above an operand, applied to it
innermost first as their frames would: each level where the token then in hand may act takes the
operand; the others are passed without a look. The operand's parse may have changed the operator
table: the levels are those of the table now, looked up again after each level; without a table
every level takes its turn.
================
*/
[[gnu::noinline]] Operand* levels_up_(int level, int last, Operand* o)
{
    for (int at = last; at >= level; --at) {
        if (const TokenLevels* table = token_table_()) {
            at = acting_level_(table, level, at);
            if (at < 0) break;
        }
        LevelParser parser = operator_levels().levels[at].parser;
        if (parser == parse_postfix_level) o = postfix_operators_(at, o);
        else if (parser == parse_expression) o = binary_level_(at, o);
    }
    return o;
}

// levels_up_, entered only where the token in hand may act on one of the levels.
inline Operand* levels_up_if_(int level, int last, Operand* o)
{
    const TokenLevels* table = token_table_();
    int kind = static_cast<int>(cctx().token.kind);
    if (last < level) return o;
    if (table && kind != TK_LSQUARE && kind != TK_MULTI_ASSIGN && token_tops_(table)[last] < level) return o;
    return levels_up_(level, last, o);
}

// The native stack is too short for another prefix level: reported, the operand left as it is.
bool prefix_stack_short_()
{
    if (compiler_stack_room() >= kExpressionStackReserve) return false;
    vyn_raise(ERR_EXPRESSION_TOO_COMPLEX);
    return true;
}

// The prefix operator of the slot at the level, with its operand.
Operand* prefix_operation_(int level, OperatorSlot* slot, Operand* operand)
{
    ExpressionState& e = expr_state();
    if (slot->token == TK_DOT)
        if (Operand* member = current_object_member(operand)) return member;
    std::uint32_t bits = keyword_bits_(slot->token) | ((slot->level_flags & LVL_NODEREF) ? std::uint32_t(EX_NODEREF) : 0u);
    std::uint32_t saved = e.flags & bits;
    e.flags |= bits;
    // Prefix `::`: the name outside every class.
    if (slot->token == TK_SCOPE) ident_context().outer_only = e.outer_name = true;
    next_token();
    ident_context().outer_only = false;
    Operand* o = operand;
    // `task fnc(...)`: no operand; the task handler reads the call after `fnc` itself.
    if (slot->token == 151 && cctx().token.kind == 128) operand->flags |= OPF_NO_OPERAND;
    else o = (slot->level_flags & LVL_LEFT) ? parse_level(level + 1, operand) : parse_prefix_level(level, operand);
    e.outer_name = false;
    e.flags = (e.flags & ~bits) | saved;
    if (!e.no_code) o = reinterpret_cast<UnaryRoutine>(slot->handler)(slot, o);
    return o;
}

// The stack an operand's walk keeps (its frame is padded to it): the nesting at which an expression
// is "too complex" for the stack's room is measured in it.
constexpr std::size_t kWalkFrame = 240;

/*
================
operand_at_

What parse_level gives at the level (the table as token_table_ gives it), the levels above the
operand walked in one frame. On the way down the token stays the same: the walk ends at the first level of another parser or at a prefix level where the token has
a slot; the binary and postfix levels before it wait for the operand, the prefix levels are
passed (the stack's room, the same all along this frame, checked at the first one). A prefix
level whose stop rules refuse the token is passed too. On the way up levels_up_ applies the
waiting levels.
================
*/
Operand* operand_at_(int level, Operand* operand, const TokenLevels* table)
{
    // The frame keeps the stack room the expression nesting limits are measured in.
    std::uint8_t nesting_frame[kWalkFrame];
    asm volatile("" : : "r"(nesting_frame) : "memory");
    std::uint64_t token = token_levels_(table);
    int from = level;
    Operand* o = operand;
    bool room_checked = false;
    for (;;) {
        if (level >= 64 || !(table->all >> level)) {
            o = parse_primary(operand);
            break;
        }
        std::uint64_t ahead = table->all & ~kBelow[level];
        std::uint64_t ends = ahead & (table->other | (table->prefix & token));
        std::uint64_t end = ends & (~ends + 1);   // the lowest, none when 0
        std::uint64_t reached = table->prefix & ahead & (end | (end - 1));
        if (!room_checked && reached) {
            room_checked = true;
            if (prefix_stack_short_()) {
                level = low_zeros_(reached);
                break;
            }
        }
        if (!end) {
            level = 64;
            o = parse_primary(operand);
            break;
        }
        level = low_zeros_(end);
        if (end & table->other) {
            o = operator_levels().levels[level].parser(level, operand);
            break;
        }
        if (OperatorSlot* slot = ruled_slot_(level)) {
            o = prefix_operation_(level, slot, operand);
            break;
        }
        ++level;
    }
    return levels_up_if_(from, level - 1, o);
}

// The last level of the run of binary levels from level; table as token_table_ gives it.
inline int binary_run_end_(int level, const TokenLevels* table)
{
    if (table) return level + low_zeros_(~(table->binary >> level)) - 1;
    const OperatorLevels& l = operator_levels();
    while (level + 1 < l.count && l.levels[level + 1].parser == parse_expression) ++level;
    return level;
}

}  // namespace

namespace {

// The binary levels from level to the end of their run applied to the operand the levels below
// them give, each level in the frame of its parser: the parse of a table of more than 64 levels.
[[gnu::noinline]] Operand* binary_run_frames_(int level, Operand* operand)
{
    int last = binary_run_end_(level, nullptr);
    Operand* o = parse_level(last + 1, operand);
    for (int i = last; i >= level; --i) o = binary_level_(i, o);
    return o;
}

}  // namespace

Operand* parse_expression(int level, Operand* operand)
{
    if (level == 0 && compiler_stack_room() < kExpressionStackReserve) vyn_raise(ERR_EXPRESSION_TOO_COMPLEX);
    const TokenLevels* table = token_table_();
    if (!table) return binary_run_frames_(level, operand);
    int last = binary_run_end_(level, table);
    Operand* o = operand_at_(last + 1, operand, table);
    return levels_up_(level, last, o);
}

Operand* parse_prefix_level(int level, Operand* operand)
{
    // A long chain of prefix operators recurses here without passing level 0.
    if (prefix_stack_short_()) return operand;
    if (OperatorSlot* slot = operator_slot_(level)) return prefix_operation_(level, slot, operand);
    if (const TokenLevels* table = token_table_()) return operand_at_(level + 1, operand, table);
    return parse_level(level + 1, operand);
}

Operand* parse_postfix_level(int level, Operand* operand)
{
    if (const TokenLevels* table = token_table_()) return operand_at_(level, operand, table);
    return postfix_operators_(level, parse_level(level + 1, operand));
}

}  // namespace vyn
