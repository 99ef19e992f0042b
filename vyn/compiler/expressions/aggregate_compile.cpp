// Typed, table and list aggregates: the aggregate text the readers "[]Y{", "[]T{" and "[]K{" build
// their containers from.
#include <string>

#include "vyn/compiler/expressions/aggregates.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : std::uint32_t {
    OPF_AGGREGATE = 0x400000,
    ATTR_BY_VALUE = 0x400,          // container attribute: elements as they are, no conversion
    TYPE_NO_CONVERSION = 0x10000000,
    TYPE_COPIED_OBJECT = 0x800000,  // element type whose objects are stored by copy
    // Joined to the type number that follows an element's text; since that number is unsigned, a
    // marked type is printed as a decimal of 2147483648 or more.
    ELEMENT_COPY_BIT = 0x80000000,
};
enum : int { TK_TAIL = 79, KIND_TYPE = 30 };

// A range test, so it depends on the container kinds lying together between KIND_CSTRING and
// KIND_BITSET in the kind numbering.
bool container_kind_(std::uint32_t kind) { return kind >= KIND_CSTRING && kind <= KIND_BITSET; }

bool typed_kind_(std::uint32_t kind)
{
    return container_kind_(kind) || kind == KIND_CLASS || kind == KIND_TASK || kind == KIND_TABLE || kind == KIND_UNIV;
}

// The element being read: its expected type and attributes.
struct ElementSlot {
    std::uint32_t type = 0;
    std::uint16_t attributes = 0;
};

// The slot of element number i (table elements alternate key and value).
ElementSlot element_slot_(const TypeRecord* t, int i)
{
    ElementSlot s;
    switch (type_kind(t)) {
    case KIND_TABLE:
        // Values of a table with a typed element (Double[Int32]) are converted to it, as its
        // index reads them with that type; the values of an untyped table stay as they are.
        if (i % 2 == 0) s.type = t->key_type;
        else if (t->element_type) s.type = t->element_type & TYPE_ADDRESS_MASK;
        break;
    case KIND_UNIV: s.type = kind_type(KIND_UNIV); break;
    case KIND_CLASS:
    case KIND_TASK: {
        // The members are walked from the first for each element. An index past the last field
        // leaves type 0, so a surplus element is still parsed and the count check after the loop
        // in typed_aggregate_ rejects it.
        const MemberRecord* m = t->members;
        for (int n = 0; m && n < i; ++n) m = m->next;
        if (m) {
            s.type = m->type;
            // Member flags are translated to the attribute bits an expression expects;
            // element_write_ later tests 0x200 to decide on the copy bit.
            if (m->flags & 0x20000000) s.attributes |= 0x100;
            if (m->flags & 0x40000000) s.attributes |= 0x20;
            if (m->flags & 0x80000000) s.attributes |= 0x40;
            if (m->flags & 0x08000000) s.attributes |= 0x200;
        }
        break;
    }
    default:
        // Without an element type the slot expects KIND_UNIV, which element_write_ leaves
        // unconverted.
        s.type = t->element_type ? t->element_type & TYPE_ADDRESS_MASK : kind_type(KIND_UNIV);
        s.attributes = t->element_flags;
        break;
    }
    return s;
}

int field_count_(const TypeRecord* t)
{
    // The walk ends at 4096 members, so the count never exceeds that.
    int n = 0;
    for (const MemberRecord* m = t->members; m && n < 4096; m = m->next) ++n;
    return n;
}

// Containers made inside a function body live in the area "mem_area" names; outside, globally.
std::uint32_t owner_bits_()
{
    // The area bits are joined to the type number in the aggregate's header; modes other than 1
    // and 2 add none.
    if (!compiler_services().current_function()) return 0;
    int mode = compiler_services().allocation_mode();
    return mode == 1 ? std::uint32_t(TYPE_AREA_FUNCTION) : mode == 2 ? std::uint32_t(TYPE_AREA_TASK) : 0u;
}

