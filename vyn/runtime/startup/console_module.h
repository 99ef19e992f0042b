// The built-in module "console": the console screen words as a vocabulary, imported by
// `using console;` or by the buffered screen's first use, whichever comes first.
#pragma once

#include <cstdint>

namespace vyn {

// Registers "console" in the built-in module table and points the buffered screen's module
// registration at it.
void console_module_register();

// "buf_print": ( x y format count args... -- ), the text formatted as the printing words format
// script arguments (String objects, guarded conversions), cut at 1024 bytes, stored as buf_put.
void console_buf_print_word();

}  // namespace vyn
