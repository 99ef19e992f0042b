#include "vyn/runtime/container_sets.h"

#include <cstring>
#include <string>

#include "platform/memory_probe.h"

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

constexpr std::uint32_t kLow = 0x100000;

DynamicArrayTypeHook g_dynamic_type = nullptr;

const TypeRecord* type_of_(std::uint32_t container)
{
    return value_kind(container) == KIND_CSTRING ? nullptr : type_record(compiler_services().object_type(container));
}

// The class a container names: an object's class, or the class record itself (a type record,
// whose own type is Type, stands for itself); none for any other container.
const TypeRecord* container_class_(std::uint32_t container)
{
    const TypeRecord* t = type_of_(container);
    if (t && type_kind(t) == 30) t = type_record(container);
    // A class record outside the object heap: a readable record whose name designates it.
    if (!t && container > kLow && orvel::platform::memory_readable(reinterpret_cast<const void*>(container), sizeof(TypeRecord))) {
        const TypeRecord* r = type_record(container);
        if (type_kind(r) == KIND_CLASS && (r->flags & TYPE_CLASS) && r->name &&
            orvel::platform::memory_readable(r->name, 1) && compiler_services().type_named(r->name) == container)
            t = r;
    }
    return t && type_kind(t) == KIND_CLASS ? t : nullptr;
}

// The class and its bases in order from the position: the index of the first to which the
// object's class is related, or -1.
std::int32_t find_class_(const TypeRecord* cls, std::uint32_t object, std::int32_t from)
{
    const TypeRecord* vt = object > kLow ? type_of_(object) : nullptr;
    if (!vt || type_kind(vt) != KIND_CLASS) return -1;
    std::uint32_t value = reinterpret_cast<std::uint32_t>(vt);
    if (from == 0 && types_related(value, reinterpret_cast<std::uint32_t>(cls))) return 0;
    std::int32_t i = 1;
    for (const BaseEntry* b = cls->bases; b && i < 4096; b = b->next, ++i)
        if (i >= from && types_related(value, b->base)) return i;
    return -1;
}

std::uint32_t element_kind_(std::uint32_t container)
{
    const TypeRecord* t = type_of_(container);
    return t ? type_kind(type_record(t->element_type & TYPE_ADDRESS_MASK)) : 0;
}

bool bit_at_(std::uint32_t data, std::uint32_t i)
{
    return reinterpret_cast<const std::uint32_t*>(data)[i / 32] & (1u << ((i & 31) ^ 7));
}

// The element's bytes as a 64-bit value (8-byte elements: both words).
std::uint64_t element_at_(const ElementSequence& s, std::uint32_t i)
{
    if (s.bits) return bit_at_(s.data, i) ? 1 : 0;
    std::uint64_t v = 0;
    std::memcpy(&v, reinterpret_cast<const void*>(s.data + i * s.size), s.size < 8 ? s.size : 8);
    return v;
}

std::uint64_t mask_of_(const ElementSequence& s)
{
    if (s.bits) return 1;
    return s.size >= 8 ? ~0ull : (1ull << (8 * s.size)) - 1;
}

std::int32_t find_in_(const ElementSequence& s, std::uint64_t value, std::int32_t from)
{
    if (s.bits) return from <= std::int32_t(value & 0x7FFFFFFF) && value < s.count && bit_at_(s.data, std::uint32_t(value)) ? std::int32_t(value) : -1;
    value &= mask_of_(s);
    for (std::uint32_t i = std::uint32_t(from); i < s.count; ++i)
        if (element_at_(s, i) == value) return std::int32_t(i);
    return -1;
}

bool text_kind_(std::uint32_t kind) { return kind == KIND_CSTRING || kind == KIND_STRING; }

