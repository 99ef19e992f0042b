#include "vyn/runtime/print_words.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/memory_probe.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/message_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_conversions.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/short_strings.h"
#include "vyn/support/rx_format.h"
#include "vyn/support/vyn_print.h"

namespace vyn {

// A plain format of one "%d" with at most kShortPart characters before it and after it: those
// are kept at the ends of `before` and `after`, so that its text is written by two fixed blocks
// that end where the number starts and where the text ends.
constexpr int kShortPart = 8;
struct ShortFormat {
    int  before_length;   // -1: the format is no such one
    int  after_length;
    char before[kShortPart];
    char after[kShortPart];
};

// What the short way of str_printf takes, kept from the call that last found all its checks
// passed for the literal met last: its answers stand while the literal, the heap stamp and the
// names pool (g_literal's keys; a new g_literal drops them), the formatter's hooks (asked again
// only by plain_open_ask_, which drops them) and the compiler's state stand.
struct ShortWayChecked {
    std::uint32_t format, stamp, pool, hooks, state;   // state 0: none (the compiler's state count never is)
    KeptAnswers   kept;
    ShortFormat   form;           // g_literal's
    std::uint32_t object_flags;   // the flags word of a new object in kept's area
    // The state while the one-cell str_printf word makes the String itself (a reserve of 2 to
    // 14), else 0
    std::uint32_t word_state;
    // The one-cell word's: the pool it last found in use while the heap stamp stood, and its
    // record (0: none; each check starts again)
    std::uint32_t pool_number;
    PoolRecord*   pool_record;
};

// Four decimal digits of each value below 10000, the first in the lowest byte.
struct DigitQuads {
    std::uint32_t text[10000];
};
constexpr DigitQuads digit_quads_()
{
    DigitQuads q{};
    for (std::uint32_t i = 0; i < 10000; ++i)
        q.text[i] = ('0' + i / 1000) | ('0' + i / 100 % 10) << 8 | ('0' + i / 10 % 10) << 16 | ('0' + i % 10) << 24;
    return q;
}

}  // namespace vyn

// The short way's kept answers and the tables of a number's text, read by the str_printf word
// of one argument cell too (string_words.S).
extern "C" {
extern vyn::ShortWayChecked vyn_short_way;
vyn::ShortWayChecked        vyn_short_way{};
extern const vyn::DigitQuads vyn_digit_quads;
constexpr vyn::DigitQuads    vyn_digit_quads = vyn::digit_quads_();
extern const std::uint32_t vyn_decimal_powers[10];
const std::uint32_t        vyn_decimal_powers[10] = {1,      10,      100,      1000,      10000,
                                                     100000, 1000000, 10000000, 100000000, 1000000000};
}

