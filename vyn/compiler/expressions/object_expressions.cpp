// The object operators of expressions: `new` with its constructor arguments, `delete` and
// `typeof`, installed in place of the operator table's placeholders.
#include "vyn/compiler/expressions/object_expressions.h"

#include <cstdio>
#include <cstring>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/expressions/member_access.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_routines.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

enum : int { TK_STAR = 9, TK_NEW = 49, TK_DELETE = 50, TK_TYPEOF = 62, TK_VALUE_OF = 198 };
enum : unsigned { PRIM_NEW = 37, PRIM_NEW_STR = 38, PRIM_DELETE = 39, PRIM_EXT_DTOR = 40, PRIM_TYPEOF = 223, PRIM_DELETE_VAR = 227 };
enum : unsigned { PRIM_W32_AS = 50, PRIM_STRONG_AS = 53 };   // strong: stores of a strong variable
constexpr int kMaxArguments = 32;
constexpr std::uint32_t OPF_TASK_CREATION = 0x100;

// The owner of a new object: 2 the task, 1 the function being compiled, 0 the global heap.
int owner_()
{
    CompilerContext& c = cctx();
    if (c.pragmas.mem_area == 2) return 2;
    if (c.pragmas.mem_area == 1 && compiler_services().current_function()) return 1;
    return 0;
}

// The owner of the object `new` makes: a `glob`, `task` or `fnc` prefix (its bit taken off), else
// the allocation mode's.
int new_owner_()
{
    ExpressionState& e = expr_state();
    std::uint32_t prefix = e.flags & (EX_TASK_PREFIX | EX_FNC_PREFIX | EX_GLOB_PREFIX);
    e.flags &= ~prefix;
    if (prefix & EX_GLOB_PREFIX) return 0;
    if (prefix & EX_TASK_PREFIX) return 2;
    if (prefix & EX_FNC_PREFIX) return 1;
    return owner_();
}

// At '(': the constructor arguments as the creation words take them (top first: the count, a
// flag word and a type per argument, argument 0 first, then the values, argument 0 first); the
// text, none after an error.
const char* constructor_arguments_()
{
    Operand args[kMaxArguments];
    int n = call_arguments(args, kMaxArguments, "new");
    if (n < 0 || cctx().error) return nullptr;
    const char* text = "";
    for (int i = n - 1; i >= 0; --i) text = word_text_append("%s%B%s", text, args[i].text);
    for (int i = n - 1; i >= 0; --i) {
        std::uint32_t type = operand_type(&args[i]);
        text = word_text_append("%s%B%u %u", text, type, unsigned(args[i].attributes));
    }
    return word_text_append("%s%B%d", text, n);
}

// `new` of a task class: the inserted call makes the task; its value is of the class.
Operand* task_creation_(Operand* o)
{
    std::uint32_t type = o->type;
    Operand call;
    operand_clear(&call);
    ExpressionState& e = expr_state();
    std::uint32_t saved = e.flags;
    e.flags |= EX_TASK_CALL;
    Operand* r = parse_expression(0, &call);
    e.flags = saved;
    operand_value(r);
    *o = *r;
    o->type = type;
    o->value_kind = KIND_TASK;
    o->kind = TK_NEW;
    return o;
}

// `new` of a type given by a value: a text names the type, looked up by name when it runs
// (word PRIM_NEW_STR); a Type value is the type record itself (PRIM_NEW). The object is typed Any.
Operand* new_of_value_(Operand* o, unsigned word)
{
    operand_value(o);
    const char* arguments = "0";
    if (cctx().token.kind == TK_LPAREN) {
        arguments = constructor_arguments_();
        if (!arguments || cctx().error) return o;
    }
    o->text = word_text_append("%s %s %d %C", arguments, o->text, new_owner_(), word);
    o->type = kind_type(KIND_CLASS);
    o->value_kind = KIND_CLASS;
    o->kind = TK_NEW;
    o->word = nullptr;
    o->state = 0x100;
    o->token_flags = 0;
    o->attributes = 0;
    return o;
}

