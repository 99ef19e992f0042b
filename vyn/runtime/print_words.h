// The printing words of the library: printf, dos_printf, dbg_printf and deb_printf, log_printf,
// sys_printf, as they take their format and arguments from the data stack.
#pragma once

#include <cstdint>

#include "vyn/runtime/register_args.h"

namespace vyn {

enum PrintTarget : std::uint32_t {
    PRINT_CONSOLE  = 0,   // printf
    PRINT_DOS      = 1,   // dos_printf: the console, converted from code page 1251 to 866
    PRINT_DEBUG    = 2,   // dbg_printf, deb_printf: the console and the user log
    PRINT_USER_LOG = 3,   // log_printf: the user log, while the output options allow it
    PRINT_SYSTEM   = 4,   // sys_printf: the system log
};

// cells is the data stack from its top: the format (a string object or a C string), the count n
// of argument cells, then the n cells, first argument first; depth is the number of cells the
// stack holds. Prints and answers the cells to drop (n + 2). A format that is no text is error
// -69; a count beyond the stack is error -253.
std::uint32_t print_word(PrintTarget target, const std::uint32_t* cells, std::uint32_t depth);
// "str_printf": the same cells formatted into a new String (*string); the cells to drop.
VYN_REGISTER_ARGS std::uint32_t print_to_string(const std::uint32_t* cells, std::uint32_t depth, std::uint32_t* string);
// The same cells formatted into text (size bytes, cut there, always terminated); the cells to drop.
// Both start at column 0 and format as the console does (backslash escapes, tab expansion).
std::uint32_t print_to_text(const std::uint32_t* cells, std::uint32_t depth, char* text, std::uint32_t size);

// Script formats never call through an argument: the "^" flag consumes its argument and prints
// nothing; "%n" writes only into a writable address above 0x100000; a conversion that would read
// through an unreadable address ("&", "N", "F", the text of "%s") prints nothing.

}  // namespace vyn

// print_to_string's short way alone, for the str_printf word of a format and one argument cell
// (from assembly: value in EAX, format in EDX, args_end in ECX): its String, the formatter's
// arguments left at args_end (the end of the argument's cell); 0 when the call is one for
// print_to_string's other ways.
extern "C" [[gnu::regparm(3)]] std::uint32_t vyn_str_printf_short(std::uint32_t value, std::uint32_t format, const std::uint32_t* args_end);