// Skips a ',' and an end-of-expression token after an element.
bool separator_skip_()
{
    // Neither token is required, and one call takes at most one of each. In "1,,2" the second
    // comma is therefore met as an empty element, which the callers skip without counting.
    CompilerContext& c = cctx();
    bool skipped = false;
    if (c.token.kind == TK_COMMA) {
        next_token();
        skipped = true;
    }
    if (c.token.kind == TK_END_OF_EXPR) {
        next_token();
        skipped = true;
    }
    return skipped;
}

// One element parsed at level 0 with ',' ending it and the slot's type expected; false when it
// consumed no token at all.
bool element_parse_(Operand* el, const ElementSlot& slot)
{
    ExpressionState& e = expr_state();
    // The whole state is kept because an element may itself hold an aggregate, which changes the
    // expected type and flags again; the outer expression must get its own back.
    ExpressionState saved = e;
    e.flags &= ~(EX_COMMA | EX_BRACKET_STOP);
    e.expected_type = slot.type;
    e.expected_attributes = slot.attributes;
    operand_clear(el);
    Operand* r = parse_expression(0, el);
    e = saved;
    // The parser may hand back an operand other than the one passed in, while the callers go on
    // reading el.
    if (r != el) *el = *r;
    if (!operand_has_text(el) && (el->flags & OPF_NO_OPERAND)) return false;
    operand_value(el);
    return true;
}

void incorrect_word_()
{
    CompilerContext& c = cctx();
    const char* text = c.token.text ? c.token.text : token_kind_name(static_cast<int>(c.token.kind));
    vyn_error("incorrect word in aggregate - '%s'", text ? text : "");
}

// The element's text, conversion and type word.
void element_write_(std::string& text, Operand* el, const ElementSlot& slot, const TypeRecord* t)
{
    // Writes two reader items per element: the value, then its type number. An element with text
    // "5", no conversion and type number 3 adds "5,3,".
    const char* conversion = "";
    const TypeRecord* st = type_record(slot.type);
    // No conversion when the slot has no type or is univ or undefined, or when the container or
    // its type asks for elements as they are.
    bool convert = st && !(t->element_flags & ATTR_BY_VALUE) && !(t->flags & TYPE_NO_CONVERSION) &&
                   type_kind(st) != KIND_UNIV && type_kind(st) != KIND_UNDEF;
    type_name_value(el);
    if (convert) conversion = operand_convert(slot.type, el, 2);
    std::uint32_t type = operand_type(el);
    // A bare type name is stored as a value of the type kind, not as a value of the type it names.
    if (el->flags & OPF_TYPE_ALONE) type = kind_type(KIND_TYPE);
    const TypeRecord* et = type_record(type);
    if (et && (et->flags & TYPE_COPIED_OBJECT) && (slot.attributes & 0x200)) type |= ELEMENT_COPY_BIT;
    // The conversion follows the value with no comma between, because a comma ends an item and the
    // reader must run both as one piece of word text.
    text += el->text;
    text += conversion;
    text += ',';
    text += std::to_string(type);
    text += ',';
}

// Turns the operand into a finished value whose word text is the whole aggregate, so that it can
// be an element of an outer aggregate like any other operand.
void operand_become_(Operand* o, const std::string& text, std::uint32_t type, int value_kind)
{
    // The text goes through "%s" so that a percent sign inside an element is not taken as a
    // format.
    o->text = word_text_append("%s", text.c_str());
    o->text2 = "";
    o->kind = TK_CONST_ID;
    o->type = type;
    o->value_kind = static_cast<std::uint8_t>(value_kind);
    // OPF_TYPE_ALONE may remain from the type name before the brace; left set, an enclosing
    // aggregate would write this value's type as KIND_TYPE.
    o->flags = (o->flags & ~(OPF_NO_OPERAND | OPF_TYPE_ALONE)) | OPF_AGGREGATE;
    o->state = 0;
    o->token_flags = 0;
    o->word = nullptr;
}

