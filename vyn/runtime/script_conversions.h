// The script conversions of the output engine ("%M" function, "%T" type, "%V" variable), the
// demangling of member names, and the string hooks of the printing words.
#pragma once

#include <cstdint>

#include "vyn/support/rx_format.h"

namespace vyn {

// Sets the conversion hook for "MTV" once; conversions_restore puts the previous hook back.
void conversions_install();
void conversions_restore();

// Texts made here live in a scratch area whose position advances past each of them, so that the
// texts of one message coexist; the area starts over when it runs low.
char* scratch_copy(const char* text);

// "$a$$b$c": a and c ("%s.%s") or a alone when b names the class, else "%s.%s.%s" or "%s.%s".
const char* demangle_object_name(const char* name, std::uint32_t type);
// "$a$$b$...": a when b names the class, else "b::a". Names not beginning with "$" are unchanged.
const char* demangle_function_name(const char* name, std::uint32_t type);
// "function 'name'" or "method 'Class::name'".
const char* describe_function(std::uint32_t function);

// String hooks: the first gives "%s" arguments that are string objects as their characters, the
// second also expands the coded names of the compiler's intermediate text.
int string_arg_hook(RxFormatWork* work);
int coded_text_hook(RxFormatWork* work);

}  // namespace vyn
