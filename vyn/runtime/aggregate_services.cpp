// The default aggregate and string services of the compiler interface: the runtime library's.
#include <cstring>
#include <string>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/container_sets.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/table_objects.h"
#include "vyn/runtime/type_records.h"
#include "vyn/support/rx_text.h"

namespace vyn {

namespace {

const TypeRecord* array_type_(std::uint32_t array)
{
    // Values up to 0x100000 are no object addresses, so object_type is not asked about them; the
    // null answer makes index_check_type skip the upper bound.
    if (array <= 0x100000) return nullptr;
    return type_record(compiler_services().object_type(array));
}

// The characters of a String or C string; none, and an object of another type (an array, an
// instance), give the empty text.
std::string_view chars_(std::uint32_t value)
{
    const char* chars = nullptr;
    std::uint32_t kind = value_kind(value);
    int n = kind == KIND_CSTRING || kind == KIND_STRING ? string_chars(value, &chars) : -1;
    return n > 0 && chars ? std::string_view(chars, std::size_t(n)) : std::string_view();
}

}  // namespace

void CompilerServicesI::index_check(std::int32_t index, std::uint32_t array)
{
    // A negative index is reported without its array's type, so the array value is not looked at
    // in that case.
    index_check_type(index, index < 0 ? nullptr : array_type_(array));
}

void CompilerServicesI::index_check_type(std::int32_t index, const TypeRecord* t)
{
    // Leaving here keeps a negative index from the unsigned comparison below, where -1 would count
    // as 4294967295 and be reported again if the throw came back.
    if (index < 0) {
        vyn_throw_fmt("array index (%d) is negative", index);
        return;
    }
    // A count of 0, or one negative when read as signed, sets no upper bound. With count 10, index
    // 9 passes and index 10 is reported with maximum 9.
    if (t && std::int32_t(t->count) > 0 && std::uint32_t(index) >= t->count)
        vyn_throw_fmt("array index (%d) is more then maximum (%d)", index, std::int32_t(t->count) - 1);
}

std::uint32_t CompilerServicesI::member_of(std::uint32_t aggregate, std::uint64_t value, bool wide)
{
    // The value is handed on as low word, then high word: a wide 0x100000002 goes as 2 and 1. A
    // narrow one gets high word 0, whatever its upper half holds.
    return container_holds(aggregate, std::uint32_t(value), wide ? std::uint32_t(value >> 32) : 0);
}

// The left operand is a, on top of the stack.
std::uint32_t CompilerServicesI::set_operation(int op, std::uint32_t b, std::uint32_t a) { return container_set_operation(op, a, b); }

std::uint32_t CompilerServicesI::string_case(std::uint32_t s, bool upper)
{
    std::string text(chars_(s));
    for (char& c : text) {
        // Bytes from 0x80 up must reach the case functions as 128 to 255; through a signed char,
        // 0xE9 would arrive as -23.
        int ch = static_cast<unsigned char>(c);
        c = static_cast<char>(upper ? rx_char_upper(ch) : rx_char_lower(ch));
    }
    // The result is an interned name, not a new String object; the operand itself is left
    // unchanged because the work is done on a local copy.
    return reinterpret_cast<std::uint32_t>(name_intern(text.c_str(), int(text.size())));
}

int CompilerServicesI::string_compare(std::uint32_t left, std::uint32_t right)
{
    // A text that is a prefix of the other sorts first: "ab" against "abc" gives -1. Operands that
    // are no text count as empty, so two of them compare equal.
    int r = chars_(left).compare(chars_(right));   // char_traits<char>::compare: unsigned bytes
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::uint32_t CompilerServicesI::string_concat(std::uint32_t left, std::uint32_t right)
{
    std::string_view a = chars_(left), b = chars_(right);
    std::uint32_t s = string_new(int(a.size()), a.data());
    string_append_text(s, b.data(), std::uint32_t(b.size()));
    return s;
}

void CompilerServicesI::string_append(std::uint32_t* variable, std::uint32_t object)
{
    if (*variable && *variable <= 0x100000) {   // a small number is no String to append to
        vyn_throw_code(VYN_ERR_NULL);
        return;
    }
    // A variable holding 0, a C string or another object first gets a String of its own, so the
    // append below has a String to extend. The new String is built from the old text before
    // strong_assign replaces the variable's value.
    if (!is_string_object(*variable)) {
        std::string_view old = chars_(*variable);
        std::uint32_t kind = value_kind(*variable);
        // An object that is no text was never the variable's own: it is replaced, not released.
        if (kind != KIND_CSTRING && kind != KIND_STRING) *variable = 0;
        strong_assign(variable, string_new(int(old.size()), old.data()));
    }
    std::string_view b = chars_(object);
    string_append_text(*variable, b.data(), std::uint32_t(b.size()));
}

std::uint32_t CompilerServicesI::table_access(int op, std::uint32_t table, std::uint32_t operand)
{
    // A value that is no table (a list given to a Table variable) is refused as the element code
    // refuses it.
    if ((op == TABLE_ELEMENT || op == TABLE_MEMBER) && table > 0x100000 && !table_object(table)) {
        vyn_fail(VYN_ERR_ACCESS);
        return 0;
    }
    // The operand is a key for the element and member operations and the address of a cursor cell
    // for the others, so the pointer is dereferenced only in the latter. The walk operations store
    // the new position in that cell and return 0; the default case tells whether the cell is
    // nonzero, with all bits set for yes.
    auto* cursor = reinterpret_cast<std::uint32_t*>(operand);
    switch (op) {
    case TABLE_ELEMENT: return table_slot(table, operand);
    case TABLE_MEMBER: return table_contains(table, operand);
    case TABLE_FIRST: *cursor = table_walk_first(table); return 0;
    case TABLE_NEXT: *cursor = table_iter_next(table, *cursor); return 0;
    default: return *cursor ? 0xFFFFFFFFu : 0;
    }
}

std::uint32_t CompilerServicesI::table_new(std::uint32_t type) { return vyn::table_new(type, TABLE_STD_BUCKETS); }

bool CompilerServicesI::table_insert(std::uint32_t table, const std::uint32_t key[3], const std::uint32_t value[3])
{
    // Of the key only its middle word is passed on, while the value goes through with all three
    // words.
    return table_add_typed(table, key[1], value[0], value[1], value[2]);
}

std::uint32_t CompilerServicesI::list_cell_new(std::uint32_t list, std::uint32_t type)
{
    std::uint32_t cell = new_fixed(list_type(), 16, 0);
    auto* fields = reinterpret_cast<std::uint32_t*>(cell);
    fields[2] = list;
    fields[3] = type;
    return cell;
}

std::uint32_t CompilerServicesI::array_define(std::uint32_t array_type, std::uint32_t element_type, std::uint32_t length)
{
    TypeRecord* t = type_record(array_type);
    if (!t) return array_type;
    // Four bytes is also the size when the element type has no record. The order of the tests
    // matters: an any-type array keeps 4 even if a later test would give another size.
    std::uint32_t size = 4;
    if (t->element_flags & ELEM_ANY_TYPE) size = 4;
    else if (type_kind(t) == KIND_REST64) size = 8;
    else if (type_record(element_type)) size = type_size(type_kind(type_record(element_type)), element_type);
    t->element_type = element_type;
    t->element_size = size;
    // This is the count index_check_type reads: a length of 10 makes 9 the last index accepted.
    t->count = length;
    return array_type;
}

}  // namespace vyn
