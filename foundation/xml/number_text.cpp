// Locale-independent number texts (std::from_chars and std::to_chars never consult the locale).
#include "foundation/xml/number_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvel::xml {

namespace {

bool is_blank_(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the whole text (blanks around it allowed) as a finite number of type T.
template <class T>
std::optional<T> parse_(std::string_view text)
{
    while (!text.empty() && is_blank_(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank_(text.back())) text.remove_suffix(1);
    // The sign is taken off by hand because from_chars does not accept a leading '+'.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would take "inf", "nan" and a second sign: only a digit or '.' may start.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) {
        return std::nullopt;
    }
    T value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                        std::chars_format::general);
    // The whole text must be consumed: "12abc" and "1 2" stop early and give none, as do a lone
    // "." and a number too large for T.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<double> parse_number_text(std::string_view text) { return parse_<double>(text); }

// Goes through double, which holds every int32_t exactly, so fractions and exponents are accepted:
// "1e3" gives 1000.
std::optional<int32_t> parse_int_text(std::string_view text)
{
    auto number = parse_number_text(text);
    if (!number) return std::nullopt;
    double r = std::nearbyint(*number);
    // The range is tested after rounding and before the cast, which would be undefined outside it.
    // "2147483647.4" rounds to the maximum and passes; "2147483647.5" rounds to 2147483648 and
    // gives none.
    if (r < double(std::numeric_limits<int32_t>::min()) || r > double(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    return int32_t(r);
}

std::optional<uint32_t> parse_uint_text(std::string_view text)
{
    auto number = parse_number_text(text);
    if (!number) return std::nullopt;
    double r = std::nearbyint(*number);
    // "-0.4" rounds to negative zero, which is not below 0, so it is accepted as 0; "-1" gives
    // none.
    if (r < 0 || r > double(std::numeric_limits<uint32_t>::max())) return std::nullopt;
    return uint32_t(r);
}

// Parsed directly as float, avoiding a second rounding from double; "1e39" exceeds the range and
// gives none.
std::optional<float> parse_float_text(std::string_view text) { return parse_<float>(text); }

std::string int_text(int32_t value) { return std::to_string(value); }

std::string uint_text(uint32_t value) { return std::to_string(value); }

std::string float_text(float value)
{
    // The shortest form of a float is far below 64 characters.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace orvel::xml
