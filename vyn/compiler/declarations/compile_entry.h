// The compilation entry: source text becomes code declaration by declaration, top-level
// statements run at once, all under one error guard.
#pragma once

namespace vyn {

// Compiles and runs the text (none: goes on reading the compiler's current input). 0 when it all
// compiled and ran; 1 or 2 when running code gave control away; 3 exit; 4 reinit; else the error
// code. An error passes on to an enclosing guard, when there is one, after this call is reset.
int vynExecStr(const char* text);
// Compiles the file through an include line ("\" becomes "/"); -142 without a name.
int vynInclude(const char* file);

}  // namespace vyn
