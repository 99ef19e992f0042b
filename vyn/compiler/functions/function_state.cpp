// The record of the function being compiled and its frame table.
#include "vyn/compiler/functions/function_state.h"

#include <cstring>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

// Head of the chain of open definitions, linked through outer; null at top level.
FunctionState* g_current = nullptr;

}  // namespace

FunctionState* current_function() { return g_current; }

void function_enter(FunctionState* f)
{
    // The old head must go into outer before g_current is overwritten, or the enclosing functions
    // would be lost from the chain.
    f->outer = g_current;
    g_current = f;
    compiler_state_changed();
}

void function_leave(FunctionState* f)
{
    // Leaving a function that is not the innermost keeps the chain as it is. The record is only
    // unlinked here, so the caller still owns it.
    if (g_current == f) g_current = f->outer;
    compiler_state_changed();
    // The members visible are those of the enclosing method's class again (classes).
    ident_context().function_class = g_current ? g_current->owner_class : 0;
}

void function_state_reset()
{
    g_current = nullptr;
    compiler_state_changed();
}

// Swaps the head without touching f->outer, unlike function_enter, and hands back the old one so
// that the caller can restore it, as BodySetAside does.
FunctionState* function_set_current(FunctionState* f)
{
    FunctionState* old = g_current;
    g_current = f;
    compiler_state_changed();
    return old;
}

void function_compile_abandon()
{
    // Goes from the innermost function outwards, unlinking each record before its names are
    // dropped and its work undone. The records are deleted here, so pointers to them must not be
    // kept.
    while (FunctionState* f = g_current) {
        g_current = f->outer;
        compiler_state_changed();
        frame_names_drop(*f);
        function_undo(*f);
        delete f;
    }
    function_code_abandon();
    ident_context().function_class = 0;   // no method's class members stay visible
    vyn_compile_state = 0;
}

void function_states_release_ident(const IdentRecord* r)
{
    for (FunctionState* f = g_current; f; f = f->outer) {
        // Clearing only ident leaves the slot's name and cells in place: function_slot_find still
        // finds the entry, while duplicate_name no longer counts it.
        if (f->ident == r) f->ident = nullptr;
        for (int i = 0; i < f->parameter_count + f->local_count; ++i)
            if (f->slots[i].ident == r) f->slots[i].ident = nullptr;
        // The last nested entry fills the gap, so the order is not kept: removing a from a, b, c
        // leaves c, b.
        for (int i = 0; i < f->nested_count; ++i)
            if (f->nested[i] == r) f->nested[i] = f->nested[--f->nested_count];
    }
}

const FunctionSlot* function_slot_find(const char* name, int length)
{
    const FunctionState* f = g_current;
    // A missing bit proves the name absent and saves the scan. A set bit proves nothing: "ab"
    // gives (97 + 5 * 98) & 31 = 11, as does every longer name starting with "ab".
    if (!f || length <= 0 || !(f->name_bits & local_name_bit(name, std::uint32_t(length)))) return nullptr;
    int n = f->parameter_count + f->local_count;
    // Backwards, so that the latest entry of a name hides earlier ones.
    for (int i = n - 1; i >= 0; --i) {
        const FunctionSlot& s = f->slots[i];
        if (s.name && name_is(s.name, name, length)) return &s;
    }
    return nullptr;
}

// Words of a value of the type in the frame.
int slot_words(std::uint32_t type) { return value_size(type, 0) > 4 ? 2 : 1; }

bool duplicate_name(const FunctionState& f, IdentRecord* name)
{
    int n = f.parameter_count + f.local_count;
    for (int i = 0; i < n; ++i) {
        // Names are interned, so comparing pointers is enough.
        if (f.slots[i].name == name->name && f.slots[i].ident) {
            vyn_error("identifier %'V is already defined in %s", reinterpret_cast<std::uint32_t>(name), f.name);
            return true;
        }
    }
    return false;
}

FunctionSlot* function_local_add(IdentRecord* name, std::uint32_t type, std::uint32_t qualifiers)
{
    FunctionState* f = g_current;
    if (!f || duplicate_name(*f, name)) return nullptr;
    int words = slot_words(type);
    // The first free cell becomes the new slot. With 2 parameter words, 1 local word and no block
    // words, a two-word value gets slot 3 and the next local slot 5.
    int used = f->parameter_words + f->local_words + f->block_words;
    // With 543 words used, a one-word local still fits but a two-word one is refused, before any
    // identifier is made.
    if (used + words > kFrameWordsMax) {
        vyn_error("too many parameters or local variables in %s total max is %d 32-bit words", f->name, kFrameWordsMax);
        return nullptr;
    }
    int index = f->parameter_count + f->local_count;
    FunctionSlot& s = f->slots[index];
    IdentRecord* r = ident_make(name->name, TK_LOC_ID, 0x61);
    r->data = type;
    r->decl_bits = static_cast<std::uint16_t>(qualifiers);
    r->level = static_cast<std::uint8_t>(ident_context().level + 1);
    s = {r, name->name, type, qualifiers, used, words};
    // Without this bit function_slot_find would reject the new name unscanned.
    f->name_bits |= local_name_bit(s.name);
    ++f->local_count;
    // The entry counts in local_count, but its words go to block_words; local_words stays
    // unchanged.
    f->block_words += words;
    return &s;
}

void function_exit_jump()
{
    FunctionState* f = g_current;
    if (!f) return;
    code_reserve(8);
    code_emit_byte(0xE9);
    // Taken after the opcode byte, so it is the address of the rel32 field. Until patched, that
    // field holds the previous chain head: with fields at 0x1001 and then 0x1041, the second
    // stores 0x1001 and exit_chain becomes 0x1041.
    std::uint32_t field = here();
    code_emit_u32(f->exit_chain);
    f->exit_chain = field;
    reg_state_reset();
}

// Runtime and message services answers that read the record.
int FrontCompilerServices::local_find(const char* name, int length)
{
    // Block locals of the body first (statements.h); they fall back on the frame.
    return body_local_slot(name, length);
}

// Gives an empty string, not null, at top level or for a function without a name.
const char* FrontCompilerServices::function_name() { return g_current && g_current->name ? g_current->name : ""; }
bool FrontCompilerServices::function_active() { return g_current != nullptr; }
void FrontCompilerServices::ident_freeing(std::uint32_t ident)
{
    if (g_current) function_states_release_ident(reinterpret_cast<const IdentRecord*>(ident));
}
std::uint32_t FrontCompilerServices::current_function()
{
    return g_current ? reinterpret_cast<std::uint32_t>(g_current->descriptor) : 0;
}

}  // namespace vyn
