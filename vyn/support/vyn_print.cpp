/*
 * Turns printf-style formats and real numbers into text, and copies strings with tabs expanded or
 * case mapped. The print calls set up a sink and hand the work to rx_vformat. vyn_vsnprintf
 * installs vyn_format_real as the engine's hook for real conversions. That hook fetches the
 * argument's bits, classifies them, gets decimal digits and a point position from digits_total or
 * digits_fixed, and lays them out in the work buffer through Out_. The sign travels apart from the
 * text, in the work record.
 */
#include "vyn/support/vyn_print.h"

#include "vyn/support/rx_context.h"
#include "vyn/support/rx_text.h"
#include "vyn/support/text_routines.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

void count_only_(void*, int) {}

// Appends to the conversion buffer, dropping what does not fit; the text stays terminated.
struct Out_ {
    char* p;
    char* end;   // last usable byte (kept for the terminator)
    void put(char c)
    {
        if (p < end) *p++ = c;
        *p = 0;
    }
    void put(const char* s)
    {
        while (*s) put(*s++);
    }
};

// Lays out digits without an exponent, point being the number of digits before the decimal point.
// Positions outside the digit string become zeros: 0.05 at precision 3 has digits starting with 5
// and point -1, so index -1 gives the 0 in front of the 5, and the result is 0.050.
void fixed_form_(Out_& out, const char* digits, int point, int precision, bool alt)
{
    int n = static_cast<int>(std::strlen(digits));
    if (point <= 0) out.put('0');
    for (int i = 0; i < point; ++i) out.put(i < n ? digits[i] : '0');
    if (precision > 0 || alt) out.put('.');
    for (int j = 0; j < precision; ++j) {
        int idx = point + j;
        out.put(idx >= 0 && idx < n ? digits[idx] : '0');
    }
}

void exponent_form_(Out_& out, const char* digits, int point, int precision, bool alt, bool zero,
                    char letter)
{
    int n = static_cast<int>(std::strlen(digits));
    out.put(n > 0 ? digits[0] : '0');
    if (precision > 0 || alt) out.put('.');
    for (int i = 1; i <= precision; ++i) out.put(i < n ? digits[i] : '0');
    // The digits are written with one before the point, so the exponent is one less than point:
    // 1234.5 has point 4 and prints +003. For zero, point is used unchanged.
    int e = zero ? point : point - 1;
    out.put(letter);
    out.put(e < 0 ? '-' : '+');
    if (e < 0) e = -e;
    char three[4] = {char('0' + e / 100 % 10), char('0' + e / 10 % 10), char('0' + e % 10), 0};
    out.put(three);
}

// The g form: trailing zeros after the point go, and the point when nothing follows it.
void strip_zeros_(char* text)
{
    char* point = std::strchr(text, '.');
    if (!point) return;
    // Without an exponent part this is the end of the text, so one path serves both layouts:
    // 1.500e+003 becomes 1.5e+003 and 2.000 becomes 2.
    char* exp = point + std::strcspn(point, "eE");
    char* last = exp;
    while (last > point + 1 && last[-1] == '0') --last;
    if (last == point + 1) --last;
    // The tail moves down over itself, hence memmove; the extra byte carries the terminator along.
    std::memmove(last, exp, std::strlen(exp) + 1);
}

}  // namespace

