/*
 * Keeps three chained hash tables: interned names, directives, and source positions noted by
 * string address. Interning hashes the characters, searches one bucket and adds a record on a
 * miss, so equal names share one address while the table stands, and that address is the name's
 * identity. Two shortcuts avoid the hashing: slots for words of up to eight characters, and the
 * last name recognised as interned. Both must lapse when the names go, which is why names_init and
 * names_forget clear the slots and set the names pool anew.
 */
#include "vyn/runtime/name_tables.h"

#include <cstring>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_chars.h"
#include "vyn/runtime/name_hash.h"
#include "vyn/runtime/name_records.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"

namespace {
constexpr std::uint32_t kNoNamesPool = 0xFFFFFFFFu;
}  // namespace

// Equals vyn_name_records.pool while the names stand, and kNoNamesPool before names_init and after
// names_forget.
std::uint32_t vyn_names_pool_live = kNoNamesPool;

namespace vyn {

NameBuckets vyn_name_buckets{nullptr, 0};
NameRecords vyn_name_records{0, 0};
const NameHashTable vyn_name_hash_table{};

namespace {

// Bucket counts must be powers of two, because a bucket is chosen by masking with count - 1;
// doubling keeps this true.
constexpr std::uint32_t kNameBuckets = 4096;   // to start with: they double as names come
constexpr std::uint32_t kDirectiveBuckets = 16;
constexpr std::uint32_t kPositionBuckets = 1024;

DirectiveEntry** g_directives = nullptr;
PositionEntry**  g_positions = nullptr;
int              g_positions_pool = 0;

// Names of up to eight characters by their bytes: the record interned for the name that last used
// each slot, so a short word met again is found without hashing. A record stays where it is while
// the table stands (names are never taken out one by one): the slots go with the table.
constexpr std::uint32_t kShortNameMax = 8;
constexpr std::uint32_t kShortNameBits = 9;
struct ShortKey {
    // The length is part of the key because the zeros past the end would otherwise make a name
    // equal to the same name followed by NUL characters.
    std::uint32_t low, high, length;   // the characters, little-endian, the bytes past them zero
    bool operator==(const ShortKey&) const = default;
};
struct ShortName {
    ShortKey      key;
    InternedName* record;   // none: a free slot
};
// There are 512 slots with one name each. Two words that meet in a slot replace each other there,
// which costs a hash lookup but loses nothing, as the records stay in the table.
ShortName g_short_names[1u << kShortNameBits];

void short_names_clear_() { std::memset(g_short_names, 0, sizeof g_short_names); }

ShortName& short_slot_(const ShortKey& key)
{
    // Takes the top 9 bits of the product, where multiplication has mixed in the lower bits; the
    // shift by 23 gives an index of 0 to 511.
    std::uint32_t mix = (key.low ^ (key.high * 0x85EBCA6Bu) ^ key.length) * 0x9E3779B1u;
    return g_short_names[mix >> (32 - kShortNameBits)];
}

// A negative length means that the name runs up to its NUL.
int length_of_(const char* name, int length)
{
    return length < 0 ? static_cast<int>(std::strlen(name)) : length;
}

bool same_(const char* a, std::uint32_t a_len, const char* b, std::uint32_t b_len)
{
    return a_len == b_len && name_chars_equal(a, b, a_len);
}

template <class T>
T** buckets_(std::uint32_t n)
{
    return static_cast<T**>(mem_alloc_zero(n * sizeof(T*)));
}

std::uint32_t& stored_hash_(InternedName* e) { return name_hash_cell(e->chars, e->length); }

int pool_of_kind_global_()
{
    int pool = pool_new(POOL_GLOBAL);
    if (pool < 0) vyn_no_memory();
    return pool;
}

}  // namespace

/*
================
name_hash
================
*/
std::uint32_t name_hash(const char* name, int length)
{
    return name_hash_of(name, static_cast<std::uint32_t>(length_of_(name, length)));
}

/*
================
Interned names
================
*/
void names_init()
{
    // heads alone tells whether the table stands, so a second call changes nothing.
    if (vyn_name_buckets.heads) return;
    vyn_name_buckets.heads = buckets_<InternedName>(kNameBuckets);
    short_names_clear_();
    vyn_name_buckets.count = kNameBuckets;
    vyn_name_records.count = 0;
    vyn_name_records.pool = pool_of_kind_global_();
    vyn_names_pool_live = static_cast<std::uint32_t>(vyn_name_records.pool);
    set_names_pool(vyn_name_records.pool);
}

void names_free()
{
    if (!vyn_name_buckets.heads) return;
    mem_free(vyn_name_buckets.heads);
    // The records go with their pool in one step, so no chain is walked. Any name pointer still
    // held is dead after this.
    pool_delete(vyn_name_records.pool, 0, 0);
    names_forget();
}

// Frees nothing itself; names_free calls it after giving the memory back. The count and pool keep
// their old values until names_init sets them, so other code has to test heads before using them.
void names_forget()
{
    vyn_name_buckets.heads = nullptr;
    short_names_clear_();
    vyn_names_pool_live = kNoNamesPool;
    set_names_pool(-1);
}

// Twice the buckets once the names exceed twice their count; the records stay where they are (a
// name's identity is its address). Without memory the table keeps its size.
void names_grow()
{
    std::uint32_t count = vyn_name_buckets.count * 2;
    InternedName** grown = buckets_<InternedName>(count);
    if (!grown) return;
    for (std::uint32_t b = 0; b < vyn_name_buckets.count; ++b)
        for (InternedName* e = vyn_name_buckets.heads[b]; e;) {
            InternedName* next = e->next;
            // The hash stored with each record spares reading its characters again. Going from
            // 4096 to 8192 buckets, hash 0x1005 moves from bucket 5 to bucket 4101, while hash
            // 0x0005 stays in 5.
            InternedName** head = &grown[stored_hash_(e) & (count - 1)];
            e->next = *head;
            *head = e;
            e = next;
        }
    mem_free(vyn_name_buckets.heads);
    vyn_name_buckets.heads = grown;
    vyn_name_buckets.count = count;
}

bool name_is_interned(const char* chars)
{
    // A name found interned under a heap stamp is one still while the stamp stands (setting the
    // names pool moves it on): a loop's literal is looked up once.
    LastName& last = vyn_last_name;
    if (reinterpret_cast<std::uint32_t>(chars) == last.chars && vyn_heap_stamp == last.stamp && vyn_name_buckets.heads) return true;
    // The characters start 8 bytes into a record, after its link and length. Whether the address
    // is an interned name is decided by the pool the record lies in, not by comparing text.
    std::uint32_t record = reinterpret_cast<std::uint32_t>(chars) - 8;
    if (!vyn_name_buckets.heads || obj_pool_id(record) != static_cast<std::uint32_t>(vyn_name_records.pool)) return false;
    last = {reinterpret_cast<std::uint32_t>(chars), vyn_heap_stamp, static_cast<std::uint32_t>(std::strlen(chars))};
    return true;
}


namespace {

[[gnu::always_inline]] inline InternedName* intern_(const char* name, std::uint32_t n, std::uint32_t hash)
{
    // Must come before the bucket is picked: until then there are no heads and the count is 0,
    // which makes no usable mask.
    if (!vyn_name_buckets.heads) names_init();
    InternedName** head = &vyn_name_buckets.heads[hash & (vyn_name_buckets.count - 1)];
    if (InternedName* e = name_find_in_(*head, name, n, hash)) return e;
    // Adding the record may double the table and free the old heads, so head must not be used
    // after this call; the record itself does not move.
    return name_record_new(name, n, hash, head);
}

[[gnu::always_inline]] inline InternedName* intern_(const char* name, std::uint32_t n)
{
    return intern_(name, n, name_hash_of(name, n));
}

}  // namespace

// The caller must know that the name is missing: nothing is searched when the table stands, and a
// second record for the same characters would break identity by address. Without a table, intern_
// creates it first.
const char* name_intern_missing_(const char* chars, std::uint32_t n, std::uint32_t hash)
{
    if (!vyn_name_buckets.heads) return intern_(chars, n, hash)->chars;
    return name_missing_new(chars, n, hash);
}

InternedName* name_intern_record(const char* name, int length)
{
    // An interned pointer leads straight to its record. The length then plays no part, so the name
    // stands for its whole text; name_intern_copy is the one that takes a part of an interned
    // name.
    if (name_is_interned(name)) return reinterpret_cast<InternedName*>(const_cast<char*>(name) - 8);
    return intern_(name, static_cast<std::uint32_t>(length_of_(name, length)));
}

const char* name_intern_copy(const char* chars, int length)
{
    return intern_(chars, static_cast<std::uint32_t>(length_of_(chars, length)))->chars;
}

namespace {

// A short word missing from its slot: interned, then the slot's.
[[gnu::noinline]] const char* short_name_fill_(ShortName& slot, const ShortKey& key, const char* chars)
{
    InternedName* e = intern_(chars, key.length);
    slot = {key, e};
    return e->chars;
}

}  // namespace

const char* name_intern_word(const char* chars, int length)
{
    // Masks that keep the first n bytes of the two words. For "if", n is 2 and low becomes 0x6669,
    // whatever follows in memory, and high becomes 0.
    static constexpr std::uint32_t kLow[kShortNameMax + 1] = {0, 0xFF, 0xFFFF, 0xFFFFFF, ~0u, ~0u, ~0u, ~0u, ~0u};
    static constexpr std::uint32_t kHigh[kShortNameMax + 1] = {0, 0, 0, 0, 0, 0xFF, 0xFFFF, 0xFFFFFF, ~0u};
    std::uint32_t n = static_cast<std::uint32_t>(length);
    // A negative length turns into a huge unsigned number, so it also goes to name_intern_copy,
    // which measures the text.
    if (n > kShortNameMax || !vyn_name_buckets.heads) return name_intern_copy(chars, length);
    std::uint32_t low, high;
    // Eight bytes are read whatever the length, so that many must be readable at chars even for a
    // shorter word.
    std::memcpy(&low, chars, 4);
    std::memcpy(&high, chars + 4, 4);
    ShortKey key{low & kLow[n], high & kHigh[n], n};
    ShortName& slot = short_slot_(key);
    // The record has to be tested too: a cleared slot holds the same key as the empty name, all
    // zeros.
    if (slot.record && slot.key == key) return slot.record->chars;
    return short_name_fill_(slot, key, chars);
}

const char* name_find_copy(const char* chars, std::uint32_t length)
{
    // Only looks: a missing table gives none and is not created.
    if (!vyn_name_buckets.heads) return nullptr;
    return name_find_text(chars, length, name_hash_of(chars, length));
}

const char* name_intern(const char* name, int length)
{
    return name_intern_record(name, length)->chars;
}

/*
================
Directives
================
*/
void directive_table_new()
{
    if (!g_directives) g_directives = buckets_<DirectiveEntry>(kDirectiveBuckets);
}

void directive_table_forget() { g_directives = nullptr; }

void directive_table_free()
{
    if (!g_directives) return;
    for (std::uint32_t b = 0; b < kDirectiveBuckets; ++b)
        for (DirectiveEntry* e = g_directives[b]; e;) {
            DirectiveEntry* next = e->next;
            mem_free(e);
            e = next;
        }
    mem_free(g_directives);
    g_directives = nullptr;
}

void directive_add(const char* name, int value)
{
    directive_table_new();
    std::uint32_t n = static_cast<std::uint32_t>(std::strlen(name));
    // 12 bytes for the link, value and length, then the characters and their NUL.
    DirectiveEntry* e = static_cast<DirectiveEntry*>(mem_alloc_chk(12 + n + 1));
    e->value = value;
    e->length = n;
    std::memcpy(e->name, name, n + 1);
    // Duplicates are not looked for. The newest entry goes first in its bucket, so directive_find
    // returns it rather than an older one of the same name.
    DirectiveEntry** head = &g_directives[name_hash(name, static_cast<int>(n)) & (kDirectiveBuckets - 1)];
    e->next = *head;
    *head = e;
}

void directives_add_standard()
{
    static const char* const kNames[] = {"if",      "elif",   "else",   "endif", "ifdef",  "ifndef",
                                         "define",  "macro",  "pragma", "include", "import", "hide",
                                         "unhide",  "undef",  "option", "error", "debug"};
    // Values follow the order of the list, from 160 for "if" to 176 for "debug"; a name put in the
    // middle would shift those after it.
    int value = 160;
    for (const char* name : kNames) directive_add(name, value++);
}

DirectiveEntry* directive_find(const char* name, int length)
{
    if (!g_directives) return nullptr;
    std::uint32_t n = static_cast<std::uint32_t>(length_of_(name, length));
    for (DirectiveEntry* e = g_directives[name_hash(name, static_cast<int>(n)) & (kDirectiveBuckets - 1)]; e; e = e->next)
        if (same_(e->name, e->length, name, n)) return e;
    return nullptr;
}

/*
================
String positions
================
*/
void positions_init()
{
    if (g_positions) return;
    g_positions = buckets_<PositionEntry>(kPositionBuckets);
    g_positions_pool = pool_of_kind_global_();
}

void positions_free()
{
    if (!g_positions) return;
    pool_delete(g_positions_pool, 0, 0);
    mem_free(g_positions);
    g_positions = nullptr;
}

void position_note(std::uint32_t address)
{
    positions_init();
    // The first note of an address wins; noting it again leaves its position unchanged.
    if (position_find(address)) return;
    std::uint32_t p = pool_alloc(g_positions_pool, sizeof(PositionEntry), false);
    if (!p) vyn_no_memory();
    PositionEntry* e = reinterpret_cast<PositionEntry*>(p);
    bool debug = (machine().flags & MACHINE_DEBUG) && !machine().builtin_text;
    // Outside debug mode, or within built-in text, the entry is still made with position 0, so
    // position_find can tell a noted address from an unknown one.
    e->position = debug ? compiler_services().position_record() : 0;
    e->address = address;
    // The low four bits are dropped, so addresses within the same 16 bytes share a bucket: 0x12340
    // gives 0x1234, masked to 0x234. position_find must use the same formula.
    PositionEntry** head = &g_positions[(address >> 4) & (kPositionBuckets - 1)];
    e->next = *head;
    *head = e;
}

PositionEntry* position_find(std::uint32_t address)
{
    if (!g_positions) return nullptr;
    for (PositionEntry* e = g_positions[(address >> 4) & (kPositionBuckets - 1)]; e; e = e->next)
        if (e->address == address) return e;
    return nullptr;
}

}  // namespace vyn
