// Namespace scopes: which records a namespace owns, and the dynamic module it came from.
#pragma once

#include <cstdint>

#include "vyn/runtime/dictionary.h"

namespace vyn {

// A scope entry, a 16-byte block of pool 0 in its scope's bucket (key >> 3) & 0xFF.
struct ScopeEntry {
    ScopeEntry*   next;
    std::uint32_t kind;   // SCOPE_TYPE or SCOPE_MEMBER
    std::uint32_t key;    // the record's address
    WordRecord*   word;   // the word that names the record, or none
};
enum : std::uint32_t { SCOPE_TYPE = 1, SCOPE_MEMBER = 2 };

// The 1064-byte scope block of a namespace (zeroed at creation).
struct ScopeBlock {
    std::uint32_t reserved0[2];
    const char*   name;
    std::uint32_t flags;        // SCOPE_IMPORTED
    std::uint32_t owner;        // owner record
    Vocabulary*   vocabulary;   // made for the namespace
    void*         module;       // its dynamic module's handle, or none
    std::uint32_t reserved1[3];
    ScopeEntry*   buckets[256];
};
static_assert(sizeof(ScopeBlock) == 1064);
enum : std::uint32_t { SCOPE_IMPORTED = 0x1 };

ScopeBlock* scope_block_new(const char* name, std::uint32_t owner, Vocabulary* vocabulary);
bool        scope_add(ScopeEntry** buckets, std::uint32_t key, WordRecord* word, std::uint32_t kind);
bool        scope_remove(ScopeEntry** buckets, std::uint32_t key);
bool        scope_contains(const ScopeBlock* scope, std::uint32_t key);
ScopeEntry* scope_find(const ScopeBlock* scope, std::uint32_t key);

// The scope block of a namespace record; a record that is not a namespace yet becomes one (kind
// 245) with a vocabulary of its own. None below 0x100000.
ScopeBlock* namespace_scope_get(std::uint32_t record);

// Records entering and leaving scopes. ns is a namespace record, or 0 for the compiler's current
// namespace; words of a scope that is not the current one are hidden as they are added. Each
// add answers whether an entry was made.
bool scope_add_type(std::uint32_t ns, std::uint32_t type, WordRecord* word);
bool scope_add_member(std::uint32_t ns, std::uint32_t type, std::uint32_t member);
bool scope_remove_member(std::uint32_t member);
bool scope_remove_type(std::uint32_t type);   // with the entries of its own members

// Showing clears the hidden flags of the scope's words (private ones stay hidden), types (unless
// the type itself is private) with their members, and members (unless private); hiding sets them.
void scope_show(ScopeBlock* scope);
int  scope_show_one(ScopeBlock* scope, std::uint32_t key);   // 1 shown; 0 not there or a private type
void scope_hide(ScopeBlock* scope);

// Unloading a module: its words stay in the dictionary, hidden; its exit function is called.
void module_unload(ScopeBlock* scope, const char* module_name);
bool module_call_exit(void* module, const char* module_name);   // true when it had an exit function
// A module's entry name: "vynDll" + the name with its first letter upper-cased and the rest
// lower-cased (at most 245 characters of it) + the suffix ("Init", "Exit").
enum { MODULE_ENTRY_NAME_MAX = 6 + 245 + 8 };
void module_entry_name(const char* module_name, const char* suffix, char* out);

}  // namespace vyn