// The element loops also stop at the end of the text, so an aggregate left open is reported here:
// -129 for a missing ']', -115 otherwise.
void close_(int closing)
{
    if (cctx().token.kind == std::uint32_t(closing)) next_token();
    else vyn_raise(closing == TK_RSQUARE ? -129 : -115);
}

}  // namespace

// The most elements a fixed array type can take; 0 means that no limit applies, not that the array
// is empty.
std::uint32_t aggregate_fixed_count(std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    if (!t || !(t->flags & TYPE_ARRAY)) return 0;
    std::uint32_t kind = type_kind(t);
    return kind >= KIND_ARRAY && kind <= KIND_BITSET ? t->count : 0;
}

namespace {

// The aggregate of a resolved type; none: untyped, an Array after a warning.
Operand* typed_aggregate_(Operand* o, std::uint32_t type, int closing)
{
    CompilerContext& c = cctx();
    if (!type_record(type) || type_kind(type_record(type)) == KIND_UNDEF) {
        if (c.pragmas.warn) vyn_warning("untyped aggregate. May be error for classes. Use TypeName{...}");
        type = kind_type(KIND_ARRAY);
    }
    const TypeRecord* t = type_record(type);
    std::uint32_t kind = type_kind(t);
    if (!typed_kind_(kind)) {
        vyn_fail(-139, type);
        return o;
    }
    bool table = kind == KIND_TABLE;
    std::string text = table ? "[]T{ " : "[]Y{ ";
    // The header is two items, type with area bits and expected attributes, which the reader runs
    // before its begin step. Type number 4660 with neither gives "[]Y{ 4660,0,".
    text += std::to_string(type | owner_bits_()) + "," + std::to_string(expr_state().expected_attributes) + ",";
    // Counts the elements written, and also picks the next slot. A table's keys and values count
    // separately, so two pairs make 4.
    int n = 0;
    while (c.token.kind != std::uint32_t(closing) && c.token.kind != TK_END_OF_FILE) {
        Operand el;
        int pair_close = 0;
        // A table pair may have its own brackets, as in {{k, v}, {k, v}}, or stand flat as {k, v,
        // k, v}; both write the same text.
        if (table && (c.token.kind == TK_LBRACE || c.token.kind == TK_LSQUARE)) {
            pair_close = c.token.kind == TK_LBRACE ? TK_RBRACE : TK_RSQUARE;
            next_token();
        }
        for (int part = 0; part < (pair_close ? 2 : 1); ++part) {
            ElementSlot slot = element_slot_(t, n);
            if (!element_parse_(&el, slot)) {
                // An empty element is let through before a comma or the closing bracket; any other
                // token that starts no expression is an error.
                if (c.token.kind != TK_COMMA && c.token.kind != std::uint32_t(closing)) incorrect_word_();
                if (c.error) return o;
                separator_skip_();
                continue;
            }
            if (c.error) return o;
            element_write_(text, &el, slot, t);
            ++n;
            // Takes the separator between key and value; the one after the pair is taken once its
            // bracket is closed.
            if (pair_close && part == 0) separator_skip_();
        }
        if (pair_close) {
            if (c.token.kind != std::uint32_t(pair_close)) {
                vyn_error("expected right parentesis in table aggregate");
                return o;
            }
            next_token();
        }
        separator_skip_();
        if (c.error) return o;
    }
    // A universal class may be given fewer elements than fields, never more: they would be stored
    // past the instance.
    int fields = kind == KIND_CLASS || kind == KIND_TASK ? field_count_(t) : 0;
    // With 3 fields, an ordinary class takes exactly 3 elements; one with TYPE_NO_CONVERSION takes
    // 0 to 3, and 4 is an error for both.
    if ((kind == KIND_CLASS || kind == KIND_TASK) && n != fields && (!(t->flags & TYPE_NO_CONVERSION) || n > fields)) {
        vyn_error("incorrect number of elements in aggregate of class %'T, is %d, must be %d", type, n, fields);
        return o;
    }
    if (table && n % 2) {
        vyn_error("incorrect number of elements (%d) in table aggregate, must be even", n);
        return o;
    }
    // A fixed array of 4 takes 3 elements but not 5; a shorter aggregate passes.
    if (std::uint32_t most = aggregate_fixed_count(type); most && std::uint32_t(n) > most) {
        vyn_error("too many elements (%d) in aggregate of type %'T, at most %d", n, type, int(most));
        return o;
    }
    // The reader looks for '}' as the end mark, so it is written even when the source closes with
    // ']'.
    text += "}";
    close_(closing);
    operand_become_(o, text, type, int(kind));
    return o;
}

}  // namespace

