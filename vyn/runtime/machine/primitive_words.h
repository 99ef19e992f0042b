// The machine's primitives as the word list (primitives.words) describes them, and the start-up
// step that enters them into the dictionary.
#pragma once

#include <cstdint>

#include "vyn/runtime/compiler_services.h"   // the descriptor flag bits (PRIM_...)
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

// Kind and flags of a "$" alias word: a hidden word of kind 7.
constexpr std::uint32_t PRIMITIVE_ALIAS_KIND = 0x2007;

// The three variants of one primitive; none where a variant does not exist.
enum { VARIANT_PLAIN = 0, VARIANT_CHECKED = 1, VARIANT_DEBUG = 2 };
struct PrimitiveGroup {
    PrimitiveDescriptor* member[3];
};

// An entry of the primitive table: a single primitive or a group.
struct PrimitiveEntry {
    PrimitiveDescriptor* single;
    PrimitiveGroup*      group;
};

// The name of a primitive's "$" alias word: "$" + its assembler-level name, that length and its
// name_hash_of (name_hash.h).
struct PrimitiveAliasName {
    const char*   text;
    std::uint32_t length;
    std::uint32_t hash;
};

// Everything the word list generates. The descriptors form one array, named[i] names its i-th
// descriptor, named_hashes[i] is the primitive_name_hash of its name, name_index is the index
// primitive_find makes of named alone, and aliases[i] is its alias name.
struct PrimitiveWordList {
    const NamedPrimitive*     named;
    const std::uint32_t*      named_hashes;
    const PrimitiveNameIndex* name_index;
    const PrimitiveAliasName* aliases;
    int                   named_count;
    const StaticWord*     system;
    int                   system_count;
    const StaticImage*    system_image;     // the static words laid out for the image
    const StaticWord*     compiler;
    int                   compiler_count;
    const StaticImage*    compiler_image;
    const PrimitiveEntry* entries;
    int                   entry_count;
};
const PrimitiveWordList& primitive_word_list();   // generated from the word list

// Once per process: the named primitives (for the word maker's actions) and the static words of
// SYSTEM and COMPILER. machine_start calls it, so made words find their actions in any run; a
// dictionary already set up takes the static words at once.
void primitive_words_register();

// The start-up step: registers (once), sets the dictionary up, enters the single primitives in the
// address index, links group members back to their group (a descriptor's `reserved` field) and
// gives every primitive its "$" alias word, once, also when reached a second time; then the
// compiler's emitter starts (emitter_start). Needs the heap and the code space. 0, or the
// machine's error code.
int primitive_words_start();

// The primitive whose code starts at the address, through the 512-bucket address index: a single
// primitive, or a member of a group (primitive_group_of gives its group). The first entered wins.
PrimitiveDescriptor* primitive_at(std::uint32_t code);
// Enters a descriptor under its code address (the start-up step enters the word list's).
void primitive_index_add(PrimitiveDescriptor* descriptor);
void primitive_index_remove(const PrimitiveDescriptor* descriptor);
// The assembler-level name of a primitive of the word list, or none.
const char* primitive_name(const PrimitiveDescriptor* descriptor);
// Called once for every descriptor of the word list when the start-up step first indexes them
// (the compiler's classify_primitive); none by default.
using PrimitiveClassifier = void (*)(PrimitiveDescriptor* descriptor);
void set_primitive_classifier(PrimitiveClassifier classifier);
// The group a member belongs to (after the start-up step), or none.
PrimitiveGroup* primitive_group_of(const PrimitiveDescriptor* descriptor);
// The "$" alias word of a primitive, or none.
WordRecord* primitive_alias(const PrimitiveDescriptor* descriptor);

}  // namespace vyn
