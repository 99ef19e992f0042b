// The call compiler: reads the arguments, has a definition chosen and writes the arguments and
// the function word into the word text.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/externs/extern_natives.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/expressions/member_access.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/native_call_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

enum : std::uint32_t { TK_KW_RETURN = 102, TK_KW_VOID = 153 };
enum : unsigned { PRIM_EXEC_FNC = 200, PRIM_DYN_CALL = 201 };
constexpr std::uint32_t kArgumentFlags = EX_PARENS | EX_ASSIGNED | 0x8000000;

// The size of an argument value in 32-bit words, at least 1; an inline container counts whole
// unless held is 0 (it then goes as its address).
int words_of_(const Operand& a, std::uint32_t held = ATTR_INLINE)
{
    std::uint32_t bytes = value_size(operand_type(&a), a.attributes & held);
    return bytes > 4 ? static_cast<int>((bytes + 3) / 4) : 1;
}

// The cells an argument leaves: a call of several results (typed by its first) all of theirs, any
// other its value's.
int cells_of_(const CallRecord& call, int i)
{
    const Operand& a = call.arguments[i];
    return call.several[i] ? 1 + a.more_words : words_of_(a) + a.more_words;
}

// A call whose definition could not be chosen or written, its report taken by a catch function:
// nothing of it is written and it goes on as the value 0.
void refused_call_(Operand* callee)
{
    refused_name_value(callee);
    callee->flags = 0;
    callee->text2 = "";
    callee->cls = 0;
    callee->more_words = 0;
}

// The call's ')' unless its arguments read it; false, with "expected ')'" raised, when it is missing.
bool close_call_(const CallRecord& call)
{
    if (call.flags & CALL_CLOSED) return true;
    if (cctx().token.kind != TK_RPAREN) {
        vyn_raise(-133);
        return false;
    }
    next_token();
    return true;
}

// The value a setter call takes as its one argument while its arguments are read.
Operand* g_setter_value_ = nullptr;

// conf6: the last call written of a function of several results, by its text.
struct SeveralResults_ {
    const char*           text;
    const FunctionRecord* f;
} g_several_{};

}  // namespace

void call_record_clear(CallRecord& call) { std::memset(&call, 0, offsetof(CallRecord, arguments)); }

namespace {

// One argument parsed at level 0, "," ending it.
Operand* argument_parse_(Operand* a)
{
    ExpressionState& e = expr_state();
    std::uint32_t saved = e.flags;
    e.flags = (e.flags | kArgumentFlags) & ~EX_COMMA;
    Operand* r = parse_expression(0, a);
    e.flags = saved;
    return r;
}

}  // namespace

void read_argument(CallRecord& call)
{
    CompilerContext& c = cctx();
    if (call.expressions >= kCallArgumentsMax) {
        if (!(call.flags & CALL_TOO_MANY))
            vyn_error("too many arguments in call of function %'s (at most %d)", call.name, kCallArgumentsMax);
        // Taken by a catch function: the argument is read over and the call is not written.
        call.flags |= CALL_TOO_MANY;
        Operand over;
        operand_clear(&over);
        argument_parse_(&over);
        return;
    }
    Operand& a = call.arguments[call.expressions];
    operand_clear(&a);
    call.several[call.expressions] = nullptr;
    if (call.expressions >= call.filled) call.filled = call.expressions + 1;
    if (Operand* given = g_setter_value_) {
        // A setter's one argument: the value assigned, compiled already.
        g_setter_value_ = nullptr;
        a = *given;
    } else {
        Operand* r = argument_parse_(&a);
        if (r != &a) a = *r;
        if (c.error) return;
    }
    operand_value(&a);
    if (a.kind == TK_TY_ID && (a.flags & OPF_TYPE_ALONE)) {
        a.type = kind_type(30);
        a.value_kind = 30;
    } else if (!a.value_kind && !a.type) {
        a.type = kind_type(KIND_UNIV);
        a.value_kind = KIND_UNIV;
    }
    a.attributes &= ~ATTR_REFERENCE;
    if (a.flags & OPF_SPREAD) call.flags |= CALL_UNKNOWN_COUNT;
    ++call.expressions;
    ++call.values;
    call.size += words_of_(a) + a.more_words;
    // conf6: a call of several results gives one value per result (the first one on top, typed
    // by the first result for the choice of the definition).
    if (a.more_words && g_several_.f && g_several_.text == a.text) {
        const ParameterRecord* first = g_several_.f->results;
        call.values += g_several_.f->result_count - 1;
        call.several[call.expressions - 1] = g_several_.f;
        a.type = first->type;
        a.value_kind = static_cast<std::uint8_t>(type_kind(type_record(first->type)));
    }
}

int several_values(const FunctionRecord* f) { return static_cast<int>(f->result_count); }