namespace vyn {

static_assert(offsetof(ShortWayChecked, format) == SW_FORMAT && offsetof(ShortWayChecked, stamp) == SW_STAMP &&
              offsetof(ShortWayChecked, pool) == SW_NAMES && offsetof(ShortWayChecked, hooks) == SW_HOOKS &&
              offsetof(ShortWayChecked, state) == SW_STATE &&
              offsetof(ShortWayChecked, kept) + offsetof(KeptAnswers, area_bits) == SW_AREA &&
              offsetof(ShortWayChecked, kept) + offsetof(KeptAnswers, string_type) == SW_STRING_TYPE &&
              offsetof(ShortWayChecked, kept) + offsetof(KeptAnswers, string_reserve) == SW_RESERVE &&
              offsetof(ShortWayChecked, form) + offsetof(ShortFormat, before_length) == SW_BEFORE_LENGTH &&
              offsetof(ShortWayChecked, form) + offsetof(ShortFormat, after_length) == SW_AFTER_LENGTH &&
              offsetof(ShortWayChecked, form) + offsetof(ShortFormat, before) == SW_BEFORE &&
              offsetof(ShortWayChecked, form) + offsetof(ShortFormat, after) == SW_AFTER &&
              offsetof(ShortWayChecked, object_flags) == SW_OBJECT_FLAGS &&
              offsetof(ShortWayChecked, word_state) == SW_WORD_STATE &&
              offsetof(ShortWayChecked, pool_number) == SW_POOL_NUMBER &&
              offsetof(ShortWayChecked, pool_record) == SW_POOL_RECORD && kShortPart == 8);
static_assert(sizeof(DigitQuads) == 40000);
static_assert(offsetof(RxFormatState, destination) == RXF_DESTINATION && offsetof(RxFormatState, result) == RXF_RESULT &&
              offsetof(RxFormatState, args) == RXF_ARGS && offsetof(RxFormatState, hooks_set) == RXF_HOOKS_SET);
static_assert(offsetof(StringBody, capacity) == STR_CAPACITY && offsetof(StringBody, flags) == STR_FLAGS &&
              sizeof(StringBody) == STR_BODY_SIZE);

namespace {

constexpr std::uint32_t kLowestText = 0x10000;
constexpr std::uint32_t kLowestObject = 0x100000;
void* const             kNoDestination = reinterpret_cast<void*>(-1);   // as before any call
// Room of the plain path's text: a longer one takes the general path.
constexpr int kPlainRoom = 256;
constexpr int kIntRoom = 12;   // kept for each "%d": its text has at most 11 characters

// The shape of a plain format: only printable characters (no escape, tab or "%" other than
// "%d"), with `conversions` "%d" conversions and `literal` other characters; conversions -1 when
// the format is no plain one or its text may not fit the plain path's room.
struct PlainShape {
    int literal;
    int conversions;
};

PlainShape plain_shape_(const char* format)
{
    PlainShape shape{0, 0};
    for (const unsigned char* f = reinterpret_cast<const unsigned char*>(format);; ++f) {
        unsigned ch = *f;
        if (ch - 0x20u < 0x5Fu && ch != '%' && ch != '\\') ++shape.literal;
        else if (ch == '%' && f[1] == 'd') ++shape.conversions, ++f;
        else if (ch) return PlainShape{0, -1};
        else return shape.literal + kIntRoom * shape.conversions <= kPlainRoom ? shape : PlainShape{0, -1};
    }
}

ShortFormat short_format_(const char* format, PlainShape shape)
{
    ShortFormat f{-1, 0, {}, {}};
    if (shape.conversions != 1) return f;
    int at = 0;
    while (format[at] != '%') ++at;
    int rest = shape.literal - at;
    if (at > kShortPart || rest > kShortPart) return f;
    f.before_length = at;
    f.after_length = rest;
    std::memcpy(f.before + kShortPart - at, format, std::size_t(at));
    std::memcpy(f.after + kShortPart - rest, format + at + 2, std::size_t(rest));
    return f;
}

// The interned format met last, with its shape: it stays that name (and unchanged) while the
// heap stamp and the names pool stand, so that a loop's literal is looked up and scanned once.
struct LiteralFormat {
    std::uint32_t format, stamp, pool;
    PlainShape    shape;
    ShortFormat   short_form;
};
LiteralFormat g_literal{0, 0, 0, {0, -1}, {-1, 0, {}, {}}};

ShortWayChecked& g_short_way = vyn_short_way;

const char* format_text_long_(std::uint32_t format)
{
    // A literal format is an interned name: no String, and readable (the answer the long way).
    if (format > kLowestObject && name_is_interned(reinterpret_cast<const char*>(format))) {
        const char* text = reinterpret_cast<const char*>(format);
        PlainShape  shape = plain_shape_(text);
        g_literal = {format, vyn_heap_stamp, vyn_names_pool_live, shape, short_format_(text, shape)};
        g_short_way.state = g_short_way.word_state = 0;
        return reinterpret_cast<const char*>(format);
    }
    const char* chars = nullptr;
    if (message_services().string_chars(format, &chars) >= 0 && chars) return chars;
    const char* text = reinterpret_cast<const char*>(format);
    // The probe may be a system call: the format last found readable (a loop's literal) is not
    // probed again.
    static const char* readable = nullptr;
    if (format < kLowestText || (text != readable && !orvel::platform::memory_readable(text, 1))) {
        vyn_throw_code(VYN_ERR_NULL);   // a script try takes it like any other NULL pointer
        return "";
    }
    readable = text;
    return text;
}

bool literal_met_(std::uint32_t format)
{
    return format == g_literal.format && vyn_heap_stamp == g_literal.stamp && vyn_names_pool_live == g_literal.pool;
}

inline const char* format_text_(std::uint32_t format)
{
    return literal_met_(format) ? reinterpret_cast<const char*>(format) : format_text_long_(format);
}

// Script formats never reach the "^" flag (a call of an argument): it consumes its argument and
// prints nothing. "%n" stores only into a writable script address (above 0x100000, in no type
// record: a type name is a value, and a store there would change the type for every later text),
// and arguments that the conversion would read through ("&", "N", "F", and the text of "%s")
// print nothing when they are unreadable, so that the formatter never faults.
RxFormatHook g_chained_hook = nullptr;
int          g_guard_depth = 0;   // a nested format (a printer's) keeps the outer guard
const char*  g_chained_chars = nullptr;
const char   kGuardedChars[] = "cCdiuboxXzZpPsSneEfFgGrRMTV";

// A short set is scanned in place: no library call.
bool in_set_chars_(const char* set, char ch)
{
    if (set)
        for (; *set; ++set)
            if (*set == ch) return true;
    return false;
}

bool readable_(std::uint32_t address, std::uint32_t size)
{
    return orvel::platform::memory_readable(reinterpret_cast<const void*>(address), size);
}

int guard_hook_(RxFormatWork* w)
{
    const auto* arg = static_cast<const std::uint32_t*>(rx_format_args());
    bool refused = (w->flags & RX_FMT_GETTER) != 0;
    if (!refused && w->conversion == 'n')
        refused = !arg || arg[0] <= kLowestObject || !orvel::platform::memory_writable(reinterpret_cast<void*>(arg[0]), 4) ||
                  compiler_services().type_record_holds(arg[0]);
    else if (!refused && arg) {
        // "r" and "R" read a Float whatever the size letter, the others a Double unless "l" or "r"
        // is given.
        bool single = w->conversion == 'r' || w->conversion == 'R';
        bool floating = !single && std::strchr("eEfFgG", w->conversion) && !(w->flags & RX_FMT_LONG);
        std::uint32_t size = !single && ((w->flags & RX_FMT_INT64) || floating) ? 8 : 4;
        std::uint32_t text = arg[0];
        if (w->flags & (RX_FMT_INDIRECT | RX_FMT_REF)) {
            refused = arg[0] && !readable_(arg[0], size);
            if (!refused && arg[0]) text = *reinterpret_cast<const std::uint32_t*>(arg[0]);
        }
        if (!refused && (w->conversion == 's' || w->conversion == 'S')) refused = text && !readable_(text, 1);
    }
    if (refused) {
        if (arg) rx_format_set_args(arg + 1);
        return RX_HOOK_NOTHING;
    }
    if (g_chained_hook && g_chained_chars && std::strchr(g_chained_chars, w->conversion)) return g_chained_hook(w);
    return RX_HOOK_DEFAULT;
}

// Formats a script format with its arguments through the output function, guarded.
template <class Output>
void guarded_format_(Output output)
{
    conversions_install();
    rx_format_set_float_hook(vyn_format_real);   // %f, %e, %g of Float and Double arguments
    if (g_guard_depth++ == 0) rx_format_set_conversion_hook(guard_hook_, kGuardedChars, &g_chained_hook, &g_chained_chars);
    RxFormatHook old_string = rx_format_set_string_hook(string_arg_hook);
    output();
    rx_format_set_string_hook(old_string);
    if (--g_guard_depth == 0) rx_format_set_conversion_hook(g_chained_hook, g_chained_chars, nullptr, nullptr);
}

// A new text starts a fresh line state and formats as the console does: backslash escapes and
// tab expansion.
void text_vformat_(void* sink, RxPutc putc, const char* format, const void* args)
{
    rx_format_state->destination = kNoDestination;
    std::uint32_t old_mode = rx_format_set_mode(OUT_MODE_TEXT);
    rx_vformat(sink, putc, format, 0, args);
    rx_format_set_mode(old_mode);
}

void string_putc_(void* destination, int ch) { static_cast<std::string*>(destination)->push_back(char(ch)); }

// A fixed text: what does not fit is dropped, one byte is kept for the terminator.
struct TextSink {
    char*         at;
    std::uint32_t left;
};
void text_putc_(void* destination, int ch)
{
    TextSink* sink = static_cast<TextSink*>(destination);
    if (sink->left <= 1) return;
    *sink->at++ = char(ch);
    --sink->left;
}

// Two decimal digits of each value below 100.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal text of a signed 32-bit value (at most 11 characters), written backwards so that it
// ends just before end; its first character.
[[gnu::always_inline]] inline char* int_text_back_(std::int32_t value, char* end)
{
    std::uint32_t u = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char*         p = end;
    // Four digits at a time while more are left; below 10000 the hundreds come from a multiply
    // (exact below 43699).
    for (; u >= 10000; u /= 10000) {
        std::uint32_t rest = u % 10000, hundreds = (rest * 5243) >> 19;
        p -= 4;
        std::memcpy(p, kDigitPairs + 2 * hundreds, 2);
        std::memcpy(p + 2, kDigitPairs + 2 * (rest - hundreds * 100), 2);
    }
    if (u >= 100) {
        std::uint32_t hundreds = (u * 5243) >> 19;
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * (u - hundreds * 100), 2);
        u = hundreds;
    }
    if (u >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * u, 2);
    } else {
        *--p = char('0' + u);
    }
    if (value < 0) *--p = '-';
    return p;
}

