// Number scanners over a character source: 32-bit and 64-bit integers and reals, with flags.
#pragma once

#include <cstdint>

extern "C" {

// The reader delivers the next character as a positive value, or 0 or less at the end; the
// unreader (optional) puts back the character at which scanning stopped.
typedef int  (*ScanRead)(void* source);
typedef void (*ScanUnread)(void* source, int ch);

// Scanner flags word, in and out.
enum : uint32_t {
    SCAN_REAL            = 0x1,      // out, reals: the value is a real
    SCAN_POINT           = 0x2,      // out, reals: a decimal point (set as 3)
    SCAN_EXPONENT        = 0x4,      // out, reals: an exponent (set as 5)
    SCAN_PLUS            = 0x8,
    SCAN_MINUS           = 0x10,
    SCAN_EXP_PLUS        = 0x20,
    SCAN_EXP_MINUS       = 0x40,
    SCAN_BAD             = 0x80,     // no digits
    SCAN_OVERFLOW        = 0x100,
    SCAN_STOP_PRINTABLE  = 0x200,
    SCAN_STOP_END        = 0x400,    // end of input, CR or LF
    SCAN_LONG_INTEGER    = 0x800,    // integer digits only, too long for an integer
    SCAN_SIGN_ALLOWED    = 0x4000,   // in
    SCAN_KEEP_INTEGER    = 0x8000,   // in, reals: do not mark long integers as real
    SCAN_BOOLEAN         = 0x20000,  // in, integers: "t..." and "f..." words
};

extern int32_t scan_error;   // 0, -4 (bad number) or -70 (overflow) of the last scan

int32_t  scan_int(void* source, ScanRead read, ScanUnread unread, int base, uint32_t* flags);
int64_t* scan_int64(void* source, ScanRead read, ScanUnread unread, int base, uint32_t* flags,
                    int64_t* result);
double   scan_real(void* source, ScanRead read, ScanUnread unread, uint32_t* flags);

// The same over a terminated text from *offset (null: from the start); *offset then holds the
// characters consumed: those read, the stopping one only when it was a line end. The integer
// forms clear the flags word first.
double   scan_text_real(const char* text, int32_t* offset, uint32_t* flags);
int32_t  scan_text_int(const char* text, int base, int32_t* offset, uint32_t* flags);
int64_t* scan_text_int64(const char* text, int base, int32_t* offset, uint32_t* flags,
                         int64_t* result);

}  // extern "C"
