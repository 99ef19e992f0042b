// The native side of the element words; operands come from the data stack, top first.
#include <cstddef>
#include <cstdint>

#include "platform/memory_probe.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/table_objects.h"
#include "vyn/runtime/type_records.h"

namespace vyn {
namespace {

constexpr std::uint32_t kLowAddress = 0x100000;

enum AddressMode : std::uint32_t { DARR = 0, IND = 1, CHK_DARR = 2, CHK_IND = 3, CHK_SARR = 4 };

const TypeRecord* type_of_(std::uint32_t array) { return type_record(compiler_services().object_type(array)); }

bool index_checks_() { return machine().flags & MF_INDEX_CHECKS; }

// A machine error: thrown, so that an enclosing try block catches it.
void null_pointer_() { vyn_throw_code(VYN_ERR_NULL); }

// The storage of a dynamic array with at least `bytes` bytes of capacity: grown through the
// compiler's array resize to bytes plus the growth reserve of `unit`-byte elements, zero-filled.
std::uint32_t storage_for_(ArrayBody* body, std::uint32_t array, std::uint64_t bytes, std::uint32_t unit)
{
    if (bytes < body->capacity && body->buffer) return body->buffer;
    std::uint64_t capacity = bytes + std::uint64_t(compiler_services().darr_incr() + 1) * unit;
    if (capacity > 0x7FFFFFFF) vyn_no_memory();
    compiler_services().arr_resize(array, std::uint32_t(capacity));
    body->capacity = std::uint32_t(capacity);
    return body->buffer;
}

// A dynamic array's element index: a negative one, or one whose byte offset does not fit in 31
// bits, is refused before the array is touched (false, should the error return); the count
// covers the index.
bool dynamic_index_(ArrayBody* body, std::int32_t index, std::uint64_t offset)
{
    if (index < 0) {
        vyn_throw_fmt("array index (%d) is negative", index);
        return false;
    }
    if (offset > 0x7FFFFFFF) vyn_no_memory();
    if (std::uint32_t(index) >= body->count) body->count = std::uint32_t(index) + 1;
    return true;
}

}  // namespace
}  // namespace vyn

extern "C" {
LastDynamicArray vyn_last_array;
}

