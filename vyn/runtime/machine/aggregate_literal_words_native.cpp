// The routines of the aggregate literal words: lists, tables and typed aggregates (arrays and
// class instances) built on the data stack.
#include <cstdint>

#include "platform/memory_probe.h"

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/rest_arguments.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum { LIST_VALUE = 0, LIST_HIGH = 1, LIST_NEXT = 2, LIST_TYPE = 3, LIST_CELL_BYTES = 16 };

std::uint32_t* fields_(std::uint32_t object) { return reinterpret_cast<std::uint32_t*>(object); }

// A typed value popped from the stack: {type, low word, high word}; the type on top, then the
// value's cells (two for the 8-byte kinds, the low one on top). Type 0 is the default type; a
// number below any record is a basic kind (a compiled call's rest arguments name their values so).
// True for a value of two cells.
bool typed_value_pop_(std::uint32_t value[3])
{
    std::uint32_t type = pop_cell();
    if (!type) type = compiler_services().type_or_default(0);
    std::uint32_t kind = type > MACHINE_LOW_ADDRESS ? type_kind(type_record(type)) : type;
    bool wide = vyn_type_size(kind) == 8;
    value[0] = type;
    value[1] = pop_cell();
    value[2] = wide ? pop_cell() : 0;
    return wide;
}

void counted_keep_(const std::uint32_t value[3])
{
    const TypeRecord* t = type_record(value[0]);
    if (t && (t->flags & TYPE_OBJECT)) strong_incr(value[1]);
}

// The value's low bytes at the address (at most 8).
void value_bytes_store_(std::uint32_t address, std::uint32_t size, const std::uint32_t value[3])
{
    auto* at = reinterpret_cast<std::uint8_t*>(address);
    for (std::uint32_t i = 0; i < size && i < 8; ++i) at[i] = std::uint8_t(value[1 + i / 4] >> (8 * (i % 4)));
}

// An element of a typed aggregate: stored at the index (arrays: element number, class
// instances: byte offset); the next index. A Rest32 holds words: a value of two cells takes two
// elements, its low word first, as it lies in memory.
std::uint32_t element_store_(std::uint32_t aggregate, std::uint32_t index, const std::uint32_t value[3], bool wide = false)
{
    const TypeRecord* t = type_record(compiler_services().type_or_default(aggregate));
    std::uint32_t kind = type_kind(t);
    std::uint32_t element_kind = type_kind(type_record(value[0]));
    if (kind == KIND_CLASS) {
        std::uint32_t size = type_size(element_kind, value[0]);
        value_bytes_store_(aggregate_data(aggregate) + index, size, value);
        return index + size;
    }
    if (!t || !t->count) {   // dynamic: appended
        aggregate_append(aggregate, value[1], value[2]);
        if (wide && kind == KIND_REST32) {
            aggregate_append(aggregate, value[2], 0);
            return index + 2;
        }
        return index + 1;
    }
    // A fixed array takes no more elements than its count.
    if (index >= t->count) {
        vyn_error("too many elements (%d) in aggregate of type %'T, at most %d", int(index + 1), compiler_services().type_or_default(aggregate),
                  int(t->count));
        return index;
    }
    std::uint32_t data = aggregate_data(aggregate);
    if (kind == KIND_BITSET || t->element_size == 0) {
        auto* words = reinterpret_cast<std::uint32_t*>(data);
        std::uint32_t bit = (index & 31) ^ 7;
        if (value[1]) words[index / 32] |= 1u << bit;
        else words[index / 32] &= ~(1u << bit);
        return index + 1;
    }
    value_bytes_store_(data + index * t->element_size, t->element_size, value);
    return index + 1;
}

// A new array of the type word's type (its owner bits name the area), or an instance when the
// type is a class.
std::uint32_t typed_new_(std::uint32_t type_word)
{
    std::uint32_t type = type_word & TYPE_ADDRESS_MASK, area = type_word & (TYPE_AREA_FUNCTION | TYPE_AREA_TASK);
    const TypeRecord* t = type_record(type);
    if (!t) vyn_throw_code(VYN_ERR_NULL);
    if (type_kind(t) == KIND_CLASS) return new_instance(type, area);
    // new_fixed's size counts the 8-byte object header.
    if (t->flags & TYPE_ARRAY) {
        if (!t->count) return new_fixed(type, 8 + sizeof(ArrayBody), area);
        std::uint32_t bytes = type_kind(t) == KIND_BITSET || !t->element_size ? (t->count + 31) / 32 * 4 : t->count * t->element_size;
        return new_fixed(type, 8 + bytes, area);
    }
    return new_of_type(type, area);
}

