// The statements of a body as far as functions need them until the statement compiler serves
// bodies: blocks, if/else, return and expression statements, compiled at here.
#include "vyn/compiler/compiler_context.h"
#include "vyn/compiler/emitter.h"
#include "vyn/compiler/expression_entries.h"
#include "vyn/compiler/expression_statement.h"
#include "vyn/compiler/function_internal.h"
#include "vyn/compiler/next_token.h"
#include "vyn/compiler/token_kinds.h"
#include "vyn/compiler/word_text.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : std::uint32_t { KW_IF = 96, KW_ELSE = 97, KW_RETURN = 102 };

void statement_();

// The token is passed over only when its kind matches; otherwise the given error code is raised
// without reading on.
void expect_(std::uint32_t kind, int code)
{
    if (cctx().token.kind != kind) vyn_raise(code);
    else next_token();
}

// Takes the condition's value off the stack, tests it and emits a forward jump for zero. The
// jump's target is a placeholder; the result is the address of its rel32 field, the last 4 bytes
// emitted, which if_ patches.
std::uint32_t jump_if_zero_()
{
    compile_pop();
    compile_acc_test();
    code_reserve(8);
    emit_je_near(here());
    return here() - 4;
}

void return_()
{
    CompilerContext& c = cctx();
    FunctionState* f = current_function();
    next_token();
    if (c.token.kind != TK_SEMICOLON) {
        // Only a function with exactly one declared result gives the expression a type to expect.
        if (f && f->result_count == 1) expression_expect(f->result_types[0]);
        ExpressionOperand value{};
        expression_compile(&value, EXPR_ASK_VALUE);
        if (c.error) return;
        text_run(value.text);
        // The text has been run into code, so the buffer is rewound for the next expression.
        c.text.write = c.text.start;
    }
    expect_(TK_SEMICOLON, -113);
    function_exit_jump();
}

void if_()
{
    CompilerContext& c = cctx();
    next_token();
    expect_(TK_LPAREN, -112);
    ExpressionOperand condition{};
    expression_compile(&condition, EXPR_ASK_VALUE);
    if (c.error) return;
    text_run(condition.text);
    c.text.write = c.text.start;
    expect_(TK_RPAREN, -133);
    std::uint32_t skip = jump_if_zero_();
    statement_();
    if (c.token.kind == KW_ELSE) {
        next_token();
        code_reserve(8);
        // The true branch's jump over the else part comes before skip is patched, so a zero
        // condition lands just past it.
        emit_jmp_near(here());
        std::uint32_t over = here() - 4;
        patch_rel32(skip, here());
        code_label();
        statement_();
        patch_rel32(over, here());
    } else {
        patch_rel32(skip, here());
    }
    // Both paths meet here, so the place is marked as a jump target.
    code_label();
}

void statement_()
{
    CompilerContext& c = cctx();
    if (c.error) return;
    switch (c.token.kind) {
    case TK_LBRACE:
        next_token();
        // Stops at the closing brace without consuming it; the next line does that.
        function_body_statements();
        expect_(TK_RBRACE, -115);
        return;
    case TK_SEMICOLON: next_token(); return;
    case KW_IF: if_(); return;
    case KW_RETURN: return_(); return;
    default:
        expression_statement_run(true);
        c.text.write = c.text.start;
        // A missing semicolon is not reported here.
        if (c.token.kind == TK_SEMICOLON) next_token();
        return;
    }
}

}  // namespace

// Leaves the closing brace as the current token: compile_body checks for it and fails with -115
// when the source ended first.
void function_body_statements()
{
    CompilerContext& c = cctx();
    while (!c.error && c.token.kind != TK_RBRACE && c.token.kind != TK_END_OF_FILE) statement_();
}

}  // namespace vyn
