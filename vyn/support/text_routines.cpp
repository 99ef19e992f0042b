/*
 * Translates and classifies characters, produces digit strings, converts reals to integers and
 * sorts floating-point values into classes. digits_total and digits_fixed share one routine and
 * one per-thread buffer, so a result lasts until the next call of either on that thread. The
 * conversions from real to integer answer NaN and out-of-range values with the smallest integer of
 * the result type, which looks the same as a genuine smallest value.
 */
#include "vyn/support/text_routines.h"

#include "vyn/support/rx_codepage.h"
#include "vyn/support/rx_format.h"
#include "vyn/support/rx_text.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

// The zero byte is translated as well, so entry 0 of the table must be 0 for the copy to be
// terminated.
char* table_copy_(char* destination, const char* source, const uint8_t* table)
{
    char* d = destination;
    for (const auto* s = reinterpret_cast<const unsigned char*>(source);; ++s, ++d) {
        *d = static_cast<char>(table[*s]);
        if (!*s) break;
    }
    return destination;
}

// Holds at most 30 digits, a rounding digit and the terminator.
thread_local char t_digits[40];

/*
==================
digits_

The first 17 significant digits come exactly rounded from the value; the rest are zeros. One more
digit than asked is produced and rounded half up into the others.
==================
*/
const char* digits_(int ndigits, int* exponent, double x, bool fixed)
{
    x = std::fabs(x);
    // Infinities and NaN come out as zeros; callers have to recognise them beforehand, for example
    // with classify_double.
    if (!std::isfinite(x)) x = 0;
    char sig[40];
    int point = 0;
    if (x != 0) {
        std::snprintf(sig, sizeof sig, "%.16e", x);   // d.dddddddddddddddde[+-]xx
        // One digit, the point and 16 digits put the "e" at index 18 and the exponent's sign at
        // 19. For 99.5 the exponent is +01, so point is 2: two digits stand before the decimal
        // point.
        point = std::atoi(sig + 19) + 1;
        // Overwrites the decimal point with the first digit, so that 17 digits in a row can be
        // moved to the front.
        sig[1] = sig[0];
        std::memmove(sig, sig + 1, 17);
        sig[17] = 0;
    } else {
        std::memset(sig, '0', 17);
        sig[17] = 0;
    }
    // In the fixed form the caller counts digits after the decimal point; adding point turns that
    // into a total.
    if (fixed) ndigits += point;
    if (ndigits < 0) ndigits = 0;
    if (ndigits > 30) ndigits = 30;
    if (x == 0) {
        std::memset(t_digits, '0', static_cast<size_t>(ndigits));
        t_digits[ndigits] = 0;
        *exponent = 0;
        return t_digits;
    }
    for (int i = 0; i <= ndigits; ++i) t_digits[i] = i < 17 ? sig[i] : '0';
    // For 99.5 in fixed form with 0 decimals, ndigits is 2 and the third digit, 5, rounds up. Both
    // nines become zeros, point goes to 3, and the result is "100".
    if (t_digits[ndigits] > '4') {
        int i = ndigits - 1;
        while (i >= 0 && t_digits[i] == '9') t_digits[i--] = '0';
        if (i >= 0) {
            ++t_digits[i];
        } else {
            // Carried out of the first digit (99.96 -> 100.0): the point moves right, and the
            // fixed form keeps one more digit.
            ++point;
            if (ndigits > 0) t_digits[0] = '1';
            if (fixed && ndigits < 30) {
                t_digits[ndigits] = ndigits == 0 ? '1' : '0';
                ++ndigits;
            }
        }
    }
    t_digits[ndigits] = 0;
    *exponent = point;
    return t_digits;
}

template <typename Int>
Int truncate_(long double x, Int smallest, Int largest)
{
    // The limits lie one beyond the range, so a fraction that truncates into it is accepted.
    // Written with negations, the test also catches NaN, for which both comparisons are false.
    if (!(x > static_cast<long double>(smallest) - 1) || !(x < static_cast<long double>(largest) + 1.0L))
        return smallest;
    return static_cast<Int>(x);
}

}  // namespace