// An array of texts holds a text by its characters: the first element from the position whose
// text equals the value's.
std::int32_t find_text_(const ElementSequence& s, std::uint32_t value, std::int32_t from)
{
    const char* wanted = nullptr;
    int n = string_chars(value, &wanted);
    for (std::uint32_t i = std::uint32_t(from); i < s.count && n >= 0; ++i) {
        const char* chars = nullptr;
        std::uint32_t element = reinterpret_cast<const std::uint32_t*>(s.data)[i];
        if (string_chars(element, &chars) == n && std::memcmp(chars, wanted, std::size_t(n)) == 0) return std::int32_t(i);
    }
    return -1;
}

// A dynamic array's body grown to hold one more element of the sequence's size; its address.
std::uint32_t append_slot_(std::uint32_t array, const ElementSequence& s)
{
    auto* body = reinterpret_cast<ArrayBody*>(array);
    std::uint64_t end = s.bits ? (std::uint64_t(body->count) / 32 + 1) * 4 : std::uint64_t(body->count + 1) * s.size;
    if (end > 0x7FFFFFFF) vyn_no_memory();
    if (!body->buffer || end > body->capacity) {
        std::uint32_t capacity = std::uint32_t(end) + (compiler_services().darr_incr() + 1) * (s.size ? s.size : 4);
        compiler_services().arr_resize(array, capacity);
        body->capacity = capacity;
    }
    return s.bits ? body->buffer : body->buffer + body->count * s.size;
}

void append_(std::uint32_t array, const ElementSequence& s, std::uint64_t value)
{
    std::uint32_t at = append_slot_(array, s);
    auto* body = reinterpret_cast<ArrayBody*>(array);
    if (s.bits) {
        auto* words = reinterpret_cast<std::uint32_t*>(at);
        std::uint32_t bit = 1u << ((body->count & 31) ^ 7);
        if (value) words[body->count / 32] |= bit;
        else words[body->count / 32] &= ~bit;
    } else {
        std::memcpy(reinterpret_cast<void*>(at), &value, s.size < 8 ? s.size : 8);
    }
    ++body->count;
}

// The result container: a new dynamic array of the left operand's type, or of the dynamic type
// of its element type when the left type has a fixed count.
std::uint32_t result_new_(std::uint32_t left)
{
    const TypeRecord* t = type_of_(left);
    if (!t || !(t->flags & TYPE_ARRAY) || type_kind(t) == KIND_STRING) {
        vyn_error("set operation on a value that is no array");
        return 0;
    }
    if (!t->count) return new_fixed(reinterpret_cast<std::uint32_t>(t), 8 + sizeof(ArrayBody), 0);
    std::uint32_t array = dynamic_array_new(t->element_type & TYPE_ADDRESS_MASK);
    if (!array) vyn_error("set operation on a value that is no array");
    return array;
}

// The elements an operation keeps, each handed to keep in the order of the result.
template <class Keep>
void set_select_(int op, const ElementSequence& l, const ElementSequence& r, Keep keep)
{
    switch (op) {
    case SET_UNION:
        for (std::uint32_t i = 0; i < l.count; ++i) keep(element_at_(l, i));
        for (std::uint32_t i = 0; i < r.count; ++i)
            if (find_in_(l, element_at_(r, i), 0) < 0) keep(element_at_(r, i));
        break;
    case SET_INTERSECTION:
        for (std::uint32_t i = 0; i < r.count; ++i)
            if (find_in_(l, element_at_(r, i), 0) >= 0) keep(element_at_(r, i));
        break;
    case SET_DIFFERENCE:
        for (std::uint32_t i = 0; i < l.count; ++i)
            if (find_in_(r, element_at_(l, i), 0) < 0) keep(element_at_(l, i));
        break;
    default:   // deletion: the left's elements whose index the right does not hold
        for (std::uint32_t i = 0; i < l.count; ++i)
            if (find_in_(r, i, 0) < 0) keep(element_at_(l, i));
        break;
    }
}

}  // namespace

DynamicArrayTypeHook set_dynamic_array_type_hook(DynamicArrayTypeHook hook)
{
    DynamicArrayTypeHook old = g_dynamic_type;
    g_dynamic_type = hook;
    return old;
}

