// The pre-registered words of the intermediate text: a two-byte word code (c, b) stands for
// primitive number (c - 1) x 256 + b, found by name in the runtime's primitive registry.
#pragma once

#include "vyn/runtime/dictionary.h"

namespace vyn {

constexpr int PRIMITIVE_TABLE_SIZE = 232;

// The primitive of a number (its descriptor, or the plain member of its group); none for an empty
// number or a primitive the registry does not have.
PrimitiveDescriptor* primitive_table_get(int number);
// Puts a descriptor in place of a number's (a stand-in, as tests use it).
void primitive_table_set(int number, PrimitiveDescriptor* d);
// The primitive name of a number, none for an empty one.
const char* primitive_table_name(int number);

}  // namespace vyn
