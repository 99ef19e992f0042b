/*
 * Each namespace record gets a scope block, a hash table of the type and member records it owns,
 * and hiding or showing the namespace means flipping flags on those records and their words.
 * namespace_scope_get finds or makes the block, and the add functions link an entry and store the
 * block's address in the record's owner field. That field ties the two together: removal follows
 * it back to the right table, and a member with an owner is refused a second scope. Module
 * unloading empties the table before it calls the module's exit function and frees the block.
 */
#include "vyn/runtime/namespace_scopes.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/support/rx_text.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

// Leaves eight bytes of MODULE_ENTRY_NAME_MAX for the suffix and its NUL, so a suffix can have at
// most seven characters.
constexpr std::size_t kModuleNameMax = 245;

// Key 0x100A48 gives 0x20149 after the shift and lands in bucket 0x49; keys 0x800 apart share a
// bucket. scope_find repeats this formula for const scopes, so the two must change together.
ScopeEntry*& bucket_(ScopeEntry** buckets, std::uint32_t key) { return buckets[(key >> 3) & 0xFF]; }

// f must not free the entry it is given, since e->next is read after the call.
template <class F>
void each_entry_(ScopeBlock* scope, F f)
{
    for (ScopeEntry* b : scope->buckets)
        for (ScopeEntry* e = b; e; e = e->next) f(e);
}

ScopeBlock* scope_of_(std::uint32_t address) { return reinterpret_cast<ScopeBlock*>(address); }

MemberRecord* member_(std::uint32_t address)
{
    return address > 0x100000 ? reinterpret_cast<MemberRecord*>(address) : nullptr;
}

// The scope of ns, or of the compiler's current namespace for 0; current tells whether it is that one.
ScopeBlock* target_(std::uint32_t ns, bool* current)
{
    // Read even when ns is given, because a namespace named explicitly may still be the current
    // one.
    std::uint32_t now = compiler_services().current_namespace();
    if (!ns) ns = now;
    *current = ns == now;
    return namespace_scope_get(ns);
}

void show_word_(WordRecord* w)
{
    if (w && !(w->flags & WORD_PRIVATE)) w->flags &= ~WORD_HIDDEN;
}

void show_member_(MemberRecord* m)
{
    if (m->flags & MEMBER_PRIVATE) return;
    m->flags &= ~MEMBER_HIDDEN;
    show_word_(m->word);
}

// One entry: its word, then the type with its own members (only those of this scope when one
// entry is shown) or the member. Answers 0 for a private type, whose members stay hidden.
int show_entry_(ScopeBlock* scope, ScopeEntry* e, bool one)
{
    // Done before the private test below; scope_add_type marks a private type's word WORD_PRIVATE,
    // so show_word_ leaves that word hidden.
    show_word_(e->word);
    if (e->kind == SCOPE_TYPE) {
        TypeRecord* t = type_record(e->key);
        if (!t) return 1;
        if (t->flags & TYPE_DECLARED_PRIVATE) return 0;
        t->flags &= ~TYPE_HIDDEN;
        if (one && !(t->flags & TYPE_MEMBER_LIST)) return 1;
        // A type's members may belong to different scopes, so showing one entry must not reveal
        // those another scope owns.
        for (MemberRecord* m = t->own_members; m; m = m->next)
            if (!one || m->owner == reinterpret_cast<std::uint32_t>(scope)) show_member_(m);
        return 1;
    }
    if (MemberRecord* m = member_(e->key)) show_member_(m);
    return 1;
}

}  // namespace

ScopeBlock* scope_block_new(const char* name, std::uint32_t owner, Vocabulary* vocabulary)
{
    ScopeBlock* s = static_cast<ScopeBlock*>(mem_alloc_zero(sizeof(ScopeBlock)));
    s->name = name ? name_intern(name) : nullptr;
    s->owner = owner;
    s->vocabulary = vocabulary;
    return s;
}

