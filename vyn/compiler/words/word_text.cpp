#include "vyn/compiler/words/word_text.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/statements/statement_guard.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/words/word_interpreter.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_chars.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/top_level.h"

namespace vyn {

namespace {

constexpr std::uint32_t kUsualSize = 0x40000;

char              g_usual[kUsualSize];
std::vector<WordTextBuffer> g_saved;

[[noreturn]] void too_complex_()
{
    vyn_fail(ERR_EXPRESSION_TOO_COMPLEX);
    abort_to_guard();
    std::abort();   // nowhere to unwind to
}

// Appends n bytes at *at, which must stay before end with room for the NUL.
void put_(char*& at, const char* end, const char* bytes, std::size_t n)
{
    if (n >= std::size_t(end - at)) too_complex_();
    std::memcpy(at, bytes, n);
    at += n;
}

// The decimal digits of value written at the start of number; their count.
template <class T>
std::size_t digits_(char (&number)[16], T value)
{
    return std::size_t(std::to_chars(number, number + sizeof number, value).ptr - number);
}

// The decimal digits of value appended at `at`; written in place when the longest number fits
// with room to spare, else through put_ (which fails where no room is left).
template <class T>
void put_number_(char*& at, const char* end, T value)
{
    constexpr std::ptrdiff_t room = 16;   // more than the 11 characters of the longest int
    if (end - at > room) {
        at = std::to_chars(at, at + room, value).ptr;
        return;
    }
    char number[16];
    put_(at, end, number, digits_(number, value));
}

bool blank_before_(const char* at, const char* start) { return at > start && at[-1] == ' '; }

// Formats at the write position of b (the context's buffer); the NUL's address. Every byte stored
// leaves room for the NUL before the buffer's end.
char* vformat_(WordTextBuffer& b, const char* format, va_list ap)
{
    if (std::uint32_t(b.end - b.write) < WORD_TEXT_MARGIN) too_complex_();
    char* at = b.write;
    char* const last = b.end - 1;
    for (const char* f = format;;) {
        char c = *f++;
        if (!c) break;
        if (c != '%') {
            // The format's own characters.
            if (at >= last) too_complex_();
            *at++ = c;
            continue;
        }
        char number[16];
        char k = *f++;
        switch (k) {
        case 'd': put_number_(at, b.end, va_arg(ap, int)); break;
        case 'u': put_number_(at, b.end, va_arg(ap, unsigned)); break;
        case 'c': number[0] = char(va_arg(ap, int)); put_(at, b.end, number, 1); break;
        case 's': {
            const char* s = va_arg(ap, const char*);
            if (!s) s = "";
            if (blank_before_(at, b.start))
                while (*s == ' ') ++s;
            for (; *s; ++s) {
                if (at >= last) too_complex_();
                *at++ = *s;
            }
            break;
        }
        case 'B':
            if (!blank_before_(at, b.start)) put_(at, b.end, " ", 1);
            break;
        case 'C': {
            unsigned n = va_arg(ap, unsigned);
            if (n == 1) {
                while (blank_before_(at, b.start)) --at;
            } else {
                char code[2] = {char(n / 256 + 1), char(n % 256)};
                put_(at, b.end, code, 2);
            }
            break;
        }
        default:
            *at = 0;
            vyn_error("unknown conversion '%%%c' in word text", k ? k : '?');
            abort_to_guard();
            return at;
        }
    }
    *at = 0;
    return at;
}

}  // namespace

WordTextBuffer& word_text()
{
    WordTextBuffer& b = cctx().text;
    if (!b.start) b = {g_usual, g_usual + kUsualSize, g_usual};
    return b;
}

void word_text_push(char* buffer, std::uint32_t size)
{
    g_saved.push_back(word_text());
    cctx().text = {buffer, buffer + size, buffer};
    buffer[0] = 0;
}

void word_text_pop()
{
    if (g_saved.empty()) return;
    cctx().text = g_saved.back();
    g_saved.pop_back();
}

const char* word_text_append(const char* format, ...)
{
    WordTextBuffer& b = word_text();
    char* start = b.write;
    va_list ap;
    va_start(ap, format);
    char* nul = vformat_(b, format, ap);
    va_end(ap);
    b.write = nul + 1;
    return start;
}

const char* word_text_format(const char* format, ...)
{
    WordTextBuffer& b = word_text();
    char* start = b.write;
    va_list ap;
    va_start(ap, format);
    vformat_(b, format, ap);
    va_end(ap);
    return start;
}

int word_text_run(const char* format, ...)
{
    WordTextBuffer& b = word_text();
    b.write = b.start;
    va_list ap;
    va_start(ap, format);
    vformat_(b, format, ap);
    va_end(ap);
    int code = text_run(b.start);
    b.write = b.start;
    return code;
}

char* numbered_name(char* buffer, std::size_t size, const char* prefix, int number)
{
    // Prefixes are a few characters: counted in place, not by a library call.
    std::size_t n = 0;
    while (prefix[n]) {
        ++n;
        asm("" : "+r"(n));
    }
    // The digits go straight behind the prefix when both fit with the NUL.
    if (n + 1 < size) {
        std::to_chars_result r = std::to_chars(buffer + n, buffer + size - 1, number);
        if (r.ec == std::errc()) {
            name_chars_copy(buffer, prefix, std::uint32_t(n));
            *r.ptr = 0;
            return buffer;
        }
    }
    std::snprintf(buffer, size, "%s%d", prefix, number);
    return buffer;
}

std::uint32_t word_text_length(const char* text)
{
    const char* p = text;
    while (*p) p += *p >= 1 && *p <= 7 ? 2 : 1;
    return std::uint32_t(p - text);
}

int text_run(const char* text)
{
    CompilerContext& c = cctx();
    if (c.quiet || top_level_context().skip) return 0;
    if (back_end_pragmas().pr_pcode) console_printf("%s\n", text);
    std::uint32_t n = word_text_length(text);
    // Most runs are a statement's few words: their copy stays on the stack.
    char small[256];
    std::vector<char> large;
    char* copy = small;
    if (n + 2 > sizeof small) {
        large.resize(n + 2);
        copy = large.data();
    }
    std::memcpy(copy, text, n);
    copy[n] = copy[n + 1] = 0;
    std::uint32_t depth = vyn_saved_dp;
    error_state().taken_later = false;
    int code = interpret_text(copy, n);
    // A catch function took the run's error: the run is over, the statement goes on after it.
    if (code < 0 && error_state().taken_later) {
        error_state().taken_later = false;
        vyn_saved_dp = depth;
        machine().result = 0;
        statement_abandon();
        machine().result = 0;
        return 0;
    }
    if (code) c.error = code;
    // An error the run reported (a script's run-time error too) ends the compilation, as every
    // reported error does, instead of leaving the parse to go on after it.
    if (code < 0 && vyn_guard(GUARD_RUN)) {
        machine().result = code;
        abort_to_guard();
    }
    // A step result (exit, reinit, ...) ends the parse at the next token.
    if (code >= 1 && code <= 4) {
        c.token.kind = TK_END_OF_FILE;
        c.token.text = "<end of file>";
    }
    return code;
}

}  // namespace vyn
