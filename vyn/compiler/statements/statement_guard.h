// Top-level statements whose run a catch function ended: a run-time error that a script's catch
// function took ends the statement that ran the failing code, and reading goes on after it.
#pragma once

#include <cstdint>

#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/support/rx_context.h"

namespace vyn {

struct IdentTable;
struct BlockRecord;

// Set at the start of each top-level declaration or statement (guards nest with the statements).
struct StatementGuard {
    RxJumpState     jump;
    StatementGuard* outer;
    IdentTable*     idents;
    IdentTable*     local_idents;
    BlockRecord*    top_blocks;   // the innermost top-level scope when the statement began
    std::uint32_t   ident_level;
    int             definitions;   // the code space's definition areas open (an error left those above)
    int             parens, squares, braces;
    ExpressionState expression;
};

void statement_guard_push(StatementGuard* guard);
void statement_guard_pop(StatementGuard* guard);   // on the path that did not unwind
// Pattern: if (STATEMENT_GUARD(g)) { ...ended by a taken error, the guard popped... }
#define STATEMENT_GUARD(guard) (::vyn::statement_guard_push(&(guard)), rx_frame_save(&(guard).jump))

// The compiler state of the statement's start again; the rest of the statement is read over (up to
// its ';', or the '}' that closes a block it opened; an enclosing block's '}' is left).
void statement_rest_skip(StatementGuard* guard);

// The innermost guard, and a return to it after a compilation's guard took an error (conf: by
// the guard saved at its start, not by stack addresses: top-level blocks run on the machine's stack).
const void* statement_guards_innermost();
void        statement_guards_restore(const void* innermost);

// Ends the innermost guarded statement; returns only when there is none.
void statement_abandon();

}  // namespace vyn
