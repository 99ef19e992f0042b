// Support library text, character-class, numeric-conversion and decimal-digit routines.
#pragma once

#include <cstdint>

extern "C" {

enum { TEXT_BUFFER_SIZE = 512 };

char* oem_to_ansi(char* destination, const char* source);   // code page 866 to 1251
char* ansi_to_oem(char* destination, const char* source);   // code page 1251 to 866
char* upper_case_866(char* text);
int   is_upper_866(int ch);
int   is_digit(int ch);
int   is_hex_digit(int ch);
int   is_digit_in_base(int ch, int base);
const char* find_first_of(const char* begin, const char* end, const char* set);
const char* find_first_not_of(const char* begin, const char* end, const char* set);
void  copy_backwards(void* destination, const void* source, uint32_t count);

char* rx_number_digits(char* end, uint32_t value, int base, uint32_t flags);   // as rx_utoa
char* number_right_aligned(uint32_t value, int width, int base, uint32_t flags);
char* rx_text_buffer(void);   // the calling thread's 512-character text buffer
int   text_buffer_size(void);

// Decimal digits of x for the real formatter: digits_total asks for ndigits significant digits,
// digits_fixed for ndigits after the point. The digits are terminated; *exponent is the position
// of the decimal point (1 for 1 <= |x| < 10). The text lives in a per-thread buffer.
const char* digits_total(int ndigits, int* exponent, double x);
const char* digits_fixed(int ndigits, int* exponent, double x);

enum {
    REAL_SIGNALLING_NAN = 0,
    REAL_QUIET_NAN      = 1,
    REAL_INFINITY       = 2,
    REAL_NORMAL         = 3,
    REAL_DENORMAL       = 4,
    REAL_ZERO           = 5,
};
int classify_double(double x);
int classify_float(float x);
// From the bits: an x87 load on the way would turn a signalling NaN into a quiet one.
int classify_double_bits(uint64_t bits);
int classify_float_bits(uint32_t bits);

void   u64_add(uint64_t* value, uint32_t n);
void   u64_mul(uint64_t* value, uint32_t n);
// Truncating conversions; values out of range give the smallest integer of the width.
void   double_to_int64(int64_t* out, double x);
void   float_to_int64(int64_t* out, float x);
void   double_to_int64_at(int64_t* out, const double* x);
int32_t float_to_int32(float x);
int32_t double_round_to_int32(double x);   // current rounding mode (nearest by default)
long double int64_to_real(const int64_t* value);
void   int64_from_int32(int64_t* out, int32_t n);
void   int64_from_int16(int64_t* out, int16_t n);
void   int64_from_int8(int64_t* out, int8_t n);
void   int64_from_uint32(int64_t* out, uint32_t n);
void   int64_from_uint16(int64_t* out, uint16_t n);
void   int64_from_uint8(int64_t* out, uint8_t n);

}  // extern "C"
