// Searches in containers and the set operations over them (union, intersection, difference,
// deletion by index).
#pragma once

#include <cstdint>

namespace vyn {

// A container's elements as a sequence: data, count, element size in bytes (bit elements: 0).
struct ElementSequence {
    std::uint32_t data  = 0;
    std::uint32_t count = 0;
    std::uint32_t size  = 4;
    bool          bits  = false;
};
// false for a value that holds no elements (none, or not a container).
bool element_sequence(std::uint32_t container, ElementSequence* out);

// The first element from *position on equal to the value (high: second word of 8-byte elements):
// its index, and *position becomes index + 1; -1 and *position -1 when none (also for a negative
// start). C strings and Strings by byte, arrays by element size, bit arrays answer the bit.
std::int32_t container_find(std::uint32_t value, std::uint32_t high, std::uint32_t container, std::int32_t* position);

// -1 when the container is not null and holds the value, else 0.
std::uint32_t container_holds(std::uint32_t container, std::uint32_t value, std::uint32_t high);

// A new container of the left operand's type (dynamic; a fixed type gives the dynamic array of
// its element type, so the result has storage of its own; a text gives an interned text):
// SET_UNION, SET_INTERSECTION, SET_DIFFERENCE or SET_DELETE of the compiler services.
std::uint32_t container_set_operation(int op, std::uint32_t left, std::uint32_t right);

// The dynamic array type of an element type, which the compiler provides; none by default. An
// element type below 0x100 is a kind and stands for the built-in type of that kind.
using DynamicArrayTypeHook = std::uint32_t (*)(std::uint32_t element_type);
DynamicArrayTypeHook set_dynamic_array_type_hook(DynamicArrayTypeHook hook);
// A new empty dynamic array (in the global area) of the dynamic array type of the element type;
// 0 when there is no such type.
std::uint32_t dynamic_array_new(std::uint32_t element_type);

}  // namespace vyn
