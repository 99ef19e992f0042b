#include "vyn/compiler/expressions/expression_statement.h"

#include "vyn/compiler/expressions/aggregates.h"
#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/inline_copy.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/words/pending_jumps.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/statements/top_statements.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

Operand       g_last{};
std::uint32_t g_expect = 0;

bool number_kind_(int kind) { return kind >= int(KIND_BIT) && kind <= int(KIND_UNIV64) && kind != int(KIND_UNIV); }

enum : unsigned { PRIM_COMP_CPY = 60, PRIM_NEW_OBJECT = 37 };

int expression_class_(const Operand& o)
{
    if (o.kind == TK_UNDEF || o.kind == TK_UNDEF_ID) return EXPR_CLASS_UNDEFINED;
    switch (operand_kind(&o)) {
    case KIND_UINT64:
    case KIND_INT64:
    case KIND_DOUBLE:
    case KIND_UNIV64: return EXPR_CLASS_64;
    case KIND_STRING: return EXPR_CLASS_STRING;
    case KIND_CSTRING: return EXPR_CLASS_CSTRING;
    case 30: return EXPR_CLASS_TYPE;
    default: return EXPR_CLASS_32;
    }
}

// Compiles one expression; a value is wanted unless the flags are 0 (a statement).
void parser_(ExpressionOperand* out, std::uint32_t flags)
{
    ExpressionState& e = expr_state();
    ExpressionState saved = e;
    e.flags = (flags & 0x100) ? std::uint32_t(EX_COMMA) : 0u;   // compile flag 0x100: ',' is an operator
    operand_clear(&g_last);
    Operand* r = parse_expression(0, &g_last);
    if (r != &g_last) g_last = *r;
    // A range is only the right side of 'in' (or a range loop's head): as a value its text would
    // leave both bounds on the stack.
    if (flags && g_last.kind == TK_RANGE) {
        e = saved;
        vyn_fail(-158, "..");
        out->text = "";
        out->kind = EXPR_CLASS_UNDEFINED;
        return;
    }
    if (flags) operand_value(&g_last);
    std::uint32_t expected = g_expect;
    g_expect = 0;
    if (flags && expected && operand_has_text(&g_last) && number_kind_(static_cast<int>(type_kind(type_record(expected)))) &&
        number_kind_(operand_kind(&g_last))) {
        const char* conversion;
        if (store_choice(expected, &g_last, &conversion)) g_last.text = word_text_append("%s%s", g_last.text, conversion);
    }
    e = saved;
    out->text = g_last.text;
    out->kind = static_cast<std::uint32_t>(expression_class_(g_last));
}

}  // namespace

void expression_statement(DeclHead&) { expression_statement_run(false); }

void expression_statement_run(bool drop)
{
    CompilerContext& c = cctx();
    int k = static_cast<int>(c.token.kind);
    if (k == TK_UNDEF || k == TK_UNDEF_ID) {
        // An unknown word starts no statement unless an operator or '(' follows it.
        TokenNode* mark = token_mark(nullptr);
        next_token();
        bool operation = (c.token.flags & TOKEN_OPERATOR) && c.token.kind != TK_END_OF_FILE;
        token_rewind(mark);
        token_unmark(mark);
        if (!operation) {
            error_incorrect_usage();
            return;
        }
    }
    ExpressionOperand operand{};
    expression_compile(&operand, 0);
    if (!operand_has_text(&g_last) && (g_last.flags & OPF_NO_OPERAND)) {
        error_incorrect_usage();
        return;
    }
    const char* text = operand.text;
    // A function named alone is called without arguments.
    if (g_last.kind == TK_FNC_ID && !(g_last.state & OPS_CALLED) && !(g_last.flags & (OPF_CALL_WRITTEN | OPF_ADDRESS_TAKEN))) {
        if (!call_named_alone(&g_last)) return;
        text = g_last.text;
    }
    bool value_left = !(g_last.state & OPS_STORED) && g_last.kind != TK_MULTI_ASSIGN && g_last.value_kind != KIND_VOID &&
                      operand_has_text(&g_last);
    // In a body, a call of a name defined later leaves no value that is known.
    if (current_function() && (g_last.kind == TK_UNDEF || g_last.kind == TK_UNDEF_ID)) value_left = false;
    // A call whose result is not known at compile time (exec of an address or a task, a suspension)
    // leaves nothing to drop.
    if ((g_last.kind == TK_KW_EXEC || g_last.kind == TK_KW_SUSPEND) && (g_last.flags & OPF_NO_DROP)) value_left = false;
    if (value_left && (drop || c.pragmas.drop_res))
        text = word_text_append("%s %C", text, unsigned(EXPR_PRIMITIVE_DROP));
    // conf5: a 64-bit value leaves a second cell, a call of several results one per further cell.
    if (drop || c.pragmas.drop_res) {
        int kind = g_last.value_kind;
        int more = g_last.more_words + (value_left && (kind == KIND_DOUBLE || kind == KIND_INT64 || kind == KIND_UINT64));
        if (g_last.more_words && !value_left && !(g_last.state & OPS_STORED)) ++more;
        for (int i = 0; i < more; ++i) text = word_text_append("%s %C", text, unsigned(EXPR_PRIMITIVE_DROP));
    }
    // exec of a task, a text or an address leaves what the code it ran left, which is not known
    // when compiling: the statement drops all of it (the data-stack top is kept on the return
    // stack meanwhile, where a task switch cannot carry it off; at top level here).
    if (g_last.kind == TK_KW_EXEC && (g_last.flags & OPF_NO_DROP)) {
        if (current_function()) {
            text = word_text_append("$DP_TO_RSTK %s $DP_FROM_RSTK", text);
        } else {
            std::uint32_t top = vyn_saved_dp;
            text_run(text);
            vyn_saved_dp = top;
            return;
        }
    }
    text_run(text);
}

