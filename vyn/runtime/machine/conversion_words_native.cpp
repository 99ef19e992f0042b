// The native side of the conversion words that go through runtime routines (conversion_words.S).
#include <cstdint>
#include <cstring>

#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/string_code.h"
#include "vyn/runtime/value_parsing.h"

using namespace vyn;

namespace {

// A name travels in a cell as its address, which requires 32-bit pointers.
std::uint32_t name_(const char* name) { return reinterpret_cast<std::uint32_t>(name); }

// Copies bytes instead of casting the pointer, so alignment and aliasing rules are kept. An 8-byte
// type spans two cells, low half first on x86: cells {0, 1} read as a 64-bit integer give
// 4294967296.
template <class T>
T cells_(const std::uint32_t* cells)
{
    T value;
    std::memcpy(&value, cells, sizeof value);
    return value;
}

// T is deduced from the argument, so the parser's return type decides how many bytes are written;
// the 64-bit callers need room for two cells.
template <class T>
void store_(std::uint32_t* cells, T value)
{
    std::memcpy(cells, &value, sizeof value);
}

// Reinterprets the bits without converting the number: 0x3F800000 becomes 1.0f.
float float_of_(std::uint32_t bits) { return cells_<float>(&bits); }

}  // namespace

extern "C" {

std::uint32_t vyn_c_to_z_(std::uint32_t chars) { return name_(cstring_intern(chars)); }
std::uint32_t vyn_s_to_z_(std::uint32_t text) { return name_(value_to_name(text)); }
// Out-of-range numbers wrap instead of failing: 300 gives 44, and -1 gives 255 with the upper bits
// of the cell clear.
std::uint32_t vyn_s_to_w08_(std::uint32_t text) { return static_cast<std::uint32_t>(number_parse_int(text)) & 0xFF; }
std::uint32_t vyn_s_to_w16_(std::uint32_t text) { return static_cast<std::uint32_t>(number_parse_int(text)) & 0xFFFF; }
std::uint32_t vyn_s_to_w32_(std::uint32_t text) { return static_cast<std::uint32_t>(number_parse_int(text)); }
void vyn_s_to_w64_(std::uint32_t text, std::uint32_t* cells) { store_(cells, number_parse_int64(text)); }
// The parsed number is narrowed to float first, then returned as its bit pattern in an integer
// cell.
std::uint32_t vyn_s_to_flt_(std::uint32_t text)
{
    std::uint32_t bits;
    store_(&bits, static_cast<float>(number_parse_float(text)));
    return bits;
}
void vyn_s_to_dbl_(std::uint32_t text, std::uint32_t* cells) { store_(cells, number_parse_float(text)); }
std::uint32_t vyn_s_to_typ_(std::uint32_t text) { return type_by_name(text); }
std::uint32_t vyn_s_to_fnc_(std::uint32_t text) { return string_to_function(text); }

// The cast drops the upper 24 bits and extends the sign, so 0xFF and 0x1FF both convert as -1.
std::uint32_t vyn_i08_to_s_(std::uint32_t v) { return int_to_string(static_cast<std::int8_t>(v)); }
std::uint32_t vyn_i08_to_z_(std::uint32_t v) { return name_(int_to_name(static_cast<std::int8_t>(v))); }
// Likewise with the low 16 bits: 0x8000 converts as -32768.
std::uint32_t vyn_i16_to_s_(std::uint32_t v) { return int_to_string(static_cast<std::int16_t>(v)); }
std::uint32_t vyn_i16_to_z_(std::uint32_t v) { return name_(int_to_name(static_cast<std::int16_t>(v))); }
std::uint32_t vyn_i32_to_s_(std::uint32_t v) { return int_to_string(static_cast<std::int32_t>(v)); }
std::uint32_t vyn_i32_to_z_(std::uint32_t v) { return name_(int_to_name(static_cast<std::int32_t>(v))); }
// Stays unsigned: 0xFFFFFFFF converts as 4294967295, where the i32 form gives -1.
std::uint32_t vyn_w32_to_s_(std::uint32_t v) { return uint_to_string(v); }
std::uint32_t vyn_w32_to_z_(std::uint32_t v) { return name_(uint_to_name(v)); }
// 64-bit values arrive by address because they do not fit one cell; the type given to cells_ alone
// decides the sign, so two cells of 0xFFFFFFFF are -1 here and 18446744073709551615 in the w64
// forms.
std::uint32_t vyn_i64_to_s_(const std::uint32_t* cells) { return int64_to_string(cells_<std::int64_t>(cells)); }
std::uint32_t vyn_i64_to_z_(const std::uint32_t* cells) { return name_(int64_to_name(cells_<std::int64_t>(cells))); }
std::uint32_t vyn_w64_to_s_(const std::uint32_t* cells) { return uint64_to_string(cells_<std::uint64_t>(cells)); }
std::uint32_t vyn_w64_to_z_(const std::uint32_t* cells) { return name_(uint64_to_name(cells_<std::uint64_t>(cells))); }
// Widening the float to double is exact, so the float's own rounding stays: 0.1f is passed on as
// about 0.10000000149.
std::uint32_t vyn_f_to_s_(std::uint32_t bits) { return double_to_string(float_of_(bits)); }
std::uint32_t vyn_f_to_z_(std::uint32_t bits) { return name_(double_to_name(float_of_(bits))); }
std::uint32_t vyn_d_to_s_(const std::uint32_t* cells) { return double_to_string(cells_<double>(cells)); }
std::uint32_t vyn_d_to_z_(const std::uint32_t* cells) { return name_(double_to_name(cells_<double>(cells))); }

}  // extern "C"