namespace {

void missing_argument_(CallRecord& call) { vyn_fail(-144, call.name); }

// Arguments up to the closing ')', which is left for the caller.
void read_arguments_(CallRecord& call)
{
    CompilerContext& c = cctx();
    if (g_setter_value_) {
        read_argument(call);
        call.flags |= CALL_CLOSED;
        return;
    }
    if (call.callee->flags & OPF_TO_CALL) {
        call.flags |= CALL_CLOSED;
        return;
    }
    for (;;) {
        int k = static_cast<int>(c.token.kind);
        if (k == TK_RPAREN) return;
        if (k == TK_SEMICOLON || k == TK_COMMA || k == TK_END_OF_FILE) {
            // A list the input ends inside is incomplete; one ended by ';' closes its '(' as a ')'
            // would.
            if (k == TK_END_OF_FILE) {
                vyn_raise(-133);
                return;
            }
            --c.parens;
            call.flags |= CALL_CLOSED;
            return;
        }
        std::uint8_t progress = c.token_progress;
        std::uint32_t taken = error_state().taken;
        c.token_progress = 0;
        read_argument(call);
        bool read = c.token_progress;
        c.token_progress |= progress;
        if (c.error) return;
        if (!read) {
            // An argument that read no token (its report taken, or a token that ends every
            // expression): the token is reported unless that was done and read over, and the
            // argument is the value 0.
            if (!(call.flags & CALL_TOO_MANY)) refused_name_value(&call.arguments[call.expressions - 1]);
            unread_token_read_over(taken);
            continue;
        }
        if (c.token.kind == TK_COMMA) {
            next_token();
            if (c.token.kind == TK_COMMA || c.token.kind == TK_RPAREN) {
                missing_argument_(call);
                return;
            }
        }
        // Also after the ',': "void" would otherwise be read as an argument.
        if (c.token.kind == TK_KW_RETURN || c.token.kind == TK_KW_VOID) {
            vyn_fail(-122, c.token.text);
            return;
        }
    }
}

// Text pieces joined by one blank.
const char* join_(const char* text, const char* piece) { return *text ? word_text_append("%s%B%s", text, piece) : piece; }

// The argument type list of a call: "type attributes" per argument from the last to the first,
// then the argument count (and the hidden parameters when asked).
const char* call_type_list_(const CallRecord& call, const char* text, bool hidden)
{
    for (int i = call.expressions - 1; i >= 0; --i) {
        const Operand& a = call.arguments[i];
        std::uint32_t type = a.kind == TK_TY_ID && (a.flags & OPF_TYPE_ALONE) ? kind_type(30) : operand_type(&a);
        text = join_(text, word_text_append("%u %u", type, unsigned(a.attributes & ~ATTR_REFERENCE)));
    }
    return join_(text, hidden ? word_text_append("%d %d", call.expressions, call.hidden) : word_text_append("%d", call.expressions));
}

// Signed 8- and 16-bit variable arguments (Char and Bool8 too) are sign-extended to Int32 (their fetch leaves the bits
// unextended); a Float goes as its own cell, which "%r" and "%lf" read.
const char* variadic_promotion_(Operand& a)
{
    int kind = operand_kind(&a);
    if (kind == KIND_INT8 || kind == KIND_INT16 || kind == KIND_CHAR || kind == KIND_BOOL8) return operand_convert(kind_type(KIND_INT32), &a, 2);
    return "";
}

// An object held inline goes to '...' as its value: its cells, the last pushed first so that the
// first lies on top, as many as its size counts (a tail of 1 to 3 bytes read by those bytes
// alone), in place of its address.
const char* inline_cells_(const Operand& a)
{
    std::uint32_t bytes = value_size(operand_type(&a), ATTR_INLINE);
    std::uint32_t whole = bytes & ~3u;
    auto at_ = [](std::uint32_t offset) { return offset ? " " + std::to_string(offset) + " +I_" : std::string(); };
    std::string text;
    switch (bytes - whole) {
    case 1: text = " $DUP" + at_(whole) + " C@ $SWAP"; break;
    case 2: text = " $DUP" + at_(whole) + " W@ $SWAP"; break;
    case 3: text = " $DUP" + at_(whole) + " W@ $D_TOP 4 +I_ @" + at_(whole + 2) + " C@ 65536 *I_ $I_BOR $SWAP"; break;
    }
    for (std::uint32_t at = whole; at > 0;) {
        at -= 4;
        text += " $DUP" + at_(at) + " @ $SWAP";
    }
    text += bytes ? " $DROP" : " $DROP 0";
    return word_text_append("%s", text.c_str());
}

// nested: a type named alone as a value argument (not a template's) is its type record.
void type_argument_value_(Operand& a) { type_name_value(&a); }

// A rest argument must have a value: a call of a function declared without result is refused
// (a call through a pointer leaves what the function it reaches returns).
void refuse_void_argument_(const CallRecord& call, int index, const FunctionRecord* f)
{
    const Operand& a = call.arguments[index];
    if (operand_kind(&a) != KIND_VOID || a.more_words || (a.flags & OPF_CALL_WRITTEN)) return;
    if (f)
        vyn_error("type of argument %d in call of function %'M: %'T has no value", index + 1,
                  reinterpret_cast<std::uint32_t>(f), operand_type(&a));
    else
        vyn_error("type of argument %d in call of function %'s: %'T has no value", index + 1,
                  call.name ? call.name : "", operand_type(&a));
}

// The arguments from the first one given on, last to first, each in its own cells (narrow
// signed integers widened); *words counts their cells.
const char* variable_arguments_(CallRecord& call, int first, const char* text, int* words, const FunctionRecord* f)
{
    for (int i = call.expressions - 1; i >= first; --i) {
        refuse_void_argument_(call, i, f);
        Operand& a = call.arguments[i];
        type_argument_value_(a);
        const char* promotion = (a.attributes & ATTR_INLINE) ? inline_cells_(a) : variadic_promotion_(a);
        text = join_(text, word_text_append("%s%s", a.text, promotion));
        *words += cells_of_(call, i);
    }
    return text;
}

// The element type that an untyped value argument takes: the element of the array whose push_back
// it is, or the value of a table's find or add (its second argument), whose words read the value
// with the element's cells; 0 otherwise.
std::uint32_t appended_element_type_(const CallRecord& call, int index, std::uint32_t parameter_kind)
{
    if (!call.object_text || parameter_kind != KIND_UNIV || !call.name) return 0;
    const TypeRecord* t = type_record(operand_type(call.callee));
    if (!t) return 0;
    if (type_kind(t) == KIND_TABLE) {
        if (index != 1 || (std::strcmp(call.name, "find") != 0 && std::strcmp(call.name, "add") != 0)) return 0;
    } else if (std::strcmp(call.name, "push_back") != 0 || type_kind(t) < KIND_ARRAY || type_kind(t) > KIND_BITSET ||
               !(t->flags & TYPE_ARRAY)) {
        return 0;
    }
    std::uint32_t element = t->element_type & TYPE_ADDRESS_MASK;
    std::uint32_t k = type_kind(type_record(element));
    return k >= KIND_BIT && k <= KIND_DOUBLE ? element : 0;
}

// The first n argument slots (at most all) as a record cleared whole would hold them: the slots
// no argument was read into zero.
void arguments_zeroed_to_(CallRecord& call, int n)
{
    n = n < kCallArgumentsMax ? n : kCallArgumentsMax;
    if (n <= call.filled) return;
    std::memset(static_cast<void*>(&call.arguments[call.filled]), 0, static_cast<std::size_t>(n - call.filled) * sizeof(Operand));
    for (int i = call.filled; i < n; ++i) call.several[i] = nullptr;
    call.filled = n;
}

// The conversions of the further values of a call of several results (the first one on top, already
// converted, `above` cells) to the parameters after the first value's: each value is reached by
// moving the cells above it to the return stack and back, which only compiled code can do: the
// words run one by one outside a function body refuse a conversion that changes the cells.
const char* further_results_converted_(CallRecord& call, const FunctionRecord* f, int index, const ParameterRecord* param, int above)
{
    const char* text = "";
    const FunctionRecord* several = call.several[index];
    const ParameterRecord* result = several->results ? several->results->next : nullptr;
    for (param = param ? param->next : nullptr; result && param && !(param->flags & PARAM_REST);
         result = result->next, param = param->next) {
        Operand v;
        operand_clear(&v);
        v.type = result->type;
        v.value_kind = static_cast<std::uint8_t>(type_kind(type_record(result->type)));
        int before = words_of_(v);
        bool was_real = v.value_kind == KIND_FLOAT || v.value_kind == KIND_DOUBLE;
        std::uint32_t pk = type_kind(type_record(param->type));
        const char* conversion = pk == 30 || pk == KIND_UNIV || pk == KIND_UNDEF ? "" : operand_convert(param->type, &v, 2);
        // Outside a body a value that keeps its cell and its integer form is passed as it is.
        bool real = v.value_kind == KIND_FLOAT || v.value_kind == KIND_DOUBLE;
        if (!current_function() && words_of_(v) == before && real == was_real) conversion = "";
        if (*conversion) {
            if (!current_function()) {
                vyn_error("argument %d in call of function %'M: the further results of a call of several results are converted "
                          "only in a function body",
                          index + 1, reinterpret_cast<std::uint32_t>(f));
                return "";
            }
            std::string moved;
            for (int i = 0; i < above; ++i) moved += " $TO_RSTK";
            moved += conversion;
            for (int i = 0; i < above; ++i) moved += " $FROM_RSTK";
            text = word_text_append("%s%s", text, moved.c_str());
        }
        call.size += words_of_(v) - before;
        above += words_of_(v);
    }
    return text;
}

// A C routine behind a raw native entry: it takes its arguments by the C calling convention.
bool native_c_call_(const FunctionRecord* f) { return f && f->word && native_entry_raw(f->word); }

// A call by name of the built-in str_printf with its format and a known count of one argument cell.
bool one_cell_printf_(const CallRecord& call, const FunctionRecord* f, int fixed, int words)
{
    return words == 1 && fixed == 1 && !call.object_text && !(call.flags & (CALL_INDIRECT | CALL_UNKNOWN_COUNT)) &&
           (f->flags & FUNC_EXTERN) && f->name && std::strcmp(f->name, "str_printf") == 0 && str_printf_builtin();
}

void write_call_(CallRecord& call, FunctionRecord* f)
{
    Operand* callee = call.callee;
    const char* text = "";
    int fixed = call.expressions;
    int hidden_params = call.hidden;
    bool one_cell_printf = false;   // the built-in str_printf of one argument cell: no count
    const ParameterRecord* params = f ? f->parameters : nullptr;
    for (int i = 0; i < hidden_params && params; ++i) params = params->next;
    // Rest arguments are counted at compile time: a spread argument leaves a number unknown there.
    if (f && (f->flags & (FN_REST32 | FN_REST64 | FN_ELLIPSIS)) && (call.flags & CALL_UNKNOWN_COUNT)) {
        vyn_fail(-146, call.name);
        return;
    }
    if (f && call.rest_count >= 0 && (f->flags & (FN_REST32 | FN_REST64 | FN_ELLIPSIS))) {
        fixed = call.fixed_parameters;
        if (f->flags & FN_ELLIPSIS) {
            int words = 0;
            text = variable_arguments_(call, fixed, text, &words, f);
            one_cell_printf = one_cell_printf_(call, f, fixed, words);
            if (!one_cell_printf) text = join_(text, word_text_append("%d", words));
        } else {
            const ParameterRecord* rest = params;
            for (int i = 0; i < fixed; ++i)
                for (int n = argument_values(call, i); n > 0 && rest; --n) rest = rest->next;
            text = join_(text, word_text_append("[]Y{ %u,%d,", (rest ? rest->type : 0) | 1u, 0));
            for (int i = fixed; i < call.expressions; ++i) {
                refuse_void_argument_(call, i, f);
                // The aggregate takes one value per element: a call of several results has no place.
                if (call.several[i])
                    vyn_error("argument %d in call of function %'M: a call of several results cannot fill a rest parameter", i + 1,
                              reinterpret_cast<std::uint32_t>(f));
                type_argument_value_(call.arguments[i]);
            }
            for (int i = fixed; i < call.expressions; ++i)
                text = word_text_append("%s%s,%u,", text, call.arguments[i].text, unsigned(operand_kind(&call.arguments[i])));
            text = word_text_append("%s}", text);
            // The rest arguments travel as the one aggregate cell, however many there are.
            arguments_zeroed_to_(call, fixed);
            call.size = 1;
            for (int i = 0; i < fixed; ++i) call.size += cells_of_(call, i);
        }
    }
    // The fixed arguments may outnumber those read (a call of several results fills several).
    arguments_zeroed_to_(call, fixed);
    const ParameterRecord* param_of[kCallArgumentsMax];
    int matched = 0;
    // Each argument pairs with the parameter of its first value.
    for (; matched < fixed && params; ++matched) {
        param_of[matched] = params;
        for (int n = argument_values(call, matched); n > 0 && params; --n) params = params->next;
    }
    for (int i = fixed - 1; i >= 0; --i) {
        Operand& a = call.arguments[i];
        const char* conversion = "";
        const ParameterRecord* p = i < matched ? param_of[i] : nullptr;
        std::uint32_t pk = p ? type_kind(type_record(p->type)) : 0;
        if (p && (pk == 30 || pk == KIND_UNIV || pk == KIND_UNDEF)) type_argument_value_(a);
        if (std::uint32_t element = appended_element_type_(call, i, pk)) {
            // The container takes the value with its element's width: 7 into Double[] is 7.0.
            int before = words_of_(a);
            conversion = operand_convert(element, &a, 2);
            call.size += words_of_(a) - before;
        } else if (p && (call.flags & CALL_CONVERT) && !(p->flags & PARAM_REST)) {
            int kind = static_cast<int>(type_kind(type_record(p->type)));
            if (kind != KIND_UNDEF && kind != KIND_UNIV) {
                int before = words_of_(a);
                conversion = operand_convert(p->type, &a, 2);
                call.size += words_of_(a) - before;
            }
            if (call.several[i])
                conversion = word_text_append("%s%s", conversion, further_results_converted_(call, f, i, p, words_of_(a)));
        }
        if (f && p && pk == KIND_UNIV && !(p->flags & PARAM_REST) && !(a.attributes & ATTR_INLINE) && words_of_(a) > 1 &&
            !appended_element_type_(call, i, pk)) {
            // A Univ parameter holds one cell: a 64-bit value would shift every argument after it.
            vyn_fail(-149, i + 1, reinterpret_cast<std::uint32_t>(f), operand_type(&a), p->type);
            conversion = word_text_append("%s $DROP", conversion);
            call.size -= 1;
        }
        // A native routine takes a truth value as a C++ bool does: 1 for true, not all bits set.
        if (p && (pk == KIND_BOOL || pk == KIND_BOOL8) && native_c_call_(f))
            conversion = word_text_append("%s $I_LNOT $I_LNOT $I_NEG", conversion);
        // A fixed argument held inline goes as its address: one cell, not the object's.
        if (a.attributes & ATTR_INLINE) call.size += words_of_(a, 0) - words_of_(a);
        text = join_(text, word_text_append("%s%s", a.text, conversion));
    }
    if (f && (f->flags & FN_PASS_SIZE)) text = word_text_append("%s %d", text, call.size + call.hidden);
    if (call.flags & CALL_INDIRECT) {
        // Through a pointer: its value, then the call of the code it holds (a method pointer
        // chooses among its candidates at run time by the argument type list).
        bool method = call.flags & CALL_METHOD_POINTER;
        if (method) text = call_type_list_(call, text, true);
        // Through an untyped pointer the target is known only at run time: the argument cells' count
        // goes with it, for a function that drops its '...' cells.
        if (!f && !method && !(call.flags & CALL_UNKNOWN_COUNT))
            callee->text = join_(text, word_text_append("%d %s $REST_CHK %C", call.size, call.pointer_text, PRIM_EXEC_FNC));
        else
            callee->text = join_(text, word_text_append("%s %C", call.pointer_text, method ? PRIM_DYN_CALL : PRIM_EXEC_FNC));
        callee->flags |= OPF_CALL_WRITTEN;
    } else if (call.object_text) {
        callee->text = join_(join_(text, call.object_text), call.word ? call.word : f && f->name ? f->name : call.name);
    } else {
        const char* name = f && f->name ? f->name : callee->name;
        // A call of the function being compiled is the word "^" (a method's "^" is its parent's).
        const FunctionState* self = current_function();
        if (f && !f->cls && self && self->descriptor == f) name = "^";
        callee->text = join_(text, one_cell_printf ? kStrPrintfOneCell : name);
    }
    callee->text2 = "";
    callee->token_flags &= ~(0x8u | TOKEN_CONSTANT | 0x40u);
    callee->flags &= ~(OPF_TO_CALL | 0x8000u);
    callee->state = (callee->state | OPS_CALLED) & ~0x8u;
    callee->type = 0;
    callee->value_kind = KIND_VOID;
    callee->attributes = 0;
    if (!f) return;
    if (f->result_count == 1 && f->results && !(f->flags & FUNC_OPEN_RESULTS)) {
        callee->type = f->results->type;
        callee->value_kind = static_cast<std::uint8_t>(type_kind(type_record(f->results->type)));
        if (callee->value_kind != KIND_VOID) callee->flags |= OPF_CALL_VALUE;
        std::uint32_t q = f->results->flags;
        if (q & ELEM_RAW) callee->attributes |= ATTR_RAW;
        if (q & ELEM_STRONG) callee->attributes |= ATTR_STRONG;
        if (q & ELEM_WEAK) callee->attributes |= ATTR_WEAK;
    } else if (f->flags & FUNC_OPEN_RESULTS) {
        callee->flags |= 0x1000;
        callee->value_kind = KIND_UNIV;
    } else if (f->result_count > 1) {
        // conf5: an argument of several results counts all their cells.
        int words = 0;
        for (const ParameterRecord* r = f->results; r; r = r->next) words += value_size(r->type, 0) > 4 ? 2 : 1;
        callee->more_words = static_cast<std::uint8_t>(words > 1 ? words - 1 : 0);
        g_several_ = {callee->text, f};
    }
}

}  // namespace

