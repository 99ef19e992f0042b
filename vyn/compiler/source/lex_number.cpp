/*
 * Turns a word that starts with a digit, plus the pieces the word scanner left behind it, into a
 * literal token with kind, flags and value. Short decimals finish at once; any other number is
 * copied to a shared buffer, extended from the source, stripped of base prefix and suffixes, and
 * then goes through strtod or through exact 64-bit accumulation of its digits. The result lands in
 * the context's token, whose type field is left to the caller. Errors are muted while the context
 * skips text, yet the token still gets a kind.
 */
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vyn/compiler/source/lexer.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

char g_number_chars[NUMBER_MAX + 1];

bool digit_(int ch) { return ch >= '0' && ch <= '9'; }
int  upper_(int ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; }

// The parts the scanner split: exponent signs, one ".", and the words after them.
struct Glue {
    bool exponent = false;
    bool sign = false;
    bool dot = false;
};

// Text past the capacity is counted in dropped instead of stored, which lets lex_number report an
// overlong number. The closing NUL relies on the buffer having capacity + 1 bytes.
void append_(ScanWord& n, const char* text, int length)
{
    for (int i = 0; i < length; ++i) {
        if (n.length < n.capacity) n.text[n.length++] = text[i];
        else ++n.dropped;
    }
    n.text[n.length] = 0;
}

bool follows_word_(int ch)
{
    return digit_(ch) || ch == '+' || ch == '-' || ch == '.' || ch == 'D' || ch == 'F' || ch == 'd' || ch == 'f';
}

// The character after the next one of the top source, or -1.
int second_char_()
{
    SourcePosition& p = cctx().pos;
    char* at = p.current + 1;
    return at < p.data_start + p.count && *at ? static_cast<unsigned char>(*at) : -1;
}

bool ends_with_exponent_(const ScanWord& n)
{
    // In a hexadecimal number the E is a digit: 0x1E+2 must stay a sum, while 1E+2 is one number.
    bool based = n.length > 1 && n.text[0] == '0' && upper_(n.text[1]) == 'X';
    return !based && n.length && upper_(n.text[n.length - 1]) == 'E';
}

void glue_(ScanWord& n, Glue& g)
{
    char word_chars[WORD_MAX + 1];
    // Each flag lets its part in once, so at most three parts are taken. In 1..5 the second dot
    // refuses the first, and the number ends at 1.
    for (;;) {
        int ch = peek_char_local();
        int after = second_char_();
        bool take = false;
        if (ch == 'e' || ch == 'E') {
            take = !g.exponent && after != 'e' && after != 'E' && (digit_(after) || after == '+' || after == '-');
            if (take) g.exponent = true;
        } else if (ch == '+' || ch == '-') {
            take = !g.sign && ends_with_exponent_(n);
            if (take) g.sign = g.exponent = true;
        } else if (ch == '.') {
            take = !g.dot && after != '.';
            if (take) g.dot = true;
        }
        if (!take) return;
        advance_char();
        char c = static_cast<char>(ch);
        append_(n, &c, 1);
        // With "2." before a blank, the dot is taken and nothing more is read. The variable was
        // fetched before advance_char, so it now describes the next character.
        if (!follows_word_(after)) return;
        ScanWord w{0, word_chars, WORD_MAX, false, 0};
        read_word(w, ' ');
        append_(n, w.text, w.length);
    }
}

void report_(const char* what, const char* text)
{
    if (!(cctx().mode & LEX_SKIPPING)) vyn_error("%s number overflow %s", what, text);
}

void bad_(const char* text)
{
    if (!(cctx().mode & LEX_SKIPPING)) vyn_error("bad number %s", text);
}

// Digits of a base into an exact 64-bit value; false when one is not a digit of the base.
bool digits_(const char* at, const char* end, int base, std::uint64_t& value, bool& overflow)
{
    value = 0;
    overflow = false;
    if (at >= end) return false;
    for (; at < end; ++at) {
        int ch = upper_(static_cast<unsigned char>(*at));
        int d = digit_(ch) ? ch - '0' : (ch >= 'A' && ch <= 'Z') ? ch - 'A' + 10 : 99;
        if (d >= base) return false;
        // Below 2^59, value * base + d (base 16 at most) cannot pass 64 bits: no division needed.
        if ((value >> 59) && value > (~std::uint64_t(0) - std::uint64_t(d)) / std::uint64_t(base)) overflow = true;
        // After an overflow the value wraps and the loop goes on, so a wrong digit further along
        // still makes the number bad.
        value = value * std::uint64_t(base) + std::uint64_t(d);
    }
    return true;
}

// Most numbers are a few decimal digits that nothing glues on to: a word of at most nine digits
// (no leading zero but in "0") before anything but ".", "e" or "E" is the Int32 of its value.
// False for any other number, read in full.
bool short_decimal_(const ScanWord& w, Token& t)
{
    if (w.length > 9 || w.dropped || (w.length > 1 && w.text[0] == '0')) return false;
    std::uint32_t value = 0;
    for (int i = 0; i < w.length; ++i) {
        // Unsigned subtraction turns characters below '0' into huge values, so one compare rejects
        // both sides. Nine digits give at most 999999999, which fits 32 bits.
        std::uint32_t d = static_cast<unsigned char>(w.text[i]) - std::uint32_t('0');
        if (d > 9) return false;
        value = value * 10 + d;
    }
    int next = peek_char_local();
    if (next == '.' || next == 'e' || next == 'E') return false;
    t.kind = TK_LIT_INT32;
    t.flags = TOKEN_LITERAL | TOKEN_INT32;
    t.value.u32 = value;
    return true;
}

}  // namespace

