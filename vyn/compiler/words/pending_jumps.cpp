/*
 * Keeps a linked list of unresolved jumps and labels, newest first, with a count of pending
 * placeholders per name beside it. Adding a record interns its name, so later matches compare
 * pointers, not text. Adding and dropping both go through the same counting helper, which keeps
 * list and counts in step. Label words get generated names and hold the address of their list
 * record as value.
 */
#include "vyn/compiler/words/pending_jumps.h"

#include <unordered_map>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

PendingJump* g_list = nullptr;
std::int32_t g_function_labels = 0;
std::int32_t g_global_labels = 0;

// conf3: the placeholders pending under each name, so that a resolve by name stops once it has
// met them all (nested statements leave the outer ones' placeholders behind theirs).
std::unordered_map<const char*, std::int32_t>& named_placeholders_()
{
    static std::unordered_map<const char*, std::int32_t> counts;
    return counts;
}

bool counted_(const PendingJump* r) { return r->name && (r->kind & ~0xFFu) == PJ_PLACEHOLDER && r->kind != PJ_LABEL; }

// Reads the record's name and kind, so it must run before the record is freed, and the kind must
// not change between the two calls.
void count_(const PendingJump* r, std::int32_t step)
{
    if (!counted_(r)) return;
    // A name whose count comes back to zero keeps its entry (as zero): names recur in every body.
    std::int32_t& n = named_placeholders_()[r->name];
    n += step;
    if (n < 0) n = 0;
}

// Unlinks through the pointer that leads to each record, so the head needs no special case; that
// pointer advances only past records that stay.
void drop_labels_(std::uint32_t bits)
{
    for (PendingJump** at = &g_list; *at;) {
        PendingJump* r = *at;
        if (!(r->kind & bits)) {
            at = &r->next;
            continue;
        }
        *at = r->next;
        count_(r, -1);   // conf3
        // The label's word may hold this record's address as its value, so it goes before the
        // record is freed.
        if (r->name) ident_drop(r->name, TK_LAB_ID, 0);
        mem_free(r);
    }
}

}  // namespace

// Gives the head by reference: a caller that relinks the list through it bypasses the counts.
PendingJump*& pending_jumps() { return g_list; }

PendingJump* pending_jump_add(const char* name, std::uint32_t kind, std::uint32_t data)
{
    auto* r = static_cast<PendingJump*>(mem_alloc_zero(sizeof(PendingJump)));
    if (!r) return nullptr;
    r->name = name ? name_intern(name) : nullptr;
    r->data = data;
    r->kind = kind;
    r->next = g_list;
    g_list = r;
    count_(r, 1);   // conf3
    return r;
}

// Looks up by pointer: text that was not interned gives 0 even when the spelling matches.
std::int32_t pending_placeholders_named(const char* interned)
{
    auto& counts = named_placeholders_();
    auto it = counts.find(interned);
    return it == counts.end() ? 0 : it->second;
}

// The newest match wins; a null name matches any record whose kind is exactly equal, not merely
// sharing bits.
PendingJump* pending_jump_find(const char* name, std::uint32_t kind)
{
    const char* interned = name ? name_intern(name) : nullptr;
    for (PendingJump* r = g_list; r; r = r->next)
        if (r->kind == kind && (!interned || r->name == interned)) return r;
    return nullptr;
}

// The kind is read before the list is searched, so record must still be allocated; one not in the
// list is left alone.
void pending_jump_drop(PendingJump* record, std::uint32_t kind_bits)
{
    if (!record || !(record->kind & kind_bits)) return;
    for (PendingJump** at = &g_list; *at; at = &(*at)->next) {
        if (*at != record) continue;
        *at = record->next;
        count_(record, -1);   // conf3
        mem_free(record);
        return;
    }
}

IdentRecord* label_word_new(int kind, std::uint32_t flags, std::uint32_t position)
{
    char name[24];
    bool local = flags & LABEL_LOCAL;
    // The counter is raised first: after label_function_begin the first local label is L$1, the
    // next L$2.
    numbered_name(name, sizeof name, local ? "L$" : "G$", local ? ++g_function_labels : ++g_global_labels);
    const char* interned = name_intern(name);
    IdentRecord* word = ident_make(interned, kind, local ? LABEL_LOCAL_IDENT_FLAGS : LABEL_GLOBAL_IDENT_FLAGS);
    if (!word) return nullptr;
    // Position 0 stands for the current code address.
    PendingJump* r = pending_jump_add(interned, flags, position ? position : vyn_here);
    word->value = reinterpret_cast<std::uint32_t>(r);
    return word;
}

void label_function_begin() { g_function_labels = 0; }

void drop_goto_labels() { drop_labels_(PJ_PLACEHOLDER); }
void drop_all_labels() { drop_labels_(PJ_ALL_LABELS); }

void compiler_reset_state()
{
    CompilerContext& c = cctx();
    c.token.text = nullptr;
    c.token.value.u64 = 0;
    c.previous_kind = 0;
    c.parens = c.squares = c.braces = 0;
    c.member_context = 0;
    c.pending_namespace = nullptr;
    expression_counters_reset();
}

}  // namespace vyn