const char* call_arguments_typed(Operand* callee)
{
    CompilerContext& c = cctx();
    CallRecord call;
    call_record_clear(call);
    call.callee = callee;
    call.name = callee->name;
    read_arguments_(call);
    if (c.error) return nullptr;
    const char* text = "";
    for (int i = call.expressions - 1; i >= 0; --i) text = join_(text, call.arguments[i].text);
    return call_type_list_(call, text, false);
}

namespace {

// A method's name alone inside a method of its class (or a derived one): called on `this`; none
// (nothing read) when the class has no method of the name.
Operand* own_method_call_(Operand* callee)
{
    const FunctionState* fs = current_function();
    if (!fs || !fs->owner_class || !callee->name) return nullptr;
    const char* text = callee->text;
    callee->text = current_object_text();
    if (Operand* r = method_call_compile(callee, fs->owner_class, callee->name, true)) return r;
    callee->text = text;
    return nullptr;
}

}  // namespace

Operand* compile_call(Operand* callee)
{
    CompilerContext& c = cctx();
    // `::name(...)` calls the name outside every class, not a method of the current one.
    bool outer = expr_state().outer_name;
    expr_state().outer_name = false;
    if (callee->kind == TK_FNC_ID && !callee->cls && !(callee->flags & 0x8u) && !outer)
        if (Operand* r = own_method_call_(callee)) return r;
    CallRecord call;
    call_record_clear(call);
    call.callee = callee;
    call.cost = kCallImpossible;
    call.bad_index = -1;
    call.rest_count = -1;
    call.name = callee->name;
    call.flags = CALL_SCORING;
    // Through a function or method pointer: its function type is the one candidate.
    const TypeRecord* t = type_record(callee->type);
    int kind = operand_kind(callee);
    FunctionRecord* pointer_type = nullptr;
    if ((t && (t->flags & (TYPE_FUNCTION | TYPE_METHOD))) || kind == KIND_FNC_PTR || kind == KIND_METH_PTR) {
        call.flags |= CALL_INDIRECT;
        call.pointer_text = callee->text;
        if (callee->attributes & ATTR_REFERENCE) call.flags = (call.flags | CALL_METHOD_POINTER) & ~CALL_SCORING;
        else if (kind == KIND_METH_PTR) call.flags |= CALL_METHOD_POINTER;
        // The basic FncPtr and MethPtr types declare no parameters: nothing to score against.
        bool basic = callee->type == kind_type(KIND_FNC_PTR) || callee->type == kind_type(KIND_METH_PTR);
        if (t && (t->flags & (TYPE_FUNCTION | TYPE_METHOD)) && !basic) pointer_type = reinterpret_cast<FunctionRecord*>(callee->type);
        if (!pointer_type) call.flags &= ~CALL_SCORING;
    }
    read_arguments_(call);
    if (!c.error) {
        call.snapshot[0] = call.expressions;
        call.snapshot[1] = call.values;
        call.snapshot[2] = call.size;
        call.snapshot[3] = call.hidden;
        call.flags |= CALL_CONVERT;
        std::uint32_t taken = error_state().taken;
        // An unknown number of values (a spread argument) leaves the choice to the run time.
        if (call.flags & CALL_UNKNOWN_COUNT) call.flags &= ~CALL_SCORING;
        else if (call.flags & CALL_SCORING) call.flags |= CALL_FAILED;
        if (!(call.flags & CALL_TOO_MANY)) {
            if (call.flags & CALL_INDIRECT) {
                call.recorded = pointer_type;
                if (pointer_type) try_candidate(call, pointer_type);
            } else {
                choose_method(call);
            }
            call.flags |= CALL_CHOSEN;
            FunctionRecord* f = call.chosen;
            // A definition chosen without being scored is written without conversions.
            if (f && !(call.cost < kCallImpossible)) call.flags &= ~(CALL_CHOSEN | CALL_CONVERT);
            if (f) {
                write_call_(call, f);
            } else {
                FunctionRecord* report = call.recorded ? call.recorded : (call.flags & CALL_INDIRECT) ? nullptr : function_definitions(callee->word);
                call.flags = (call.flags & ~CALL_SCORED) | ((call.flags & CALL_FAILED) ? CALL_SCORED : 0u);
                if (!call_error(call, report) && !c.error) write_call_(call, report);
            }
        }
        if (!c.error && (error_state().taken != taken || (call.flags & CALL_TOO_MANY))) refused_call_(callee);
        if (!c.error) close_call_(call);
    }
    return callee;
}

