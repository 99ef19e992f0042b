// Extern functions and methods: headers bound to native code, and declarations without body that
// a renaming clause binds.
#pragma once

namespace vyn {

struct FunctionState;

// The rest of an extern header (its body, ';' or renaming clause), or of a header followed by a
// renaming clause, at the current token.
void extern_function_compile(FunctionState& f);

}  // namespace vyn
