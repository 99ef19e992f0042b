#include "vyn/support/number_scan.h"

#include "vyn/support/decimal_real.h"
#include "vyn/support/text_routines.h"

#include <cfloat>

namespace {

constexpr int32_t kBadNumber = -4;
constexpr int32_t kOverflow = -70;

int digit_value_(int ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
    return 99;
}

int skip_blanks_(void* source, ScanRead read)
{
    int ch = read(source);
    while (ch >= 1 && ch <= 32) ch = read(source);
    return ch;
}

// Takes a leading sign when the flags allow one; returns the character after it.
int sign_(void* source, ScanRead read, int ch, uint32_t* flags, bool& negative)
{
    if (!(*flags & SCAN_SIGN_ALLOWED)) return ch;
    if (ch == '+') {
        *flags |= SCAN_PLUS;
        return read(source);
    }
    if (ch == '-') {
        *flags |= SCAN_MINUS;
        negative = true;
        return read(source);
    }
    return ch;
}

// Flags for the stopping character, which goes back to the source.
void stop_at_(int ch, void* source, ScanUnread unread, uint32_t* flags)
{
    if (ch <= 0 || ch == '\r' || ch == '\n') *flags |= SCAN_STOP_END;
    else if (ch > 32) *flags |= SCAN_STOP_PRINTABLE;
    if (ch > 0 && unread) unread(source, ch);
}

constexpr int kStopped = -1000;

// Reads the sign and the base prefix. Returns the first digit candidate, or kStopped when
// scanning already stopped at "0x" or "0z" without a digit (the value is 0).
int prefix_(void* source, ScanRead read, ScanUnread unread, int& base, uint32_t* flags,
            bool& negative, int& digits)
{
    int ch = skip_blanks_(source, read);
    ch = sign_(source, read, ch, flags, negative);
    if (base != 0) return ch;
    if (ch != '0') {
        base = 10;
        return ch;
    }
    int next = read(source);
    if (next == 'x' || next == 'X' || next == 'z' || next == 'Z') {
        int radix = (next == 'x' || next == 'X') ? 16 : 36;
        int first = read(source);
        if (first > 0 && digit_value_(first) < radix) {
            base = radix;
            return first;
        }
        // "0x" without a digit: the value is 0 and the letter goes back.
        if (first > 0 && unread) unread(source, first);
        digits = 1;
        stop_at_(next, source, unread, flags);
        return kStopped;
    }
    base = 8;
    digits = 1;
    return next;
}

// A text read by the scanners. Nothing goes back: the characters consumed are the ones read, less
// the one the scan stopped at unless that was a line end or the end of the text.
struct TextSource_ {
    const char* text;
    int32_t     pos;
};

int text_read_(void* source)
{
    auto* s = static_cast<TextSource_*>(source);
    int ch = static_cast<unsigned char>(s->text[s->pos]);
    if (!ch) return -1;
    ++s->pos;
    return ch;
}

int32_t text_consumed_(const TextSource_& s, int32_t start, uint32_t flags)
{
    int32_t read = s.pos - start;
    return (flags & SCAN_STOP_END) || read == 0 ? read : read - 1;
}

}  // namespace

extern "C" {

int32_t scan_error = 0;

/*
==================
scan_int

Too large a magnitude (above 2^32 - 1, or 2^31 for a negative value) is an overflow; the digits
that no longer fit are read and skipped.
==================
*/
int32_t scan_int(void* source, ScanRead read, ScanUnread unread, int base, uint32_t* flags)
{
    scan_error = 0;
    bool negative = false;
    int digits = 0;
    int ch = prefix_(source, read, unread, base, flags, negative, digits);
    if (ch == kStopped) return 0;
    if ((*flags & SCAN_BOOLEAN) && (ch == 't' || ch == 'T' || ch == 'f' || ch == 'F')) {
        int32_t value = (ch == 't' || ch == 'T') ? 1 : 0;
        do ch = read(source); while (ch > 32);
        stop_at_(ch, source, unread, flags);
        return value;
    }
    const uint64_t limit = negative ? 0x80000000ull : 0xFFFFFFFFull;
    uint64_t value = 0;
    bool overflow = false;
    for (; ch > 0 && digit_value_(ch) < base; ch = read(source), ++digits) {
        if (overflow) continue;
        uint64_t next = value * unsigned(base) + unsigned(digit_value_(ch));
        if (next > limit) overflow = true;
        else value = next;
    }
    stop_at_(ch, source, unread, flags);
    if (!digits) {
        *flags |= SCAN_BAD;
        scan_error = kBadNumber;
    }
    if (overflow) {
        *flags |= SCAN_OVERFLOW;
        scan_error = kOverflow;
    }
    uint32_t v = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0u - v : v);
}

int64_t* scan_int64(void* source, ScanRead read, ScanUnread unread, int base, uint32_t* flags,
                    int64_t* result)
{
    scan_error = 0;
    *result = 0;
    bool negative = false;
    int digits = 0;
    int ch = prefix_(source, read, unread, base, flags, negative, digits);
    if (ch == kStopped) return result;
    const uint64_t limit = negative ? 0x8000000000000000ull : ~0ull;
    uint64_t value = 0;
    bool overflow = false;
    for (; ch > 0 && digit_value_(ch) < base; ch = read(source), ++digits) {
        if (overflow) continue;
        uint64_t d = unsigned(digit_value_(ch));
        if (value > (limit - d) / unsigned(base)) overflow = true;
        else value = value * unsigned(base) + d;
    }
    stop_at_(ch, source, unread, flags);
    if (!digits) {
        *flags |= SCAN_BAD;
        scan_error = kBadNumber;
    }
    if (overflow) {
        *flags |= SCAN_OVERFLOW;
        scan_error = kOverflow;
    }
    *result = static_cast<int64_t>(negative ? 0 - value : value);
    return result;
}