bool scope_add(ScopeEntry** buckets, std::uint32_t key, WordRecord* word, std::uint32_t kind)
{
    ScopeEntry*& head = bucket_(buckets, key);
    // A key already present keeps its old entry, word included; the new word is not stored.
    for (ScopeEntry* e = head; e; e = e->next)
        if (e->key == key) return false;
    ScopeEntry* e = static_cast<ScopeEntry*>(mem_alloc_chk(sizeof(ScopeEntry)));
    *e = {head, kind, key, word};
    head = e;
    return true;
}

bool scope_remove(ScopeEntry** buckets, std::uint32_t key)
{
    // at points to the link that leads to the entry, so the bucket head and a later entry are
    // unlinked by the same assignment.
    for (ScopeEntry** at = &bucket_(buckets, key); *at; at = &(*at)->next) {
        if ((*at)->key != key) continue;
        ScopeEntry* e = *at;
        *at = e->next;
        mem_free(e);
        return true;
    }
    return false;
}

ScopeEntry* scope_find(const ScopeBlock* scope, std::uint32_t key)
{
    for (ScopeEntry* e = scope->buckets[(key >> 3) & 0xFF]; e; e = e->next)
        if (e->key == key) return e;
    return nullptr;
}

bool scope_contains(const ScopeBlock* scope, std::uint32_t key) { return scope_find(scope, key) != nullptr; }

/*
================
namespace_scope_get
================
*/
ScopeBlock* namespace_scope_get(std::uint32_t record)
{
    TypeRecord* r = type_record(record);
    if (!r) return nullptr;
    if ((r->flags & TYPE_KIND_MASK) == TYPE_KIND_NAMESPACE && r->scope) return scope_of_(r->scope);
    // Fetched before the record is touched: on failure the record keeps its kind and has no
    // half-made scope.
    WordRecord* word = add_vocabulary_word(r->name ? r->name : "");
    if (!word) return nullptr;
    ScopeBlock* s = scope_block_new(r->name, record, reinterpret_cast<Vocabulary*>(word->data));
    r->scope = reinterpret_cast<std::uint32_t>(s);
    r->flags = (r->flags & ~TYPE_KIND_MASK) | TYPE_KIND_NAMESPACE;
    return s;
}

bool scope_add_type(std::uint32_t ns, std::uint32_t type, WordRecord* word)
{
    TypeRecord* t = type_record(type);
    bool current = false;
    ScopeBlock* s = target_(ns, &current);
    if (!t || !s) return false;
    // A namespace record passes even with an owner, which is then replaced by the new scope; other
    // types must leave their scope first.
    if ((t->flags & TYPE_KIND_MASK) != TYPE_KIND_NAMESPACE && t->owner) return false;
    scope_add(s->buckets, type, word, SCOPE_TYPE);
    t->owner = reinterpret_cast<std::uint32_t>(s);
    t->flags |= TYPE_SCOPED;
    std::uint32_t kind = t->flags & TYPE_KIND_MASK;
    // For these two kinds the scope field is the scope that holds them, whereas a namespace's own
    // scope field is its own block.
    if (kind == TYPE_KIND_SCOPED_A || kind == TYPE_KIND_SCOPED_B) t->scope = reinterpret_cast<std::uint32_t>(s);
    if (word) {
        if (t->flags & TYPE_DECLARED_PRIVATE) word->flags |= WORD_PRIVATE;
        if (!current) word->flags |= WORD_HIDDEN;
    }
    return true;
}

bool scope_add_member(std::uint32_t ns, std::uint32_t type, std::uint32_t member)
{
    MemberRecord* m = member_(member);
    bool current = false;
    ScopeBlock* s = target_(ns, &current);
    if (!m || !s || m->owner) return false;
    // Entered without a word, so showing this scope also reaches the type. If the type is already
    // here, scope_add refuses and its entry keeps its word.
    if (type_record(type)) scope_add(s->buckets, type, nullptr, SCOPE_TYPE);
    scope_add(s->buckets, member, m->word, SCOPE_MEMBER);
    m->owner = reinterpret_cast<std::uint32_t>(s);
    if (m->word) {
        if (m->flags & MEMBER_PRIVATE) m->word->flags |= WORD_PRIVATE;
        if (!current) m->word->flags |= WORD_HIDDEN;
    }
    if (!current) m->flags |= MEMBER_HIDDEN;
    return true;
}