namespace vyn {
namespace {

// The type of the value last addressed and whether it is an interned text. It holds while the
// heap stamp stands (no block has stopped being live since), the value's type word is unchanged
// and the same services answer: a loop over one array's elements looks its type up once.
struct LastArray {
    std::uint32_t            array = 0, stamp = 0, word = 0;
    const CompilerServicesI* services = nullptr;
    const TypeRecord*        type = nullptr;
    bool                     text = false;
};
LastArray g_last;

const TypeRecord* array_type_(std::uint32_t array, bool* text)
{
    const CompilerServicesI* services = &compiler_services();
    const auto* words = reinterpret_cast<const std::uint32_t*>(array);
    // Found live under this stamp, the block is live still: its type word is readable.
    if (array == g_last.array && vyn_heap_stamp == g_last.stamp && services == g_last.services && words[-1] == g_last.word) {
        *text = g_last.text;
        return g_last.type;
    }
    const TypeRecord* t = type_of_(array);
    // A String type here is a string object's unless the value is an interned text.
    *text = t && type_kind(t) == KIND_STRING && name_is_interned(reinterpret_cast<const char*>(array));
    // Only a value in a live heap block is kept (an object or an interned text).
    if (t && obj_pool_id(array - 8) != HEAP_NO_POOL) g_last = {array, vyn_heap_stamp, words[-1], services, t, *text};
    return t;
}

std::uint32_t element_address_(std::uint32_t mode, std::uint32_t array, std::uint32_t size, std::int32_t index)
{
    bool checked = mode >= CHK_DARR;
    if (checked && array < kLowAddress) null_pointer_();
    if (mode == CHK_SARR) {
        if (index_checks_()) compiler_services().index_check(index, array);
        return array + std::uint32_t(index) * size;
    }
    bool text = false;
    const TypeRecord* t = array >= kLowAddress ? array_type_(array, &text) : nullptr;
    if (!t || !(t->flags & TYPE_ARRAY)) {
        // Tasks and files are handles to the runtime's own records: their cells are no elements.
        std::uint32_t kind = t ? type_kind(t) : 0;
        if (kind == KIND_TASK || kind == KIND_TEXT_FILE || kind == KIND_BIN_FILE)
            vyn_throw_fmt("incorrect type \"%s\" of indexed value", t->name ? t->name : "");
        return array + std::uint32_t(index) * size;   // not an array: plain arithmetic
    }
    if (text) return array + std::uint32_t(index);
    if (mode == IND || mode == CHK_IND) size = t->element_size ? t->element_size : 4;
    if (t->size == 0xFFFFFFFFu) return array + std::uint32_t(index);   // byte string
    if (std::int32_t(t->count) > 0) {
        // The type just found serves the check (no second lookup of the object's type).
        if (mode == CHK_IND && index_checks_()) CompilerServicesI::index_check_type(index, t);
        return array + std::uint32_t(index) * size;
    }
    auto* body = reinterpret_cast<ArrayBody*>(array);
    std::uint64_t offset = std::uint64_t(std::int64_t(index)) * size;
    // A refused index, should its error return, reads and writes a scratch element.
    static std::uint32_t refused[2];
    if (!dynamic_index_(body, index, offset)) return reinterpret_cast<std::uint32_t>(refused);
    std::uint32_t storage = storage_for_(body, array, offset, size);
    // Live under the stamp it was found with, and only its own storage has moved since.
    if ((mode == DARR || mode == CHK_DARR) && g_last.array == array && g_last.type == t)
        vyn_last_array = {array, vyn_heap_stamp, g_last.word};
    return storage + std::uint32_t(offset);
}

// The byte holding a bit and its mask: bit i is bit (7 - i mod 8) of byte i / 8.
std::uint8_t* bit_byte_(std::uint32_t array, std::int32_t index, std::uint8_t* mask)
{
    static std::uint8_t refused;   // where a refused index reads and writes, should its error return
    if (array < kLowAddress) null_pointer_();
    const TypeRecord* t = type_of_(array);
    *mask = std::uint8_t(0x80u >> (std::uint32_t(index) & 7));
    bool is_array = t && (t->flags & TYPE_ARRAY);
    if (is_array && std::int32_t(t->count) <= 0) {
        auto* body = reinterpret_cast<ArrayBody*>(array);
        std::uint32_t offset = std::uint32_t(index) / 8;
        if (!dynamic_index_(body, index, offset)) return &refused;
        return reinterpret_cast<std::uint8_t*>(storage_for_(body, array, offset, 4) + offset);
    }
    // A fixed bit array's index is checked as any fixed array's (its count is in bits).
    if (is_array && index_checks_() && (index < 0 || std::uint32_t(index) >= t->count)) {
        CompilerServicesI::index_check_type(index, t);
        return &refused;
    }
    return reinterpret_cast<std::uint8_t*>(array + std::uint32_t(index) / 8);
}

// Rectangles {x, y, width, height}: -1 when they overlap, else 0; a result rectangle gets the
// overlap's x and width, and its y and height when they overlap.
std::uint32_t region_overlap_(const std::int32_t* r1, const std::int32_t* r2, std::int32_t* result)
{
    std::int32_t left = r1[0] > r2[0] ? r1[0] : r2[0];
    std::int32_t right = r1[0] + r1[2] < r2[0] + r2[2] ? r1[0] + r1[2] : r2[0] + r2[2];
    std::int32_t w = right - left;
    if (w <= 0) return 0;
    if (result) {
        result[0] = left;
        result[2] = w;
    }
    std::int32_t top = r1[1] > r2[1] ? r1[1] : r2[1];
    std::int32_t bottom = r1[1] + r1[3] < r2[1] + r2[3] ? r1[1] + r1[3] : r2[1] + r2[3];
    std::int32_t h = bottom - top;
    if (h <= 0) return 0;
    if (result) {
        result[1] = top;
        result[3] = h;
    }
    return 0xFFFFFFFFu;
}

}  // namespace
}  // namespace vyn

using namespace vyn;

bool vyn::array_iterate(int step, std::uint32_t aggregate, std::uint32_t* cursor)
{
    const TypeRecord* t = aggregate >= kLowAddress ? type_of_(aggregate) : nullptr;
    std::uint32_t kind = aggregate >= kLowAddress ? value_kind(aggregate) : 0;
    std::uint32_t size = kind == KIND_CSTRING || kind == KIND_STRING ? 1 : t && t->element_size ? t->element_size : 4;
    switch (step) {
    // Packed bits (a walk compiled for another type of container) have no element addresses:
    // the walk has no round.
    case 0: *cursor = aggregate && !type_bit_elements(t) ? aggregate_data(aggregate) : 0; return true;
    case 1: *cursor += size; return true;
    default: {
        // A cursor outside the elements (a walk a goto entered in its body never started: the
        // variable holds 0 or its own value) ends the walk.
        std::uint32_t data = aggregate ? aggregate_data(aggregate) : 0;
        std::uint32_t end = aggregate ? data + aggregate_count(aggregate) * size : 0;
        bool more = *cursor && *cursor >= data && *cursor < end;
        if (!more) *cursor = 0;
        return more;
    }
    }
}