/*
==================
scan_real

The flags follow the digits as read; the value is the double nearest to the text, however many
digits it has, so that very small values keep their value (or become 0) and only values beyond
the largest double overflow.
==================
*/
double scan_real(void* source, ScanRead read, ScanUnread unread, uint32_t* flags)
{
    scan_error = 0;
    int ch = skip_blanks_(source, read);
    if (ch <= 0) {   // nothing but blanks: a bad number, with no stopping character
        *flags |= SCAN_BAD;
        scan_error = kBadNumber;
        return 0;
    }
    bool negative = false;
    ch = sign_(source, read, ch, flags, negative);

    char mantissa[DECIMAL_DIGITS_MAX + 1];   // significant digits, leading zeros dropped
    int kept = 0;
    bool cut_nonzero = false;   // a digit beyond the kept ones is not zero
    long exponent10 = 0;        // decimal exponent of the kept digits
    int digits = 0;
    uint32_t first = 0, second = 0, second_power = 1;
    bool second_used = false, point = false;
    for (;; ch = read(source)) {
        if (ch == '.') {
            if (point) break;
            point = true;
            *flags |= SCAN_REAL | SCAN_POINT;
            *flags &= ~SCAN_LONG_INTEGER;
            continue;
        }
        if (!(ch >= '0' && ch <= '9')) break;
        ++digits;
        int d = ch - '0';
        if (!second_used && first <= 214748362) {
            first = first * 10 + uint32_t(d);
        } else if (second_power <= 214748362) {
            second_used = true;
            second = second * 10 + uint32_t(d);
            second_power *= 10;
        }
        if (kept == 0 && d == 0) {
            if (point) --exponent10;
            continue;
        }
        if (kept < DECIMAL_DIGITS_MAX) {
            mantissa[kept++] = static_cast<char>(ch);
            if (point) --exponent10;
        } else {
            cut_nonzero = cut_nonzero || d != 0;
            if (!point) ++exponent10;
        }
    }
    if (!digits) {
        stop_at_(ch, source, unread, flags);
        *flags |= SCAN_BAD;
        scan_error = kBadNumber;
        return 0;
    }
    if (ch == 'e' || ch == 'E') {
        *flags |= SCAN_REAL | SCAN_EXPONENT;
        ch = read(source);
        bool exp_negative = false;
        if (ch == '+') {
            *flags |= SCAN_EXP_PLUS;
            ch = read(source);
        } else if (ch == '-') {
            *flags |= SCAN_EXP_MINUS;
            exp_negative = true;
            ch = read(source);
        }
        long e = 0;
        int exp_digits = 0;
        for (; ch >= '0' && ch <= '9'; ch = read(source), ++exp_digits)
            if (e < 100000) e = e * 10 + (ch - '0');
        if (!exp_digits) {
            stop_at_(ch, source, unread, flags);
            *flags |= SCAN_BAD;
            scan_error = kBadNumber;
            return 0;
        }
        exponent10 += exp_negative ? -e : e;
    }
    stop_at_(ch, source, unread, flags);

    if (second_used && !(first == 214748364 && second == 8 && second_power == 10)) {
        if (!(*flags & (SCAN_REAL | SCAN_EXPONENT))) *flags |= SCAN_LONG_INTEGER;
        if (!(*flags & SCAN_KEEP_INTEGER)) *flags |= SCAN_REAL;
    }

    double value = 0;
    if (kept) {
        if (cut_nonzero) {   // stands for the digits cut away; the rounding stays the same
            mantissa[kept++] = '1';
            --exponent10;
        }
        if (exponent10 > 99999) exponent10 = 99999;
        if (exponent10 < -99999) exponent10 = -99999;
        value = decimal_to_double(mantissa, size_t(kept), int32_t(exponent10));
        if (value > DBL_MAX || value == DBL_MAX) {
            value = DBL_MAX;
            *flags |= SCAN_OVERFLOW;
            scan_error = kOverflow;
        }
    }
    return negative ? -value : value;
}

double scan_text_real(const char* text, int32_t* offset, uint32_t* flags)
{
    TextSource_ s{text, offset ? *offset : 0};
    int32_t start = s.pos;
    double v = scan_real(&s, text_read_, nullptr, flags);
    if (offset) *offset = text_consumed_(s, start, *flags);
    return v;
}

int32_t scan_text_int(const char* text, int base, int32_t* offset, uint32_t* flags)
{
    TextSource_ s{text, offset ? *offset : 0};
    int32_t start = s.pos;
    *flags = 0;
    int32_t v = scan_int(&s, text_read_, nullptr, base, flags);
    if (offset) *offset = text_consumed_(s, start, *flags);
    return v;
}

int64_t* scan_text_int64(const char* text, int base, int32_t* offset, uint32_t* flags,
                         int64_t* result)
{
    TextSource_ s{text, offset ? *offset : 0};
    int32_t start = s.pos;
    *flags = 0;
    scan_int64(&s, text_read_, nullptr, base, flags, result);
    if (offset) *offset = text_consumed_(s, start, *flags);
    return result;
}

}  // extern "C"