// The list's cells relinked in the opposite order, the last of them (the first cell) followed by
// the tail.
std::uint32_t cells_reversed_onto_(std::uint32_t cell, std::uint32_t tail)
{
    std::uint32_t reversed = tail;
    while (cell > MACHINE_LOW_ADDRESS && orvel::platform::memory_readable(fields_(cell), LIST_CELL_BYTES)) {
        std::uint32_t next = fields_(cell)[LIST_NEXT];
        fields_(cell)[LIST_NEXT] = reversed;
        reversed = cell;
        cell = next;
    }
    return reversed;
}

}  // namespace

/*
================
rest_array_new

A compiled call's rest aggregate names each value by its basic kind, which no record holds: the
values are stored untyped and none is counted.
================
*/
std::uint32_t rest_array_new(std::uint32_t type, const std::uint32_t* cells, int count)
{
    std::uint32_t array = typed_new_((type & TYPE_ADDRESS_MASK) | TYPE_AREA_FUNCTION);
    std::uint32_t index = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t value[3] = {0, cells[2 * i], cells[2 * i + 1]};
        index = element_store_(array, index, value);
    }
    return array;
}

}  // namespace vyn

using namespace vyn;

extern "C" {

// ( -- 0 )
void vyn_lst_aggr_beg_(void) { push_cell(0); }

// ( list value.. type -- cell )
void vyn_lst_aggr_add_(void)
{
    std::uint32_t value[3];
    typed_value_pop_(value);
    std::uint32_t list = pop_cell();
    std::uint32_t cell = new_fixed(compiler_services().list_type(), LIST_CELL_BYTES, 0);
    counted_keep_(value);
    std::uint32_t* f = fields_(cell);
    f[LIST_VALUE] = value[1];
    f[LIST_HIGH] = value[2];
    f[LIST_NEXT] = list;
    f[LIST_TYPE] = value[0];
    push_cell(cell);
}

// ( list -- list )  the cells relinked in the opposite order
void vyn_lst_aggr_end_(void) { push_cell(cells_reversed_onto_(pop_cell(), 0)); }

// ( list tail -- list )  the cells relinked in the opposite order in front of the tail
void vyn_lst_aggr_tail_(void)
{
    std::uint32_t tail = pop_cell();
    push_cell(cells_reversed_onto_(pop_cell(), tail));
}

// ( type x -- table )
void vyn_tbl_aggr_beg_(void)
{
    pop_cell();
    std::uint32_t type = pop_cell() & TYPE_ADDRESS_MASK;
    if (type_kind(type_record(type)) != KIND_TABLE) type = 0;
    std::uint32_t table = compiler_services().table_new(type);
    if (!table) vyn_fail(VYN_ERR_NOT_HANDLED);
    push_cell(table);
}

// ( table key.. keytype value.. valuetype -- table )
void vyn_tbl_aggr_add_(void)
{
    std::uint32_t value[3], key[3];
    typed_value_pop_(value);
    typed_value_pop_(key);
    std::uint32_t table = pop_cell();
    if (!compiler_services().table_insert(table, key, value)) vyn_error("repeated key in table aggregate");
    push_cell(table);
}

// ( type x -- 0 aggregate )
void vyn_typed_aggr_beg_(void)
{
    pop_cell();
    std::uint32_t aggregate = typed_new_(pop_cell());
    push_cell(0);
    push_cell(aggregate);
}

// ( index aggregate value.. type -- index' aggregate )
void vyn_typed_aggr_add_(void)
{
    std::uint32_t value[3];
    bool wide = typed_value_pop_(value);
    std::uint32_t aggregate = pop_cell();
    std::uint32_t index = pop_cell();
    counted_keep_(value);
    push_cell(element_store_(aggregate, index, value, wide));
    push_cell(aggregate);
}

}  // extern "C"