namespace {

// A directive line may stand inside an expression being parsed, whose operand is g_last: the
// condition's own parse leaves it and the expected type as they were.
std::int32_t condition_()
{
    Operand outer = g_last;
    std::uint32_t expect = g_expect;
    g_expect = 0;
    ExpressionOperand operand{};
    std::uint32_t value[2] = {0, 0};
    int kind = expression_evaluate(&operand, value);
    g_last = outer;
    g_expect = expect;
    if (kind <= 1) return 0;
    if (kind == EXPR_CLASS_64 && value[1]) return 1;   // a 64-bit value is true by either half
    return static_cast<std::int32_t>(value[0]);
}

}  // namespace

const Operand& last_expression() { return g_last; }

bool& expression_for_head()
{
    static bool for_head = false;
    return for_head;
}

void expression_expect(std::uint32_t type) { g_expect = type; }

int initial_value_store(IdentRecord* global, std::uint32_t type, bool copy)
{
    return initial_value_store_to(global->name, type, copy, global->decl_bits);
}

void initial_value_new(const char* target, std::uint32_t type, int owner)
{
    Operand value;
    operand_clear(&value);
    value.text = word_text_append("0 %u %d %C", type, owner, PRIM_NEW_OBJECT);
    value.type = type;
    value.value_kind = static_cast<std::uint8_t>(type_kind(type_record(type)));
    const char* conversion = "";
    if (std::uint32_t store = store_choice(type, &value, &conversion))
        text_run(word_text_append("%s%s %s %C", value.text, conversion, target, store));
}

Operand initial_value_read(std::uint32_t type)
{
    CompilerContext& c = cctx();
    ExpressionOperand operand{};
    std::int32_t debug = c.pragmas.debug;
    std::uint32_t flags = c.flags;
    c.pragmas.debug = 0;
    c.flags &= ~CFLAG_DEBUG;
    expr_state().expected_type = type;   // an aggregate takes the variable's type
    expression_compile(&operand, 3);
    expr_state().expected_type = 0;
    c.pragmas.debug = debug;
    c.flags = flags;
    return g_last;
}

int initial_value_store_read(Operand& value, const char* target, std::uint32_t type, bool copy, std::uint32_t qualifiers)
{
    CompilerContext& c = cctx();
    int result = -1;
    std::uint32_t compiling = vyn_compile_state;
    vyn_compile_state = 0;
    if (!operand_has_text(&value) && !c.error) vyn_raise(-138);
    if (operand_has_text(&value)) {
        const char* store_text = nullptr;
        if ((qualifiers & ELEM_INLINE) && inline_copy_type(type)) {
            // Storage held in place takes the object's contents.
            const char* conversion;
            if (store_choice(type, &value, &conversion))
                store_text = word_text_append("%s %s", conversion, inline_copy_store(target, type, operand_type(&value)));
        } else if (copy) {
            store_text = word_text_append("%s %C", target, PRIM_COMP_CPY);
        } else {
            const char* conversion;
            std::uint32_t source = operand_type(&value);
            if (std::uint32_t store = store_choice(type, &value, &conversion)) {
                store = strong_global_store(store, qualifiers, type);
                store_text = word_text_append("%s %s %C", conversion, store_target(target, store, source, &value), store);
            }
        }
        if (store_text)
            while (*store_text == ' ') ++store_text;
        if (store_text && text_run(value.text) == 0 && text_run(store_text) == 0) result = 0;
    }
    vyn_compile_state = compiling;
    std::uint32_t requests = machine().requests;
    if (requests & REQUEST_EXIT) return 3;
    if (requests & REQUEST_REINIT) return 4;
    return result;
}

int initial_value_store_to(const char* target, std::uint32_t type, bool copy, std::uint32_t qualifiers)
{
    char* mark = word_text().write;
    Operand value = initial_value_read(type);
    int result = initial_value_store_read(value, target, type, copy, qualifiers);
    cctx().text.write = mark;
    return result;
}

void expression_compiler_install()
{
    vyExprInit();
    compiler_reset_state();
    expression_state_reset();
    set_expression_parser(parser_);
    set_condition_evaluator(condition_);
    top_statements_install();
    aggregates_install();
}

void expression_compiler_remove()
{
    set_declaration_step(DECL_STEP_STATEMENT, nullptr);
    set_condition_evaluator(nullptr);
    set_expression_parser(nullptr);
    drop_all_labels();
    free_operator_levels();
}

}  // namespace vyn
