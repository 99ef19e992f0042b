// Extern functions and methods: headers bound to native code, and declarations without body that
// a renaming clause binds.
#pragma once

namespace vyn {

struct FunctionState;

// The rest of an extern header (its body, ';' or renaming clause), or of a header followed by a
// renaming clause, at the current token.
void extern_function_compile(FunctionState& f);

// The compiler of the built-in declaration texts of modules (extern functions, constants and
// classes), for set_builtin_text_compiler: the text compiled nested in whatever is being compiled,
// after the module's natives were registered. 0, or the error code.
int builtin_declarations_compile(const char* text);

}  // namespace vyn
