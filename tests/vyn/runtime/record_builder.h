// Hand-made type, function and identifier records in the script heap, as the compiler would make them.
#pragma once

#include <cstdint>

#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"

namespace vyn::test {

// The block comes zeroed from the script heap and no constructor runs, so the builders set only
// fields that differ from zero; T must be a plain record that all-zero bytes describe.
template <class T>
T* heap_new()
{
    return static_cast<T*>(mem_alloc_zero(sizeof(T)));
}

inline std::uint32_t address(const void* p) { return reinterpret_cast<std::uint32_t>(p); }

inline TypeRecord* type_new(const char* name, std::uint32_t kind, std::uint32_t flags = 0, std::uint32_t size = 4)
{
    TypeRecord* t = heap_new<TypeRecord>();
    t->flags = kind | flags;
    t->size = size;
    t->name = name ? name_intern(name) : nullptr;
    return t;
}

inline TypeRecord* array_new(const char* name, TypeRecord* element, std::uint32_t count, std::uint16_t element_flags = 0)
{
    TypeRecord* t = type_new(name, KIND_ARRAY, TYPE_OBJECT | TYPE_CLASS | TYPE_ARRAY);
    t->element_type = address(element);
    // An Int64 element takes 8 bytes and every other kind 4, whatever size its own type has; for
    // packed elements the caller sets element_size afterwards.
    t->element_size = element ? (type_kind(element) == KIND_INT64 ? 8 : 4) : 4;
    t->element_flags = element_flags;
    t->count = count;
    // A count of 0 makes a dynamic array, whose object is a 24-byte body. A fixed array holds its
    // elements itself, so three Int32 give 3 * 4 = 12.
    t->size = count ? count * t->element_size : 24;
    return t;
}

inline void base_add(TypeRecord* cls, TypeRecord* base)
{
    BaseEntry* b = heap_new<BaseEntry>();
    b->base = address(base);
    // Appending at the tail keeps the bases in the order they were added.
    if (cls->bases_last) cls->bases_last->next = b;
    else cls->bases = b;
    cls->bases_last = b;
}

inline ParameterRecord* parameter_new(TypeRecord* type, std::uint32_t flags = 0, ParameterRecord* next = nullptr)
{
    ParameterRecord* p = heap_new<ParameterRecord>();
    p->type = address(type);
    p->flags = flags;
    // Parameters are linked in front, so a list is built from its last one back.
    p->next = next;
    return p;
}

inline FunctionRecord* function_new(const char* name, TypeRecord* result, std::uint32_t flags = 0, TypeRecord* cls = nullptr)
{
    FunctionRecord* f = heap_new<FunctionRecord>();
    f->kind = KIND_FNC_PTR;
    f->size = 4;
    f->name = name_intern(name);
    f->flags = flags;
    f->cls = address(cls);
    if (result) {
        f->results = parameter_new(result);
        f->result_count = 1;
    }
    return f;
}

}  // namespace vyn::test