extern "C" {

void vyn_element_address_(std::uint32_t mode)
{
    auto index = std::int32_t(pop_cell());
    std::uint32_t size = pop_cell();
    std::uint32_t array = pop_cell();
    push_cell(element_address_(mode, array, size, index));
}

void vyn_bit_access_(std::uint32_t store)
{
    auto index = std::int32_t(pop_cell());
    std::uint32_t array = pop_cell();
    if (!store) {
        std::uint8_t mask;
        std::uint8_t* byte = bit_byte_(array, index, &mask);
        push_cell(*byte & mask ? 0xFFFFFFFFu : 0);
        return;
    }
    std::uint32_t value = pop_cell();
    std::uint8_t mask;
    std::uint8_t* byte = bit_byte_(array, index, &mask);
    *byte = value ? std::uint8_t(*byte | mask) : std::uint8_t(*byte & ~mask);
}

void vyn_member_of_(std::uint32_t wide)
{
    std::uint64_t value = pop_cell();
    if (wide) value |= std::uint64_t(pop_cell()) << 32;
    std::uint32_t aggregate = pop_cell();
    push_cell(compiler_services().member_of(aggregate, value, wide != 0));
}

void vyn_aggregate_service_(std::uint32_t service)
{
    std::uint32_t aggregate = pop_cell();
    switch (service) {
    case 0: push_cell(aggregate_count(aggregate)); break;
    case 1: push_cell(aggregate ? aggregate_data(aggregate) : 0); break;
    default: aggregate_clear(aggregate); break;
    }
}

void vyn_aggregate_copy_(void)
{
    auto* destination = reinterpret_cast<std::uint32_t*>(pop_cell());
    std::uint32_t source = pop_cell();
    aggregate_copy(destination, source);
}

void vyn_array_concat_(void) { vyn_throw_fmt("Concatenation of arrays not supported yet"); }

void vyn_set_operation_(std::uint32_t op)
{
    std::uint32_t a = pop_cell();
    std::uint32_t b = pop_cell();
    push_cell(compiler_services().set_operation(int(op), b, a));
}

void vyn_region_overlap_(std::uint32_t with_result)
{
    auto* result = with_result ? reinterpret_cast<std::int32_t*>(pop_cell()) : nullptr;
    const auto* r1 = reinterpret_cast<const std::int32_t*>(pop_cell());
    const auto* r2 = reinterpret_cast<const std::int32_t*>(pop_cell());
    // Rectangles of four cells each: a value that is none is the NULL pointer error.
    constexpr std::size_t kRegion = 4 * sizeof(std::int32_t);
    if (!orvel::platform::memory_readable(r1, kRegion) || !orvel::platform::memory_readable(r2, kRegion) ||
        (result && !orvel::platform::memory_writable(result, kRegion))) {
        null_pointer_();
        return;
    }
    push_cell(region_overlap_(r1, r2, result));
}

// Arrays (kinds 24, 26 to 29): the cursor holds an element address, 0 after the end.
void vyn_array_iterate_(std::uint32_t step)
{
    auto* cursor = reinterpret_cast<std::uint32_t*>(pop_cell());
    std::uint32_t aggregate = pop_cell();
    bool more = vyn::array_iterate(int(step), aggregate, cursor);
    if (step == 2) push_cell(more ? 0xFFFFFFFFu : 0);
}

// ( list cursor -- )  the cursor at the list's first cell; 0 for a value that is no list.
void vyn_list_first_(void)
{
    auto* cursor = reinterpret_cast<std::uint32_t*>(pop_cell());
    *cursor = vyn::list_first_cell(pop_cell());
}

// Table words: the element address and membership ( table key -- x ); iteration with the cursor
// ( table cursor -- ), continue ( table cursor -- flag ).
void vyn_table_word_(std::uint32_t op)
{
    std::uint32_t operand = pop_cell();
    std::uint32_t table = pop_cell();
    std::uint32_t r = compiler_services().table_access(int(op), table, operand);
    if (op != TABLE_FIRST && op != TABLE_NEXT) push_cell(r);
}

// ( table key -- address )  a key the machine code found missing in a table whose keys are not texts.
void vyn_table_insert_(std::uint32_t)
{
    std::uint32_t key = pop_cell();
    std::uint32_t table = pop_cell();
    push_cell(vyn::table_slot_missing(table, key));
}

// ( table key -- address )  a key of a live table whose keys are texts; the word passes the cells.
std::uint32_t vyn_table_text_(std::uint32_t table, std::uint32_t key) { return vyn::table_text_slot(table, key); }
// The same for a key the word found missing (vyn_table_text_miss).
std::uint32_t vyn_table_text_missed_(std::uint32_t table, std::uint32_t key) { return vyn::table_text_slot_missed(table, key); }

void vyn_aggregate_literal_(std::uint32_t kind) { compiler_services().aggregate_literal(int(kind)); }
// 0 "[SI", 1 "[DI", 2 "[TI".
void vyn_element_inline_(std::uint32_t form)
{
    if (form == 2) compiler_services().element_inline_table();
    else if (form == 1) compiler_services().element_inline_dynamic();
    else compiler_services().element_inline();
}

void vyn_array_define_(void)
{
    std::uint32_t length = pop_cell();
    std::uint32_t element_type = pop_cell();
    std::uint32_t array_type = pop_cell();
    push_cell(compiler_services().array_define(array_type, element_type, length));
}

void vyn_list_cell_(std::uint32_t in_front)
{
    std::uint32_t type = pop_cell();
    std::uint32_t list = in_front ? pop_cell() : 0;
    push_cell(compiler_services().list_cell_new(list, type));
}

}  // extern "C"
