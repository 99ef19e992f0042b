#include "vyn/compiler/statements/statements.h"

#include <cstring>

#include "vyn/compiler/statements/body_control.h"
#include "vyn/compiler/statements/body_state.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/source/directives.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/statements/nesting_guard.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operand.h"
#include "vyn/compiler/words/pending_jumps.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/statements/top_statements.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

enum : unsigned { PRIM_THROW = 193, PRIM_EXIT = 197, PRIM_REINIT = 198, PRIM_LOCK_RET = 203 };

// One value of a return, converted to the result type when it is a number (0: no type); its
// text, or null after an error.
const char* return_value_(std::uint32_t type, std::uint32_t flags)
{
    CompilerContext& c = cctx();
    if (type) expression_expect(type);
    ExpressionOperand operand{};
    expression_compile(&operand, flags);
    const Operand& value = last_expression();
    // A call of a name declared later is a forward reference, not an undefined value.
    if ((value.kind == TK_UNDEF || value.kind == TK_UNDEF_ID) && !(value.state & OPS_CALLED)) {
        vyn_error("undefined identifier %'s in return", value.name ? value.name : "");
        return nullptr;
    }
    if (!operand_has_text(&value)) {
        if (!c.error) vyn_raise(-138);
        return nullptr;
    }
    // A number for a String result becomes its text, as in a String's initial value: the raw
    // number would be taken for a string handle.
    int value_kind = operand_kind(&value);
    if (type && type_kind(type_record(type)) == KIND_STRING && value_kind >= int(KIND_BIT) && value_kind <= int(KIND_UNIV64) &&
        value_kind != int(KIND_UNIV)) {
        Operand number = value;
        const char* conversion = "";
        if (store_choice(type, &number, &conversion)) return word_text_append("%s%s", operand.text, conversion);
    }
    return operand.text;
}

// The values of a return of several results, each converted to its own result type; the text
// leaves the first value on top. A call of several results among them fills as many results as
// its cells cover.
const char* return_values_(const FunctionState& f)
{
    const char* text = "";
    int index = 0;
    for (;;) {
        const char* one = return_value_(index < f.result_count ? f.result_types[index] : 0, 3);
        if (!one) return nullptr;
        text = word_text_append("%s %s", one, text);
        if (int cells = 1 + last_expression().more_words; cells > 1)
            for (; cells > 0 && index < f.result_count; ++index) cells -= value_size(f.result_types[index], 0) > 4 ? 2 : 1;
        else
            ++index;
        if (body_token() != TK_COMMA) return text;
        next_token();
    }
}

// return: the value converted to the function's result type (each value to its own with several
// results), then the jump to its exit.
void return_()
{
    CompilerContext& c = cctx();
    BodyState& b = body();
    next_token();
    // `return void;` where the expected type is none or Void: no value.
    FunctionState* current = current_function();
    bool answers = current && current->answers_zero;   // a catch function: `return void;` answers 0
    if (body_token() == KW_VOID && (answers || !b.result_type || type_kind(type_record(b.result_type)) == KIND_VOID)) next_token();
    if (body_token() != TK_SEMICOLON && body_token() != TK_END_OF_FILE && body_token() != TK_RBRACE) {
        code_label();
        const char* text;
        if (b.result_count > 1 && current)
            text = return_values_(*current);
        else   // open results: "return a, b;" gives each value (',' is an operator there)
            text = return_value_(b.result_count == 1 ? b.result_type : 0, b.result_count > 1 || b.result_count < 0 ? 0x103 : 3);
        if (!text) return;
        text_run(text);
    } else if (answers) {
        text_run("0");
    }
    if (body_token() == TK_SEMICOLON) next_token();
    c.text.write = c.text.start;
    if (b.tries) body_compile_primitive("_vynRtChkTryEnd");
    emit_placeholder(6, nullptr);
}

void label_()
{
    const char* name = name_intern(cctx().token.text);
    next_token();
    next_token();
    if (pending_jump_find(name, PJ_LABEL)) {
        vyn_error("label %'s is already defined", name);
        return;
    }
    code_label();
    if (!body_label_ways(name)) return;   // brkblk
    pending_jump_add(name, PJ_LABEL, here());
    resolve_jumps(here(), 2, name);
    int k = body_token();
    if (k == KW_WHILE || k == KW_LOOP || k == KW_FOR || k == KW_SWITCH) body().pending_label = name;
    if (k != TK_RBRACE) statement_compile();
}

void goto_()
{
    next_token();
    const char* name = goto_label();
    if (!name) return;
    name = name_intern(name);
    next_token();
    if (body_token() == TK_SEMICOLON) next_token();
    if (PendingJump* label = pending_jump_find(name, PJ_LABEL)) {
        if (!body_goto_frames(name)) return;   // brkblk
        code_reserve(8);
        emit_jmp(label->data);
        code_label();
        return;
    }
    emit_placeholder(2, name);
    body_goto_pending(pending_jumps()->data);   // brkblk
}

