/*
 * Compiles the statements of a body one at a time from the compiler context's current token. The
 * loop hands each statement to a dispatcher, which tries a return first, then tokens that need no
 * expression (separators, raise and throw), and last an expression statement. Routines share the
 * current token, the error code and the token progress mark, so each must leave the token where
 * the next statement can start.
 */
#include "vyn/compiler/statements.h"

#include "vyn/compiler/compiler_context.h"
#include "vyn/compiler/declarations.h"
#include "vyn/compiler/directives.h"
#include "vyn/compiler/emitter.h"
#include "vyn/compiler/expression_entries.h"
#include "vyn/compiler/expression_statement.h"
#include "vyn/compiler/next_token.h"
#include "vyn/compiler/pending_jumps.h"
#include "vyn/compiler/token_kinds.h"
#include "vyn/compiler/word_text.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

enum : int { KW_RETURN = 102, KW_EXIT = 109, KW_REINIT = 110, KW_RAISE = 115, KW_THROW = 117 };
enum : unsigned { PRIM_THROW = 193, PRIM_EXIT = 197, PRIM_REINIT = 198 };

int kind_() { return static_cast<int>(cctx().token.kind); }

bool stopped_()
{
    std::int32_t e = cctx().error;
    return (machine().requests & (REQUEST_EXIT | REQUEST_REINIT)) || e == 1 || e == 2;
}

// A 5-byte jump placeholder to the function's exit code.
void exit_placeholder_()
{
    // The address is taken before the five bytes are emitted, so the pending jump records the
    // first of them.
    std::uint32_t at = here();
    for (int i = 0; i < 5; ++i) code_emit_byte(0x90);
    pending_jump_add(nullptr, PJ_PLACEHOLDER | 6, at);
}

void return_()
{
    next_token();
    if (kind_() != TK_SEMICOLON && kind_() != TK_END_OF_FILE) {
        // The value's words run before the placeholder is emitted, which puts their code ahead of
        // the jump.
        ExpressionOperand operand{};
        expression_compile(&operand, 3);
        text_run(operand.text);
    }
    if (kind_() == TK_SEMICOLON) next_token();
    reg_state_reset();
    exit_placeholder_();
}

}  // namespace

void statements_until_brace()
{
    CompilerContext& c = cctx();
    while (kind_() != TK_RBRACE && kind_() != TK_END_OF_FILE) {
        // Cleared for each statement so that one which reads no token ends in an error instead of
        // repeating forever.
        c.token_progress = 0;
        statement_compile();
        if (stopped_()) return;
        if (!c.token_progress) {
            error_incorrect_usage();
            return;
        }
    }
}

void statement_compile()
{
    if (kind_() == KW_RETURN) {
        return_();
        return;
    }
    if (stray_token()) return;
    expression_statement_run(false);
    if (kind_() == TK_SEMICOLON) next_token();
}

int stray_token()
{
    CompilerContext& c = cctx();
    // Rewinds the word text for the coming statement, even when 0 is returned and an expression
    // follows.
    c.text.write = c.text.start;
    switch (kind_()) {
    case TK_RPAREN: vyn_raise(-136); return 1;
    case TK_NONE:
    case TK_COMMA:
    case TK_SEMICOLON:
    case TK_END_OF_EXPR:
    case TK_END_OF_LINE: next_token(); return 1;
    case KW_RAISE:
    case KW_THROW: raise_statement(); return 1;
    case TK_END_OF_FILE: return 1;
    default: return 0;
    }
}

void raise_statement()
{
    next_token();
    if (kind_() == TK_SEMICOLON) {
        // A bare throw passes 0 and -1; with an expression, its value comes first and then 0. Both
        // leave the ';' unread, for the next statement to skip as a stray token.
        word_text_run("0 -1 %C", PRIM_THROW);
        return;
    }
    ExpressionOperand operand{};
    expression_compile(&operand, 3);
    text_run(operand.text);
    word_text_run("%d %C", 0, PRIM_THROW);
}

int local_declarations(DeclHead*, BodyBlock*) { return kind_(); }

}  // namespace vyn
