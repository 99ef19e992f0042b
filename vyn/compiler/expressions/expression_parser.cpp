// The level parsers of the precedence table: binary, prefix and postfix levels.
#include <algorithm>
#include <bit>
#include <cstring>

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
// again when the operator table changes; a table of more than 64 levels is always scanned.
struct TokenLevels {
    bool          made = false;
    std::uint32_t generation = 0;
    std::uint64_t levels[256];
    std::uint64_t binary = 0;   // levels parsed by parse_expression
    std::uint64_t prefix = 0;   // levels parsed by parse_prefix_level
};
TokenLevels g_token_levels;

[[gnu::noinline]] void token_levels_make_()
{
    TokenLevels& t = g_token_levels;
    const OperatorLevels& table = operator_levels();
    std::memset(t.levels, 0, sizeof t.levels);
    t.binary = t.prefix = 0;
    for (int i = 0; i < table.count && i < 64; ++i) {
        if (table.levels[i].parser == parse_expression) t.binary |= std::uint64_t(1) << i;
        if (table.levels[i].parser == parse_prefix_level) t.prefix |= std::uint64_t(1) << i;
        for (const OperatorSlot& s : table.levels[i].slots) {
            if (!s.token) break;
            if (s.token > 0 && s.token < 256) t.levels[s.token] |= std::uint64_t(1) << i;
        }
    }
    t.made = true;
    t.generation = operator_table_generation();
}

// The table above, made for the current operator table; none when that has more than 64 levels.
inline const TokenLevels* token_table_()
{
    if (operator_levels().count > 64) return nullptr;
    TokenLevels& levels = g_token_levels;
    if (!levels.made || levels.generation != operator_table_generation()) token_levels_make_();
    return &levels;
}

// The levels (bits) at which the current token may act: those holding a slot of it; all of them
// for the tokens the stop rules look at (assignment marks, the for-head stops) and for a table of
// more than 64 levels.
std::uint64_t token_levels_(const TokenLevels* table)
{
    const Token& t = cctx().token;
    int k = static_cast<int>(t.kind);
    if (k == TK_IN || k == TK_RANGE || (t.flags & TOKEN_ASSIGN_OP) == TOKEN_ASSIGN_OP) return ~std::uint64_t(0);
    if (k == TK_OP_ID && t.word) k = static_cast<int>(t.value.u32);
    if (k < 0 || k >= 256 || !table) return ~std::uint64_t(0);
    return table->levels[k];
}

// The token has no slot at the level and the stop rules could change nothing there: the level is
// passed without looking further.
inline bool passes_level_(int level) { return level < 64 && !((token_levels_(token_table_()) >> level) & 1); }

// The deepest of the binary levels from `from` down to `up` whose loop may act on the current
// token (an operator of its own, an index suffix, a multiple assignment); up - 1 when the token
// passes them all. The stop rules hold alike at every level: a token they stop acts nowhere, and
// their one trace, the assignment mark, is left here as the first level looked at would leave it.
int acting_level_(const TokenLevels* table, int from, int up)
{
    if (from < up) return up - 1;
    const Token& t = cctx().token;
    int k = static_cast<int>(t.kind);
    if (k == TK_LSQUARE || k == TK_MULTI_ASSIGN || from >= 64 || !table) return from;
    if (not_operator_()) return up - 1;
    if (k == TK_OP_ID && t.word) k = static_cast<int>(t.value.u32);
    if (k < 0 || k >= 256) return from;
    std::uint64_t m = table->levels[k] & (from == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (from + 1)) - 1);
    m &= ~((std::uint64_t(1) << up) - 1);
    return m ? 63 - std::countl_zero(m) : up - 1;
}

OperatorSlot* ruled_slot_(int level) { return not_operator_() ? nullptr : slot_of_(level); }

// The level's slot of the current token, after the stop rules.
inline OperatorSlot* operator_slot_(int level) { return passes_level_(level) ? nullptr : ruled_slot_(level); }

// Bits the prefix keywords set while their operand is parsed.
std::uint32_t keyword_bits_(int token)
{
    switch (token) {
    case 16: return 0x200000;
    case 112: return 0x18200;
    case 128: return 0x40000;
    case 130: return 0x1000000;
    case 135: return 0x80000;
    case 142: return 0x800000;
    case 145: return 0x400000;
    case 151: return 0x20000;
    case 157: return 0x2000000;
    default: return 0;
    }
}

}  // namespace

// Nested expressions recurse through every operator level: stop before the native stack runs out.
constexpr std::size_t kExpressionStackReserve = 256 * 1024;