Operand* new_routine_(OperatorSlot*, Operand* o)
{
    CompilerContext& c = cctx();
    if (o->flags & OPF_TASK_CREATION) return task_creation_(o);
    if (o->kind == TK_UNDEF || o->kind == TK_UNDEF_ID) {
        vyn_error("undefined type %'s in operator 'new'", o->name ? o->name : "");
        return o;
    }
    const TypeRecord* t = type_record(o->type);
    if (o->kind != TK_TY_ID && o->kind != 247 && (o->value_kind == KIND_STRING || o->value_kind == KIND_CSTRING))
        return new_of_value_(o, PRIM_NEW_STR);
    if (o->kind != TK_TY_ID && o->kind != 247 && operand_kind(o) == 30) return new_of_value_(o, PRIM_NEW);
    if (!t || (o->kind != TK_TY_ID && o->kind != 247)) {
        const FunctionState* f = current_function();
        if (f && f->descriptor) vyn_error("undefined type in 'new', called from %'M", reinterpret_cast<std::uint32_t>(f->descriptor));
        else vyn_error("undefined type in 'new'");
        return o;
    }
    const char* arguments = "0";
    if (o->flags & OPF_CTOR_ARGS) {
        arguments = constructor_arguments_();
        if (!arguments || c.error) return o;
    }
    std::uint32_t k = type_kind(t);
    unsigned word = k == KIND_STRING || k == KIND_CSTRING ? PRIM_NEW_STR : PRIM_NEW;
    if (o->flags & OPF_TYPE_AT_RUN) o->text = word_text_append("%s %s %d %C", arguments, o->text, new_owner_(), word);
    else o->text = word_text_append("%s %u %d %C", arguments, o->type, new_owner_(), word);
    o->flags &= ~(OPF_CTOR_ARGS | OPF_AFTER_NEW | OPF_TYPE_ALONE | OPF_TYPE_AT_RUN);
    o->value_kind = static_cast<std::uint8_t>(k);
    if (k == 30) {
        o->type = kind_type(KIND_CLASS);
        o->value_kind = KIND_CLASS;
    }
    if (t->flags & TYPE_EXTERN) o->attributes |= ATTR_RAW;
    o->kind = TK_NEW;
    o->word = nullptr;
    o->state = 0x100;
    o->token_flags = 0;
    return o;
}

// A variable, field or element whose address can be taken.
bool variable_(const Operand* o)
{
    switch (o->kind) {
    case TK_GLOB_ID: case TK_LOC_ID: case TK_ARG_ID: case TK_CLS_LOC_ID: case TK_CLS_GLOB_ID: case TK_DOT: return true;
    default: return (o->state & OPS_ADDRESS) != 0;
    }
}

// strong: a named global or local (or an element) that holds its object through the strong store.
bool strong_named_(const Operand* o, std::uint32_t type)
{
    if (o->kind == TK_LOC_ID || (o->flags & OPF_ELEMENT))
        return (o->attributes & ATTR_STRONG) && type_record(type) && (type_record(type)->flags & TYPE_OBJECT);
    return o->kind == TK_GLOB_ID && strong_global_store(PRIM_W32_AS, o->attributes, type) == PRIM_STRONG_AS;
}

// The address of the place that holds the object to delete. An element keeps the kind of its
// container's variable, so its address is its own text without the fetch, not the variable's.
void deleted_place_address_(Operand* o)
{
    if (o->flags & OPF_ELEMENT) operand_address(o);
    else address_of(o);
}

Operand* delete_routine_(OperatorSlot*, Operand* o)
{
    if (!operand_has_text(o)) {
        vyn_raise(-138);
        return o;
    }
    std::uint32_t type = operand_type(o);
    const TypeRecord* t = type_record(type);
    bool extern_class = t && (t->flags & TYPE_EXTERN);
    if ((o->attributes & ATTR_RAW) || ((o->attributes & 0x8) && !extern_class)) {
        operand_value(o);
        o->text = word_text_append("%s %u %C", o->text, type, PRIM_EXT_DTOR);
    } else if ((o->state & (0x100 | 0x40)) || !variable_(o)) {
        operand_value(o);
        o->text = word_text_append("%s %C", o->text, PRIM_DELETE);
    } else if (strong_named_(o, type)) {
        // strong: the object is deleted, then the variable gives up its count and is cleared,
        // so that the storage goes back unless another strong reference still holds it.
        Operand target = *o;
        deleted_place_address_(&target);
        operand_value(o);
        o->text = word_text_append("%s %C 0 %s %C", o->text, PRIM_DELETE, target.text, PRIM_STRONG_AS);
    } else {
        // A variable's object is deleted and the variable cleared.
        deleted_place_address_(o);
        o->text = word_text_append("%s %C", o->text, PRIM_DELETE_VAR);
    }
    o->kind = TK_DELETE;
    o->value_kind = KIND_VOID;
    o->type = kind_type(KIND_VOID);
    return o;
}

