// The word-text interpreter: reads words of a line and executes them (interpret state) or
// compiles them (compile state, vyn_compile_state non-zero). Numbers are pushed on the
// compile-time data stack (the current task's) or compiled as literals.
#pragma once

#include <cstdint>

#include "vyn/compiler/words/primitive_table.h"
#include "vyn/runtime/dictionary.h"

namespace vyn {

// Seams the compiler fills. The local-name hook compiles a fetch of the local (compile state) or
// pushes its value (interpret state) and answers 1, or answers 0 for a name that is no local.
// The forward-reference hook gives the code address of the stub standing for an unknown name,
// or 0 (the undefined-word error, -109). Both are none by default.
using LocalWordHook = int (*)(const char* name, int length);
using ForwardHook   = std::uint32_t (*)(const char* name, int length);
LocalWordHook set_local_word_hook(LocalWordHook hook);
ForwardHook   set_forward_hook(ForwardHook hook);
// With the compiler flag CFLAG_HIDDEN the dictionary is asked before the locals, hidden words too.


// Interprets [text, text + length) under an error guard, the read position saved and restored;
// the error code, or the result of a word run at once that stopped it; 0 when all went well.
int interpret_text(const char* text, std::uint32_t length);
// The loop over the current text; the break request that stopped it, or none at its end.
const void* interpret_words();
// Set by the debugger to stop interpretation.
const void*& break_request();

// Whether a text is being interpreted (its words are read by text_word_read).
bool text_interpreting();
// The next word of the current text: its length (a word code is 2 bytes), 0 at the end.
int text_word_read(const char** word);
// "-", then "+", then decimal digits up to the first non-digit; false when no digit follows.
bool text_number_parse(const char* word, int length, std::int32_t* value);
// The current text's read position and its end: words that take raw text after them (the
// aggregate readers) move the position past what they read.
const char*& text_read_cursor();
const char*  text_read_end();
// The next word of the text as a number (an immediate word's operand); false when it is none.
bool text_number_read(std::int32_t* value);
// A word of the dictionary: 1 immediate, 255 other, 0 not found; its code address followed to
// the end of its jump chain unless it is raw code.
int         word_find_text(const char* name, int length, std::uint32_t* code);
WordRecord* last_word_found();
// Reads the next word and pushes its code address (a forward stub's for an unknown one).
void tick_word();

// A new dictionary header at here (4-aligned), through the compiler's word maker; the resolving
// form lets the new word take over a word declared only by a forward reference.
WordRecord* word_header_create(const char* name, std::uint32_t flags, bool resolve);
WordRecord* word_header_create_resolving(const char* name, std::uint32_t flags);

}  // namespace vyn