Operand* call_through_value(Operand* o)
{
    CompilerContext& c = cctx();
    while (!c.error && c.token.kind == TK_LPAREN && (operand_kind(o) == KIND_FNC_PTR || operand_kind(o) == KIND_METH_PTR)) {
        next_token();
        o = compile_call(o);
    }
    return o;
}

Operand* setter_call(Operand* function, Operand* value)
{
    g_setter_value_ = value;
    Operand* r = compile_call(function);
    g_setter_value_ = nullptr;
    return r;
}

bool call_named_alone(Operand* function)
{
    function->flags |= OPF_TO_CALL;
    if (Operand* r = compile_call(function); r != function) *function = *r;
    return !cctx().error;
}

namespace {

// The warning for arguments passed to a word without definition.
void undeclared_warning_(const Operand* callee)
{
    constexpr std::int32_t kWarnUndeclaredCall = 0x20, kWarnIndirectCall = 0x40;
    bool pointer = operand_kind(callee) == KIND_PTR;
    if (!(cctx().pragmas.warn & (pointer ? kWarnIndirectCall : kWarnUndeclaredCall))) return;
    const char* name = std::strrchr(callee->text, ' ');
    name = name ? name + 1 : callee->text;
    vyn_warning(pointer ? "indirect call of function \"%s(...)\" without type definition"
                        : "call of function \"%s(...)\" without definition in VYN",
                name);
}

// The target of a made word's stub {mov edx, cell; jmp target}, or 0.
std::uint32_t stub_target_(const WordRecord* w)
{
    const std::uint8_t* code = reinterpret_cast<const std::uint8_t*>(w->code);
    if (w->code <= 0x100000 || code[0] != 0xBA || code[5] != 0xE9) return 0;
    std::int32_t jump;
    std::memcpy(&jump, code + 6, 4);
    return w->code + 10 + static_cast<std::uint32_t>(jump);
}

// The native routine the name designates while no declaration has bound it (its stub still
// jumps to the caller of no arguments and no result), or none.
WordRecord* unbound_native_(const char* name)
{
    WordRecord* w = name ? word_lookup(name) : nullptr;
    if (!w) return nullptr;
    std::uint32_t kind = w->flags & WORD_KIND_MASK;
    if (kind != KIND_NATIVE_METHOD) return nullptr;   // kind 37 words take their own cells
    std::uint32_t bare = native_call_function_table()[NATIVE_ROW_NONE][0];
    return stub_target_(w) == bare ? w : nullptr;
}

// A word of the same routine that takes its argument cells counted and leaves a 32-bit result:
// "NAME$N", made once.
const char* counted_native_word_(WordRecord* native, const char* name)
{
    const char* counted = word_text_append("%s$N", name);
    if (word_lookup(counted)) return counted;
    std::uint32_t cell = *reinterpret_cast<const std::uint32_t*>(native->code + 1);
    WordRecord* w = add_native_word(counted, KIND_NATIVE_METHOD, *reinterpret_cast<const std::uint32_t*>(cell));
    if (!w) return nullptr;
    std::uint32_t target = native_call_function_table()[NATIVE_ROW_32][NATIVE_COLUMN_COUNTED];
    std::int32_t jump = static_cast<std::int32_t>(target - (w->code + 10));
    std::memcpy(reinterpret_cast<std::uint8_t*>(w->code) + 6, &jump, 4);
    return counted;
}

// A native routine without declaration, called as C calls a function without prototype: its
// arguments as cells (a Float as a Double), their count, and a 32-bit result.
Operand* undeclared_native_call_(Operand* callee, WordRecord* native)
{
    CompilerContext& c = cctx();
    CallRecord call;
    call_record_clear(call);
    call.callee = callee;
    call.name = callee->name;
    if (c.token.kind != TK_RPAREN) undeclared_warning_(callee);
    read_arguments_(call);
    if (c.error) return callee;
    if (c.token.kind != TK_RPAREN) {
        vyn_raise(-133);
        return callee;
    }
    if (call.flags & CALL_TOO_MANY) {
        next_token();
        refused_call_(callee);
        return callee;
    }
    const char* word = counted_native_word_(native, callee->name);
    if (!word) return callee;
    int cells = 0;
    const char* text = variable_arguments_(call, 0, "", &cells, nullptr);
    callee->text = join_(text, word_text_append("%d %s", cells, word));
    next_token();
    callee->state |= 0x180;
    callee->token_flags &= ~TOKEN_CONSTANT;
    callee->attributes &= ~ATTR_CONST;
    callee->type = kind_type(KIND_UNIV);
    callee->value_kind = KIND_UNIV;
    callee->flags |= OPF_CALL_VALUE;
    return callee;
}

// A static word of the library whose primitive leaves nothing (descriptor flags 0x100 without
// the result bits 0x600: "fclose", "obj_fopen", "add_path", ...).
bool resultless_primitive_(const char* name)
{
    WordRecord* w = name ? word_lookup(name) : nullptr;
    if (!w || (w->flags & WORD_KIND_MASK) != KIND_PRIMITIVE || !w->action) return false;
    const auto* d = reinterpret_cast<const PrimitiveDescriptor*>(w->action);
    if (d->flags & 1u) d = reinterpret_cast<const PrimitiveDescriptor*>(d->code);
    return d && (d->flags & 0x100u) && !(d->flags & 0x600u);
}

}  // namespace

