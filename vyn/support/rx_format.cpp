/*
 * Prints a format string and its arguments through a caller's putc function, one character at a
 * time. rx_vformat copies plain text and hands conversions to conversion_, which parses them into
 * a work record, lets a hook or a built-in conversion supply the text and passes that to
 * put_conversion_ for padding and output. Arguments are 32-bit words that rx_format_fetch takes
 * off g_state.args in the order the format asks for them. g_state also carries the column, the
 * last character and the hooks from call to call, so the next call to the same destination
 * continues its line.
 */
#include "vyn/support/rx_format.h"

#include "vyn/support/rx_codepage.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_text.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <type_traits>

// rx_format_fetch steps through the arguments word by word, which a va_list that is a record of
// saved registers would not allow.
static_assert(std::is_same_v<va_list, char*>, "argument words are read straight from a va_list");

namespace {

// The destination starts at -1 so that the first call differs from it, even with a null
// destination, and sets up a fresh line.
RxFormatState g_state = {reinterpret_cast<void*>(-1), nullptr, nullptr, nullptr, nullptr, nullptr,
                         0, 0, 0, 0, nullptr, 0, 0, 0};

// Serves until a float hook is set. A float conversion then ends the call: the text before it
// stays printed and the rest of the format is dropped.
int refuse_float_(RxFormatWork* work)
{
    work->buffer[0] = 0;
    work->text = work->buffer;
    work->length = 0;
    return RX_HOOK_STOP;
}

RxFormatHook g_float_hook = refuse_float_;

// Serialises callers on different threads; the state itself is one per process.
std::recursive_mutex g_lock;

const char kConversions[] = "%BcCdiubooxXzZpPnsSeEfFgGrR";
const char kModifiers[] = "lrLINF&^w*";

// One running call.
struct Call_ {
    void*    destination;
    RxPutc   putc;
    uint32_t flags;   // the call's flags with the state's mode
    int      stop;    // -72 once a hook or a conversion stopped the call
};

// The code page change touches just the byte sent. last_char keeps the original, so tests for a
// blank or "\r" do not depend on the code page. The column is left to the caller.
void put_raw_(Call_& c, int ch)
{
    unsigned char out = static_cast<unsigned char>(ch);
    if (c.flags & RX_OUT_TO_866) out = rx_cp1251_to_866[out];
    if (c.flags & RX_OUT_TO_1251) out = rx_cp866_to_1251[out];
    c.putc(c.destination, out);
    ++g_state.result;
    g_state.last_char = static_cast<unsigned char>(ch);
    g_state.line_flags &= ~RX_LINE_FED;
}

// An overwriting line has gone back to column 0 with its old text still in place, and blanks cover
// what the new text leaves of it. An old width of 10 and a new one of 6 give four blanks.
void pad_pending_(Call_& c)
{
    if (!(g_state.line_flags & RX_LINE_PENDING)) return;
    while (g_state.column < g_state.pending_column) {
        put_raw_(c, ' ');
        ++g_state.column;
    }
    g_state.line_flags &= ~RX_LINE_PENDING;
}

void emit_(Call_& c, int ch)
{
    if (ch == '\n') {
        pad_pending_(c);
        if ((c.flags & RX_OUT_CRLF) && !(c.flags & RX_OUT_RAW_LINES) && g_state.last_char != '\r')
            put_raw_(c, '\r');
        put_raw_(c, '\n');
        g_state.column = 0;
        return;
    }
    put_raw_(c, ch);
    if (ch == '\r' && (c.flags & RX_OUT_CRLF)) g_state.column = 0;
    else ++g_state.column;
}

void emit_blanks_(Call_& c, int n)
{
    while (n-- > 0) emit_(c, ' ');
}

// Widths and precisions beyond this are cut: a stray or hostile format cannot overflow the
// arithmetic or demand gigabytes of padding.
constexpr int32_t kMaxWidth = 65535;

// Applied after each digit, so the largest value met while reading a number is 65535 * 10 + 9 =
// 655359, far below the int32_t limit. Negative numbers pass through unchanged.
int32_t clamp_(int32_t n)
{
    return n > kMaxWidth ? kMaxWidth : n;
}

// strchr finds the terminator when asked for 0, so the end of the format must be ruled out first.
// The set may be null, as the hook's characters are until they are set.
bool in_set_(const char* set, int ch)
{
    return ch && set && std::strchr(set, ch);
}

// text_end wins over length, and length over the terminator. A negative length means that the text
// must be terminated.
int text_length_(const RxFormatWork& w)
{
    if (!w.text) return 0;
    if (w.text_end) return w.text_end > w.text ? static_cast<int>(w.text_end - w.text) : 0;
    if (w.length >= 0) return w.length;
    return static_cast<int>(std::strlen(w.text));
}

/*
==================
put_conversion_

Padding, prefix, quotation marks, the output hook and the text of one conversion. f points after
the conversion in the format.
==================
*/
void put_conversion_(Call_& c, RxFormatWork& w, const char*& f, const char* prefix, bool string_conv)
{
    char sign[2] = {w.sign, 0};
    if (!prefix) prefix = w.sign ? sign : "";
    int len = text_length_(w);
    int prefix_len = static_cast<int>(std::strlen(prefix));
    bool trailing = string_conv && (w.flags & RX_FMT_BLANK);
    int pad = w.width - prefix_len - len;   // the quotation marks and a trailing blank come on top
    if (pad < 0) pad = 0;
    int before = pad, after = 0;
    if (w.flags & RX_FMT_LEFT) {
        before = 0;
        after = pad;
    } else if (w.flags & RX_FMT_CENTRE) {
        // An odd blank goes behind: width 8 and "abc" leave 5, split into 2 before and 3 after.
        before = pad / 2;
        after = pad - before;
    }
    // Zeros go between prefix and text, so -42 in width 6 becomes "-00042"; with blanks the prefix
    // stays next to the number. Left and centre alignment overrule the zero flag.
    bool zeros = (w.flags & RX_FMT_ZERO) && !(w.flags & (RX_FMT_LEFT | RX_FMT_CENTRE));
    if (zeros) {
        for (const char* p = prefix; *p; ++p) emit_(c, *p);
        for (int i = 0; i < before; ++i) emit_(c, '0');
    } else {
        emit_blanks_(c, before);
        for (const char* p = prefix; *p; ++p) emit_(c, *p);
    }
    if (w.flags & RX_FMT_QUOTE) emit_(c, '"');
    bool show = true;
    if (g_state.output_hook) {
        // The padding in front is already out and was computed from the old length, so a hook that
        // changes the text's length also changes the width of the field. RX_HOOK_SWALLOW hides the
        // text and skips the blanks that follow in the format.
        int answer = g_state.output_hook(&w);
        if (answer == RX_HOOK_STOP) {
            c.stop = RX_HOOK_STOP;
            return;
        }
        if (answer == RX_HOOK_NOTHING || answer == RX_HOOK_SWALLOW) show = false;
        if (answer == RX_HOOK_SWALLOW)
            while (*f == ' ') ++f;
        len = text_length_(w);
    }
    if (show) {
        bool upper = w.conversion == 'C' || w.conversion == 'S';
        for (int i = 0; i < len; ++i) {
            int ch = static_cast<unsigned char>(w.text[i]);
            emit_(c, upper ? rx_char_upper(ch) : ch);
        }
    }
    if (w.flags & RX_FMT_QUOTE) emit_(c, '"');
    if (trailing) emit_(c, ' ');
    emit_blanks_(c, after);
}

// What a hook's answer means for the format; returns true when the engine goes on without the hook.
bool take_answer_(Call_& c, RxFormatWork& w, int answer, const char*& f, const char* prefix,
                  bool string_conv)
{
    switch (answer) {
    case RX_HOOK_DEFAULT: return true;
    case RX_HOOK_STOP: c.stop = RX_HOOK_STOP; return false;
    case RX_HOOK_NOTHING: return false;
    case RX_HOOK_SWALLOW:
        while (*f == ' ') ++f;
        return false;
    default: put_conversion_(c, w, f, prefix, string_conv); return false;
    }
}

uint32_t fetch_bits_(uint32_t flags)
{
    return flags & (RX_FMT_BYTE | RX_FMT_SHORT | RX_FMT_INT64 | RX_FMT_UNSIGNED | RX_FMT_INDIRECT |
                    RX_FMT_REF | RX_FMT_GETTER);
}

void float_conversion_(Call_& c, RxFormatWork& w, const char*& f)
{
    // No argument is fetched here: the hook has to take the number off the arguments itself, else
    // the next conversion reads it. Unless the hook sets a length or an end, its text is measured
    // up to the terminator.
    w.text = w.buffer;
    w.buffer[0] = 0;
    int answer = g_float_hook(&w);
    if (answer == RX_HOOK_DEFAULT) return;
    take_answer_(c, w, answer, f, nullptr, false);
}

// Digits are written backwards from the buffer's end, so the text starts wherever the first digit
// falls, and text_end gives its length.
void integer_conversion_(RxFormatWork& w, int conv, const char*& prefix)
{
    bool is_signed = conv == 'd' || conv == 'i';
    int radix = 10;
    switch (conv) {
    case 'b': radix = 2; break;
    case 'o': radix = 8; break;
    case 'x': case 'X': case 'p': case 'P': radix = 16; break;
    case 'z': case 'Z': radix = 36; break;
    }
    // Without the unsigned bit rx_format_fetch would extend a short's sign, and 0xFFFE would print
    // as fffffffe instead of fffe.
    uint32_t bits = fetch_bits_(w.flags) | (is_signed ? 0u : uint32_t(RX_FMT_UNSIGNED));
    uint32_t digit_flags = 0;
    // The "#" flag also turns the digits to capitals: 255 under "%#x" gives 0xFF.
    if (conv == 'X' || conv == 'Z' || conv == 'P' || (w.flags & RX_FMT_ALT)) digit_flags |= RX_DIGITS_UPPER;
    char* end = w.buffer + RX_FORMAT_BUFFER - 1;
    uint64_t value = rx_format_fetch(bits);
    bool negative = false;
    bool zero;
    if (w.flags & RX_FMT_INT64) {
        if (is_signed && static_cast<int64_t>(value) < 0) {
            negative = true;
            // Unsigned subtraction also copes with the lowest value, whose positive counterpart
            // does not fit the signed type.
            value = 0 - value;
        }
        zero = value == 0;
        if ((conv == 'p' || conv == 'P') && (w.flags & RX_FMT_LONG)) digit_flags |= RX_DIGITS_SEGMENTED;
        w.text = rx_u64toa(end, &value, radix, digit_flags);
    } else {
        uint32_t v = static_cast<uint32_t>(value);
        if (is_signed && static_cast<int32_t>(v) < 0) {
            negative = true;
            v = 0 - v;
        }
        zero = v == 0;
        if ((conv == 'p' || conv == 'P') && (w.flags & RX_FMT_LONG)) digit_flags |= RX_DIGITS_SEGMENTED;
        w.text = rx_utoa(end, v, radix, digit_flags);
    }
    w.text_end = end;
    prefix = "";
    if (negative) prefix = "-";
    else if (w.flags & RX_FMT_ALT) {
        // "0x" and "0z" go before a non-zero number only, "0" before every octal one.
        if (radix == 16 && conv != 'p' && conv != 'P' && !zero) prefix = "0x";
        else if (radix == 36 && !zero) prefix = "0z";
        else if (radix == 8) prefix = "0";
    }
    if (conv == 'p' || conv == 'P') {
        if (!(w.flags & RX_FMT_LEFT)) w.flags |= RX_FMT_ZERO;
        w.flags &= ~RX_FMT_CENTRE;
    }
}

void char_conversion_(RxFormatWork& w)
{
    uint32_t value = static_cast<uint32_t>(rx_format_fetch(fetch_bits_(w.flags) | RX_FMT_UNSIGNED));
    unsigned ch = (w.flags & RX_FMT_WIDE) ? (value & 0xFFFF) : (value & 0xFF);
    if (ch > 0xFF) ch = '?';
    if (ch == 26) {
        w.text = "<eof>";
        w.length = 5;
        return;
    }
    int count = (w.flags & RX_FMT_PRECISION) ? w.precision : 1;   // a precision repeats it
    // Counts beyond the work record's buffer (up to the largest precision) take a longer one.
    static char repeated[kMaxWidth];
    // The static buffer is shared by calls and relies on the lock in rx_vformat. conversion_ caps
    // the precision at kMaxWidth, so the count fits. A count of 0 prints no character.
    char* text = count > RX_FORMAT_BUFFER - 1 ? repeated : w.buffer;
    std::memset(text, static_cast<int>(ch), static_cast<size_t>(count));
    w.text = text;
    w.length = count;
}

// The text of a string conversion: "NULL", a wide text narrowed into the buffer, or the
// argument's characters up to the end pointer of the "#" flag (else terminated).
void string_argument_(RxFormatWork& w)
{
    // A string argument is one pointer word, and the size bits would make the fetch read it as a
    // number of another size, or take two words for RX_FMT_INT64.
    uint32_t bits = fetch_bits_(w.flags) & ~(RX_FMT_INT64 | RX_FMT_BYTE | RX_FMT_SHORT);
    auto start = static_cast<uintptr_t>(rx_format_fetch(bits));
    uintptr_t end = 0;
    // Fetched before the null test, so a null start still uses up both words and later conversions
    // stay in step.
    if (w.flags & RX_FMT_ALT) end = static_cast<uintptr_t>(rx_format_fetch(0));
    if (!start) {
        w.text = "NULL";
        w.length = 4;
        return;
    }
    if (w.flags & RX_FMT_WIDE) {
        const auto* wide = reinterpret_cast<const uint16_t*>(start);
        const auto* wide_end = reinterpret_cast<const uint16_t*>(end);
        int n = 0;
        for (; n < RX_FORMAT_BUFFER - 1 && (end ? wide + n < wide_end : wide[n] != 0); ++n)
            w.buffer[n] = wide[n] > 0xFF ? '?' : static_cast<char>(wide[n]);
        w.text = w.buffer;
        w.length = n;
    } else {
        w.text = reinterpret_cast<const char*>(start);
        w.length = end ? (end > start ? static_cast<int32_t>(end - start) : 0) : -1;
    }
}

// The blank flag's trimming and the precision's cut, on the text as the string hook left it.
void string_shape_(RxFormatWork& w)
{
    const char* text = w.text ? w.text : "";
    // The length is measured before the precision cuts it, so a text without an end pointer needs
    // its terminator even under "%.3s".
    int length = text_length_(w);
    // Blanks and control characters go from both ends before the precision counts: "  abcdef "
    // under "% .3s" gives "abc", printed with one blank on either side.
    if (w.flags & RX_FMT_BLANK) {
        while (length > 0 && static_cast<unsigned char>(text[0]) < '!') {
            ++text;
            --length;
        }
        while (length > 0 && static_cast<unsigned char>(text[length - 1]) < '!') --length;
    }
    if ((w.flags & RX_FMT_PRECISION) && length > w.precision) length = w.precision;
    w.text = text;
    // Left set, it would win over the new length in text_length_.
    w.text_end = nullptr;
    w.length = length;
}

/*
==================
conversion_

f points after the "%"; on return it points after the conversion.
==================
*/
void conversion_(Call_& c, const char*& f)
{
    RxFormatWork w;
    w.flags = 0;
    w.width = 0;
    w.precision = -1;
    w.text = w.buffer;
    w.text_end = nullptr;
    w.length = -1;
    w.sign = 0;
    w.buffer[0] = 0;

    for (;; ++f) {
        uint32_t bit = 0;
        switch (*f) {
        case '+': bit = RX_FMT_PLUS; break;
        case '-': bit = RX_FMT_LEFT; break;
        case '=': bit = RX_FMT_CENTRE; break;
        case ' ': bit = RX_FMT_BLANK; break;
        case '#': bit = RX_FMT_ALT; break;
        case '0': bit = RX_FMT_ZERO; break;
        case '&': bit = RX_FMT_REF; break;
        case '^': bit = RX_FMT_GETTER; break;
        case '\'': case '"': bit = RX_FMT_QUOTE; break;
        }
        if (!bit) break;
        w.flags |= bit;
    }
    if (*f == '*') {
        ++f;
        auto width = static_cast<int32_t>(rx_format_fetch(0));
        if (width < 0) {
            w.flags |= RX_FMT_LEFT;
            width = width == INT32_MIN ? kMaxWidth : -width;
        }
        w.width = clamp_(width);
    } else {
        while (*f >= '0' && *f <= '9') w.width = clamp_(w.width * 10 + (*f++ - '0'));
    }
    if (*f == '.') {
        ++f;
        int32_t precision = 0;
        if (*f == '*') {
            ++f;
            precision = static_cast<int32_t>(rx_format_fetch(0));
            // Cut at the top only: a negative precision has to stay negative, since it means that
            // none was given. A "." without digits gives 0.
            if (precision > kMaxWidth) precision = kMaxWidth;
        } else {
            while (*f >= '0' && *f <= '9') precision = clamp_(precision * 10 + (*f++ - '0'));
        }
        if (precision >= 0) {
            w.precision = precision;
            w.flags |= RX_FMT_PRECISION;
        }
    }
    int conv = 0;
    for (bool more = true; more && *f;) {
        switch (*f) {
        case 'l':
            w.flags |= RX_FMT_LONG;
            ++f;
            break;
        case 'r':
        case 'F':
            // Also conversion characters: a modifier only when a conversion or modifier follows.
            if (!in_set_(kConversions, f[1]) && !in_set_(kModifiers, f[1]) &&
                !in_set_(g_state.conversion_chars, f[1])) {
                more = false;
                break;
            }
            w.flags |= *f == 'r' ? RX_FMT_LONG : RX_FMT_INDIRECT;
            ++f;
            break;
        case 'L':
            w.flags |= RX_FMT_INT64;
            ++f;
            break;
        case 'I':
            if (f[1] == '6' && f[2] == '4') {
                w.flags |= RX_FMT_INT64;
                f += 3;
            } else {
                more = false;
            }
            break;
        case 'N':
            w.flags |= RX_FMT_INDIRECT;
            ++f;
            break;
        case '&':
            w.flags |= RX_FMT_REF;
            ++f;
            break;
        case '^':
            w.flags |= RX_FMT_GETTER;
            ++f;
            break;
        case 'w':
            w.flags |= RX_FMT_WIDE;
            ++f;
            break;
        case '*':
            ++f;
            // The conversion character itself comes from the arguments, after the width and
            // precision taken from there. A zero makes the next format character the conversion.
            conv = static_cast<int>(rx_format_fetch(0) & 0xFF);
            more = false;
            break;
        default: more = false;
        }
    }
    if (!conv) {
        if (!*f) {
            c.stop = c.stop ? c.stop : 1;   // a format that ends right after "%"
            return;
        }
        conv = static_cast<unsigned char>(*f++);
    }
    // A precision also widens the field: "%.8s" with "abc" is padded to 8 with five blanks.
    if (w.precision > w.width) w.width = w.precision;
    w.conversion = conv;

    if (g_state.conversion_hook && in_set_(g_state.conversion_chars, conv)) {
        // The hook comes before the built-in conversions and so can replace them, "%%" included.
        // After its default answer conv still chooses the built-in, whatever the hook wrote into
        // w.conversion.
        if (!take_answer_(c, w, g_state.conversion_hook(&w), f, nullptr, false)) return;
    }

    const char* prefix = "";
    switch (conv) {
    case '%':
        emit_(c, '%');
        return;
    case 'B':
        if (g_state.last_char != ' ') {
            c.putc(c.destination, ' ');
            g_state.last_char = ' ';
        }
        return;
    case 'c': case 'C':
        char_conversion_(w);
        put_conversion_(c, w, f, prefix, false);
        return;
    case 'd': case 'i': case 'u': case 'b': case 'o': case 'x': case 'X': case 'z': case 'Z':
    case 'p': case 'P':
        integer_conversion_(w, conv, prefix);
        put_conversion_(c, w, f, prefix, false);
        return;
    case 'n': {
        auto* out = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(rx_format_fetch(RX_FMT_POINTER)));
        if (out) *out = g_state.result;
        return;
    }
    case 's': case 'S':
        string_argument_(w);
        if (w.flags & RX_FMT_BLANK) prefix = " ";
        if (g_state.string_hook) {
            int answer = g_state.string_hook(&w);
            // With these three answers the text goes on to trimming and cutting; the others bypass
            // string_shape_.
            if (answer != RX_HOOK_DEFAULT && answer != RX_HOOK_TEXT && answer != RX_HOOK_TEXT2) {
                take_answer_(c, w, answer, f, prefix, true);
                return;
            }
        }
        string_shape_(w);
        put_conversion_(c, w, f, prefix, true);
        return;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'r': case 'R':
        float_conversion_(c, w, f);
        return;
    default:
        // "%5.2l kg" is handled like "%5.2f", and the blank before "kg" is then printed as text.
        // An unknown character without "l" or "r" prints nothing and is used up.
        if (w.flags & RX_FMT_LONG) {
            // The float conversion it becomes is put to the conversion hook as such.
            w.conversion = 'f';
            if (!g_state.conversion_hook || !in_set_(g_state.conversion_chars, 'f') ||
                take_answer_(c, w, g_state.conversion_hook(&w), f, nullptr, false))
                float_conversion_(c, w, f);
            --f;   // the character is read again as format text
        }
        return;
    }
}

}  // namespace

