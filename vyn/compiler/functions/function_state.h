// The function being compiled: its header, its frame (parameters and locals) and its body's code.
// One record per nesting level; the innermost is current and keeps its outer one.
#pragma once

#include <cstdint>

namespace vyn {

struct IdentRecord;
struct WordRecord;
struct FunctionRecord;
struct DeclHead;

// A bit standing for a local's name (its length characters) in the name masks of a frame and of
// a body: equal names have the same bit (of their first two characters), so a name whose bit a
// mask lacks is none of the names that made it.
inline std::uint32_t local_name_bit(const char* name, std::uint32_t length)
{
    std::uint32_t first = length ? static_cast<unsigned char>(name[0]) : 0;
    std::uint32_t second = length > 1 ? static_cast<unsigned char>(name[1]) : 0;
    return 1u << ((first + 5 * second) & 31);
}
// The bit of a NUL-terminated name.
inline std::uint32_t local_name_bit(const char* name) { return local_name_bit(name, !name[0] ? 0 : !name[1] ? 1 : 2); }

enum FunctionHeader : int { HEADER_FNC, HEADER_OP, HEADER_CTOR, HEADER_DTOR, HEADER_CATCH };

constexpr int kParameterWordsMax = 32;    // parameters, and their words
constexpr int kLocalWordsMax = 512;       // locals at a body's start (hidden "$L" words included)
constexpr int kFrameWordsMax = 544;       // parameters, locals and block locals together
constexpr int kResultsMax = 32;
constexpr int kSaveableBodyMax = 4096;    // bytes of code of a saveable function's body

// Function bits of the descriptor (FunctionRecord::flags) set while a header and body are read,
// beside those of type_records.h and calls.h.
enum : std::uint32_t {
    FN_RESULT_RAW = 0x4, FN_RESULT_STRONG = 0x8, FN_RESULT_WEAK = 0x10, FN_HAS_BODY = 0x20,
    FN_PARAMETERS_READ = 0x40, FN_RESULTS_READ = 0x80, FN_STATIC_AFTER = 0x100,
    FN_DEFAULTS = 0x40000, FN_PRIVATE = 0x200000, FN_SAVEABLE = 0x4000000,
    FN_SAVEABLE_CLASS = 0x20000000, FN_UNNAMED = 0x40000000,
    FN_CONST_METHOD = 0x400,   // a method written with `const` before its header
};

// A parameter or local of the frame. slot: its first cell, EBP + 4 x slot (64-bit values take
// slot and slot + 1). Block locals of bodies use the same table (stmt's blocks add and drop them).
struct FunctionSlot {
    IdentRecord*  ident;
    const char*   name;         // interned; "$L" for the hidden length word of an open-length type
    std::uint32_t type;         // type record
    std::uint32_t qualifiers;   // ELEM_ bits
    std::int32_t  slot;
    std::int32_t  words;        // 1 or 2
};

struct FunctionState {
    FunctionState*  outer;
    IdentRecord*    ident;          // the name's identifier
    const char*     name;           // the name as written (interned)
    int             header;         // FunctionHeader
    std::uint32_t   decl_flags;     // of the head (DECL_ bits)
    std::uint32_t   storage_flags;  // of the head (STORE_ bits)
    std::uint32_t   flags;          // function bits, copied into the descriptor
    std::uint32_t   owner_class;    // type record of a method's class, or 0
    std::uint32_t   this_type;      // a ':' this-type, or 0
    std::uint32_t   namespace_record;
    std::int32_t    depth;          // block depth of the definition (0 global)
    WordRecord*     word;           // the dictionary word (its code is the entry point)
    FunctionRecord* descriptor;     // the one descriptor calls, overloads and %M read
    int             operator_priority;
    std::uint32_t   operator_kind;

    // Results: type records and qualifier bits (ELEM_), their words; count -1 for '...'.
    int             result_count;
    int             result_words;
    std::uint32_t   result_types[kResultsMax];
    std::uint32_t   result_flags[kResultsMax];

    // Frame: parameters first (slots 0 up), then locals; block locals after them.
    FunctionSlot    slots[kFrameWordsMax];
    int             parameter_count;   // slot entries that are parameters (hidden "$L" included)
    int             parameter_words;
    int             local_count;       // slot entries that are locals
    int             local_words;       // words of the body's first locals
    int             block_words;       // words of open block locals in the body
    std::uint32_t   name_bits;         // local_name_bit of every named slot entry made
    std::uint32_t   table_bits;        // 0x4 has locals, 0x10 a virtual local, 0x20 a LogVar local

    // Default values: the text of parameter i (pool 0, kept by the descriptor), first index or -1.
    const char*     defaults[kParameterWordsMax];
    int             first_default;

