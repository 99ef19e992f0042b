// RXLIB formatted output engine: a printf-like interpreter with modes, hooks and code-page output.
#pragma once

#include <cstdint>

extern "C" {

typedef void (*RxPutc)(void* destination, int ch);

enum { RX_FORMAT_BUFFER = 512 };

// One conversion as the hooks see it. The text to output is text..text_end when text_end is set,
// else length characters from text, or the terminated text when length is -1. sign, when not 0,
// is output before the text as part of the prefix (the floating-point formatter sets it).
struct RxFormatWork {
    int32_t     conversion;
    uint32_t    flags;       // RX_FMT_*
    int32_t     width;
    int32_t     precision;   // -1 = none
    const char* text;
    const char* text_end;
    int32_t     length;
    char        sign;
    char        buffer[RX_FORMAT_BUFFER];
};

typedef int (*RxFormatHook)(RxFormatWork* work);
typedef int (*RxFormatStartHook)(RxFormatWork* work, const char** format);

// Conversion flags (work.flags) and fetch bits of rx_format_fetch.
enum : uint32_t {
    RX_FMT_BYTE      = 0x1,
    RX_FMT_SHORT     = 0x2,
    RX_FMT_INT64     = 0x8,        // "L", "I64"
    RX_FMT_WIDE      = 0x10,       // "w"
    RX_FMT_LONG      = 0x20,       // "l", "r": 32-bit; single precision for real conversions
    RX_FMT_UNSIGNED  = 0x40,
    RX_FMT_PRECISION = 0x80,       // a precision was given
    RX_FMT_POINTER   = 0x100,      // fetch the pointer itself, not the value behind it
    RX_FMT_INDIRECT  = 0x200,      // "N", "F": the argument points at the value
    RX_FMT_REF       = 0x400,      // "&": the argument points at the value
    RX_FMT_GETTER    = 0x800,      // "^": the argument is a function returning the value
    RX_FMT_UPPER     = 0x2000,
    RX_FMT_PLUS      = 0x4000,     // "+"
    RX_FMT_LEFT      = 0x20000,    // "-"
    RX_FMT_ZERO      = 0x40000,    // "0"
    RX_FMT_CENTRE    = 0x100000,   // "="
    RX_FMT_ALT       = 0x200000,   // "#"
    RX_FMT_BLANK     = 0x400000,   // " "
    RX_FMT_QUOTE     = 0x800000,   // "'" or '"'
};

// Flags of rx_utoa and rx_u64toa.
enum : uint32_t {
    RX_DIGITS_UPPER     = 0x2000,
    RX_DIGITS_SIGNED    = 0x4000,
    RX_DIGITS_SEGMENTED = 0x10000,   // exactly 13 characters: 4 digits, ":", 8 digits
};

// Mode bits of a call's flags or of the state's mode.
enum : uint32_t {
    RX_OUT_RAW_LINES    = 0x001,   // no line-end translation even with RX_OUT_CRLF
    RX_OUT_CRLF         = 0x002,   // a line feed gets a carriage return before it
    RX_OUT_ESCAPES      = 0x004,   // backslash escapes in the format
    RX_OUT_TABS         = 0x008,   // tab expansion
    RX_OUT_TO_866       = 0x010,
    RX_OUT_TO_1251      = 0x020,
    RX_OUT_SQUEEZE      = 0x040,   // a format blank after an output blank swallows the blanks
    RX_OUT_RESTORE_ARGS = 0x080,   // restore the previous argument pointer (unless KEEP_ARGS)
    RX_OUT_KEEP_ARGS    = 0x100,
    RX_OUT_OVERWRITE    = 0x200,   // end with a carriage return; the next line overwrites this one
    RX_OUT_NEW_LINE     = 0x400,   // start on a new line
};

// Hook answers.
enum {
    RX_HOOK_TEXT     = 0,        // output the text of the work record (also 0x8112)
    RX_HOOK_TEXT2    = 0x8112,
    RX_HOOK_SWALLOW  = 0x8102,   // output nothing and swallow the blanks that follow in the format
    RX_HOOK_NOTHING  = 0x8168,
    RX_HOOK_DEFAULT  = 1,        // go on as without the hook
    RX_HOOK_STOP     = -72,
};

// Process-wide engine state. A call with another destination starts a fresh line state.
struct RxFormatState {
    void*             destination;      // of the last call; starts at -1
    RxFormatStartHook start_hook;
    RxFormatHook      string_hook;
    RxFormatHook      output_hook;
    RxFormatHook      conversion_hook;
    const char*       conversion_chars;
    int32_t           result;           // characters of the last call
    int32_t           column;           // since the last line feed
    uint32_t          mode;
    int32_t           last_char;
    const uint32_t*   args;             // argument words; the pointer left after the last call
    uint32_t          line_flags;       // RX_LINE_*
    int32_t           pending_column;
    uint32_t          hooks_set;        // moves on at each call that sets a hook
};

enum : uint32_t {
    RX_LINE_PENDING  = 0x1,   // the last call ended with a carriage return; pending_column is valid
    RX_LINE_FED      = 0x2,   // a line feed was just written by the start-on-new-line mode
};

extern RxFormatState* rx_format_state;

int   rx_vformat(void* destination, RxPutc putc, const char* format, uint32_t flags,
                 const void* args);
int   rx_format_result(void);
uint32_t rx_format_mode(void);
uint32_t rx_format_set_mode(uint32_t mode);
int   rx_format_set_column(int column);

void  rx_format_set_conversion_hook(RxFormatHook hook, const char* chars, RxFormatHook* old_hook,
                                    const char** old_chars);
RxFormatHook      rx_format_set_string_hook(RxFormatHook hook);
RxFormatHook      rx_format_set_output_hook(RxFormatHook hook);
RxFormatStartHook rx_format_set_start_hook(RxFormatStartHook hook);
RxFormatHook      rx_format_set_float_hook(RxFormatHook hook);   // null = the refusing default
RxFormatHook      rx_format_float_hook(void);

const void* rx_format_set_args(const void* args);   // returns the old pointer
const void* rx_format_args(void);
uint64_t    rx_format_fetch(uint32_t bits);

// A destination for rx_buffer_putc: characters go to cursor, which stays terminated. With a limit,
// at most limit - cursor - 1 characters are stored and overflow counts the rest.
struct RxTextSink {
    char*   cursor;
    char*   limit;      // null = unbounded
    int32_t overflow;
};
void  rx_buffer_putc(void* sink, int ch);
char* rx_format_message(char* buffer, const char* format, ...);    // null: rx_message_buffer
char* rx_vformat_message(char* buffer, const char* format, const void* args);

char* rx_utoa(char* end, uint32_t value, int radix, uint32_t flags);
char* rx_u64toa(char* end, const uint64_t* value, int radix, uint32_t flags);
int   rx_sign_char(int negative, uint32_t flags);

}  // extern "C"

// The argument words of a variadic call: on i386 a va_list points straight at them.
#define RX_VA_WORDS(ap) (static_cast<const void*>(ap))
