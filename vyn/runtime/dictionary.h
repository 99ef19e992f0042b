// Word dictionary: word records, vocabularies, the search order and lookup by name.
#pragma once

#include <cstdint>

namespace vyn {

struct DictName;

// A word. For words made at run time the code follows the record directly.
struct WordRecord {
    WordRecord*   next;     // next older word of the same vocabulary chain
    std::uint32_t action;   // primitive descriptor of the run-time action, 0 for compiled words
    std::uint32_t code;     // entry point
    std::uint32_t flags;    // kind in bits 0-7, WORD_* bits
    std::uint32_t name;     // the {length, characters} part of the word's dictionary-name entry
    std::uint32_t data;
    std::uint32_t value;
};
static_assert(sizeof(WordRecord) == 28);

enum : std::uint32_t {
    WORD_KIND_MASK = 0xFF,
    WORD_HASH_ONLY = 0x200,       // unlinked from its chain by the set-up: found by hash only
    WORD_IMMEDIATE = 0x400,
    WORD_RAW_CODE  = 0x800,       // code used unchanged: jumps at its start are not followed
    WORD_PRIVATE   = 0x1000,      // visible only while its vocabulary is the current one
    WORD_HIDDEN    = 0x2000,      // visible only while the machine's see-hidden flag is set
    WORD_FUNCTION  = 0x4000,      // data holds the function record
    WORD_SELF_CELL = 0x40000000,  // (kind 3) the first data cell points at the next cell

    KIND_PRIMITIVE  = 7,
    KIND_VOCABULARY = 9,
};

// The action of a word: machine code of `size` bytes at `code`. Bit 0 of flags: indirect, the
// second field then holds the real descriptor. word is filled by the dictionary set-up.
struct PrimitiveDescriptor {
    std::uint32_t flags;
    std::uint32_t code;
    std::uint32_t size;
    std::uint32_t reserved;
    std::uint32_t word;
};

// A vocabulary. link chains every vocabulary from the latest one down to ROOT.
struct Vocabulary {
    WordRecord* word;     // the word that names it
    WordRecord* latest;   // head of its chain
    Vocabulary* link;
};

// A dictionary-name entry: every word of a name points its `name` at this entry's length, so
// two words have the same name exactly when their name fields are equal.
struct DictName {
    DictName*     next;
    WordRecord*   first;        // first word made with this name, or none
    Vocabulary*   vocabulary;   // the first word's vocabulary
    std::uint32_t count;        // words with this name
    std::uint32_t length;
    char          chars[1];
};

enum { SEARCH_ORDER_SLOTS = 36 };

// Static words: part of the program's data, each stored as {u32 name hash, u32 length, name
// NUL-padded to a multiple of 4, u32 pointer back to the length, word record}. The machine's word
// sets are added before the set-up; the vocabulary words of ROOT are always there. hash is
// name_hash_of(name) (name_hash.h), given with the word so that the set-up does not compute it.
struct StaticWord {
    const char*          name;
    std::uint32_t        flags;
    PrimitiveDescriptor* action;
    std::uint32_t        hash;
};
enum StaticVocabulary { VOC_ROOT = 0, VOC_SYSTEM = 1, VOC_COMPILER = 2, VOC_USER = 3 };
// A set's words laid out ahead (the word list generator's): the cells of each word in order as
// the image stores them, with each pointer back to the length left 0.
struct StaticImage {
    const std::uint32_t* cells;
    int                  cell_count;
};
void        static_words_add(StaticVocabulary vocabulary, const StaticWord* words, int count,
                             const StaticImage* image = nullptr);
Vocabulary* static_vocabulary(StaticVocabulary vocabulary);
bool        in_static_image(const void* word);
const void* static_image_start();   // the image's first cell, where its first word record begins

void dict_init();
bool dict_ready();          // the set-up has made the name table (until it is dropped)
void dict_forget_table();   // at shutdown; the static image is reset to its unlinked state
// Room for count more name entries of chars characters in all, taken from one block of the heap
// (unless that much room is left): the entries made next come from it. Needs the set-up.
void dict_names_reserve(std::uint32_t count, std::uint32_t chars);

DictName* dict_name_get(const char* name, int length = -1);       // made with count 0 when missing
// The same for a name whose hash (name_hash of its length characters) is known.
DictName* dict_name_get_hashed(const char* name, std::uint32_t length, std::uint32_t hash);
DictName* dict_name_find(const char* name, int length = -1);
DictName* dict_name_find_counted(const std::uint32_t* counted);   // {length, characters}
DictName* dict_name_of(const WordRecord* word);
// The entry of the next token of the compiler's input (made when missing), or its {length,
// characters} part; none at the end of the input.
DictName*            dict_name_next();
const std::uint32_t* dict_name_next_key();
const char* word_name(const WordRecord* word);                    // "" for a word without a name

// One observer is told of each name entry the table makes, and (with none) when the table is
// dropped; dict_names_each visits the entries there are (none before the set-up).
using DictNameObserver = void (*)(DictName* entry);
void dict_name_observe(DictNameObserver observer);
void dict_names_each(void (*visit)(DictName* entry, void* context), void* context);

// Search order and definitions.
Vocabulary** search_order();             // SEARCH_ORDER_SLOTS slots, used up to the first empty one
Vocabulary*  current_vocabulary();
void         set_current_vocabulary(Vocabulary* vocabulary);
Vocabulary*  latest_vocabulary();
void         set_latest_vocabulary(Vocabulary* vocabulary);
void         search_order_front(Vocabulary* vocabulary);
void         vocabulary_front(Vocabulary* vocabulary);
void         vocabulary_select(Vocabulary* vocabulary);   // front, and current

// Links a new word as the newest of the vocabulary and counts it under its name.
void dict_word_link(WordRecord* word, DictName* name, Vocabulary* vocabulary);

// Lookup. word_find answers 1 for an immediate word, -1 for another, 0 when not found, and gives
// the code address (jumps at its start followed unless WORD_RAW_CODE). Every lookup clears the
// machine's see-hidden flag.
int         word_find(const char* name, int length, std::uint32_t* code);
WordRecord* find_word(const std::uint32_t* counted);
WordRecord* word_lookup(const char* name, int length = -1);
std::uint32_t follow_jumps(std::uint32_t code);

// Walkers; the predicate answers 0 for a match.
using WordPredicate = int (*)(WordRecord* word, void* context);
WordRecord* vocabulary_find_if(Vocabulary* vocabulary, WordPredicate predicate, void* context);
WordRecord* vocabularies_find_if(WordPredicate predicate, void* context);
int         word_name_matches(const char* name, const WordRecord* word);   // 0 or -4

}  // namespace vyn