Operand* undeclared_call(Operand* callee)
{
    CompilerContext& c = cctx();
    ExpressionState& e = expr_state();
    // A method declared in its class and defined outside it calls itself by its name alone.
    if (Operand* r = own_method_call_(callee)) return r;
    if (WordRecord* native = unbound_native_(callee->name)) return undeclared_native_call_(callee, native);
    // A static word taking cells, called without arguments, would take cells it does not own: it
    // is refused as its name alone is, and goes on as 0 when a catch function takes the report.
    const WordRecord* w = word_lookup(callee->name);
    if (c.token.kind == TK_RPAREN && w && (w->flags & WORD_KIND_MASK) == KIND_PRIMITIVE && word_needs_cells(callee->name)) {
        next_token();
        vyn_fail(-144, callee->name);
        refused_name_value(callee);
        return callee;
    }
    const char* text = "";
    if (c.token.kind != TK_RPAREN) {
        undeclared_warning_(callee);
        Operand arguments;
        operand_clear(&arguments);
        std::uint32_t saved = e.flags;
        e.flags |= EX_PARENS | EX_ASSIGNED | EX_COMMA;
        Operand* r = parse_expression(0, &arguments);
        e.flags = saved;
        if (c.error) return callee;
        operand_value(r);
        text = r->text;
    }
    callee->text = join_(text, callee->text);
    if (c.token.kind != TK_RPAREN) {
        vyn_raise(-133);
        return callee;
    }
    next_token();
    callee->state |= 0x180;
    callee->token_flags &= ~TOKEN_CONSTANT;
    callee->attributes &= ~ATTR_CONST;
    if (resultless_primitive_(callee->name)) {
        callee->type = kind_type(KIND_VOID);
        callee->value_kind = KIND_VOID;
    }
    return callee;
}

}  // namespace vyn