// The decimal digits of u, below 10^8, as a block of eight (leading zeros included) ending just
// before end.
[[gnu::always_inline]] inline void digit_block_back_(std::uint32_t u, char* end)
{
    const std::uint32_t high = u / 10000;
    std::memcpy(end - 4, &vyn_digit_quads.text[u - high * 10000], 4);
    std::memcpy(end - 8, &vyn_digit_quads.text[high], 4);
}

// The length of int_text_back_'s text of the value.
inline std::uint32_t int_text_length_(std::int32_t value)
{
    std::uint32_t u = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // Below the count of digits by at most one: the bit width times log10(2).
    std::uint32_t t = std::uint32_t(32 - std::countl_zero(u | 1)) * 1233 >> 12;
    return t + ((u | 1) >= vyn_decimal_powers[t]) + (value < 0);
}

// Whether no hook of the formatter can act on a plain format once the script conversions are
// installed: no start or output hook, and no conversion hook on "d". The answer (and the
// installation) stands while no hook is set again.
std::uint32_t g_hooks_asked = ~0u;
bool          g_plain_open = false;

[[gnu::noinline]] bool plain_open_ask_()
{
    const RxFormatState& s = *rx_format_state;
    g_short_way.state = g_short_way.word_state = 0;
    conversions_install();
    g_plain_open = !s.start_hook && !s.output_hook && !(s.conversion_hook && in_set_chars_(s.conversion_chars, 'd'));
    g_hooks_asked = s.hooks_set;
    return g_plain_open;
}