extern "C" {

RxFormatState* rx_format_state = &g_state;

/*
==================
rx_vformat
==================
*/
int rx_vformat(void* destination, RxPutc putc, const char* format, uint32_t flags, const void* args)
{
    // The lock is recursive so that a hook may call the formatter on the same thread. Such a call
    // restarts g_state.result and replaces the argument pointer, which RX_OUT_RESTORE_ARGS puts
    // back.
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    RxContext* ctx = rx_context();
    int32_t old_code = ctx->error_code;
    ctx->error_code = 0;
    const uint32_t* old_args = g_state.args;
    g_state.args = static_cast<const uint32_t*>(args);
    g_state.result = 0;

    Call_ c{destination, putc, flags | g_state.mode, 0};
    if (destination != g_state.destination) {
        g_state.destination = destination;
        g_state.column = 0;
        g_state.last_char = 0;
        g_state.line_flags = 0;
        g_state.pending_column = 0;
    }
    if (c.flags & RX_OUT_NEW_LINE) {
        bool fed = false;
        if ((g_state.column != 0 || (g_state.line_flags & RX_LINE_PENDING)) &&
            !(g_state.line_flags & RX_LINE_FED)) {
            emit_(c, '\n');
            fed = true;
        }
        g_state.column = 0;
        // Set after emit_, because put_raw_ clears RX_LINE_FED. While it stands, a further request
        // for a new line does not add an empty one.
        g_state.line_flags = fed ? uint32_t(RX_LINE_FED) : 0u;
    }

    const char* f = format;
    if (f && g_state.start_hook) {
        RxFormatWork w;
        std::memset(&w, 0, sizeof w);
        w.precision = -1;
        w.length = -1;
        w.text = w.buffer;
        // f goes by reference, so take_answer_ sees the format the hook may have put in its place.
        // Its result is not needed: RX_HOOK_STOP sets c.stop and keeps the loop below from
        // running, and other answers let the format follow.
        take_answer_(c, w, g_state.start_hook(&w, &f), f, nullptr, false);
        if (!f) f = "";
    }
    while (f && *f && !c.stop) {
        int ch = static_cast<unsigned char>(*f++);
        if (ch == '%') {
            conversion_(c, f);
        } else if ((c.flags & RX_OUT_SQUEEZE) && ch == ' ' && g_state.last_char == ' ') {
            while (*f == ' ') ++f;
        } else if ((c.flags & RX_OUT_TABS) && (ch == '\t' || (ch == '\\' && *f == 't'))) {
            if (ch == '\\') ++f;
            // Tab stops lie at columns 9, 17, 25 and so on: column 3 gives 8 - 2 = 6 blanks, and
            // column 9 a full 8.
            emit_blanks_(c, 8 - ((g_state.column - 1) % 8));
        } else if ((c.flags & RX_OUT_ESCAPES) && ch == '\\' && *f) {
            int e = static_cast<unsigned char>(*f++);
            switch (e) {
            case 'b': e = '\b'; break;
            case 'n': e = '\n'; break;
            case 'r': e = '\r'; break;
            case 't': e = '\t'; break;
            }
            emit_(c, e);
        } else {
            emit_(c, ch);
        }
    }

    if (format) {
        if (c.flags & RX_OUT_OVERWRITE) {
            if (g_state.line_flags & RX_LINE_PENDING) {
                while (g_state.column < g_state.pending_column) {
                    put_raw_(c, ' ');
                    ++g_state.column;
                }
            }
            // Sent raw, since emit_ could count it as a column. The line's width is stored before
            // the column goes back to 0, so that the next call can blank out what its own text
            // does not cover.
            put_raw_(c, '\r');
            g_state.pending_column = g_state.column;
            g_state.line_flags |= RX_LINE_PENDING;
            g_state.column = 0;
        } else {
            pad_pending_(c);
        }
    }

    // Otherwise the pointer stays behind the last word read, so a caller can go on fetching from
    // there.
    if ((c.flags & RX_OUT_RESTORE_ARGS) && !(c.flags & RX_OUT_KEEP_ARGS)) g_state.args = old_args;
    int stop = c.stop == RX_HOOK_STOP ? RX_HOOK_STOP : 0;
    // An error from before the call is kept. Otherwise the code is RX_HOOK_STOP after a stop and 0
    // after a normal end, and also 0 when the format broke off after "%".
    ctx->error_code = old_code ? old_code : stop;
    return g_state.result;
}

int rx_format_result(void)
{
    return g_state.result;
}

uint32_t rx_format_mode(void)
{
    return g_state.mode;
}

uint32_t rx_format_set_mode(uint32_t mode)
{
    uint32_t old = g_state.mode;
    g_state.mode = mode;
    return old;
}

int rx_format_set_column(int column)
{
    int old = g_state.column;
    g_state.column = column;
    return old;
}

// chars is kept as a pointer, so the string must outlive the hook. A null set matches nothing and
// leaves the hook idle.
void rx_format_set_conversion_hook(RxFormatHook hook, const char* chars, RxFormatHook* old_hook,
                                   const char** old_chars)
{
    if (old_hook) *old_hook = g_state.conversion_hook;
    if (old_chars) *old_chars = g_state.conversion_chars;
    g_state.conversion_hook = hook;
    g_state.conversion_chars = chars;
    ++g_state.hooks_set;
}

RxFormatHook rx_format_set_string_hook(RxFormatHook hook)
{
    RxFormatHook old = g_state.string_hook;
    g_state.string_hook = hook;
    ++g_state.hooks_set;
    return old;
}

RxFormatHook rx_format_set_output_hook(RxFormatHook hook)
{
    RxFormatHook old = g_state.output_hook;
    g_state.output_hook = hook;
    ++g_state.hooks_set;
    return old;
}

RxFormatStartHook rx_format_set_start_hook(RxFormatStartHook hook)
{
    RxFormatStartHook old = g_state.start_hook;
    g_state.start_hook = hook;
    ++g_state.hooks_set;
    return old;
}

RxFormatHook rx_format_set_float_hook(RxFormatHook hook)
{
    RxFormatHook old = g_float_hook;
    // Null brings back the refusing hook, so float_conversion_ can call g_float_hook without a
    // test.
    g_float_hook = hook ? hook : refuse_float_;
    return old;
}

RxFormatHook rx_format_float_hook(void)
{
    return g_float_hook;
}

const void* rx_format_set_args(const void* args)
{
    const void* old = g_state.args;
    g_state.args = static_cast<const uint32_t*>(args);
    return old;
}

const void* rx_format_args(void)
{
    return g_state.args;
}

/*
==================
rx_format_fetch
==================
*/
uint64_t rx_format_fetch(uint32_t bits)
{
    const uint32_t* a = g_state.args;
    if (!a) {
        rx_context()->error_code = RX_ERR_NO_ARGS;
        return 0;
    }
    const void* from = a;
    if (bits & (RX_FMT_INDIRECT | RX_FMT_REF | RX_FMT_GETTER)) {
        uint32_t pointer = *a;
        // The pointer advances before a getter runs, so the getter is given the words after its
        // own.
        g_state.args = a + 1;
        if (!pointer) {
            rx_context()->error_code = RX_ERR_NULL_ARG;
            return 0;
        }
        if (bits & RX_FMT_GETTER) {
            if (bits & RX_FMT_INT64)
                return reinterpret_cast<uint64_t (*)(const void*)>(pointer)(g_state.args);
            return reinterpret_cast<uint32_t (*)(const void*)>(pointer)(g_state.args);
        }
        if (bits & RX_FMT_POINTER) return pointer;
        from = reinterpret_cast<const void*>(static_cast<uintptr_t>(pointer));
    } else {
        // A 64-bit number takes two words, a pointer just one even if the 64-bit flag is set.
        g_state.args = a + ((bits & RX_FMT_INT64) && !(bits & RX_FMT_POINTER) ? 2 : 1);
        if (bits & RX_FMT_POINTER) return *a;
    }
    if (bits & RX_FMT_INT64) {
        uint64_t v;
        // Argument words guarantee no more than 4-byte alignment, so the 8 bytes are copied rather
        // than read through a cast.
        std::memcpy(&v, from, sizeof v);
        return v;
    }
    if (bits & RX_FMT_BYTE) return *static_cast<const uint8_t*>(from);
    if (bits & RX_FMT_SHORT) {
        uint16_t v;
        std::memcpy(&v, from, sizeof v);
        if (bits & RX_FMT_UNSIGNED) return v;
        // The sign fills 32 bits, which is where integer_conversion_ tests it: 0xFFFE gives
        // 0xFFFFFFFE, read there as -2.
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    }
    uint32_t v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

void rx_buffer_putc(void* sink, int ch)
{
    auto* s = static_cast<RxTextSink*>(sink);
    // One place is held back for the terminator, so a buffer of 16 takes 15 characters, and the
    // rest are counted in overflow. A null limit means no bound.
    if (s->limit && s->cursor + 1 >= s->limit) {
        ++s->overflow;
        return;
    }
    *s->cursor++ = static_cast<char>(ch);
    *s->cursor = 0;
}

char* rx_vformat_message(char* buffer, const char* format, const void* args)
{
    RxTextSink sink{buffer, nullptr, 0};
    // A caller's buffer has no limit, so it must hold the whole text and its terminator; the
    // shared message buffer is bounded and cuts the text.
    if (!buffer) sink = {rx_message_buffer(), rx_message_buffer() + RX_MESSAGE_BUFFER_SIZE, 0};
    *sink.cursor = 0;
    char* start = sink.cursor;
    rx_vformat(&sink, rx_buffer_putc, format, 0, args);
    return start;
}

char* rx_format_message(char* buffer, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    char* text = rx_vformat_message(buffer, format, RX_VA_WORDS(ap));
    va_end(ap);
    return text;
}

/*
==================
rx_utoa
==================
*/
char* rx_utoa(char* end, uint32_t value, int radix, uint32_t flags)
{
    // A signed value is extended to 64 bits so that rx_u64toa sees its sign; -5 would otherwise
    // print as 4294967291.
    uint64_t wide = (flags & RX_DIGITS_SIGNED)
                        ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)))
                        : value;
    return rx_u64toa(end, &wide, radix, flags);
}