bool scope_remove_member(std::uint32_t member)
{
    MemberRecord* m = member_(member);
    if (!m || !m->owner) return false;
    bool found = scope_remove(scope_of_(m->owner)->buckets, member);
    // Cleared even when no entry was found, so that scope_add_member accepts the member again.
    m->owner = 0;
    return found;
}

bool scope_remove_type(std::uint32_t type)
{
    TypeRecord* t = type_record(type);
    if (!t) return false;
    // Runs before the owner test, so the members leave their scopes even if the type itself is in
    // none. Only entries are freed, so m->next stays readable.
    for (MemberRecord* m = t->own_members; m; m = m->next) scope_remove_member(reinterpret_cast<std::uint32_t>(m));
    if (!t->owner) return false;
    bool found = scope_remove(scope_of_(t->owner)->buckets, type);
    t->owner = 0;
    t->flags &= ~TYPE_SCOPED;
    return found;
}

void scope_show(ScopeBlock* scope)
{
    each_entry_(scope, [scope](ScopeEntry* e) { show_entry_(scope, e, false); });
}

int scope_show_one(ScopeBlock* scope, std::uint32_t key)
{
    ScopeEntry* e = scope ? scope_find(scope, key) : nullptr;
    return e ? show_entry_(scope, e, true) : 0;
}

void scope_hide(ScopeBlock* scope)
{
    each_entry_(scope, [](ScopeEntry* e) {
        if (e->word) e->word->flags |= WORD_HIDDEN;
        if (e->kind == SCOPE_TYPE) {
            // A type with TYPE_MEMBER_LIST is left visible; its members are hidden through their
            // own entries.
            if (TypeRecord* t = type_record(e->key); t && !(t->flags & TYPE_MEMBER_LIST)) t->flags |= TYPE_HIDDEN;
        } else if (MemberRecord* m = member_(e->key)) {
            m->flags |= MEMBER_HIDDEN;
        }
    });
}

void module_unload(ScopeBlock* scope, const char* module_name)
{
    for (ScopeEntry*& head : scope->buckets) {
        while (ScopeEntry* e = head) {
            if (e->word) e->word->flags |= WORD_HIDDEN;
            // The head moves on before the entry is freed, so the bucket stays a valid list
            // throughout.
            head = e->next;
            mem_free(e);
        }
    }
    // Must come before the scope is freed, since the module handle is stored in it.
    if (scope->module) module_call_exit(scope->module, module_name);
    mem_free(scope);
}

/*
================
module_entry_name

"vynDll" + the module name lower-cased with its first character upper-cased + the suffix.
================
*/
void module_entry_name(const char* module_name, const char* suffix, char* out)
{
    std::strcpy(out, "vynDll");
    // A null name counts as empty, so the loop never indexes it.
    std::size_t n = std::min(std::strlen(module_name ? module_name : ""), kModuleNameMax);
    for (std::size_t i = 0; i < n; ++i) {
        // Through unsigned char, so that bytes from 0x80 up do not become negative.
        int ch = static_cast<unsigned char>(module_name[i]);
        out[6 + i] = static_cast<char>(i == 0 ? rx_char_upper(rx_char_lower(ch)) : rx_char_lower(ch));
    }
    // The loop writes no NUL; this copy ends the string. "myLIB" with "Init" gives
    // "vynDllMylibInit".
    std::strcpy(out + 6 + n, suffix);
}

bool module_call_exit(void* module, const char* module_name)
{
    if (!module) return false;
    char name[MODULE_ENTRY_NAME_MAX];
    module_entry_name(module_name, "Exit", name);
    void* symbol = dlsym(module, name);
    // Called before dlclose, which may unmap the function's code; the handle is closed whether or
    // not the symbol exists.
    if (symbol) reinterpret_cast<void (*)()>(symbol)();
    dlclose(module);
    return symbol != nullptr;
}

}  // namespace vyn
