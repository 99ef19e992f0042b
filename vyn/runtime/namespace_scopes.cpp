#include "vyn/runtime/namespace_scopes.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/support/rx_text.h"

namespace vyn {

namespace {

constexpr std::size_t kModuleNameMax = 245;

ScopeEntry*& bucket_(ScopeEntry** buckets, std::uint32_t key) { return buckets[(key >> 3) & 0xFF]; }

template <class F>
void each_entry_(ScopeBlock* scope, F f)
{
    for (ScopeEntry* b : scope->buckets)
        for (ScopeEntry* e = b; e; e = e->next) f(e);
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
    for (ScopeEntry* e = head; e; e = e->next)
        if (e->key == key) return false;
    ScopeEntry* e = static_cast<ScopeEntry*>(mem_alloc_chk(sizeof(ScopeEntry)));
    *e = {head, kind, key, word};
    head = e;
    return true;
}

bool scope_remove(ScopeEntry** buckets, std::uint32_t key)
{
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

void scope_show_words(ScopeBlock* scope)
{
    each_entry_(scope, [](ScopeEntry* e) {
        if (e->word && !(e->word->flags & WORD_PRIVATE)) e->word->flags &= ~WORD_HIDDEN;
    });
}

void scope_hide_words(ScopeBlock* scope)
{
    each_entry_(scope, [](ScopeEntry* e) {
        if (e->word) e->word->flags |= WORD_HIDDEN;
    });
}

void module_unload(ScopeBlock* scope, const char* module_name)
{
    for (ScopeEntry*& head : scope->buckets) {
        while (ScopeEntry* e = head) {
            if (e->word) e->word->flags |= WORD_HIDDEN;
            head = e->next;
            mem_free(e);
        }
    }
    if (scope->module) module_call_exit(scope->module, module_name);
    mem_free(scope);
}

/*
================
module_call_exit

"vynDll" + the module name lower-cased with its first character upper-cased + "Exit".
================
*/
bool module_call_exit(void* module, const char* module_name)
{
    if (!module) return false;
    char name[6 + kModuleNameMax + 5] = "vynDll";
    std::size_t n = std::min(std::strlen(module_name ? module_name : ""), kModuleNameMax);
    for (std::size_t i = 0; i < n; ++i) {
        int ch = static_cast<unsigned char>(module_name[i]);
        name[6 + i] = static_cast<char>(i == 0 ? rx_char_upper(rx_char_lower(ch)) : rx_char_lower(ch));
    }
    std::strcpy(name + 6 + n, "Exit");
    void* symbol = dlsym(module, name);
    if (symbol) reinterpret_cast<void (*)()>(symbol)();
    dlclose(module);
    return symbol != nullptr;
}

}  // namespace vyn
