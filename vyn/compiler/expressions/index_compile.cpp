// Index suffixes a[i]: the element address of arrays, strings and tables, and its fetch.
#include <cstring>

#include "vyn/compiler/expressions/aggregates.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

enum : unsigned { PRIM_IND = 12, PRIM_SARR_IND = 13, PRIM_DARR_IND = 14, PRIM_TBL_IND = 15, PRIM_ARR_DEF = 42 };
enum : std::uint32_t { TOKEN_WORD_VALUE = 0x40, ATTR_ELEMENT_STATE = 0x400, OPS_ELEMENT_STATE = 0x10 };

struct Element {
    std::uint32_t type = 0;
    std::uint16_t attributes = 0;
    std::uint32_t size = 4;
    bool table = false;
    bool bits = false;
};

Element element_of_(const Operand* o)
{
    Element e;
    const TypeRecord* t = type_record(operand_type(o));
    std::uint32_t kind = type_kind(t);
    if (kind == KIND_TABLE) {
        e.table = true;
        e.type = t->element_type ? t->element_type & TYPE_ADDRESS_MASK : kind_type(KIND_UNIV);
        e.attributes = t->element_flags;
        return e;
    }
    if (kind == KIND_CSTRING) {
        e.type = kind_type(KIND_UINT8);
        e.size = 1;
        return e;
    }
    if (kind >= KIND_STRING && kind <= KIND_BITSET) {
        e.type = t->element_type ? t->element_type & TYPE_ADDRESS_MASK : kind_type(kind == KIND_STRING ? KIND_UINT8 : KIND_UNIV);
        e.attributes = t->element_flags;
        e.size = t->element_size ? t->element_size : 4;
        if (kind == KIND_STRING) e.size = 1;
        e.bits = kind == KIND_BITSET || type_kind(type_record(e.type)) == KIND_BIT;
        return e;
    }
    e.type = kind_type(KIND_UINT32);
    return e;
}

// Tasks and files are handles to the runtime's own records: their cells are no elements.
bool handle_kind_(std::uint32_t kind)
{
    return kind == KIND_TASK || kind == KIND_TEXT_FILE || kind == KIND_BIN_FILE;
}

unsigned address_word_(const Operand* o)
{
    const TypeRecord* t = type_record(operand_type(o));
    std::uint32_t kind = type_kind(t);
    if (kind < KIND_CSTRING || kind > KIND_BITSET) return PRIM_IND;
    // A C string's bytes are the value itself: plain address arithmetic.
    return kind == KIND_CSTRING || aggregate_fixed_count(operand_type(o)) ? PRIM_SARR_IND : PRIM_DARR_IND;
}

bool variable_kind_(int kind)
{
    return kind == TK_GLOB_ID || kind == TK_CLS_GLOB_ID || kind == TK_CLS_LOC_ID || kind == TK_LOC_ID || kind == TK_ARG_ID;
}

bool ends_with_fetch_(const char* text)
{
    std::size_t n = std::strlen(text);
    return n && text[n - 1] == '@';
}

// The checked index words follow the compiler's "chk_index" through the machine's flag.
void index_checks_follow_()
{
    if (cctx().flags & CFLAG_CHK_INDEX) machine().flags |= MF_INDEX_CHECKS;
    else machine().flags &= ~std::uint32_t(MF_INDEX_CHECKS);
}

// Release code and code without null checks: element addresses take no checked word but the
// inline element code, which costs one compare wherever it stands.
bool element_checks_off_()
{
    const PragmaBlock& p = cctx().pragmas;
    return p.release >= 1 || !p.chk_null;
}

// A fixed-count array (not a C string) whose element address would be the checked word, or the
// inline element code: the count the index is compared with (0xFFFFFFFF without index checks),
// else 0.
std::uint32_t fixed_checked_count_(const Operand* o)
{
    if (type_kind(type_record(operand_type(o))) == KIND_CSTRING) return 0;
    std::uint32_t count = aggregate_fixed_count(operand_type(o));
    if (!count || count >= 0x7FFFFFFF) return 0;
    return (cctx().flags & CFLAG_CHK_INDEX) && !element_checks_off_() ? count : 0xFFFFFFFFu;
}

// The inline element code: an element of 1, 2, 4 or 8 bytes, no debug code (its access hooks).
bool inline_element_(std::uint32_t size)
{
    return !cctx().pragmas.debug && (size == 1 || size == 2 || size == 4 || size == 8);
}

// An index that runs no code of the script: a literal, a local or a parameter.
bool simple_index_(const Operand* index)
{
    return is_literal(index) || index->kind == TK_LOC_ID || index->kind == TK_ARG_ID;
}