// The type is sought in order: the argument, the operand's type, the built-in type of its value
// kind, and last the expected type, which also replaces an undefined one.
Operand* typed_aggregate(Operand* o, std::uint32_t type, int closing)
{
    if (!type) type = o->type ? o->type : (o->value_kind ? kind_type(o->value_kind) : 0);
    if (!type || type_kind(type_record(type)) == KIND_UNDEF) type = expr_state().expected_type;
    return typed_aggregate_(o, type, closing);
}

Operand* list_aggregate(Operand* o, int closing)
{
    CompilerContext& c = cctx();
    if (c.token.kind == TK_END_OF_EXPR) next_token();
    // An empty list writes no "[]K{" text: the operand becomes a constant that carries the list
    // type.
    if (c.token.kind == std::uint32_t(closing)) {
        next_token();
        operand_clear(o);
        o->kind = TK_LIT_UINT32;
        o->token_flags = TOKEN_CONSTANT;
        o->attributes = ATTR_CONST;
        literal_text(o);
        o->value_kind = KIND_LIST;   // the empty list: assignable to lists
        o->type = kind_type(KIND_LIST);
        return o;
    }
    std::string text = "[]K{ ";
    while (c.token.kind != std::uint32_t(closing) && c.token.kind != TK_END_OF_FILE) {
        // Writes the mark that makes the reader take the next element as the list's tail. It must
        // be the last one: the reader raises -115 if more follows it.
        if (c.token.kind == TK_TAIL) {
            next_token();
            text += "|,";
            continue;
        }
        Operand el;
        // An empty slot expects no type, so list elements keep their own types and get no
        // conversion.
        if (!element_parse_(&el, ElementSlot{})) {
            if (c.token.kind != TK_COMMA && c.token.kind != std::uint32_t(closing)) incorrect_word_();
            if (c.error) return o;
            separator_skip_();
            continue;
        }
        if (c.error) return o;
        type_name_value(&el);
        std::uint32_t type = (el.flags & OPF_TYPE_ALONE) ? kind_type(KIND_TYPE) : operand_type(&el);
        text += el.text;
        text += ',';
        text += std::to_string(type);
        text += ',';
        separator_skip_();
        if (c.error) return o;
    }
    text += "}";
    close_(closing);
    operand_become_(o, text, kind_type(KIND_LIST), KIND_LIST);
    return o;
}

// Steps past the opening bracket, then chooses by the operand's type or, without one, the expected
// type. With '[' anything but a container, class, task or table becomes a list.
Operand* bracket_aggregate(Operand* o, int opening)
{
    next_token();
    std::uint32_t type = o->type ? o->type : expr_state().expected_type;
    std::uint32_t kind = type_kind(type_record(type));
    bool typed = container_kind_(kind) || kind == KIND_CLASS || kind == KIND_TASK || kind == KIND_TABLE;
    if (opening == TK_LSQUARE) return typed ? typed_aggregate(o, type, TK_RSQUARE) : list_aggregate(o, TK_RSQUARE);
    if (kind == KIND_LIST) return list_aggregate(o, TK_RBRACE);
    // Type 0 makes typed_aggregate_ build an Array, with a warning if warnings are on. It is
    // called directly because typed_aggregate would replace the 0 by the operand's or the expected
    // type.
    return typed_aggregate_(o, typed ? type : 0, TK_RBRACE);
}

}  // namespace vyn