    // Body code.
    std::uint32_t   code_start;        // entry point
    std::uint32_t   exit_chain;        // rel32 fields of jumps to the exit code, chained through the fields
    std::uint32_t   body_start;        // where the body's code starts (after the descriptor word)
    std::int32_t    frame_results;     // result cells the exit checks, -1 none (fixed at the entry)
    bool            frame_inline;      // the frame is built and taken down in place (fixed at the entry)
    std::uint32_t   frame_saving;      // rel32 field of the entry's jump to the task words' saving, emitted last
    std::uint32_t   frame_join;        // where the entry goes on after that saving
    bool            answers_zero;      // a catch function's own Int32 answer: 0 at the body's end and at a bare return

    // What this definition made, taken back when it fails: its code word (in code that a failure
    // gives back), its descriptor's place in the name's chain, the forward stubs made since.
    bool            word_made;
    // The name's identifier as the header found it, when the header made it a function's: an
    // undone function gives it back (a new one made for it goes then).
    bool            ident_taken;
    bool            ident_made;
    std::uint32_t   ident_kind, ident_flags, ident_data;
    bool            descriptor_linked;
    bool            stubs_marked;
    const void*     stubs_mark;

    // Names of functions defined among the body's locals: they go with the body.
    IdentRecord*    nested[32];
    int             nested_count;
    // Only declarations so far in the body (first locals, their initial values, declarations of
    // its first block): a nested function may still stand there.
    bool            first_declarations;
};

// The function being compiled, or none at top level.
FunctionState* current_function();

// The slot of a name of the current function's frame (innermost first), or none.
const FunctionSlot* function_slot_find(const char* name, int length);
// Appends a local (or block local) to the current function's frame: its entry, or none after a
// reported error (duplicate name, limits).
FunctionSlot* function_local_add(IdentRecord* name, std::uint32_t type, std::uint32_t qualifiers);
// The word text of a fetch of a frame local's value (its bare name, which the word interpreter
// compiles as the local's value), when the identifier is one of the current function's frame
// entries of that width; false otherwise.
bool local_value_text(IdentRecord* word, const char** text, bool wide);
// Reports a parameter named, or a local declared, in the body of an inline function (true then).
bool inline_body_refuses(const char* name, bool parameter);
// Whether a nested function's header follows among the current body's first declarations.
bool nested_function_follows();
// At a statement of the current function's body: a nested function among the body's first
// declarations is compiled there (true); any other statement ends those declarations.
bool nested_function_statement();
// A jump to the exit code of the current function (the exit placeholder), patched when the body ends.
void function_exit_jump();

// The declaration step of functions (fnc, op, ctor, dtor, catch and typed headers).
void function_declaration(DeclHead& head);
void function_declarations_install();
// Templates: the template definition of a function word (of the namespace word qualifier when
// given, else the one visible here), or none; the instance of template t (none: the word's) for
// the argument texts (compiled on first use as a function named by the template's instance name),
// or none after a reported error, with its word in made when asked; the instance's word. The
// instance is compiled in the template's namespace. With as_name (interned) the instance is
// compiled anew as a function of that name instead.
FunctionRecord* function_template_of(IdentRecord* word, std::uint32_t qualifier = 0);
FunctionRecord* template_instantiate(IdentRecord* word, const FunctionRecord* t, int count, char** arguments,
                                     const char* as_name = nullptr, IdentRecord** made = nullptr);
IdentRecord*    template_instance_word(IdentRecord* word, const FunctionRecord* t, int count, char** arguments);
// The newest forward stub (the mark of those made later). A stub's record lies in the code of the
// function that called it first: code that made stubs is not lifted and placed elsewhere.
const void* forward_stubs_mark();
// Compiles and runs the text as a compilation of its own: the reading position, token and word
// text of the expression being compiled stay as they are. The compilation's result.
int text_compile_apart(const char* text);
// A function word (after the namespace word qualifier, when given) followed by '<' arguments '>'
// at the current token '<': the instance is made
// and the token after '>' read; the instance's word (the word itself after a reported error).
// None when the word has no template. The template may be given (a template method's).
IdentRecord* template_arguments_instance(IdentRecord* word, std::uint32_t qualifier = 0, const FunctionRecord* t = nullptr);

// At shutdown: catch functions, forward stubs, template instances and breakpoints are forgotten.
void function_declarations_remove();
// After a failed compilation: every function being compiled is given up, compile state off.
void function_compile_abandon();
// An identifier about to be deleted (#undef): the functions being compiled let go of it, as their
// name, a parameter or local, or a nested function's name.
void function_states_release_ident(const IdentRecord* r);

}  // namespace vyn