// A table whose keys are not texts (none named included): its element address is found inline,
// outside debug code.
bool inline_table_(const Operand* o)
{
    const TypeRecord* t = type_record(operand_type(o));
    std::uint32_t kind = t && t->key_type ? type_kind(type_record(t->key_type)) : 0;
    return !cctx().pragmas.debug && kind != KIND_CSTRING && kind != KIND_STRING && kind != KIND_TEXT_KEY;
}

// A global variable whose word only pushes its cell's address: that cell, else 0.
std::uint32_t global_cell_(const Operand* o)
{
    if (o->kind != TK_GLOB_ID || !o->word || !o->word->value || !o->text || !o->word->name ||
        std::strcmp(o->text, o->word->name) != 0)
        return 0;
    return address_word_cell(reinterpret_cast<const WordRecord*>(o->word->value));
}

// The value inside brackets, up to the "]" it stands at (not read); none after an error.
Operand* bracket_value_(Operand* record)
{
    CompilerContext& c = cctx();
    ExpressionState& e = expr_state();
    ExpressionState saved = e;
    e.flags &= ~(EX_BRACKET_STOP | EX_ASSIGN_ENDS);
    e.flags |= EX_COMMA;
    e.expected_type = 0;
    operand_clear(record);
    Operand* value = parse_expression(0, record);
    e = saved;
    if (c.error) return nullptr;
    operand_value(value);
    if (c.token.kind != TK_RSQUARE) {
        vyn_raise(-129);
        return nullptr;
    }
    return value;
}

// An element refused with its report taken by a catch function: its index and ']' are read
// over and it goes on as the value 0 (no caller meets the index again).
Operand* refused_element_(Operand* o)
{
    CompilerContext& c = cctx();
    if (c.token.kind != TK_RSQUARE) {
        Operand record;
        if (!bracket_value_(&record)) return o;
    }
    next_token();
    refused_name_value(o);
    return o;
}

// new Type[count] in a function body, at the count: an array of the count's elements when it runs.
// The operand is the dynamic array of the element; its text gives the array type of that count
// ("$ARR_DEF": array type, element type, count).
Operand* counted_at_run_(Operand* o)
{
    CompilerContext& c = cctx();
    Operand count_record;
    Operand* count = bracket_value_(&count_record);
    if (!count) return o;
    next_token();
    const char* conversion = operand_convert(kind_type(KIND_INT32), count, 1);
    std::uint32_t element = ident_meaning(o->word);
    if (c.token.kind == TK_LSQUARE) element = type_brackets_instance(element, 0);
    const TypeRecord* array = array_instance(0, element, 0, 0);
    IdentRecord* r = array ? ident_lookup(array->name, TK_TY_ID) : nullptr;
    if (!r) {
        vyn_error("undefined type %'s in operator 'new'", o->name ? o->name : "");
        return o;
    }
    o->word = r;
    o->type = ident_meaning(r);
    o->value_kind = KIND_ARRAY;
    o->name = r->name;
    o->text = word_text_append("%u %u %s%s %C", o->type, element, count->text, conversion, PRIM_ARR_DEF);
    o->flags |= OPF_TYPE_AT_RUN;
    if (c.token.kind == TK_LPAREN) o->flags |= OPF_CTOR_ARGS;
    return o;
}

}  // namespace

bool index_level(int level)
{
    for (const OperatorSlot& s : operator_levels().levels[level].slots) {
        if (!s.token) break;
        if (s.token == TK_DOT) return true;
    }
    return false;
}

bool table_key_refused(Operand* key)
{
    if (vyn_type_size(static_cast<std::uint32_t>(operand_kind(key))) != 8) return false;
    vyn_error("incorrect type %'T of table key, must be a 32-bit value", operand_type(key));
    return true;
}