/*
================
lex_number
================
*/
void lex_number(ScanWord& w)
{
    Token& t = cctx().token;
    if (short_decimal_(w, t)) return;
    ScanWord n{0, g_number_chars, NUMBER_MAX, false, 0};
    append_(n, w.text, w.length);
    n.dropped += w.dropped;
    bool leading_dot = w.length > 1 && w.text[0] == '0' && w.text[1] == '.';
    Glue g;
    g.dot = leading_dot || std::strchr(n.text, '.') != nullptr;
    glue_(n, g);
    const char* text = n.text;
    if (n.dropped) {
        if (!(cctx().mode & LEX_SKIPPING)) vyn_error("number too long - more than %d characters", NUMBER_MAX);
        t.kind = TK_LIT_INT32;
        t.flags = TOKEN_LITERAL | TOKEN_INT32;
        return;
    }
    // Base and suffixes.
    int base = 10;
    int start = 0;
    // 017 is octal from index 1 and 0x1F hexadecimal from index 2; a lone 0 stays decimal.
    if (n.length > 1 && text[0] == '0') {
        int second = upper_(static_cast<unsigned char>(text[1]));
        if (second == 'B') base = 2, start = 2;
        else if (second == 'X') base = 16, start = 2;
        else if (digit_(second)) base = 8, start = 1;
    }
    bool fraction = std::strchr(text, '.') != nullptr;
    bool exponent = base == 10 && std::strpbrk(text, "eE") != nullptr;
    bool is_unsigned = base != 10;
    bool wide = false, is_float = false;
    int end = n.length;
    // Two passes allow pairs such as 10UL or 10LLU, and the bound on end keeps at least one
    // character of the number. D and F are suffixes only in decimal, since in hexadecimal they are
    // digits. A refused suffix stays in the body, where the conversion finds it: 1.5L stops strtod
    // at the L.
    for (int k = 0; k < 2 && end > start + 1; ++k) {
        int ch = upper_(static_cast<unsigned char>(text[end - 1]));
        if (ch == 'L' && !fraction && !exponent && !g.sign) {
            wide = true;
            --end;
            if (end > start + 1 && upper_(static_cast<unsigned char>(text[end - 1])) == 'L') --end;
        } else if (ch == 'U' && !fraction && !exponent && !g.sign) {
            is_unsigned = true;
            --end;
        } else if (base == 10 && ch == 'F') {
            is_float = true;
            --end;
        } else if (base == 10 && ch == 'D') {
            --end;
        } else {
            break;
        }
    }
    char body[NUMBER_MAX + 1];
    std::memcpy(body, text, std::size_t(end));
    body[end] = 0;
    t.flags = TOKEN_LITERAL;
    // "L" decides the kind before "F".
    if (wide) is_float = false;
    if (is_float && is_unsigned && !(cctx().mode & LEX_SKIPPING)) vyn_error("float literal cannot be unsigned");

    if (base == 10 && (fraction || exponent || is_float)) {
        char* stop = nullptr;
        // strtod sets errno but does not clear it. It can also give ERANGE for a result that is
        // too small, so the isinf test limits the report to values that are too large.
        errno = 0;
        double d = std::strtod(body, &stop);
        if (!stop || *stop) bad_(text);
        else if (errno == ERANGE && std::isinf(d)) report_("double", text);
        if (is_float) {
            t.kind = TK_LIT_FLOAT;
            t.value.f = static_cast<float>(d);
        } else {
            t.kind = TK_LIT_DOUBLE;
            t.value.d = d;
        }
        return;
    }

    std::uint64_t value = 0;
    bool overflow = false;
    if (!digits_(body + start, body + end, base, value, overflow)) {
        bad_(text);
        t.kind = TK_LIT_INT32;
        t.flags |= TOKEN_INT32;
        return;
    }
    // Decimal integers from 2147483630 up (but 2147483648) pass the 32-bit accumulator: 64-bit.
    if (base == 10 && (overflow || (value >= 2147483630u && value != 2147483648u))) wide = true;
    if (wide) {
        if (overflow) report_("64-bit", text);
        t.kind = is_unsigned ? TK_LIT_UINT64 : TK_LIT_INT64;
        t.value.u64 = value;
        return;
    }
    // Large decimals have already gone wide, so this concerns based numbers without an L:
    // 0x100000000 is reported and keeps its low 32 bits, which are 0.
    if (overflow || value > 0xFFFFFFFFu) report_("integer", text);
    t.value.u32 = static_cast<std::uint32_t>(value);
    t.kind = is_unsigned || value == 2147483648u ? TK_LIT_UINT32 : TK_LIT_INT32;
    t.flags |= TOKEN_INT32;
}

}  // namespace vyn