namespace vyn {

namespace {

// Whether a definition's own name (plain, or "$name$...") is the name called.
bool named_(const FunctionRecord* f, const MethodEntry* e, const char* name)
{
    const char* own = f && f->name ? f->name : e && e->name ? reinterpret_cast<const char*>(e->name + 1) : "";
    std::size_t n = std::strlen(name);
    return std::strcmp(own, name) == 0 || (own[0] == '$' && std::strncmp(own + 1, name, n) == 0 && own[1 + n] == '$');
}

// The class's own constructors (destructors: dtor) the name calls: "ctor" ("dtor") all of them,
// another name those it names.
int constructors_(std::uint32_t cls, const char* name, bool dtor, FunctionRecord** out, const char** words, int max)
{
    const TypeRecord* t = type_record(cls);
    bool all = std::strcmp(name, dtor ? "dtor" : "ctor") == 0;
    int count = 0;
    if (dtor) {
        for (const DestructorEntry* d = t ? t->destructors : nullptr; d && count < max; d = d->next) {
            auto* f = reinterpret_cast<FunctionRecord*>(d->descriptor);
            if (!f || !(all || named_(f, nullptr, name))) continue;
            out[count] = f;
            words[count++] = f->word ? word_name(f->word) : f->name;
        }
        return count;
    }
    for (const MethodEntry* e = t ? t->constructors : nullptr; e && count < max; e = e->next) {
        auto* f = reinterpret_cast<FunctionRecord*>(e->descriptor);
        if (!f || !(all || named_(f, e, name))) continue;
        out[count] = f;
        words[count++] = e->word ? word_name(e->word) : f->word ? word_name(f->word) : f->name;
    }
    return count;
}

// A method of Task that prepares or starts a task with the routine given as its first argument.
bool task_routine_method_(const FunctionRecord* f)
{
    if (!f || f->cls != kind_type(KIND_TASK)) return false;
    for (const char* name : {"prep", "to_start", "to_start_chk", "start"})
        if (named_(f, nullptr, name)) return true;
    return false;
}

// The arguments of a method call: those of a task's preparer under EX_TASK_CALL, as the task
// expressions read theirs; those of any other method without it.
void method_arguments_(CallRecord& call, FunctionRecord* const* candidates, int count)
{
    ExpressionState& e = expr_state();
    std::uint32_t saved = e.flags & EX_TASK_CALL;
    bool task = std::any_of(candidates, candidates + count, task_routine_method_);
    e.flags = (e.flags & ~EX_TASK_CALL) | (task ? EX_TASK_CALL : 0u);
    read_arguments_(call);
    e.flags = (e.flags & ~EX_TASK_CALL) | saved;
}

}  // namespace

bool constructor_named(std::uint32_t cls, const char* name)
{
    FunctionRecord* f[1];
    const char* w[1];
    return constructors_(cls, name, false, f, w, 1) || constructors_(cls, name, true, f, w, 1);
}

Operand* method_call_compile(Operand* object, std::uint32_t cls, const char* name, bool opened, bool constructors)
{
    CompilerContext& c = cctx();
    // The candidates, the object's class first, then each base in the order of its base list.
    FunctionRecord* candidates[64];
    const char* words[64];
    int count = 0;
    const TypeRecord* t = type_record(cls);
    auto gather = [&](const TypeRecord* r) {
        for (const MethodEntry* e = r ? r->methods : nullptr; e && count < 64; e = e->next) {
            auto* f = reinterpret_cast<FunctionRecord*>(e->descriptor);
            if (!f || !named_(f, e, name) || method_hidden(f)) continue;
            candidates[count] = f;
            words[count++] = e->word ? word_name(e->word) : f->name;
        }
    };
    if (constructors) {
        count = constructors_(cls, name, false, candidates, words, 64);
        if (!count) count = constructors_(cls, name, true, candidates, words, 64);
    } else {
        gather(t);
        // The method being compiled joins its class's list only when its body is done: a call of
        // itself finds it among its class's own.
        const FunctionState* self = current_function();
        FunctionRecord* own = self ? self->descriptor : nullptr;
        if (own && own->cls == cls && named_(own, nullptr, name) && count < 64 &&
            std::find(candidates, candidates + count, own) == candidates + count) {
            candidates[count] = own;
            words[count++] = own->word ? word_name(own->word) : own->name;
        }
        int guard = 0;
        for (const BaseEntry* b = t ? t->bases : nullptr; b && guard++ < 256; b = b->next) gather(type_record(b->base));
    }
    if (opened && !count) return nullptr;
    CallRecord call;
    call_record_clear(call);
    call.callee = object;
    call.cost = kCallImpossible;
    call.bad_index = -1;
    call.rest_count = -1;
    call.name = name;
    call.flags = CALL_SCORING;
    call.object_text = object->text;
    if (opened || c.token.kind == TK_LPAREN) {
        if (!opened) next_token();
        method_arguments_(call, candidates, count);
    } else {
        call.flags |= CALL_CLOSED;
    }
    if (c.error) return object;
    call.snapshot[0] = call.expressions;
    call.snapshot[1] = call.values;
    call.snapshot[2] = call.size;
    call.flags |= CALL_CONVERT;
    std::uint32_t taken = error_state().taken;
    if (call.flags & CALL_TOO_MANY) {
        refused_call_(object);
        close_call_(call);
        return object;
    }
    if (call.flags & CALL_UNKNOWN_COUNT) call.flags &= ~CALL_SCORING;
    else call.flags |= CALL_FAILED;
    std::uint32_t member = object->flags & 0x8u;
    object->flags |= 0x8u;   // a member reached through an object: definitions with a class
    choose_among(call, candidates, count);
    object->flags = (object->flags & ~0x8u) | member;
    call.flags |= CALL_CHOSEN;
    FunctionRecord* f = call.chosen;
    if (f && !(call.cost < kCallImpossible)) call.flags &= ~(CALL_CHOSEN | CALL_CONVERT);
    if (!f) {
        call.flags = (call.flags & ~CALL_SCORED) | ((call.flags & CALL_FAILED) ? CALL_SCORED : 0u);
        if (!call_error(call, call.recorded) && !c.error) {
            f = call.recorded;
            if (!f) vyn_error("function %'s not found or incorrect member name", name);
        }
    }
    if (c.error) return object;
    if (f) {
        for (int i = 0; i < count; ++i)
            if (candidates[i] == f) call.word = words[i];
        if (!constructors) multibased_warning(f, cls, object->attributes);
        write_call_(call, f);
        if (c.error) return object;
    }
    bool refused = error_state().taken != taken;
    if (refused) refused_call_(object);
    if (!close_call_(call) || refused) return object;
    object->kind = TK_FNC_ID;
    object->word = nullptr;
    object->token_flags = 0;
    object->flags &= ~(OPF_TYPE_ALONE | OPF_TO_CALL);
    return object;
}

}  // namespace vyn
