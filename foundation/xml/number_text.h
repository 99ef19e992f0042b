// Numbers as XML texts, read and written the same whatever the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::xml {

// A decimal number with optional sign, fraction and exponent, blanks around it allowed; none
// for anything else (including infinities and NaN).
std::optional<double> parse_number_text(std::string_view text);

// Integers take the number rounded to the nearest, ties to even; none when out of range.
std::optional<int32_t>  parse_int_text(std::string_view text);
std::optional<uint32_t> parse_uint_text(std::string_view text);
std::optional<float>    parse_float_text(std::string_view text);

std::string int_text(int32_t value);
std::string uint_text(uint32_t value);
std::string float_text(float value);  // the shortest text that reads back as the same float

}  // namespace orvel::xml
