#include "vyn/compiler/statements/statement_guard.h"

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/top_level.h"

namespace vyn {

namespace {

StatementGuard* g_innermost = nullptr;

std::uintptr_t at_(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Guards below the stack address belong to frames an error or a throw left: they are dropped.
void drop_below_(std::uintptr_t live)
{
    while (g_innermost && at_(g_innermost) < live) g_innermost = g_innermost->outer;
}

}  // namespace

const void* statement_guards_innermost() { return g_innermost; }
void        statement_guards_restore(const void* innermost) { g_innermost = static_cast<StatementGuard*>(const_cast<void*>(innermost)); }

void statement_guard_push(StatementGuard* guard)
{
    CompilerContext& c = cctx();
    drop_below_(at_(guard));
    guard->outer = g_innermost;
    guard->idents = ident_table_current();
    guard->local_idents = ident_table_local();
    guard->top_blocks = top_block_head();
    guard->ident_level = ident_context().level;
    guard->definitions = definition_depth();
    guard->parens = c.parens;
    guard->squares = c.squares;
    // A statement may begin with its own '{', counted already.
    guard->braces = c.braces - (c.token.kind == TK_LBRACE ? 1 : 0);
    guard->expression = expr_state();
    g_innermost = guard;
}

void statement_guard_pop(StatementGuard* guard)
{
    if (g_innermost == guard) g_innermost = guard->outer;
}

void statement_rest_skip(StatementGuard* guard)
{
    CompilerContext& c = cctx();
    // Braces the statement opened and left open are read over to their ends (a current '}' is
    // counted closed already); the counter then comes back to the statement's own.
    int open = c.braces - guard->braces + (c.token.kind == TK_RBRACE ? 1 : 0);
    int depth = open > 0 ? open : 0;
    while (ident_table_current() && ident_table_current() != guard->idents && ident_table_current()->outer)
        ident_table_pop();
    set_ident_table_local(guard->local_idents);
    ident_context().level = guard->ident_level;
    c.parens = guard->parens;
    c.squares = guard->squares;
    if (!depth) c.braces = guard->braces;
    expr_state() = guard->expression;
    for (;;) {
        std::uint32_t k = c.token.kind;
        if (k == TK_END_OF_FILE || (k == TK_SEMICOLON && depth == 0)) return;
        if (k == TK_RBRACE) {
            if (depth == 0) return;
            if (--depth == 0) {
                next_token();
                return;
            }
        }
        if (k == TK_LBRACE) ++depth;
        next_token();
    }
}

void statement_abandon()
{
    int here = 0;
    drop_below_(at_(&here));
    StatementGuard* guard = g_innermost;
    if (!guard) return;
    g_innermost = guard->outer;
    // Top-level scopes the statement opened end with the frames that hold their records.
    top_blocks_close_to(guard->top_blocks);
    // Guards and error frames set up since the statement began are gone with their frames.
    vyn_guards_trim(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(guard)));
    definition_areas_unwind(guard->definitions);
    rx_frame_jump(&guard->jump, 1);
}

}  // namespace vyn
