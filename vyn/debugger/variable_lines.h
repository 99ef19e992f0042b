// The lines of the debugger's variable windows: name, type and value of a variable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyn::debugger {

// The value of a cell of the type (its record), as the variable windows show it.
void format_value(char* out, size_t size, uint32_t type, const void* cell);
// "%-30s" name, ":%-13s = " type name, then the value.
void format_variable(char* out, size_t size, const char* name, uint32_t type, const void* cell);

}  // namespace vyn::debugger