// break or continue, with ';' or the label of an enclosing statement.
void transfer_(bool is_break)
{
    next_token();
    BodyTarget* t = body().targets;
    bool named = false;
    // Anything but ';' names the statement left: a token that is no name names none (and stays).
    if (body_token() != TK_SEMICOLON) {
        const char* label = token_is_name() && cctx().token.text ? name_intern(cctx().token.text) : nullptr;
        while (t && (!label || t->label != label)) t = t->outer;
        named = true;
        if (label) next_token();
    }
    // continue; goes to the innermost loop; continue with a label only to a loop of that label.
    if (!is_break && !named)
        while (t && !t->loop) t = t->outer;
    if (!t || (!is_break && !t->loop)) {
        vyn_error(is_break ? "'break' outside 'switch', 'loop', 'while', or 'for'" : "'continue' outside 'loop', 'while' or 'for'");
        return;
    }
    if (body_token() == TK_SEMICOLON) next_token();
    try_regions_leave(t->tries);
    // brkblk: the blocks left go down to the loop's own level (break: around it), unless the code
    // where the jump lands releases them: the body's (or the for head's) exit or loop-end release.
    if (is_break) {
        bool released = (t->body && (t->body->flags & BODY_BLOCK_ENTERED)) || (t->head && (t->head->flags & BODY_BLOCK_ENTERED));
        if (!released) body_release_to(t->out);
    } else if (!t->body || !(t->body->flags & BODY_BLOCK_ENTERED)) {
        body_release_to(t->inner);
    }
    emit_placeholder(is_break ? 7 : 5, t->name);
}

// exit or reinit inside a body: the runtime's word, then the way out of the function.
void leave_(unsigned word)
{
    next_token();
    if (!cctx().quiet) {
        word_text_run("%C", word);
        emit_placeholder(6, nullptr);
    }
}

// A type named alone ("Int32;") is a declaration head without declarators: the type is read over.
bool type_alone_()
{
    if (cctx().token.kind != TK_TY_ID) return false;
    TokenNode* mark = token_mark(nullptr);
    bool alone = next_token() == int(TK_SEMICOLON);
    if (!alone) token_rewind(mark);
    token_unmark(mark);
    return alone;
}

void expression_()
{
    CompilerContext& c = cctx();
    // A value the statement leaves would unbalance the function's data stack: it is dropped.
    expression_statement_run(true);
    c.text.write = c.text.start;
    if (body_stopped()) return;
    if (!c.token_progress) {
        // Reported as misused and taken by a catch function: read past the token.
        next_token();
        return;
    }
    if (body_token() == TK_SEMICOLON) next_token();
    else if (body_token() != TK_RBRACE && body_token() != TK_END_OF_FILE) vyn_raise(-154);
}

// The body's blocks (no code), labels and state.
void body_forget_()
{
    BodyState& b = body();
    while (b.block) body_block_forget(b.block);
    drop_goto_labels();
    b = BodyState{};
}

// The function's outermost statements: a root block for its variables, then the returns resolved
// to the code end where the exit code follows.
void body_run_()
{
    BodyState& b = body();
    b.active = true;
    if (FunctionState* f = current_function()) {
        b.function = f->name ? f->name : "";
        b.result_count = f->result_count;
        b.result_type = f->result_count == 1 ? f->result_types[0] : 0;
        b.slots = std::uint32_t(f->parameter_words + f->local_words);
    }
    BodyBlock* root = body_block_open(BODY_BLOCK_ROOT);
    ErrorGuard guard;
    if (int code = VYN_GUARD(GUARD_RUN, guard)) {
        // An error unwinds the body: its blocks and state go before it travels on.
        body_forget_();
        vyn_guard_rethrow(code);
        return;
    }
    statements_until_brace();
    body_block_close(root);
    // A catch function whose body ends without return answers 0: the error is taken.
    if (FunctionState* f = current_function(); f && f->answers_zero) text_run("0");
    resolve_jumps(here(), 6, nullptr);
    code_label();
    // A goto whose label never came.
    for (PendingJump* r = pending_jumps(); r; r = r->next)
        if (r->kind == (PJ_PLACEHOLDER | 2) && !cctx().error) {
            vyn_fail(-120, r->name);
            break;
        }
    vyn_guard_pop(GUARD_RUN, &guard);
    body_forget_();
}

}  // namespace

bool body_open() { return body().active; }

void body_abandon()
{
    if (body().active) body_forget_();
}

void statements_until_brace()
{
    CompilerContext& c = cctx();
    if (!body().active) {
        body_run_();
        return;
    }
    while (body_token() != TK_RBRACE && body_token() != TK_END_OF_FILE) {
        c.token_progress = 0;
        statement_compile();
        if (body_stopped()) return;
        if (!c.token_progress) {
            error_incorrect_usage();
            return;
        }
    }
}

