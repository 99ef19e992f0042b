// Dense indexes of value types, given in order of first request; never stored.
#pragma once

#include <cstdint>
#include <typeinfo>

namespace orvel {

// The index of a type by its run-time type name: the next free index for a new name.
uint32_t type_entry(const char* type_name);

template <class T>
uint32_t type_entry_of()
{
    static const uint32_t index = type_entry(typeid(T).name());
    return index;
}

uint32_t type_entry_of_bool();
uint32_t type_entry_of_float();
uint32_t type_entry_of_int();
uint32_t type_entry_of_uint();
uint32_t type_entry_of_string();
uint32_t type_entry_of_wstring();
uint32_t type_entry_of_box2i();
uint32_t type_entry_of_dimensions2i();
uint32_t type_entry_of_point2i();
uint32_t type_entry_of_vector2i();

}  // namespace orvel