[[gnu::always_inline]] inline bool plain_open_()
{
    return rx_format_state->hooks_set == g_hooks_asked ? g_plain_open : plain_open_ask_();
}

// The text of a plain format (its length characters) with its arguments (one for each "%d", the
// last just before args_end), written backwards so that it ends just before end, which has room
// before it for the literal characters and kIntRoom for each conversion: what the formatter makes
// of it in text mode with no hook on "d", without its per-character calls. Its first character.
// Every "%" of a plain format starts a "%d", so a "d" after a "%" is a conversion.
char* plain_write_(const char* format, std::uint32_t length, const std::uint32_t* args_end, char* end)
{
    char* at = end;
    for (const char* f = format + length; f != format;) {
        char ch = *--f;
        if (ch == 'd' && f != format && f[-1] == '%') {
            at = int_text_back_(static_cast<std::int32_t>(*--args_end), at);
            --f;
        } else {
            *--at = ch;
        }
    }
    return at;
}

// A String of the format's text as the guarded formatter makes it: the way of every format the
// plain path does not take.
[[gnu::noinline]] std::uint32_t formatted_string_(const char* format, const std::uint32_t* args)
{
    std::string text;
    guarded_format_([&] { text_vformat_(&text, string_putc_, format, args); });
    return string_new(int(text.size()), text.c_str());
}

}  // namespace

std::uint32_t print_word(PrintTarget target, const std::uint32_t* cells, std::uint32_t depth)
{
    if (depth < 2 || cells[1] > depth - 2) vyn_fail(-253);
    std::uint32_t drop = cells[1] + 2;
    const char* format = format_text_(cells[0]);
    const void* args = cells + 2;
    if (target == PRINT_USER_LOG && !(compiler_services().print_option() & OUTPUT_USER_LOG)) return drop;
    guarded_format_([&] {
        switch (target) {
        case PRINT_CONSOLE: console_vprint(format, args); break;
        case PRINT_DOS: console_vprint(format, args, OUT_MODE_DOS); break;
        case PRINT_DEBUG:
            console_vprint(format, args);
            user_log_vprintf(format, args);
            break;
        case PRINT_USER_LOG: user_log_vprintf(format, args); break;
        case PRINT_SYSTEM: syslog_vprintf(format, args); break;
        }
    });
    return drop;
}

