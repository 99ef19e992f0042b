// The binary and text transfers of script files. Each takes the file first and returns it, so
// that stream operations chain. A file at or below 0x100000 is the script exception -141 (writes)
// or -142 (reads); a destination at or below 0x100000 is -143. Nothing happens while the file's
// error is set.
#pragma once

#include <cstdint>

namespace vyn {

// Binary: values little-endian; a String as {0x40000017, length, bytes}; an array as {kind word
// (+0x40000000 dynamic), count[, element size, element kind], data}.
std::uint32_t bwr_value(std::uint32_t file, std::uint32_t value, std::uint32_t width);   // 1, 2 or 4 bytes
std::uint32_t bwr_w64(std::uint32_t file, std::uint64_t value);
std::uint32_t bwr_str(std::uint32_t file, std::uint32_t text);
std::uint32_t bwr_arr(std::uint32_t file, std::uint32_t array);
std::uint32_t brd_value(std::uint32_t file, std::uint32_t address, std::uint32_t width);  // 1, 2, 4 or 8
// Into the String or array the variable holds. The header read is checked against the destination
// and the bytes left in the file before anything is allocated: otherwise -19.
std::uint32_t brd_str(std::uint32_t file, std::uint32_t variable);
std::uint32_t brd_arr(std::uint32_t file, std::uint32_t variable);

// Text writes; integers in hexadecimal mode as "0x" and the unsigned hexadecimal digits of the
// value's width.
std::uint32_t twr_str(std::uint32_t file, std::uint32_t text);
std::uint32_t twr_bool(std::uint32_t file, std::uint32_t value);
std::uint32_t twr_u32(std::uint32_t file, std::uint32_t value);
std::uint32_t twr_i32(std::uint32_t file, std::int32_t value);
std::uint32_t twr_u64(std::uint32_t file, std::uint64_t value);
std::uint32_t twr_i64(std::uint32_t file, std::int64_t value);
std::uint32_t twr_double(std::uint32_t file, double value);   // "%f"; floats widen to it
std::uint32_t twr_endl(std::uint32_t file);
std::uint32_t twr_hex(std::uint32_t file, bool hex);

// Text reads into the variable at the address.
enum TextNumber : int {
    TRD_W08, TRD_W16, TRD_W32, TRD_W64, TRD_I08, TRD_I16, TRD_I32, TRD_I64, TRD_BO8, TRD_BOO,
    TRD_FLT, TRD_DBL,
};
std::uint32_t trd_number(std::uint32_t file, std::uint32_t address, TextNumber form);
// A line, or the text between double quotes when the line starts with one.
std::uint32_t trd_str(std::uint32_t file, std::uint32_t variable);

// The String a variable holds, made when it holds none (a C string is copied into a new one; a
// value at or below 0x100000 other than 0 is error -69).
std::uint32_t string_of_variable(std::uint32_t variable);

}  // namespace vyn
