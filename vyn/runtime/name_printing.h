// Printing of functions, types and variables as a script writer wrote them (the "%M", "%T" and
// "%V" conversions), the names of the compiler's temporaries, and the console and its banner.
#pragma once

#include <cstdint>

namespace vyn {

// Each printer writes a terminated text of at most end - cursor bytes at cursor and returns its
// terminator. Records that cannot be read print as nothing.
char* print_function(char* cursor, char* end, std::uint32_t function);   // FunctionRecord
char* print_type(char* cursor, char* end, std::uint32_t type);           // TypeRecord
char* print_variable(char* cursor, char* end, std::uint32_t variable);   // IdentRecord
// The owner's name followed by the separator; nothing for an owner that cannot be read. Type
// records, function records and namespace scope blocks all keep their name in word 2.
char* print_qualifier(char* cursor, char* end, std::uint32_t owner, const char* separator);

// The interned "L$%d" (the function's counter, or the runtime's when none is compiled) and
// "G$%d" (a global counter) names of temporaries.
const char* temp_local_name();
const char* temp_global_name();
std::uint32_t temp_global_number();   // the global counter's next number, counted
void        temp_names_reset();   // the global counter starts over

// The console: its input and output layers installed and the window in front; the banner line,
// beginning "VYN System. Version1.7.69", printed on the first call of banner_show only.
void console_show();
void banner_show();
extern const char* const VYN_BANNER;

}  // namespace vyn