// Builds the number backwards from end, which takes the terminator, and returns its first
// character. The space before end must hold the longest result: 64 digits in radix 2, and a sign.
char* rx_u64toa(char* end, const uint64_t* value, int radix, uint32_t flags)
{
    const char* digits = (flags & RX_DIGITS_UPPER) ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                   : "0123456789abcdefghijklmnopqrstuvwxyz";
    if (radix < 2 || radix > 36) radix = 10;
    char* p = end;
    *p = 0;
    uint64_t v = *value;
    if (flags & RX_DIGITS_SEGMENTED) {
        // 0x1200401000 becomes "0012:00401000". The radix plays no part here, and bits 48 to 63
        // are dropped.
        uint32_t low = static_cast<uint32_t>(v), high = static_cast<uint32_t>(v >> 32) & 0xFFFF;
        for (int i = 0; i < 8; ++i, low >>= 4) *--p = digits[low & 0xF];
        *--p = ':';
        for (int i = 0; i < 4; ++i, high >>= 4) *--p = digits[high & 0xF];
        return p;
    }
    bool negative = (flags & RX_DIGITS_SIGNED) && static_cast<int64_t>(v) < 0;
    if (negative) v = 0 - v;
    do {
        *--p = digits[v % unsigned(radix)];
        v /= unsigned(radix);
    } while (v);
    if (negative) *--p = '-';
    return p;
}

// 0 means no sign, the value conversion_ starts w.sign with. A minus wins over "+", and "+" over
// the blank.
int rx_sign_char(int negative, uint32_t flags)
{
    if (negative) return '-';
    if (flags & RX_FMT_PLUS) return '+';
    if (flags & RX_FMT_BLANK) return ' ';
    return 0;
}

}  // extern "C"
