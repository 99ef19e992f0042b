/*
 * Runs the registered parser over the expression at the current token and finishes the word text
 * it leaves in the operand. Statement code queues drops and following text beforehand in file-wide
 * state, which the next compile through a parser uses up. Evaluation goes through the same
 * compile, so it takes them too, then runs the text and pops the result.
 */
#include "vyn/compiler/expressions/expression_entries.h"

#include <cstring>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

ExpressionParser g_parser = nullptr;
int              g_pending_drops = 0;
// Only the pointer is kept, so the text must stay valid until the next expression is compiled.
const char*      g_follows = nullptr;

}  // namespace

ExpressionParser set_expression_parser(ExpressionParser parser)
{
    ExpressionParser old = g_parser;
    g_parser = parser;
    return old;
}

void expression_drop_pending() { ++g_pending_drops; }
void expression_text_follows(const char* text) { g_follows = text; }

void expression_counters_reset()
{
    g_pending_drops = 0;
    g_follows = nullptr;
}

void expression_compile(ExpressionOperand* operand, std::uint32_t flags)
{
    std::memset(operand, 0, sizeof *operand);
    operand->text = "";
    if (!g_parser) {
        vyn_error("no expression parser");
        return;
    }
    g_parser(operand, flags);
    if (!operand->text) operand->text = "";
    if (cctx().pragmas.drop_res) {
        for (; g_pending_drops > 0; --g_pending_drops)
            operand->text = word_text_append("%s %C ", operand->text, unsigned(EXPR_PRIMITIVE_DROP));
    }
    if (g_follows) operand->text = word_text_append("%s %s", operand->text, g_follows);
    // Cleared even when drop_res is off, so drops counted for this expression cannot reach a later
    // one.
    g_pending_drops = 0;
    g_follows = nullptr;
    CompilerContext& c = cctx();
    int kind = int(c.token.kind);
    if (kind != TK_SCOPE && kind != TK_DOT && kind != TK_ARROW) c.member_context = 0;
}

void expression_compile_all(ExpressionOperand* operand) { expression_compile(operand, EXPR_ALL); }

int expression_evaluate(ExpressionOperand* operand, std::uint32_t value[2], EvaluateText convert)
{
    CompilerContext& c = cctx();
    std::int32_t debug = c.pragmas.debug;
    std::uint32_t flags = c.flags;
    c.pragmas.debug = 0;
    c.flags &= ~CFLAG_DEBUG;
    expression_compile(operand, 3);
    c.pragmas.debug = debug;
    c.flags = flags;
    int kind = int(operand->kind);
    if (kind == EXPR_CLASS_UNDEFINED) return kind;
    // convert may change kind, which decides below whether one or two cells are popped.
    const char* text = convert ? convert(operand->text, &kind) : operand->text;
    // State 0 makes the text run now even inside a definition; it is restored before the failure
    // check, so both paths keep it.
    std::uint32_t compiling = vyn_compile_state;
    vyn_compile_state = 0;
    int code = text_run(text);
    vyn_compile_state = compiling;
    if (code) return 0;
    // The low half is on top: 0x100000002 gives value[0] = 2, value[1] = 1.
    value[0] = pop_cell();
    value[1] = kind == EXPR_CLASS_64 ? pop_cell() : 0;
    // An expression that left no value (nothing written after '=') took cells the stack lacked.
    if (stack_reset_if_past_base()) {
        value[0] = value[1] = 0;
        vyn_fail(ERR_STACK_EMPTY);
        return 0;
    }
    return kind;
}

}  // namespace vyn
