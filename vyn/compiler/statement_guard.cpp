#include "vyn/compiler/statement_guard.h"

#include "vyn/compiler/compiler_context.h"
#include "vyn/compiler/next_token.h"
#include "vyn/compiler/token_kinds.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/machine.h"

namespace vyn {

namespace {

// The open guards, innermost last. Kept here rather than only through the guards' outer links:
// a guard whose frame an error left lies in dead stack memory that later calls overwrite.
constexpr int kGuardsMax = 256;
StatementGuard* g_guards[kGuardsMax];
int             g_depth = 0;
StatementGuard* g_innermost = nullptr;

std::uintptr_t at_(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

void innermost_update_() { g_innermost = g_depth ? g_guards[g_depth - 1] : nullptr; }

// Guards below the stack address belong to frames an error or a throw left: they are dropped
// without reading them.
void drop_below_(std::uintptr_t live)
{
    while (g_depth && at_(g_guards[g_depth - 1]) < live) --g_depth;
    innermost_update_();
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
    guard->ident_level = ident_context().level;
    guard->parens = c.parens;
    guard->squares = c.squares;
    guard->braces = c.braces;
    guard->expression = expr_state();
    if (g_depth < kGuardsMax) g_guards[g_depth++] = guard;
    innermost_update_();
}

void statement_guard_pop(StatementGuard* guard)
{
    if (g_depth && g_guards[g_depth - 1] == guard) --g_depth;
    innermost_update_();
}

void statement_rest_skip(StatementGuard* guard)
{
    CompilerContext& c = cctx();
    while (ident_table_current() && ident_table_current() != guard->idents && ident_table_current()->outer)
        ident_table_pop();
    set_ident_table_local(guard->local_idents);
    ident_context().level = guard->ident_level;
    c.parens = guard->parens;
    c.squares = guard->squares;
    c.braces = guard->braces;
    expr_state() = guard->expression;
    int depth = 0;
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
    --g_depth;
    innermost_update_();
    // Guards and error frames set up since the statement began are gone with their frames.
    vyn_guards_trim(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(guard)));
    rx_frame_jump(&guard->jump, 1);
}

}  // namespace vyn