Operand* typeof_routine_(OperatorSlot*, Operand* o)
{
    if (!operand_has_text(o)) {
        vyn_raise(-138);
        return o;
    }
    if (o->attributes & ATTR_REFERENCE) strip_fetch(o);
    int kind = operand_kind(o);
    if (o->kind == TK_TY_ID && (o->flags & OPF_TYPE_ALONE) && o->word) {
        // A type named alone is that type (its name is no word to run).
        o->text = word_text_append("%u", ident_meaning(o->word));
        o->flags &= ~OPF_TYPE_ALONE;
    } else if (o->attributes & (ATTR_INLINE | ATTR_RAW)) {
        o->text = word_text_append("%u", operand_type(o));
    } else if (kind == KIND_DOUBLE || kind == KIND_INT64 || kind == KIND_UINT64) {
        // conf5: a two-cell number is no object: its own type, and no cell left behind.
        operand_value(o);
        o->text = word_text_append("%s %C %C %u", o->text, 209u, 209u, operand_type(o));
    } else {
        operand_value(o);
        o->text = word_text_append("%s %C", o->text, PRIM_TYPEOF);
    }
    o->type = kind_type(30);
    o->value_kind = 30;
    o->kind = TK_TYPEOF;
    if (o->word) o->word->flags |= 0x600;
    return o;
}

// `*` of a pointer (or an array, list or table): the element it refers to, fetched by its kind.
Operand* dereference_routine_(OperatorSlot*, Operand* o)
{
    if (o->flags & OPF_NOTHING) return o;
    const TypeRecord* t = type_record(operand_type(o));
    std::uint32_t k = type_kind(t);
    if (!t || !(k == KIND_PTR || k == KIND_ARRAY || k == KIND_LIST || k == KIND_TABLE)) {
        vyn_error("incorrect unary operation %'s for type %'T", "*", operand_type(o));
        return o;
    }
    operand_value(o);
    o->type = t->element_type ? t->element_type : kind_type(KIND_INT32);
    o->value_kind = static_cast<std::uint8_t>(type_kind(type_record(o->type)));
    const TypeRecord* e = type_record(o->type);
    if (!(e && (e->flags & TYPE_OBJECT)) || (o->attributes & ATTR_INLINE)) o->attributes &= ~ATTR_STRONG;
    o->kind = TK_VALUE_OF;
    // Before an assignment the element's address stays: the store goes through it.
    if ((cctx().token.flags & TOKEN_ASSIGN_OP) == TOKEN_ASSIGN_OP) {
        o->state |= OPS_ADDRESS;
        o->token_flags = 0x40;
        ExpressionState& e = expr_state();
        e.expected_type = o->type;
        e.flags |= EX_KEEP_ADDRESS;
        return o;
    }
    operand_fetch(o);
    return o;
}

}  // namespace

int new_object_owner() { return owner_(); }

void task_creation_begin(Operand* o)
{
    // The text stands for the '(' already read (and counted once, when it was lexed): it brings a
    // '(' of its own. A top-level loop's replay that already holds the text's tokens compiles them
    // again without counting anything, so the count is taken off only when the text is pushed.
    CompilerContext& c = cctx();
    const bool paren = c.token.kind == TK_LPAREN;
    char text[48];
    std::snprintf(text, sizeof text, "$TSK_FNC_NEW(%u,", o->type);
    if (source_insert_text(text) && paren) --c.parens;
    o->flags |= OPF_TASK_CREATION;
}

void object_expressions_install()
{
    prefix_routine_set(TK_NEW, new_routine_);
    prefix_routine_set(TK_DELETE, delete_routine_);
    prefix_routine_set(TK_TYPEOF, typeof_routine_);
    prefix_routine_set(TK_STAR, dereference_routine_);
    binary_routine_set(TK_HAS, presence_routine);
    binary_routine_set(TK_OWN, presence_routine);
}

}  // namespace vyn
