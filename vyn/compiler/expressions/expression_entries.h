// Entry points through which statements compile and evaluate expressions: the expression parser
// registers itself and leaves the expression's word text in the operand.
#pragma once

#include <cstdint>

namespace vyn {

// The caller's 60-byte operand; the parser owns every field beyond the ones named here.
struct ExpressionOperand {
    const char*   text;       // word text of the expression
    std::uint32_t flags;      // EXPR_*
    std::uint32_t kind;       // class the parser gives it (EXPR_CLASS_*)
    std::uint32_t parser[12];
};
static_assert(sizeof(ExpressionOperand) == 60);

enum : std::uint32_t {
    EXPR_ASK_VALUE   = 0x4000,   // compile flags: a value is wanted
    EXPR_ALL         = 0xFFFFFFFFu,
    EXPR_DEFAULTED   = 0x20,     // operand: a default value was compiled
    EXPR_PRIMITIVE_DROP = 209,   // word number appended per pending drop
};
enum ExpressionClass : int {
    EXPR_CLASS_UNDEFINED = 1, EXPR_CLASS_32 = 2, EXPR_CLASS_64 = 3,
    EXPR_CLASS_STRING = 4, EXPR_CLASS_CSTRING = 5, EXPR_CLASS_TYPE = 6,
};

// The parser: fills the operand (text, kind, its own fields) for the expression at the current
// token, under the compile flags.
using ExpressionParser = void (*)(ExpressionOperand* operand, std::uint32_t flags);
ExpressionParser set_expression_parser(ExpressionParser parser);   // none: expressions are errors

// Statement code counts unused results ("drop_res") and text that must follow an expression.
void expression_drop_pending();
void expression_text_follows(const char* text);
void expression_counters_reset();   // no drops pending, no text to follow

// Clears the operand, has it parsed, then appends a drop (word 209) per pending drop under
// "drop_res" and the text waiting to follow; the member context is cleared unless the current
// token is "::", "." or "->".
void expression_compile(ExpressionOperand* operand, std::uint32_t flags = 0);
void expression_compile_all(ExpressionOperand* operand);
// The text to run in place of the compiled one, and its class (the value converted first).
using EvaluateText = const char* (*)(const char* text, int* kind);
// Compiles the expression without debug code and runs its text (or the one convert gives) at once:
// its class, the value in value[0] (and value[1], the high half, for EXPR_CLASS_64); 0 when
// running it failed. An undefined identifier is class 1 and runs nothing. The caller resets the
// write position.
int expression_evaluate(ExpressionOperand* operand, std::uint32_t value[2], EvaluateText convert = nullptr);

}  // namespace vyn
