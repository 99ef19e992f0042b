// Binding of extern declarations (and of renamed ones) to native entries: the word that calls
// the native, the call thunk of a raw entry, and the descriptor's link with the entry.
#pragma once

#include <cstdint>

#include "vyn/compiler/externs/extern_natives.h"

namespace vyn {

struct FunctionRecord;

enum ExternHeader { EXTERN_FUNCTION, EXTERN_METHOD, EXTERN_CTOR, EXTERN_DTOR };

// What binding needs of a header. parameters and parameter_words count the object of a method;
// word_name is the name of a word of the function's own (its internal name, or its name).
struct ExternDeclaration {
    const char*     name;
    const char*     word_name;
    ExternHeader    header;
    std::uint32_t   cls;          // the class of a method, constructor or destructor
    Vocabulary*     space;        // the vocabulary of the function's namespace; none at the top
    FunctionRecord* descriptor;
    int             parameters;
    int             parameter_words;
    bool            has_this;     // a method with its object: the method thunks
    bool            saveable;     // jumps in the near form
    // The renaming clause: a target name or a native address (renamed_address != 0).
    const char*     renamed_name;
    std::uint32_t   renamed_address;
    // Set by binding.
    WordRecord*     word;         // the word calls go to
    WordRecord*     old_name;     // the entry a renaming bound to
    int             thunk_index;  // -1 when no thunk was chosen
};
ExternDeclaration extern_declaration(const char* name, FunctionRecord* descriptor);   // the rest cleared

// By the function's name: the entry is looked up and bound (reports "... is not found").
WordRecord* bind_extern(ExternDeclaration& d);
// By the renaming clause: to a native address, or to the entry of the old name.
WordRecord* bind_renamed(ExternDeclaration& d);
// Through a word of the function's own when the entry serves another descriptor already (or is a
// complete word): a raw entry reached by renaming gets a raw word of its own, anything else a
// word that jumps to the entry.
WordRecord* bind_to_entry(ExternDeclaration& d, WordRecord* entry, bool renamed);
// The call thunk of the declaration (more than one result is reported; the Void family serves).
CallThunk choose_call_thunk(ExternDeclaration& d);

// The entry a renaming clause names, for comparing a redeclaration with its first binding.
WordRecord* renamed_entry(const ExternDeclaration& d);

}  // namespace vyn
