// Native entries for extern declarations: the name forms they match, their lookup in classes,
// vocabularies and exported symbols, and the call thunk a raw native entry is given.
#pragma once

#include <cstdint>

#include "vyn/runtime/dictionary.h"

namespace vyn {

struct FunctionRecord;

// Kinds of native entries. A complete word is called as it is: a primitive, or a data-stack native
// that takes its arguments from the data stack itself. A raw native is a C function behind the
// stub {mov edx, cell; jmp thunk}: binding points its jump at the thunk of the declared signature.
enum : std::uint32_t { NATIVE_COMPLETE = 7, NATIVE_DATA_STACK = 37, NATIVE_RAW = 38 };
bool native_entry_kind(const WordRecord* word);   // one of the three kinds
bool native_entry_raw(const WordRecord* word);
std::uint32_t native_entry_address(const WordRecord* raw);   // the native address behind a raw entry's stub

// Entry names: "name"; "$name$"; "$name$$Class$" (a member of Class); "$name$*" (a member of any
// class). 0 on a match, -4 otherwise. A class name, given or in the entry, must be the other's.
int match_native_name(const WordRecord* entry, const char* name, int length, const char* class_name);
// The same, and "$name$*" matches for any given class.
int match_native_member(const WordRecord* entry, const char* name, int length, const char* class_name);

// The entry of a member of cls (a class record) or of one of its bases: the class's method words,
// then entries named for the class in any vocabulary; none when missing.
WordRecord* find_native_member(std::uint32_t cls, const char* name, int length);

// The native entry of an extern declaration: name (of the form "$f$..." only f is compared), the
// class of a method (0 for a function) and the vocabulary of its namespace (none: the current
// one). A function without a registered entry is looked up as an exported symbol of the program
// or of a loaded script module and gets a raw entry of that name; none when nothing is found.
WordRecord* find_native(const char* name, std::uint32_t cls, Vocabulary* space);

// An exported function of the program or of a loaded script module: its address, 0 when there
// is none or when the symbol lies elsewhere (a system library: never bound).
std::uint32_t native_symbol_find(const char* name);

// The call thunk of a signature: results (their count and the first one's type record),
// parameters (the object of a method counted) and the 32-bit words they take.
struct CallThunk {
    const PrimitiveDescriptor* descriptor;
    std::uint32_t              code;
    int                        row;     // NativeResultRow
    int                        index;   // 0..5 the counted forms, 6 the N form
};
CallThunk call_thunk_for(std::uint32_t result_type, int parameters, int parameter_words, bool method);
const char* call_thunk_name(int row, int index, bool method);   // "_vynRtCall..."

// Points a raw entry's stub at the thunk.
void native_entry_set_thunk(WordRecord* entry, const CallThunk& thunk);

}  // namespace vyn
