// Texts as values: numbers parsed from a String or C string, a type named by a text, and texts
// interned as names.
#pragma once

#include <cstdint>

namespace vyn {

// The number a text (String or C string) begins with, read by the support library's scanner with
// a sign allowed and the base taken from its prefix. A text at or below 0x100000 is the script
// exception -69 (result 0); a number too large is the error "number overflow", a text without one
// "bad number".
std::int32_t number_parse_int(std::uint32_t text);
std::int64_t number_parse_int64(std::uint32_t text);
double       number_parse_float(std::uint32_t text);

// The type record the text names (the compiler's); none is the text exception
// "incorrect type name %'s" (result 0).
std::uint32_t type_by_name(std::uint32_t text);

// The interned copy of a String's characters; an interned name stays; 0 stays 0; any other text
// is interned, a plain heap block only when its NUL lies inside the block (else the value comes
// back unchanged); an object that holds no text comes back unchanged. Never throws.
const char* value_to_name(std::uint32_t value);
// The interned copy of raw characters, or the argument when it already is an interned name.
const char* cstring_intern(std::uint32_t chars);

}  // namespace vyn
