// The prefix keywords that call or run: `exec`, `task`, `suspend`, `extern`, `nameof`, and the
// address of a function (`&f`), installed in place of the operator table's placeholders.
#include <cstring>
#include <string>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/classes/classes.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/member_access.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_routines.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/overload_select.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/rest_arguments.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_conversions.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/support/vyn_print.h"

namespace vyn {

namespace {

enum : int {
    TK_ADDRESS = 16, TK_NAMEOF = 61, TK_SUSPEND = 111, TK_EXEC = 112, TK_FNC = 128, TK_GLOB = 135,
    TK_SPREAD = 65, TK_EXTERN = 145, TK_AUTO = 147, TK_TEMPLATE = 149, TK_TASK = 151, TK_FNC_ADDRESS = 199,
};
enum : unsigned {
    PRIM_EXEC_FNC = 200, PRIM_NO_DTOR = 202, PRIM_NAMEOF = 224, PRIM_STR_EXEC = 226,
};
enum : std::uint32_t {
    EX_TASK = 0x20000,
    TOKEN_FUNCTION = 0x8, TOKEN_TEMPLATE = 0x4000,
};

int token_() { return static_cast<int>(cctx().token.kind); }

// An expression at level 0 into the operand.
Operand* parse_into_(Operand* o)
{
    o->flags &= ~OPF_NO_OPERAND;
    Operand* r = parse_expression(0, o);
    if (r != o) *o = *r;
    return o;
}

Operand* address_routine_(OperatorSlot* slot, Operand* o)
{
    // A method's address taken by the member operator (member_access.cpp).
    if (o->kind == TK_FNC_ADDRESS && (o->flags & OPF_ADDRESS_TAKEN)) return o;
    // Addresses of variables and members (member_access.cpp).
    if (o->kind != TK_FNC_ID) return slot ? address_of(o) : o;
    FunctionRecord* f = function_for_type(o, expr_state().expected_type);
    if (!f) f = function_address_check(o);
    if (f) function_address_take(o, f);
    return o;
}

Operand* nameof_routine_(OperatorSlot*, Operand* o)
{
    if (o->flags & OPF_NOTHING) return o;
    std::uint32_t name = reinterpret_cast<std::uint32_t>(name_intern(o->name ? o->name : ""));
    // A module or function name is not run: its name stands for the object.
    if (o->kind == TK_MODULE_ID || o->kind == TK_FNC_ID) o->text = word_text_append("%u 0 %C", name, PRIM_NAMEOF);
    // A type name stands for its type record.
    else if (o->kind == TK_TY_ID || o->kind == 247) o->text = word_text_append("%u %u %C", name, o->type, PRIM_NAMEOF);
    else o->text = word_text_append("%u %s %C", name, o->text, PRIM_NAMEOF);
    o->type = kind_type(KIND_CSTRING);
    o->value_kind = KIND_CSTRING;
    o->flags &= ~OPF_TO_CALL;
    o->kind = TK_NAMEOF;
    return o;
}

Operand* extern_routine_(OperatorSlot*, Operand* o)
{
    if (o->flags & OPF_NOTHING) return o;
    const TypeRecord* t = type_record(operand_type(o));
    if (!t || !(t->flags & TYPE_OBJECT)) {
        vyn_error("Operator 'extern' is called with non-pointer type %'T.", operand_type(o));
        return o;
    }
    o->text = word_text_append("%s %C", o->text, PRIM_NO_DTOR);
    o->kind = TK_EXTERN;
    return o;
}

// `exec`: a task (or all tasks), a function named by a text, a function or its address.
Operand* exec_routine_(OperatorSlot*, Operand* o)
{
    ExpressionState& e = expr_state();
    if (o->flags & OPF_CALL_WRITTEN) return o;
    bool all = false;
    if (o->flags & OPF_NO_OPERAND) {
        o->flags &= ~OPF_NO_OPERAND;
        CompilerContext& c = cctx();
        if (token_() == TK_FNC) {
            next_token();
            parse_into_(o);
        } else if (token_() == TK_TEMPLATE) {
            next_token();
            // The name alone: its template arguments go to the run-time instantiation.
            operand_clear(o);
            o->kind = static_cast<std::int32_t>(c.token.kind);
            o->word = c.token.word;
            o->name = o->text = c.token.text;
            if (o->kind != TK_FNC_ID || !first_template(o->word)) {
                vyn_error("template for %'s not found", o->name ? o->name : "");
                return o;
            }
            next_token();
            template_call(o);
            o->kind = TK_EXEC;
            return o;
        } else if (c.token.text && std::strcmp(c.token.text, "all") == 0) {
            all = true;
            next_token();
            int k = token_();
            if (k != TK_SEMICOLON && k != TK_RBRACE && k != TK_END_OF_FILE) parse_into_(o);
            if (!operand_has_text(o)) {
                o->kind = TK_LIT_INT32;
                o->value[0] = o->value[1] = 0;
                o->token_flags = TOKEN_CONSTANT;
                o->attributes = ATTR_CONST;
                o->value_kind = KIND_INT32;
                o->type = kind_type(KIND_INT32);
                literal_text(o);
            }
        }
        if (cctx().error) return o;
    }
    int k = operand_kind(o);
    if (k == KIND_TASK || (e.flags & EX_TASK) || all) {
        o->text = word_text_append("%s %s", o->text, all ? "$EXEC_TSK_ALL" : "$EXEC_TSK");
        // The task word leaves what an ending task leaves, nothing when it suspends: a statement
        // has nothing to drop.
        o->flags |= OPF_NO_DROP;
    } else if (k == KIND_STRING || k == KIND_CSTRING) {
        o->text = word_text_append("%s %C", o->text, PRIM_STR_EXEC);
        o->state |= OPS_EXEC;
        o->flags |= OPF_NO_DROP;   // the text decides what it leaves
    } else if (o->kind == TK_FNC_ID) {
        if (o->token_flags & TOKEN_TEMPLATE) {
            *o = *template_call(o);
            o->kind = TK_EXEC;
            return o;
        }
        FunctionRecord* f = function_address_check(o);
        if (!f) return o;
        function_address_take(o, f);
        // Without fixed parameters a function runs with no rest arguments: '...' ones find their
        // count 0, a Rest32 or Rest64 parameter an empty array, as a call without arguments gives.
        const ParameterRecord* rest = rest_array_parameter(f);
        if (rest && rest == f->parameters)
            o->text = word_text_append("[]Y{ %u,%d,} %s %C", rest->type | 1u, 0, o->text, PRIM_EXEC_FNC);
        else
            o->text = word_text_append(function_runs_with_empty_rest(f) ? "0 %s %C" : "%s %C", o->text, PRIM_EXEC_FNC);
        // A known function leaves its one result, or nothing.
        std::uint32_t result = f->result_count == 1 && f->results ? f->results->type : kind_type(KIND_VOID);
        o->type = result;
        o->value_kind = static_cast<std::uint8_t>(type_kind(type_record(result)));
        o->kind = TK_EXEC;
        e.flags &= ~(EX_TASK | 0x200u);
        return o;
    } else {
        o->text = word_text_append("%s $CODE_CHK %C", o->text, PRIM_EXEC_FNC);
        o->state |= OPS_CALLED;
        o->flags |= OPF_NO_DROP;   // its result, if any, is unknown: a statement leaves it
    }
    o->value_kind = KIND_UNIV;
    o->type = kind_type(KIND_UNIV);
    o->kind = TK_EXEC;
    e.flags &= ~(EX_TASK | 0x200u);
    return o;
}

// `task fnc(...)`, `task T fnc(...)`, `task T exec ...`: calls of the runtime's task words.
Operand* task_routine_(OperatorSlot*, Operand* o)
{
    ExpressionState& e = expr_state();
    bool none = o->flags & OPF_NO_OPERAND;
    int k = token_();
    if (k == TK_FNC) {
        if (!none) {
            text_run(o->text);
            o->text = "";
        }
        o->flags &= ~OPF_NO_OPERAND;
        e.flags |= EX_TASK_CALL;
        next_token();
        if (token_() != TK_LPAREN) {
            vyn_raise(-112);
            return o;
        }
        // The text takes the place of the '(' already read and counted, with a '(' of its own.
        --cctx().parens;
        insert_source(none ? "$TSK_FNC_SET(" : "$TSK_FNC(");
        parse_into_(o);
    } else if (k == TK_EXEC && !none) {
        text_run(o->text);
        o->text = "";
        parse_into_(o);
    }
    e.flags &= ~EX_TASK;
    return o;
}

// `suspend [e] [auto e] [glob e]`: the first text, the second text and the suspend word.
Operand* suspend_routine_(OperatorSlot*, Operand* o)
{
    ExpressionState& e = expr_state();
    enum { GLOB = 1, AUTO = 2 };
    int modifiers = 0;
    const char* first = o->text ? o->text : "";
    const char* second = "";
    while (!cctx().error && (token_() == TK_GLOB || token_() == TK_AUTO)) {
        if (token_() == TK_AUTO) {
            next_token();
            if (modifiers & AUTO) {
                vyn_error("second 'auto' in 'suspend'");
                return o;
            }
            modifiers |= AUTO;
            if (token_() != TK_GLOB) {
                if (o->flags & OPF_NO_OPERAND) {
                    e.flags &= ~0x100000u;
                    parse_into_(o);
                }
                if (operand_has_text(o) && !*second) second = o->text;
                e.flags &= ~0x100000u;
                operand_clear(o);
                parse_into_(o);
                first = o->text;
                if (modifiers & GLOB) break;
                continue;
            }
        }
        next_token();
        if (modifiers & GLOB) {
            vyn_error("second 'glob' in 'suspend'");
            return o;
        }
        if ((modifiers & AUTO) && !*second) second = first;
        operand_clear(o);
        parse_into_(o);
        first = o->text;
        modifiers |= GLOB;
        e.flags &= ~0x80000u;
    }
    if (cctx().error) return o;
    // A suspend leaves no value: none can be the run count of another.
    if (o->kind == TK_SUSPEND) {
        vyn_raise(-138);
        return o;
    }
    // The machine's suspend words take a run count (the first text) or none, glob out to the host;
    // none of them checks a second value, so the `auto` forms are refused rather than leaving it.
    if (modifiers & AUTO) {
        vyn_fail(-122, "auto");
        return o;
    }
    bool counted = *first != 0;
    const char* word = modifiers & GLOB ? (counted ? "$SUSPNG" : "$SUSPG") : (counted ? "$SUSPN" : "$SUSP");
    o->text = counted ? word_text_append("%s %s", first, word) : word;
    o->flags &= ~OPF_NO_OPERAND;
    o->flags |= OPF_NO_DROP;   // the suspend words leave nothing for a statement to drop
    o->value_kind = KIND_UNIV;
    o->type = kind_type(KIND_UNIV);
    o->kind = TK_SUSPEND;
    return o;
}

// `^^`: the value handed on element by element; a call taking it has an unknown number of values.
Operand* spread_routine_(OperatorSlot*, Operand* o)
{
    if (o->flags & OPF_NOTHING) return o;
    operand_value(o);
    o->text = word_text_append("%s A@", o->text);
    o->flags |= OPF_SPREAD;
    o->kind = TK_SPREAD;
    return o;
}

}  // namespace

void insert_source(const char* text) { source_insert_text(text); }

void function_address_take(Operand* o, FunctionRecord* f)
{
    o->text = word_text_append("%u", function_code(f));
    o->type = reinterpret_cast<std::uint32_t>(f);
    o->value_kind = f->cls ? KIND_METH_PTR : KIND_FNC_PTR;
    o->kind = TK_FNC_ADDRESS;
    o->flags = (o->flags | OPF_ADDRESS_TAKEN) & ~OPF_TO_CALL;
    o->token_flags &= ~TOKEN_FUNCTION;
}

FunctionRecord* function_for_type(const Operand* o, std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    if (!t || !(t->flags & (TYPE_FUNCTION | TYPE_METHOD)) || type == kind_type(KIND_FNC_PTR) || type == kind_type(KIND_METH_PTR))
        return nullptr;
    FunctionRecord wanted = *reinterpret_cast<const FunctionRecord*>(t);
    wanted.name = nullptr;   // the type's own name is not compared with the function's
    wanted.flags &= ~FUNC_ANY_NAME;
    return overload_select(&wanted, function_definitions(o->word), o->cls, nullptr);
}

FunctionRecord* function_address_check(const Operand* o)
{
    // The ordinary definitions of the operand's class (none: of no class). A method named alone
    // in a class's code is one of that class's.
    std::uint32_t cls = o->cls;
    if (!cls) {
        bool plain = false;
        for (FunctionRecord* f = function_definitions(o->word); f && !plain; f = f->overload)
            plain = !definition_is_template(f) && f->cls == 0;
        if (!plain) cls = code_class_record();
    }
    auto qualifies = [cls](const FunctionRecord* f) {
        return !definition_is_template(f) && (cls ? types_related(f->cls, cls) : f->cls == 0);
    };
    FunctionRecord* found = nullptr;
    int count = 0;
    for (FunctionRecord* f = function_definitions(o->word); f; f = f->overload) {
        if (!qualifies(f)) continue;
        if (!found) found = f;
        ++count;
    }
    if (count < 2) return found ? found : function_definitions(o->word);
    std::string report = cls ? std::string("cannot take address of method '%T::%s'") : "cannot take address of function '%s'";
    report += ", because of multiple definition of it:";
    for (FunctionRecord* f = function_definitions(o->word); f; f = f->overload) {
        if (!qualifies(f)) continue;
        char line[512];
        conversions_install();
        vyn_snprintf(line, sizeof line, "\n  %-40M", reinterpret_cast<std::uint32_t>(f));
        for (const char* p = line; *p; ++p) {
            if (*p == '%') report += '%';
            report += *p;
        }
    }
    if (cls) vyn_error(report.c_str(), cls, o->name);
    else vyn_error(report.c_str(), o->name);
    return nullptr;
}

void call_expressions_install()
{
    prefix_routine_set(TK_ADDRESS, address_routine_);
    prefix_routine_set(TK_NAMEOF, nameof_routine_);
    prefix_routine_set(TK_EXTERN, extern_routine_);
    prefix_routine_set(TK_EXEC, exec_routine_);
    prefix_routine_set(TK_TASK, task_routine_);
    prefix_routine_set(TK_SUSPEND, suspend_routine_);
    prefix_routine_set(TK_SPREAD, spread_routine_);
}

}  // namespace vyn
