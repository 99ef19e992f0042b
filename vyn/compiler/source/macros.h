// Macros: #define and #macro bodies with parameter markers, argument capture, expansion,
// parameter substitution, stringizing and pasting.
#pragma once

#include <cstdint>

namespace vyn {

struct IdentRecord;

constexpr int MACRO_FORMALS_MAX = 32;
constexpr int MACRO_ARG_MAX = 16375;      // characters of one captured argument
constexpr int MACRO_PASTE_MAX = 8193;     // characters of a text joined by pasting
constexpr int MACRO_EXPANSIONS_MAX = 1000;   // within one token read

enum MacroMode { MACRO_DEFINE = 0, MACRO_MULTILINE = 1, MACRO_TEMPLATE = 2 };

// A formal list: up to 32 interned names.
struct MacroFormals {
    const char* names[MACRO_FORMALS_MAX + 1];
};

IdentRecord* macro_define(int mode);
int          macro_formals_read(int mode, MacroFormals& formals);
char*        macro_body_read(const void* template_descriptor, int mode, const char* name, const char* first,
                             MacroFormals& formals, int formal_count);
int          body_start_char(int mode);
int          macro_args_read(int mode, char** arguments, int formal_count);
int          macro_arg_read(char* buffer, const char* separators);
void         macro_expand(IdentRecord* word, int count, char** arguments, std::uint32_t source_flags);
void         macro_param_substitute(const char* marker, int length);
// A marker byte was consumed by a character reader: substitutes its parameter.
void         macro_marker_at_char();

}  // namespace vyn
