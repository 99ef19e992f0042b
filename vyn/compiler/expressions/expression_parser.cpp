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

// The run of binary levels from here down is climbed in one frame: the operand comes from the
// first level below the run, then each level, tightest first, takes what the ones below it left;
// levels the token passes are stepped over (the recursion would have found nothing there).
Operand* parse_expression(int level, Operand* operand)
{
    if (level == 0 && compiler_stack_room() < kExpressionStackReserve) vyn_raise(ERR_EXPRESSION_TOO_COMPLEX);
    const OperatorLevels& l = operator_levels();
    const TokenLevels* table = token_table_();
    int last = level;
    if (table && level < 64) last = level + low_zeros_(~(table->binary >> level)) - 1;
    else
        while (last + 1 < l.count && l.levels[last + 1].parser == parse_expression) ++last;
    Operand* left = parse_level(last + 1, operand);
    // The operand's parse may have changed the operator table: it is looked up again.
    table = token_table_();
    for (int i = acting_level_(table, last, level); i >= level; i = acting_level_(table, i - 1, level))
        left = binary_level_(i, left);
    return left;
}

Operand* parse_prefix_level(int level, Operand* operand)
{
    // A long chain of prefix operators recurses here without passing level 0.
    if (compiler_stack_room() < kExpressionStackReserve) {
        vyn_raise(ERR_EXPRESSION_TOO_COMPLEX);
        return operand;
    }
    ExpressionState& e = expr_state();
    OperatorSlot* slot = operator_slot_(level);
    if (!slot) {
        // The prefix levels right below that the token passes too need no frame of their own.
        const OperatorLevels& l = operator_levels();
        int next = level + 1;
        if (const TokenLevels* table = token_table_(); table && next < 64) {
            std::uint64_t stops = (token_levels_(table) | ~table->prefix) >> next;
            next = stops ? std::min(l.count, next + low_zeros_(stops)) : l.count;
        } else {
            while (next < l.count && l.levels[next].parser == parse_prefix_level && passes_level_(next)) ++next;
        }
        return parse_level(next, operand);
    }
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

Operand* parse_postfix_level(int level, Operand* operand)
{
    ExpressionState& e = expr_state();
    Operand* o = parse_level(level + 1, operand);
    for (;;) {
        OperatorSlot* slot = operator_slot_(level);
        if (!slot) return o;
        next_token();
        if (!e.no_code) o = reinterpret_cast<UnaryRoutine>(slot->handler)(slot, o);
    }
}

}  // namespace vyn