extern "C" {

char* oem_to_ansi(char* destination, const char* source)
{
    return table_copy_(destination, source, rx_cp866_to_1251);
}

char* ansi_to_oem(char* destination, const char* source)
{
    return table_copy_(destination, source, rx_cp1251_to_866);
}

char* upper_case_866(char* text)
{
    // The unsigned cast keeps bytes above 127 from reaching rx_char_upper as negative numbers.
    // Null text is returned unchanged.
    for (char* p = text; p && *p; ++p) *p = static_cast<char>(rx_char_upper(static_cast<unsigned char>(*p)));
    return text;
}

int is_upper_866(int ch)
{
    // Masking lets a negative plain char work: -128 becomes 128, the first Cyrillic capital of
    // code page 866.
    ch &= 0xFF;
    return (ch >= 'A' && ch <= 'Z') || (ch >= 128 && ch <= 159);
}

int is_digit(int ch)
{
    return ch >= '0' && ch <= '9';
}

int is_hex_digit(int ch)
{
    return is_digit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

int is_digit_in_base(int ch, int base)
{
    // Stays -1 for other characters, which fails in any base. "f" has value 15 and so passes in
    // base 16 but not in base 15.
    int value = -1;
    if (ch >= '0' && ch <= '9') value = ch - '0';
    else if (ch >= 'a' && ch <= 'z') value = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'Z') value = ch - 'A' + 10;
    return value >= 0 && value < base;
}

const char* find_first_of(const char* begin, const char* end, const char* set)
{
    // Zero bytes are skipped, because strchr would find the terminator of the set and report a
    // match. find_first_not_of stops at them instead.
    for (const char* p = begin; p < end; ++p)
        if (*p && std::strchr(set, *p)) return p;
    return nullptr;
}

const char* find_first_not_of(const char* begin, const char* end, const char* set)
{
    for (const char* p = begin; p < end; ++p)
        if (!*p || !std::strchr(set, *p)) return p;
    return nullptr;
}

void copy_backwards(void* destination, const void* source, uint32_t count)
{
    std::memmove(destination, source, count);
}

char* rx_number_digits(char* end, uint32_t value, int base, uint32_t flags)
{
    return rx_utoa(end, value, base, flags);
}

char* rx_text_buffer(void)
{
    thread_local char buffer[TEXT_BUFFER_SIZE];
    return buffer;
}

char* number_right_aligned(uint32_t value, int width, int base, uint32_t flags)
{
    thread_local char buffer[TEXT_BUFFER_SIZE];
    // Digits are built backwards from the last cell and spaces go in front: 42 in base 10 with
    // width 5 gives three spaces and "42". Longer numbers are not cut, and padding stops at the
    // start of the buffer.
    char* end = buffer + TEXT_BUFFER_SIZE - 1;
    char* p = rx_utoa(end, value, base, flags);
    while (end - p < width && p > buffer) *--p = ' ';
    return p;
}

int text_buffer_size(void)
{
    return TEXT_BUFFER_SIZE;
}

const char* digits_total(int ndigits, int* exponent, double x)
{
    return digits_(ndigits, exponent, x, false);
}

const char* digits_fixed(int ndigits, int* exponent, double x)
{
    return digits_(ndigits, exponent, x, true);
}

int classify_double(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return classify_double_bits(bits);
}

int classify_double_bits(uint64_t bits)
{
    // The mask drops the sign, so negative zero is REAL_ZERO and both infinities are
    // REAL_INFINITY.
    uint32_t exp = static_cast<uint32_t>(bits >> 52) & 0x7FF;
    uint64_t mantissa = bits & 0xFFFFFFFFFFFFFull;
    if (exp == 0x7FF) {
        if (!mantissa) return REAL_INFINITY;
        // The top mantissa bit marks a quiet NaN: 0x7FF8000000000000 is quiet, 0x7FF0000000000001
        // signalling.
        return (mantissa >> 51) ? REAL_QUIET_NAN : REAL_SIGNALLING_NAN;
    }
    if (exp == 0) return mantissa ? REAL_DENORMAL : REAL_ZERO;
    return REAL_NORMAL;
}

int classify_float(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return classify_float_bits(bits);
}

int classify_float_bits(uint32_t bits)
{
    // Same scheme with 8 exponent and 23 mantissa bits: 1.0 is 0x3F800000, exponent 127, hence
    // normal.
    uint32_t exp = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    if (exp == 0xFF) {
        if (!mantissa) return REAL_INFINITY;
        return (mantissa >> 22) ? REAL_QUIET_NAN : REAL_SIGNALLING_NAN;
    }
    if (exp == 0) return mantissa ? REAL_DENORMAL : REAL_ZERO;
    return REAL_NORMAL;
}

// Wraps modulo 2^64 on overflow, as u64_mul does.
void u64_add(uint64_t* value, uint32_t n)
{
    *value += n;
}

void u64_mul(uint64_t* value, uint32_t n)
{
    *value *= n;
}

void double_to_int64(int64_t* out, double x)
{
    *out = truncate_<int64_t>(x, INT64_MIN, INT64_MAX);
}

void float_to_int64(int64_t* out, float x)
{
    *out = truncate_<int64_t>(x, INT64_MIN, INT64_MAX);
}

void double_to_int64_at(int64_t* out, const double* x)
{
    double v = *x;   // out and x may be the same cell
    *out = truncate_<int64_t>(v, INT64_MIN, INT64_MAX);
}

int32_t float_to_int32(float x)
{
    return truncate_<int32_t>(x, INT32_MIN, INT32_MAX);
}

int32_t double_round_to_int32(double x)
{
    // Follows the current rounding mode; by default halves go to the even neighbour, so 2.5 gives
    // 2 and 3.5 gives 4. The range is checked after rounding, so 2147483647.4 still fits.
    double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

long double int64_to_real(const int64_t* value)
{
    return static_cast<long double>(*value);
}

// The signed forms extend the sign, so -1 stays -1; the unsigned ones fill with zeros, so
// 0xFFFFFFFF becomes 4294967295.
void int64_from_int32(int64_t* out, int32_t n) { *out = n; }
void int64_from_int16(int64_t* out, int16_t n) { *out = n; }
void int64_from_int8(int64_t* out, int8_t n) { *out = n; }
void int64_from_uint32(int64_t* out, uint32_t n) { *out = n; }
void int64_from_uint16(int64_t* out, uint16_t n) { *out = n; }
void int64_from_uint8(int64_t* out, uint8_t n) { *out = n; }

}  // extern "C"
