// Forward jumps and labels of the code being compiled, kept until their targets are known, the
// label words, and the reset of the compiler's expression state.
#pragma once

#include <cstdint>

namespace vyn {

struct IdentRecord;

// 16 bytes; the machine's vyn_pending_jump cell reads data as the jump's address and kind as its
// kind (code_resolve_pending).
struct PendingJump {
    PendingJump*  next;
    const char*   name;   // interned, or none
    std::uint32_t data;   // code position of the placeholder or label, or the compilation context
    std::uint32_t kind;   // PJ_*, with the jump kind for placeholders
};
static_assert(sizeof(PendingJump) == 16);

enum : std::uint32_t {
    PJ_PLACEHOLDER  = 0x100,
    PJ_LABEL        = 0x101,   // position known
    PJ_OUTER_LABEL  = 0x201,   // defined outside a function body
    PJ_ALL_LABELS   = 0x300,
    LABEL_LOCAL     = 0x100,   // flag of label_word_new
    LABEL_LOCAL_IDENT_FLAGS  = 0x631,
    LABEL_GLOBAL_IDENT_FLAGS = 0x611,
};
enum : int { TK_LAB_ID = 231 };

PendingJump*& pending_jumps();   // newest first
// conf3: how many placeholders are pending under the interned name.
std::int32_t pending_placeholders_named(const char* interned);
// Pushes a new record; the name is interned when given.
PendingJump* pending_jump_add(const char* name, std::uint32_t kind, std::uint32_t data);
// The newest record of the kind with the same interned name (any name when none is given).
PendingJump* pending_jump_find(const char* name, std::uint32_t kind);
// Unlinks and frees the record when its kind shares a bit with kind_bits.
void pending_jump_drop(PendingJump* record, std::uint32_t kind_bits);

// A label word of the ident kind: with LABEL_LOCAL "L$n" (n: the function's running number, raised
// first) at the position (0: here), else "G$n" (the compiler's running number); its record (kind =
// flags) is pushed, and the word's value refers to it.
IdentRecord* label_word_new(int kind, std::uint32_t flags, std::uint32_t position);
void label_function_begin();   // a function definition starts: its running number restarts at 0

void drop_goto_labels();   // records with 0x100 and their <lab id> words (end of a function)
void drop_all_labels();    // the same for 0x300 (end of a compiled text)

// Clears the token's text and value, the previous kind, bracket counters, member and module slots
// and the expression counters.
void compiler_reset_state();

}  // namespace vyn