namespace {

// One binary level's operators, applied from the left operand the levels below it gave.
Operand* binary_level_(int level, Operand* left)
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

// The binary levels from level to last applied, tightest first, to the operand the levels below
// them gave; levels the token passes are stepped over (the recursion would have found nothing
// there).
Operand* binary_run_(int level, int last, Operand* left)
{
    // The operand's parse may have changed the operator table: it is looked up again.
    const TokenLevels* table = token_table_();
    for (int i = acting_level_(table, last, level); i >= level; i = acting_level_(table, i - 1, level))
        left = binary_level_(i, left);
    return left;
}

// The last level of the run of binary levels from level; table as token_table_ gives it.
inline int binary_run_end_(int level, const TokenLevels* table)
{
    if (table && level < 64) return level + low_zeros_(~(table->binary >> level)) - 1;
    const OperatorLevels& l = operator_levels();
    while (level + 1 < l.count && l.levels[level + 1].parser == parse_expression) ++level;
    return level;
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

// The prefix levels from level on that the current token passes, stepped over one by one: the
// level after them.
[[gnu::noinline]] int prefix_levels_passed_(int level)
{
    const OperatorLevels& l = operator_levels();
    while (level < l.count && l.levels[level].parser == parse_prefix_level && passes_level_(level)) ++level;
    return level;
}

// The level after a prefix level where the current token has no operator: the prefix levels
// right below that it passes too are stepped over. table as token_table_ gives it, token the
// token's levels (token_levels_).
inline int prefix_passed_(int level, const TokenLevels* table, std::uint64_t token)
{
    int next = level + 1, count = operator_levels().count;
    if (!table || next >= 64) return prefix_levels_passed_(next);
    std::uint64_t stops = (token | ~table->prefix) >> next;
    return stops ? std::min(count, next + low_zeros_(stops)) : count;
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
    if (slot->token == TK_SCOPE) ident_context().outer_only = true;
    next_token();
    ident_context().outer_only = false;
    Operand* o = operand;
    // `task fnc(...)`: no operand; the task handler reads the call after `fnc` itself.
    if (slot->token == 151 && cctx().token.kind == 128) operand->flags |= OPF_NO_OPERAND;
    else o = (slot->level_flags & LVL_LEFT) ? parse_level(level + 1, operand) : parse_prefix_level(level, operand);
    e.flags = (e.flags & ~bits) | saved;
    if (!e.no_code) o = reinterpret_cast<UnaryRoutine>(slot->handler)(slot, o);
    return o;
}

// A level above the operand whose work waits for it: a run of binary levels (level to last) or a
// postfix level (last < 0). Both below 64.
struct PendingLevel {
    std::int16_t level;
    std::int16_t last;
};

constexpr int kPendingLevels = 64;

// The levels of the pending level, as bits.
std::uint64_t pending_bits_(const PendingLevel& p)
{
    if (p.last < 0) return std::uint64_t(1) << p.level;
    std::uint64_t through_last = p.last == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (p.last + 1)) - 1;
    return through_last & ~((std::uint64_t(1) << p.level) - 1);
}

// The levels where the current token may act on an operand (token_levels_), all of them for the
// tokens binary_level_ takes whatever its slots (an index suffix, a multiple assignment).
std::uint64_t acting_bits_(const TokenLevels* table)
{
    int k = static_cast<int>(cctx().token.kind);
    return k == TK_LSQUARE || k == TK_MULTI_ASSIGN ? ~std::uint64_t(0) : token_levels_(table);
}

/*
================
operand_at_

What parse_level gives at the level, the levels above the operand walked in one frame. On the way
down the token stays the same: runs of binary levels and postfix levels are noted, prefix levels
where it has no slot are stepped over (the stack's room, the same all along this frame, checked
at the first one). On the way up the noted levels take the operand innermost first, as their
frames would; those where the token then in hand has no slot (and no stop rule or index suffix
could act) are passed without a look. A prefix operator, a table of more than 64 levels and a
parser of another kind get the frames of their own parsers.
================
*/
Operand* operand_at_(int level, Operand* operand)
{
    const OperatorLevels& l = operator_levels();
    PendingLevel pending[kPendingLevels];
    int n = 0;
    Operand* o = operand;
    const TokenLevels* table = token_table_();
    std::uint64_t token = table ? token_levels_(table) : ~std::uint64_t(0);
    bool room_checked = false;
    for (;;) {
        if (level >= l.count) {
            o = parse_primary(operand);
            break;
        }
        LevelParser parser = l.levels[level].parser;
        if (!table || level >= 64 || n == kPendingLevels) {
            o = parser(level, operand);
            break;
        }
        if (parser == parse_expression) {
            int last = binary_run_end_(level, table);
            pending[n++] = {std::int16_t(level), std::int16_t(last)};
            level = last + 1;
        } else if (parser == parse_postfix_level) {
            pending[n++] = {std::int16_t(level), -1};
            ++level;
        } else if (parser == parse_prefix_level) {
            if (!room_checked && prefix_stack_short_()) break;
            room_checked = true;
            if ((token >> level) & 1)
                if (OperatorSlot* slot = ruled_slot_(level)) {
                    o = prefix_operation_(level, slot, operand);
                    break;
                }
            level = prefix_passed_(level, table, token);
        } else {
            o = parser(level, operand);
            break;
        }
    }
    bool known = false;   // table and token are those of the token in hand
    while (n > 0) {
        const PendingLevel& p = pending[--n];
        if (!known) {
            table = token_table_();
            token = table ? acting_bits_(table) : ~std::uint64_t(0);
            known = true;
        }
        if (!(token & pending_bits_(p))) continue;
        o = p.last < 0 ? postfix_operators_(p.level, o) : binary_run_(p.level, p.last, o);
        known = false;
    }
    return o;
}

}  // namespace

Operand* parse_expression(int level, Operand* operand)
{
    if (level == 0 && compiler_stack_room() < kExpressionStackReserve) vyn_raise(ERR_EXPRESSION_TOO_COMPLEX);
    int last = binary_run_end_(level, token_table_());
    return binary_run_(level, last, operand_at_(last + 1, operand));
}

Operand* parse_prefix_level(int level, Operand* operand)
{
    // A long chain of prefix operators recurses here without passing level 0.
    if (prefix_stack_short_()) return operand;
    if (OperatorSlot* slot = operator_slot_(level)) return prefix_operation_(level, slot, operand);
    const TokenLevels* table = token_table_();
    return operand_at_(prefix_passed_(level, table, token_levels_(table)), operand);
}

Operand* parse_postfix_level(int level, Operand* operand)
{
    return postfix_operators_(level, operand_at_(level + 1, operand));
}

}  // namespace vyn
