// Template calls f<...>(...): the template arguments, the call's arguments with their type list,
// and the run-time instantiation word.
#include <cstring>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : unsigned { PRIM_INT32 = 96, PRIM_UINT32 = 98, PRIM_STRING = 108, PRIM_EXEC_TEMPL = 225 };
enum : int { TK_LESS = 6, TK_GREATER = 1 };

const char* join_(const char* text, const char* piece) { return *text ? word_text_append("%s%B%s", text, piece) : piece; }

// One template argument's text by its kind; none (reported) for another kind.
const char* template_argument_(Operand& a, int index)
{
    // A type goes as its name.
    if (a.kind == TK_TY_ID && (a.flags & OPF_TYPE_ALONE))
        return word_text_append("%u", reinterpret_cast<std::uint32_t>(name_intern(a.name ? a.name : "")));
    operand_value(&a);
    switch (operand_kind(&a)) {
    case KIND_UINT32: return word_text_append("%s %C", a.text, PRIM_UINT32);
    case KIND_INT32: return word_text_append("%s %C", a.text, PRIM_INT32);
    case KIND_CSTRING: return a.text;
    case KIND_STRING: return word_text_append("%s %C", a.text, PRIM_STRING);
    default:
        vyn_error("incorrect type '%T' of temlplate argument %d, must be 'String', 'Type', or Int32 ", operand_type(&a), index);
        return nullptr;
    }
}

}  // namespace

bool definition_is_template(const FunctionRecord* f) { return f && f->template_text; }

FunctionRecord* first_template(const IdentRecord* word)
{
    for (FunctionRecord* f = function_definitions(word); f; f = f->overload)
        if (definition_is_template(f)) return f;
    return nullptr;
}

Operand* template_call(Operand* callee)
{
    CompilerContext& c = cctx();
    ExpressionState& e = expr_state();
    if (c.token.kind != TK_LESS) {
        vyn_raise(-151);
        return callee;
    }
    next_token();
    const char* templates = "";
    int count = 0;
    while (!c.error && c.token.kind != TK_GREATER && c.token.kind != TK_END_OF_FILE) {
        Operand a;
        operand_clear(&a);
        std::uint32_t saved = e.flags;
        e.flags = (e.flags | EX_GREATER_ENDS | EX_PARENS) & ~EX_COMMA;
        Operand* r = parse_expression(0, &a);
        e.flags = saved;
        if (c.error) return callee;
        const char* text = template_argument_(*r, ++count);
        if (!text) return callee;
        templates = join_(templates, text);
        if (c.token.kind != TK_COMMA) break;
        next_token();
    }
    if (c.error) return callee;
    if (c.token.kind != TK_GREATER) {
        vyn_error("expected '>'");
        return callee;
    }
    next_token();
    templates = join_(templates, word_text_append("%d", count));
    if (c.token.kind != TK_LPAREN) {
        vyn_raise(-112);
        return callee;
    }
    next_token();
    const char* arguments = call_arguments_typed(callee);
    if (c.error || !arguments) return callee;
    if (c.token.kind != TK_RPAREN) {
        vyn_raise(-133);
        return callee;
    }
    next_token();
    std::uint32_t expected = e.expected_type;
    // The template's definition is the word's operand: its formals and text. The one of the
    // qualifying or current namespace is taken, as a call of the name takes it.
    std::uint32_t record = reinterpret_cast<std::uint32_t>(function_template_of(callee->word, callee->auxiliary));
    callee->text = word_text_append("%s%B%d %u %s%B%u %C", arguments, unsigned(e.expected_attributes), expected, templates,
                                    record, PRIM_EXEC_TEMPL);
    callee->text2 = "";
    callee->type = expected ? expected : kind_type(KIND_UNIV);
    callee->value_kind = static_cast<std::uint8_t>(type_kind(type_record(callee->type)));
    // The instance's result, if any, is known only when it is made: a statement leaves it.
    callee->flags = (callee->flags | OPF_CALL_VALUE | OPF_NO_DROP) & ~OPF_TO_CALL;
    callee->token_flags &= ~0x4008u;
    callee->state |= OPS_CALLED;
    return callee;
}

}  // namespace vyn