void statement_compile()
{
    if (!nesting_room()) return;   // deep nesting stops with an error, not a stack overflow
    CompilerContext& c = cctx();
    BodyState& b = body();
    emit_line_marker(reinterpret_cast<std::uint32_t>(c.token.line_record));
    known_name_label_check();
    if (top_label_follows()) {
        label_();
        return;
    }
    if (nested_function_statement()) return;
    int k = body_token();
    if (k != KW_WHILE && k != KW_LOOP && k != KW_FOR && k != KW_SWITCH) b.pending_label = nullptr;
    switch (k) {
    case TK_LBRACE: block_statement(); break;
    case TK_RBRACE: return;
    case KW_IF: if_statement(); break;
    case KW_WHILE: while_statement(); break;
    case KW_LOOP: loop_statement(); break;
    case KW_FOR: for_statement(); break;
    case KW_SWITCH: switch_statement(); break;
    case KW_BREAK: transfer_(true); break;
    case KW_CONTINUE: transfer_(false); break;
    case KW_RETURN: return_(); break;
    case KW_GOTO: goto_(); break;
    case KW_TRY: try_statement(); break;
    case KW_FNC:
    case KW_OP:
    case KW_CTOR:
    case KW_DTOR:
        vyn_error("nested functions not allowed");
        next_token();   // taken by a catch function: the statement goes on after the keyword
        break;
    case KW_CONST:
    case KW_GLOB:
    case KW_EXTERN:
    case KW_STATIC:
        vyn_error("'%s' can be defined only at top level", c.token.text ? c.token.text : "");
        next_token();
        break;
    default:
        if (stray_token()) break;
        if (body_declaration_starts()) {
            if (b.block) body_declarations(b.block, false);
            break;
        }
        if (type_alone_()) break;
        expression_();
        break;
    }
    if (b.block) b.block->flags |= BODY_BLOCK_SEALED;
}

int stray_token()
{
    CompilerContext& c = cctx();
    c.text.write = c.text.start;
    switch (body_token()) {
    case TK_RPAREN:
        vyn_raise(-136);
        next_token();   // taken by a catch function: the statement goes on after it
        return 1;
    case KW_ELSE:
    case KW_CASE:
    case KW_DEFAULT:
        if (misplaced_keyword(body_token(), body().statement)) next_token();   // taken by a catch function
        return 1;
    case KW_EXIT:
    case KW_REINIT:
        if (vyn_compile_state) {
            leave_(body_token() == KW_EXIT ? PRIM_EXIT : PRIM_REINIT);
        } else {
            machine().requests |= body_token() == KW_EXIT ? REQUEST_EXIT : REQUEST_REINIT;
            next_token();
        }
        return 1;
    case TK_NONE:
    case TK_COMMA:
    case TK_SEMICOLON:
    case KW_VOID:
    case TK_END_OF_EXPR:
    case TK_END_OF_LINE: next_token(); return 1;
    case KW_RAISE:
    case KW_THROW: raise_statement(); return 1;
    case TK_END_OF_FILE: return 1;
    default: return directive_dispatch(body_token()) ? 1 : 0;
    }
}

bool misplaced_keyword(int kind, int statement)
{
    switch (kind) {
    case KW_ELSE:
        if (statement == KW_IF) return false;
        vyn_raise(-123);
        return true;
    case KW_CASE:
    case KW_DEFAULT:
        if (statement == KW_SWITCH) return false;
        if (kind == KW_CASE) vyn_raise(-157);
        else vyn_error("\"default\" without \"switch\"");
        return true;
    default: return false;
    }
}

const char* keyword_label()
{
    int k = body_token();
    if (k == TK_LPAREN || k == TK_LBRACE || !token_is_name()) return nullptr;
    const char* name = cctx().token.text;
    next_token();
    return name;
}

const char* goto_label()
{
    const char* name = cctx().token.text;
    if (!name || body_token() == TK_SEMICOLON) {
        error_incorrect_usage();
        return nullptr;
    }
    return name;
}

void raise_statement()
{
    CompilerContext& c = cctx();
    next_token();
    if (body_token() == TK_SEMICOLON) {
        next_token();
        word_text_run("0 -1 %C", PRIM_THROW);
        return;
    }
    ExpressionOperand operand{};
    expression_compile(&operand, 3);
    const Operand& value = last_expression();
    if (!operand_has_text(&value)) {
        if (!c.error) vyn_raise(-138);
        return;
    }
    std::uint32_t type = value.type ? value.type : kind_type(KIND_INT32);
    text_run(word_text_append("%s %d %C", operand.text, int(type), PRIM_THROW));
    c.text.write = c.text.start;
    if (body_token() == TK_SEMICOLON) next_token();
}

}  // namespace vyn