extern "C" {

/*
==================
vyn_format_real
==================
*/
int vyn_format_real(RxFormatWork* w)
{
    w->buffer[0] = 0;
    w->text = w->buffer;
    w->text_end = nullptr;
    w->length = -1;
    w->sign = 0;
    int letter = w->conversion;
    int upper = letter >= 'a' ? letter - 32 : letter;
    if (upper != 'E' && upper != 'F' && upper != 'G' && upper != 'R') return RX_HOOK_STOP;
    if (upper == 'R') w->flags |= RX_FMT_LONG;
    // A missing or negative precision falls back to 6.
    int precision = (w->flags & RX_FMT_PRECISION) && w->precision >= 0 ? w->precision : 6;
    if (precision > RX_FORMAT_BUFFER - 8) precision = RX_FORMAT_BUFFER - 8;
    // Without the long flag the argument is an 8-byte double; with it, a 4-byte float.
    if (!(w->flags & RX_FMT_LONG)) w->flags |= RX_FMT_INT64;
    if (!rx_format_args()) return RX_HOOK_TEXT;

    double x;
    int cls;
    bool sign_bit;
    uint32_t indirect = w->flags & (RX_FMT_INDIRECT | RX_FMT_REF | RX_FMT_GETTER);
    if (w->flags & RX_FMT_LONG) {
        auto bits = static_cast<uint32_t>(rx_format_fetch(indirect));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        x = f;
        cls = classify_float_bits(bits);
        sign_bit = bits >> 31;
    } else {
        uint64_t bits = rx_format_fetch(indirect | RX_FMT_INT64);
        std::memcpy(&x, &bits, sizeof x);
        cls = classify_double_bits(bits);
        sign_bit = bits >> 63;
    }

    Out_ out{w->buffer, w->buffer + RX_FORMAT_BUFFER - 1};
    bool upper_case = letter == upper;
    if (cls == REAL_SIGNALLING_NAN || cls == REAL_QUIET_NAN || cls == REAL_INFINITY ||
        cls == REAL_DENORMAL) {
        // Indexed by the class value, so the order must follow the REAL_ constants. The empty
        // entry is the slot of REAL_NORMAL, which the condition above keeps out, as it does
        // REAL_ZERO.
        static const char* const names[] = {"nans", "nan", "inf", "", "subn"};
        w->flags &= ~(RX_FMT_ALT | RX_FMT_ZERO);
        w->sign = static_cast<char>(rx_sign_char(sign_bit, w->flags));
        for (const char* p = names[cls]; *p; ++p) out.put(upper_case ? char(*p - 32) : *p);
        return RX_HOOK_TEXT;
    }

    // A comparison, not the sign bit, decides here, so negative zero counts as not negative.
    w->sign = static_cast<char>(rx_sign_char(x < 0, w->flags));
    bool alt = (w->flags & RX_FMT_ALT) != 0;
    char letter_e = upper_case ? 'E' : 'e';
    int point = 0;
    if (upper == 'E') {
        const char* d = digits_total(precision + 1, &point, x);
        exponent_form_(out, d, point, precision, alt, x == 0, letter_e);
    } else if (upper == 'G') {
        const char* d = digits_total(precision + 1, &point, x);
        // Fixed layout serves points from -3 to precision: at precision 6, 1234.5 has point 4, is
        // asked again for 2 digits after the point, and ends as 1234.5 once its zeros are
        // stripped.
        if (x != 0 && (point < -3 || point > precision)) {
            exponent_form_(out, d, point, precision, alt, false, letter_e);
        } else {
            int after = precision - point;
            const char* f = digits_fixed(after, &point, x);
            fixed_form_(out, f, point, after < 0 ? 0 : after, alt);
        }
        if (!alt) strip_zeros_(w->buffer);
    } else {
        const char* d = digits_fixed(precision, &point, x);
        fixed_form_(out, d, point, precision, alt);
    }
    return RX_HOOK_TEXT;
}

/*
==================
vyn_sprintf
==================
*/
char* vyn_sprintf(char* buffer, const char* format, ...)
{
    char* shared = rx_message_buffer();
    if (!buffer) buffer = shared;
    RxTextSink sink{buffer, nullptr, 0};
    // Any position inside the message buffer gets the limit, not just its start, so chained calls
    // that continue from a returned pointer stay bounded too.
    if (buffer >= shared && buffer < shared + RX_MESSAGE_BUFFER_SIZE)
        sink.limit = shared + RX_MESSAGE_BUFFER_SIZE;
    *buffer = 0;
    va_list ap;
    va_start(ap, format);
    rx_vformat(&sink, rx_buffer_putc, format, RX_OUT_CRLF, RX_VA_WORDS(ap));
    va_end(ap);
    *sink.cursor = 0;
    return sink.cursor;
}

int vyn_vsnprintf(char* buffer, size_t size, const char* format, const void* args)
{
    rx_format_set_float_hook(vyn_format_real);
    // The engine still runs over the whole format, so the caller learns the length to allocate.
    if (!buffer || size == 0) return rx_vformat(nullptr, count_only_, format, 0, args);
    RxTextSink sink{buffer, buffer + size, 0};
    *buffer = 0;
    return rx_vformat(&sink, rx_buffer_putc, format, 0, args);
}

int vyn_snprintf(char* buffer, size_t size, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vyn_vsnprintf(buffer, size, format, RX_VA_WORDS(ap));
    va_end(ap);
    return n;
}

/*
==================
expand_tabs
==================
*/
char* expand_tabs(char* destination, const char* source, int tab_width, size_t size)
{
    if (!destination || size == 0) return destination;
    if (tab_width < 1) tab_width = 1;
    char* copy = nullptr;
    // Writing spaces in place would overwrite source characters not yet read, so the source is
    // copied first. Only equal pointers are detected; buffers that overlap otherwise must not be
    // passed.
    if (destination == source) {
        // The source is consumed no faster than the output grows: size bytes of it suffice.
        size_t n = strnlen(source, size);
        copy = static_cast<char*>(std::malloc(n + 1));
        if (!copy) {
            destination[size - 1] = 0;
            return destination + strnlen(destination, size - 1);
        }
        std::memcpy(copy, source, n);
        copy[n] = 0;
        source = copy;
    }
    size_t limit = size - 1;
    size_t column = 0;
    for (const char* s = source; *s && column < limit; ++s) {
        if (*s != '\t') {
            destination[column++] = *s;
            continue;
        }
        // The next multiple of the width strictly past the column: with width 8, column 3 goes to
        // 8 and column 8 to 16.
        size_t next = (column / size_t(tab_width) + 1) * size_t(tab_width);
        // A tab whose spaces would reach the limit ends the text; it is not filled partway.
        if (next >= limit) break;
        while (column < next) destination[column++] = ' ';
    }
    destination[column] = 0;
    std::free(copy);
    return destination + column;
}

char* str_copy_upper(char* destination, const char* source)
{
    char* d = destination;
    // The cast keeps characters above 127 from arriving as negative values. The terminator is
    // copied by the same assignment that ends the loop, and source and destination may be the same
    // string.
    while ((*d++ = static_cast<char>(rx_char_upper(static_cast<unsigned char>(*source++))))) {}
    return destination;
}

char* str_copy_lower(char* destination, const char* source)
{
    char* d = destination;
    while ((*d++ = static_cast<char>(rx_char_lower(static_cast<unsigned char>(*source++))))) {}
    return destination;
}

}  // extern "C"