namespace {

// print_to_string of every format but the short literal one.
[[gnu::noinline]] std::uint32_t string_formatted_(const std::uint32_t* cells, std::uint32_t* string)
{
    const bool  literal = literal_met_(cells[0]);
    const char* format = literal ? reinterpret_cast<const char*>(cells[0]) : format_text_long_(cells[0]);
    if (plain_open_()) {
        PlainShape shape = literal ? g_literal.shape : plain_shape_(format);
        std::uint32_t count = cells[1];
        if (std::uint32_t(shape.conversions) == count) {
            char        plain[kPlainRoom];
            char* const end = plain + kPlainRoom;
            const std::uint32_t* args_end = cells + 2 + count;
            const char*          text = plain_write_(format, std::uint32_t(shape.literal) + 2 * count, args_end, end);
            // The formatter's state as that call leaves it: a fresh line state for the next one.
            RxFormatState& s = *rx_format_state;
            s.destination = kNoDestination;
            s.result = int(end - text);
            s.args = args_end;
            *string = string_new(int(end - text), text);
            return count + 2;
        }
    }
    *string = formatted_string_(format, cells + 2);
    return cells[1] + 2;
}

// Whether the short way takes the format: the literal met last with a short form, no hook may act
// and the reserve leaves the buffer in the String's block. Keeps the answers when it does.
[[gnu::noinline]] bool short_way_checked_(std::uint32_t format)
{
    if (!literal_met_(format) || g_literal.short_form.before_length < 0 || !plain_open_()) return false;
    const KeptAnswers& kept = kept_answers();
    if (kept.string_reserve >= STRING_INLINE_TEXT) return false;
    g_short_way = {format,
                   vyn_heap_stamp,
                   vyn_names_pool_live,
                   rx_format_state->hooks_set,
                   vyn_compiler_state_count,
                   kept,
                   g_literal.short_form,
                   obj_flags_word(kept.area_bits),
                   kept.string_reserve - 2 <= 12 ? vyn_compiler_state_count : 0,
                   0,
                   nullptr};
    return true;
}

// The literal met last with a short form (so one "%d") and its one argument, formatted as the
// plain path would, straight into the String's buffer: the block of the characters after the
// number ending where the text ends, the number's digits (below 10^8 a block of eight,
// leading zeros included) ending where that block's characters start, the block of the characters
// before the number ending where the number starts, then its sign. What a block holds in front of
// its characters lands where a block written after it or the body (in front of the buffer,
// written after) goes. args_end is the end of the argument's cell, where the formatter's state is
// left. 0 when the format is no such literal, a hook may act or the reserve takes a buffer apart:
// a call for the general way.
[[gnu::always_inline]] inline std::uint32_t short_literal_string_(std::uint32_t format, std::int32_t value, const std::uint32_t* args_end)
{
    const ShortWayChecked& w = g_short_way;
    if ((format != w.format || vyn_heap_stamp != w.stamp || vyn_names_pool_live != w.pool ||
         rx_format_state->hooks_set != w.hooks || vyn_compiler_state_count != w.state) &&
        !short_way_checked_(format))
        return 0;
    const KeptAnswers& kept = w.kept;
    const ShortFormat& f = w.form;
    const std::uint32_t after_at = std::uint32_t(f.before_length) + int_text_length_(value);
    const std::uint32_t n = after_at + std::uint32_t(f.after_length);
    RxFormatState& s = *rx_format_state;
    s.destination = kNoDestination;
    s.result = int(n);
    s.args = args_end;
    return string_short_written(kept, n, [&] [[gnu::always_inline]] (char* buffer) {
        std::memcpy(buffer + n - kShortPart, f.after, kShortPart);
        const std::uint32_t u = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
        if (u < 100000000) digit_block_back_(u, buffer + after_at);
        else int_text_back_(value, buffer + after_at);
        std::memcpy(buffer + f.before_length - kShortPart, f.before, kShortPart);
        if (value < 0) buffer[f.before_length] = '-';
    });
}

}  // namespace

std::uint32_t print_to_string(const std::uint32_t* cells, std::uint32_t depth, std::uint32_t* string)
{
    if (depth < 2 || cells[1] > depth - 2) vyn_fail(-253);
    if (cells[1] == 1) {
        if (std::uint32_t made = short_literal_string_(cells[0], std::int32_t(cells[2]), cells + 3)) {
            *string = made;
            return 3;
        }
    }
    return string_formatted_(cells, string);
}

std::uint32_t print_to_text(const std::uint32_t* cells, std::uint32_t depth, char* text, std::uint32_t size)
{
    if (depth < 2 || cells[1] > depth - 2) vyn_fail(-253);
    const char* format = format_text_(cells[0]);
    TextSink sink{text, size};
    if (size) *text = 0;
    guarded_format_([&] { text_vformat_(&sink, text_putc_, format, cells + 2); });
    if (size) *sink.at = 0;
    return cells[1] + 2;
}

}  // namespace vyn

extern "C" std::uint32_t vyn_str_printf_short(std::uint32_t value, std::uint32_t format, const std::uint32_t* args_end)
{
    return vyn::short_literal_string_(format, std::int32_t(value), args_end);
}