std::uint32_t dynamic_array_new(std::uint32_t element_type)
{
    std::uint32_t type = g_dynamic_type ? g_dynamic_type(element_type) : 0;
    return type_record(type) ? new_fixed(type, 8 + sizeof(ArrayBody), 0) : 0;
}

bool element_sequence(std::uint32_t container, ElementSequence* out)
{
    *out = ElementSequence{};
    if (container <= kLow) return false;
    std::uint32_t kind = value_kind(container);
    if (kind == KIND_CSTRING || kind == KIND_STRING) {
        const char* chars = nullptr;
        int n = string_chars(container, &chars);
        if (n < 0 || !chars) return false;
        *out = {reinterpret_cast<std::uint32_t>(chars), std::uint32_t(n), 1, false};
        return true;
    }
    const TypeRecord* t = type_of_(container);
    if (!t || !(t->flags & TYPE_ARRAY) || kind < KIND_ARRAY || kind > KIND_BITSET) return false;
    out->data = aggregate_data(container);
    out->count = aggregate_count(container);
    out->bits = type_bit_elements(t);
    out->size = out->bits ? 0 : (t->element_size ? t->element_size : 4);
    return out->data > kLow || !out->count;
}

std::int32_t container_find(std::uint32_t value, std::uint32_t high, std::uint32_t container, std::int32_t* position)
{
    std::int32_t found = -1;
    ElementSequence s;
    if (*position < 0) {
    } else if (const TypeRecord* cls = container_class_(container)) {
        found = find_class_(cls, value, *position);
    } else if (element_sequence(container, &s)) {
        if (type_kind(type_of_(container)) == KIND_TYPE_ARRAY && s.size == 4) {
            for (std::uint32_t i = std::uint32_t(*position); i < s.count && found < 0; ++i)
                if (types_related(value, std::uint32_t(element_at_(s, i)))) found = std::int32_t(i);
        } else if (s.size == 4 && text_kind_(element_kind_(container)) && text_kind_(value_kind(value))) {
            found = find_text_(s, value, *position);
        } else {
            found = find_in_(s, value | (std::uint64_t(high) << 32), *position);
        }
    }
    *position = found >= 0 ? found + 1 : -1;
    return found;
}

std::uint32_t container_holds(std::uint32_t container, std::uint32_t value, std::uint32_t high)
{
    // A list: a cell {value, high, next, type} whose value is the value.
    if (list_first_cell(container)) {
        for (std::uint32_t cell = container, n = 0; cell > kLow && n < (1u << 24); ++n) {
            const auto* c = reinterpret_cast<const std::uint32_t*>(cell);
            bool wide = vyn_type_size(type_kind(type_record(c[3] & TYPE_ADDRESS_MASK))) == 8;
            if (c[0] == value && (!wide || c[1] == high)) return 0xFFFFFFFFu;
            cell = c[2];
        }
        return 0;
    }
    std::int32_t position = 0;
    return container > kLow && container_find(value, high, container, &position) >= 0 ? 0xFFFFFFFFu : 0;
}

std::uint32_t container_set_operation(int op, std::uint32_t left, std::uint32_t right)
{
    // A none left operand holds no elements: its union is the right operand's elements in a new
    // container of the right operand's type; every other result is none (no elements).
    if (left <= kLow) return op == SET_UNION && right > kLow ? container_set_operation(SET_UNION, right, 0) : 0;
    ElementSequence l, r;
    if (!element_sequence(left, &l)) l = ElementSequence{};
    if (!element_sequence(right, &r)) r = ElementSequence{};
    // A text's result is a text of the bytes chosen.
    if (text_kind_(value_kind(left))) {
        std::string text;
        set_select_(op, l, r, [&](std::uint64_t v) { text.push_back(static_cast<char>(v)); });
        return reinterpret_cast<std::uint32_t>(name_intern(text.data(), static_cast<int>(text.size())));
    }
    std::uint32_t result = result_new_(left);
    if (!result) return 0;
    set_select_(op, l, r, [&](std::uint64_t v) { append_(result, l, v); });
    return result;
}

}  // namespace vyn
