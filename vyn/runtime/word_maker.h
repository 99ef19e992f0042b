// Adding words at run time: made words, native words, word tables and the host interface.
#pragma once

#include <cstdint>

#include "vyn/runtime/dictionary.h"

namespace vyn {

// Primitives by their assembler-level names, as the machine registers them; hashes, when given,
// holds primitive_name_hash of each entry's name (name_hash.h).
struct NamedPrimitive {
    const char*          name;
    PrimitiveDescriptor* descriptor;
};
// The index primitive_find searches: open addressing over `size` slots (a power of two, at most
// half full), the slot of a name at primitive_name_hash & (size - 1), probes stepping by one; an
// empty slot has no entry. A table may come with its index made ahead (the word list's): it serves
// as long as that table is the only one registered.
struct PrimitiveSlot {
    const NamedPrimitive* entry;
    std::uint32_t         hash;
};
struct PrimitiveNameIndex {
    const PrimitiveSlot* slots;
    std::uint32_t        size;
};
void                 primitives_register(const NamedPrimitive* table, int count, const std::uint32_t* hashes = nullptr,
                                         const PrimitiveNameIndex* index = nullptr);
PrimitiveDescriptor* primitive_find(const char* name);

// Every made word's code address goes through the register hook; by default into the code-to-word
// map, an address table of the support library (none: the default again).
using CodeWordRegister = void (*)(std::uint32_t code, WordRecord* word);
CodeWordRegister set_code_word_register(CodeWordRegister hook);
WordRecord*      code_word_find(std::uint32_t code);   // the word whose code starts there, or none
void             code_word_register(std::uint32_t code, WordRecord* word);   // through the hook (extern stubs)
void             code_words_free();                    // with the code space

// The runtime's start-up as the module entry points reach it: started() tells whether it ran,
// start() runs it (0 or an error code). None until start-up is there.
struct RuntimeStartup {
    bool (*started)();
    int (*start)();
};
RuntimeStartup set_runtime_startup(RuntimeStartup startup);
// Runs the start-up unless it ran, is running or is not there: 0, or the error code it gave.
int runtime_start_if_needed();

// The word maker behind the compiler's word_make: a 28-byte record at here, code just behind it.
WordRecord* word_make_at_here(const char* name, std::uint32_t flags, bool resolve_forward);

WordRecord* add_word(const char* name, std::uint32_t kind, std::uint32_t data, std::uint32_t type,
                     std::uint32_t value, std::uint32_t size);
WordRecord* add_variable_word(const char* name, std::uint32_t kind, std::uint32_t address, std::uint32_t type,
                              std::uint32_t value, std::uint32_t size);
// cells: the values popped from the data stack, the first popped first.
WordRecord* add_constant_word(const char* name, std::uint32_t kind, std::uint32_t type, std::uint32_t value,
                              std::uint32_t size, std::uint32_t flags, const std::uint32_t* cells);
WordRecord* add_native_word(const char* name, std::uint32_t kind, std::uint32_t host_function);
WordRecord* add_block_word(const char* name, std::uint32_t kind);
WordRecord* add_vocabulary_word(const char* name);
WordRecord* reuse_word_slot(const char* name, std::uint32_t kind, std::uint32_t data, std::uint32_t type,
                            std::uint32_t value, std::uint32_t size);
void        forget_word(WordRecord* word);
// The first data cell of a made word: the address its stub loads (a cell of the data space, never
// on a code page). Whatever finds a word's cells from the word goes through here.
std::uint32_t word_data_cell(const WordRecord* word);
// The data cell of a word the word maker made (its stub loads the cell and jumps to its action),
// 0 for any other word.
std::uint32_t made_word_cell(const WordRecord* word);
// The cell of a variable's word whose code only pushes the cell's address (the plain address
// action: no debug hook), else 0: compiled code may load the cell itself.
std::uint32_t address_word_cell(const WordRecord* word);

// Word tables: {name, value, kind} entries ended by a null name; kind 42 names a class whose
// members follow.
struct WordTableEntry {
    const char*   name;
    std::uint32_t value;
    std::uint32_t kind;
};
enum : std::uint32_t { KIND_NATIVE_FUNCTION = 37, KIND_NATIVE_METHOD = 38, KIND_METHOD_REQUEST = 39, KIND_CLASS_MARK = 42 };
enum : std::int32_t { WORDS_ALL_SKIPPED = -67, WORDS_NO_CLASS = -130 };

int vynAddWords(const char* class_name, std::uint32_t kind, const char* name, std::uint32_t data);
int add_word_table(const WordTableEntry* table, Vocabulary* vocabulary, int mode);
int add_words_and_compile(const WordTableEntry* table, const char* text);
int add_words_run_new(const WordTableEntry* table, const char* text);
int add_words_run(const WordTableEntry* table, const char* text);
int compile_text_nested(const char* text);

}  // namespace vyn