Operand* index_operand(Operand* o)
{
    CompilerContext& c = cctx();
    ExpressionState& e = expr_state();
    // After a type name the brackets make an array or table type (new Int32[String]).
    if ((o->flags & OPF_TYPE_ALONE) && o->kind == TK_TY_ID && o->word) {
        bool opened = false;
        if ((o->flags & OPF_AFTER_NEW) && current_function() && o->type) {
            next_token();
            opened = true;
            if (!bracket_constant_ahead()) return counted_at_run_(o);
        }
        // A constant count is evaluated as an expression of its own, which reuses the operand records.
        Operand kept = *o;
        std::uint32_t instance = type_brackets_instance(ident_meaning(o->word), 0, opened);
        *o = kept;
        IdentRecord* r = instance ? ident_lookup(type_record(instance)->name, TK_TY_ID) : nullptr;
        if (!r) r = o->word;
        o->word = r;
        o->type = ident_meaning(r);
        o->value_kind = static_cast<std::uint8_t>(type_kind(type_record(o->type)));
        o->name = o->text = r->name;
        if ((o->flags & OPF_AFTER_NEW) && c.token.kind == TK_LPAREN) o->flags |= OPF_CTOR_ARGS;
        if (c.token.kind == TK_LBRACE) {   // Type[...]{...}: an aggregate of that type
            next_token();
            typed_aggregate(o, o->type, TK_RBRACE);
        }
        return o;
    }
    // A variable's name leaves its address (the container is fetched below); a chained element
    // or any other operand leaves the container itself.
    bool address = !(o->state & OPS_ADDRESS) && variable_kind_(o->kind) && !ends_with_fetch_(o->text);
    operand_value(o);
    next_token();
    // A number names no container: its text would stand for the element.
    if (o->kind == TK_UNDEF || o->kind == TK_UNDEF_ID || !operand_has_text(o) || (is_literal(o) && !o->word)) {
        vyn_error("undefined array identifier %'s", o->name ? o->name : "");
        return refused_element_(o);
    }
    if (c.token.kind == TK_RSQUARE) {
        vyn_error("empty index for array %'s", o->text);
        return refused_element_(o);
    }
    if (handle_kind_(type_kind(type_record(operand_type(o))))) {
        vyn_error("incorrect type %'T of indexed value", operand_type(o));
        return refused_element_(o);
    }
    Operand index_record;
    Operand* index = bracket_value_(&index_record);
    if (!index) return o;
    Element el = element_of_(o);
    bool plain = !address || (o->attributes & ATTR_INLINE) || o->kind == TK_CONST_ID;
    const char* container = plain ? word_text_append("%s", o->text) : word_text_append("%s @", o->text);
    const char* text;
    if (el.table) {
        if (table_key_refused(index)) return o;
        if (inline_table_(o))
            text = word_text_append("%s %s [TI %u", container, index->text, vyn_type_size(type_kind(type_record(el.type))));
        else
            text = word_text_append("%s %s %C", container, index->text, PRIM_TBL_IND);
    } else if (el.bits) {
        index_checks_follow_();
        const char* conversion = operand_convert(kind_type(KIND_INT32), index, 1);
        text = word_text_append("%s %s%s", container, index->text, conversion);
    } else {
        const char* conversion = operand_convert(kind_type(KIND_INT32), index, 1);
        unsigned word = address_word_(o);
        if (word != PRIM_IND) index_checks_follow_();
        std::uint32_t count = word == PRIM_SARR_IND ? fixed_checked_count_(o) : 0;
        if (count && inline_element_(el.size)) {
            // The global's cell is read after the index only when the index cannot change it.
            std::uint32_t cell = !plain && simple_index_(index) ? global_cell_(o) : 0;
            std::uint32_t checked = count == 0xFFFFFFFFu ? 0 : count;
            if (cell) text = word_text_append("%s%s [SI %u %u %u", index->text, conversion, el.size, checked, cell);
            else text = word_text_append("%s %s%s [SI %u %u 0", container, index->text, conversion, el.size, checked);
        } else if (count && !element_checks_off_())
            text = word_text_append("%s %u %s%s %u [SN", container, el.size, index->text, conversion, count);
        else if (word == PRIM_DARR_IND && inline_element_(el.size))
            text = word_text_append("%s %s%s [DI %u", container, index->text, conversion, el.size);
        else
            text = word_text_append("%s %u %s%s %C", container, el.size, index->text, conversion, word);
    }
    next_token();
    if (o->attributes & ATTR_ELEMENT_STATE) o->state |= OPS_ELEMENT_STATE;
    o->text = text;
    o->type = el.type;
    o->value_kind = static_cast<std::uint8_t>(type_kind(type_record(el.type)));
    o->attributes = el.attributes;
    if (o->attributes & ATTR_WEAK) o->attributes &= ~ATTR_STRONG;
    o->token_flags &= ~TOKEN_WORD_VALUE;
    if (o->kind == TK_CONST_ID) o->kind = TK_GLOB_ID;
    o->flags |= OPF_ELEMENT;
    bool assign_next = (c.token.flags & TOKEN_ASSIGN_OP) == TOKEN_ASSIGN_OP;
    if (assign_next) {
        e.flags |= EX_KEEP_ADDRESS;
        e.expected_type = o->type;
        e.expected_attributes = o->attributes;
        o->state |= OPS_ADDRESS;
    } else if (c.token.kind == TK_LSQUARE || (o->attributes & ATTR_INLINE) || (e.flags & EX_NODEREF)) {
        o->state |= OPS_ADDRESS;
    } else {
        operand_fetch(o);
    }
    return o;
}

}  // namespace vyn
