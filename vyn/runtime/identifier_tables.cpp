/*
 * Keeps the compiler's identifier records in hash tables keyed by the address of the name, so
 * equal names must share one pointer. ident_new puts records into the top table of a stack, at the
 * head of their chain, so that a newer definition is met before an older one. A search tries the
 * local table, then the top one, and filters by kind, level, visibility and namespace rank,
 * steered by the shared context. A generation number lets a caller skip repeating a search for a
 * missing name. At a block's end the context's level drops first, then reports run, then records
 * are removed.
 */
#include "vyn/runtime/identifier_tables.h"

#include <cstring>
#include <initializer_list>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/message_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/namespace_scopes.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_conversions.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

IdentContext g_context;
IdentTable*  g_current = nullptr;
IdentTable*  g_local = nullptr;
IdentTable*  g_forward = nullptr;
// Raised whenever a table gains a record or the searched tables may change. Unlinking leaves it
// alone: taking a record out cannot make a missing name appear.
std::uint32_t g_generation = 1;
// The last name a noting lookup found in neither table, and the generation it was missing at.
const char*   g_missing_name = nullptr;
std::uint32_t g_missing_at = 0;

void changed_()
{
    // 0 is skipped on wrap-around because ident_missing_at answers 0 for no note, and no real
    // generation may equal that.
    if (++g_generation == 0) g_generation = 1;
}

constexpr std::uint32_t kForwardBuckets = 16;

IdentTable* table_new_(std::uint32_t size)
{
    // Rounded up to a power of two, since bucket_ masks instead of dividing: 100 gives 128, 0
    // gives 1, and the size stops at 65536.
    std::uint32_t n = 1;
    while (n < size && n < 0x10000) n <<= 1;
    auto* t = static_cast<IdentTable*>(mem_alloc_zero(sizeof(IdentTable)));
    t->size = n;
    t->buckets = static_cast<IdentRecord**>(mem_alloc_zero(n * sizeof(IdentRecord*)));
    return t;
}

IdentRecord** bucket_(IdentTable* t, const char* name)
{
    // The low four address bits are dropped first. With 256 buckets a name at 0x51230 goes to
    // bucket 0x23.
    return &t->buckets[(reinterpret_cast<std::uint32_t>(name) >> 4) & (t->size - 1)];
}

// Each old chain is moved in its order to the tails of the new ones: records of one name, which
// share a chain, keep their order. Without memory for the new array the table stays as it is.
void grow_(IdentTable* t)
{
    std::uint32_t n = t->size * 2;
    auto* buckets = static_cast<IdentRecord**>(mem_alloc_zero(n * sizeof(IdentRecord*)));
    if (!buckets) return;
    auto* tails = static_cast<IdentRecord***>(mem_alloc_zero(n * sizeof(IdentRecord**)));
    if (!tails) {
        mem_free(buckets);
        return;
    }
    for (std::uint32_t i = 0; i < n; ++i) tails[i] = &buckets[i];
    for (std::uint32_t b = 0; b < t->size; ++b)
        for (IdentRecord* r = t->buckets[b]; r;) {
            IdentRecord* next = r->next;
            // One more hash bit counts now, so the records of old bucket b go to b or b + t->size:
            // from 256 buckets, 5 splits into 5 and 261.
            std::uint32_t i = (reinterpret_cast<std::uint32_t>(r->name) >> 4) & (n - 1);
            r->next = nullptr;
            *tails[i] = r;
            tails[i] = &r->next;
            r = next;
        }
    mem_free(tails);
    mem_free(t->buckets);
    t->buckets = buckets;
    t->size = n;
}

// At the head of its name's chain.
void link_(IdentTable* t, IdentRecord* r)
{
    changed_();
    // Growth starts above two records a bucket: a table of 256 doubles when its 513th record
    // arrives. The bucket is looked up only afterwards, because growing replaces the array and the
    // mask.
    if (++t->count > 2 * t->size && t->size < 0x100000) grow_(t);
    IdentRecord** b = bucket_(t, r->name);
    r->next = *b;
    *b = r;
}

std::uint32_t stored_kind_(std::uint32_t kind)
{
    if (kind > 255) return IDENT_KIND_OPERATOR;
    if (kind == IDENT_KIND_ANY || kind == IDENT_KIND_VARIABLE) return IDENT_KIND_VARIABLE_B;
    return kind;
}

bool variable_(std::uint32_t kind) { return kind == IDENT_KIND_VARIABLE || kind == IDENT_KIND_VARIABLE_B; }

[[gnu::noinline]] bool kind_matches_other_(const IdentRecord* r, std::uint32_t kind, std::uint32_t flags)
{
    if ((flags & IDENT_UNKNOWN_WORD) || flags == LOOKUP_VARIABLES) return variable_(kind) && variable_(r->kind);
    return r->kind == IDENT_KIND_231 && (flags & IDENT_PUBLIC) && (r->flags & IDENT_PUBLIC);
}

inline bool kind_matches_(const IdentRecord* r, std::uint32_t kind, std::uint32_t flags)
{
    return kind == IDENT_KIND_ANY || r->kind == kind || kind_matches_other_(r, kind, flags);
}

bool related_(std::uint32_t a, std::uint32_t b) { return a && b && types_related(a, b); }

std::uint32_t compiling_class_()
{
    const IdentContext& c = g_context;
    if (c.current_class) return c.current_class;
    return c.namespace_class ? c.namespace_class : c.function_class;
}

enum Visibility { HIDDEN_, VISIBLE_, CHECKED_ };   // CHECKED_: found visible by a class relation

[[gnu::always_inline]] inline Visibility visible_(const IdentRecord* r, std::uint32_t flags, bool member_access)
{
    const IdentContext& c = g_context;
    std::uint32_t cls = ident_class(r);
    if (member_access) {
        if (r->flags & IDENT_EVERYWHERE) return VISIBLE_;
        std::uint32_t of = cls;
        if (r->kind == IDENT_KIND_241 && type_kind(type_record(c.access_class)) == KIND_ENUM) of = r->data;
        return related_(of, c.access_class) ? CHECKED_ : HIDDEN_;
    }
    // Block ends leave private records linked, so they have to be refused here unless they have
    // members.
    if ((r->flags & IDENT_PRIVATE) && !(r->flags & IDENT_HAS_MEMBERS)) return HIDDEN_;
    switch (r->kind) {
    case IDENT_KIND_VARIABLE_B: case IDENT_KIND_OWNED_A: case IDENT_KIND_OWNED_B:
        return VISIBLE_;
    case IDENT_KIND_228:
        // A method's name is its class's member; other function names are global.
        if (!(r->flags & IDENT_CLASS_MEMBER) || !cls) return VISIBLE_;
        break;
    default: break;
    }
    // A non-public member is open only to code compiled in a related class, unless the caller's
    // flags ask for class members.
    if ((r->flags & IDENT_CLASS_MEMBER) && !(flags & IDENT_CLASS_MEMBER) && !(r->flags & IDENT_PUBLIC))
        return related_(cls, compiling_class_()) ? CHECKED_ : HIDDEN_;
    return VISIBLE_;
}

// A record that fails the member-access check but may still serve: a named member or a mangled name.
bool fallback_(const IdentRecord* r)
{
    return ((r->flags & 0xC000) == 0xC000 && r->owner) || r->name[0] == '$' || r->name[0] == '%';
}

void free_value_(IdentRecord* r)
{
    // Values up to 0x100000 are not taken for heap blocks. Clearing the field keeps a second call
    // from freeing the block again.
    if (r->value > 0x100000) mem_free(reinterpret_cast<void*>(r->value));
    r->value = 0;
}

bool unlink_(IdentTable* t, IdentRecord* r)
{
    for (IdentRecord** p = bucket_(t, r->name); *p; p = &(*p)->next)
        if (*p == r) {
            *p = r->next;
            r->next = nullptr;
            --t->count;
            return true;
        }
    return false;
}

template <class Each>
void block_records_(BlockNames block, Each each)
{
    if (!g_current) return;
    for (int i = 0; i < block.count; ++i) {
        const char* name = block.names[i];
        if (!name) continue;
        for (IdentRecord* r = *bucket_(g_current, name); r;) {
            IdentRecord* next = r->next;
            // Only deeper levels belong to the ended block: with the context at level 1, a record
            // of level 2 is taken and one of level 1 stays.
            if (r->name == name && r->level > g_context.level) each(r);
            r = next;
        }
    }
}

// Takes the block's non-private records out of the current table. Marking puts them all on the
// side list; otherwise a low flag byte below 64 sends them there and a higher one frees them. Each
// goes to the list's head, in reverse order of the walk, and is the caller's from then on.
void block_end_(IdentRecord** side_list, BlockNames block, bool mark)
{
    block_records_(block, [&](IdentRecord* r) {
        if (r->flags & IDENT_PRIVATE) return;
        unlink_(g_current, r);
        if (mark) r->flags |= IDENT_REMOVED;
        if (mark || (r->flags & 0xFF) < 64) {
            r->next = *side_list;
            *side_list = r;
        } else {
            ident_free(r);
        }
    });
}

void report_(std::uint32_t function, BlockNames block, const char* title, std::uint32_t want, std::uint32_t mask)
{
    int n = 0;
    block_records_(block, [&](IdentRecord* r) {
        // Both callers have the reported bit in the mask but not in the wanted value, so a name
        // listed twice in the block prints once.
        if ((r->flags & mask) != want) return;
        if (!n++) {
            conversions_install();
            if (function) sys_printf("%s in function '%M':", title, function);
            else sys_printf("%s:", title);
        }
        sys_printf("\n  %s", r->name);
        r->flags |= IDENT_REPORTED;
    });
    if (n) sys_printf("\n");
}

}  // namespace

IdentContext& ident_context() { return g_context; }

std::uint32_t ident_generation() { return g_generation; }

std::uint32_t ident_missing_at(const char* name)
{
    return name == g_missing_name && g_missing_at == g_generation ? g_missing_at : 0;
}

IdentTable* ident_table_push(std::uint32_t size)
{
    IdentTable* t = table_new_(size);
    t->outer = g_current;
    g_current = t;
    changed_();
    return t;
}

IdentTable* ident_table_first(std::uint32_t size) { return g_current ? g_current : ident_table_push(size); }
IdentTable* ident_table_current() { return g_current; }
IdentTable* ident_table_local() { return g_local; }

void set_ident_table_local(IdentTable* table)
{
    if (table != g_local) changed_();
    g_local = table;
}

IdentTable* ident_table_pop()
{
    // The popped table keeps its records and passes to the caller; nothing is freed here. The
    // answer is null when the stack is empty.
    IdentTable* t = g_current;
    if (t) g_current = t->outer;
    changed_();
    return t;
}

void ident_tables_reset()
{
    changed_();
    g_current = g_local = g_forward = nullptr;
    directive_table_forget();
}

IdentRecord* ident_new(std::uint32_t kind, const char* name, std::uint32_t flags)
{
    IdentTable* t = ident_table_first(256);
    auto* r = static_cast<IdentRecord*>(mem_alloc_chk(sizeof(IdentRecord)));
    IdentRecord made{};
    made.kind = static_cast<std::uint8_t>(stored_kind_(kind));
    made.name = name;
    made.level = static_cast<std::uint8_t>(g_context.level);
    made.flags = (flags & IDENT_CALLER_BITS) | (g_context.built_in ? std::uint32_t(IDENT_BUILT_IN) : 0u);
    made.position = compiler_services().position_record();
    *r = made;
    link_(t, r);
    return r;
}

namespace {

// The lookup of ident_lookup, inlined into each of its callers in this file. named (when given)
// is set when the table holds a record of the name.
[[gnu::always_inline]] inline IdentRecord* lookup_(IdentTable* table, const char* name, std::uint32_t kind, std::uint32_t flags,
                                                   bool* named = nullptr)
{
    // The member-access and outer-only requests serve one lookup. They are read and cleared before
    // the null checks, so a search without a table uses them up too and cannot pass them on to the
    // next.
    IdentContext& c = g_context;
    bool member_access = c.member_access;
    bool outer_only = c.outer_only;
    c.member_access = c.outer_only = false;
    if (!table || !name) return nullptr;
    if (kind > 255) kind = IDENT_KIND_OPERATOR;
    IdentRecord* fallback = nullptr;
    IdentRecord* candidate = nullptr;
    IdentRecord* best = nullptr;   // the lowest rank above 0 so far
    int          best_rank = 0;
    for (IdentRecord* r = *bucket_(table, name); r; r = r->next) {
        if (r->name != name) continue;
        // Set before the filters: a record refused now may suit another kind or other flags, so
        // its name must not be noted as missing.
        if (named) *named = true;
        if (!kind_matches_(r, kind, flags)) continue;
        if ((flags & LOOKUP_SAME_LEVEL) && r->level != c.level) continue;
        if (outer_only && r->owner) continue;
        Visibility v = visible_(r, flags, member_access);
        if (v == HIDDEN_) {
            if (member_access && !fallback && fallback_(r)) fallback = r;
            continue;
        }
        if ((r->flags & IDENT_FORWARD) && !(flags & IDENT_FORWARD) && !c.admit_forward) continue;
        if ((r->flags & IDENT_REMOVED) && !(flags & IDENT_REMOVED)) continue;
        if ((c.access_modes & 0x20) && r->kind == IDENT_KIND_CLASS && r->owner != c.open_namespace) continue;
        // A hidden type still passes when the context or the flags admit it, when a class relation
        // made it visible, or when the open namespace owns it.
        if ((r->flags & IDENT_HIDDEN_TYPE) && !c.ignore_hidden && !(flags & IDENT_HIDDEN_TYPE) && v != CHECKED_ &&
            r->owner != c.open_namespace)
            continue;
        // Rank 0 wins at once if the definition test below passes, and a negative rank refuses the
        // record. Otherwise the lowest wins, the first met on a tie: ranks 3, 1, 1 give the second
        // record.
        int rank = c.namespace_rank ? c.namespace_rank(r) : 0;
        if (rank < 0) continue;
        if (!(flags & IDENT_DEFINITION) || (r->flags & IDENT_DEFINITION)) {
            if (rank == 0) return r;
            if (!best || rank < best_rank) {
                best = r;
                best_rank = rank;
            }
            continue;
        }
        // A definition was asked for and this record is none: the first such record serves if no
        // definition turns up.
        if (!candidate) candidate = r;
    }
    if (best) return best;
    return candidate ? candidate : fallback;
}

}  // namespace

/*
================
ident_lookup
================
*/
IdentRecord* ident_lookup(IdentTable* table, const char* name, std::uint32_t kind, std::uint32_t flags)
{
    return lookup_(table, name, kind, flags);
}

namespace {

// ident_find; named as lookup_'s, for the tables searched.
[[gnu::always_inline]] inline IdentRecord* find_(const char* name, std::uint32_t kind, std::uint32_t flags, bool* named)
{
    IdentContext& c = g_context;
    if (!c.member_access && g_local) {
        // The first lookup clears outer_only, so it is saved and put back for the second one.
        bool outer_only = c.outer_only;
        if (IdentRecord* r = named ? lookup_(g_local, name, kind, flags, named) : ident_lookup(g_local, name, kind, flags))
            return r;
        c.outer_only = outer_only;
    }
    return lookup_(g_current, name, kind, flags, named);
}

}  // namespace

IdentRecord* ident_find(const char* name, std::uint32_t kind, std::uint32_t flags)
{
    return find_(name, kind, flags, nullptr);
}

IdentRecord* ident_find_noting(const char* name, std::uint32_t kind, std::uint32_t flags)
{
    if (!g_current) return nullptr;
    // A member lookup leaves the local table unsearched.
    bool both = !g_context.member_access || !g_local;
    bool named = false;
    IdentRecord* r = find_(name, kind, flags, &named);
    // A table left unsearched may still hold the name, so such a miss proves nothing and is not
    // noted. both is worked out before the search because the search clears member_access.
    if (!r && !named && both && name) {
        g_missing_name = name;
        g_missing_at = g_generation;
    }
    return r;
}

IdentRecord* ident_find_current(const char* name, std::uint32_t kind, std::uint32_t flags)
{
    return g_current ? ident_find(name, kind, flags) : nullptr;
}

IdentRecord* ident_find_current(const char* name, std::uint32_t kind, std::uint32_t flags, std::uint32_t missing_at)
{
    // missing_at has to come from ident_missing_at for this same name, as names are not compared
    // here. If it is 7 and the generation is still 7, the name cannot have been added and the
    // search is skipped. 0 never matches and so means search.
    if (missing_at != g_generation) return ident_find_current(name, kind, flags);
    // Every search of the current table ends with these cleared.
    if (g_current) g_context.member_access = g_context.outer_only = false;
    return nullptr;
}

IdentRecord* ident_find_or_new(const char* name, std::uint32_t kind, std::uint32_t flags)
{
    if (!(flags & 0x20)) {
        if (IdentRecord* r = ident_find(name, kind, flags)) {
            if (r->kind == IDENT_KIND_OWNED_A || r->kind == IDENT_KIND_OWNED_B) free_value_(r);
            return r;
        }
    }
    return ident_new(kind, name, flags);
}

// Searches the current table only, and tests the kind of the type in a record's data against the
// wanted one. It neither reads nor clears the one-lookup requests.
IdentRecord* ident_find_member(const char* name, std::uint32_t type_kind_wanted)
{
    const IdentContext& c = g_context;
    if (!g_current) return nullptr;
    for (IdentRecord* r = *bucket_(g_current, name); r; r = r->next) {
        if (r->name != name || (r->kind != IDENT_KIND_CLASS && r->kind != IDENT_KIND_METHOD)) continue;
        std::uint32_t kind = type_kind(type_record(r->data));
        bool fits = type_kind_wanted == IDENT_KIND_ANY || kind == type_kind_wanted ||
                    (type_kind_wanted == KIND_CLASS && kind == KIND_TASK);
        if (!fits) continue;
        if (c.open_namespace && r->owner != c.open_namespace) continue;
        if (c.access_class && !related_(ident_class(r), c.access_class)) continue;
        return r;
    }
    return nullptr;
}

bool ident_remove(const char* name, std::uint32_t kind, std::uint32_t flags)
{
    IdentRecord* r = ident_find(name, kind, flags);
    // ident_find may answer a record of the local table. When unlink_ does not find it in the
    // current one, it is neither removed nor freed.
    if (!r || !g_current || !unlink_(g_current, r)) return false;
    ident_free(r);
    return true;
}

bool ident_unlink(IdentRecord* record) { return g_current && record && unlink_(g_current, record); }

void ident_to_front(IdentRecord* record)
{
    if (!g_current || !record || !unlink_(g_current, record)) return;
    // Linking again makes it the newest of its name, so a lookup meets it first.
    link_(g_current, record);
}

// Unlink the record first: this frees it without touching a chain. What it owns goes by kind, then
// ident_freeing is told while the record is still readable, and the memory goes last.
void ident_free(IdentRecord* r)
{
    if (!r) return;
    switch (r->kind) {
    case IDENT_KIND_OWNED_A:
    case IDENT_KIND_OWNED_B:
        free_value_(r);
        break;
    case IDENT_KIND_NAMESPACE:
        if (r->data > 0x100000) module_unload(reinterpret_cast<ScopeBlock*>(r->data), r->name);
        break;
    default:
        if (r->flags & IDENT_OWNS_VALUE) free_value_(r);
        if (r->kind == IDENT_KIND_CLASS && (r->flags & IDENT_CLASS_DATA)) compiler_services().class_data_release(reinterpret_cast<std::uint32_t>(r));
        if (r->flags & IDENT_HAS_MEMBERS) compiler_services().ident_members_release(reinterpret_cast<std::uint32_t>(r));
        break;
    }
    compiler_services().ident_freeing(reinterpret_cast<std::uint32_t>(r));
    mem_free(r);
}

// A nonzero answer stops the walk and gives that record. A callback that frees its record must
// answer 0, and none may add records: growth moves them between buckets, so some could be visited
// twice.
IdentRecord* ident_for_each(int (*callback)(IdentRecord*, void*), void* argument)
{
    if (!g_current) return nullptr;
    for (std::uint32_t b = 0; b < g_current->size; ++b)
        for (IdentRecord* r = g_current->buckets[b]; r;) {
            IdentRecord* next = r->next;
            if (callback(r, argument)) return r;
            r = next;
        }
    return nullptr;
}

std::uint32_t ident_class(const IdentRecord* r)
{
    if (r->kind == IDENT_KIND_CLASS) return r->data;
    return r->owner;
}

void block_end_remove(IdentRecord** side_list, BlockNames block) { block_end_(side_list, block, false); }
void block_end_mark(IdentRecord** side_list, BlockNames block) { block_end_(side_list, block, true); }

void report_unused(std::uint32_t function, BlockNames block)
{
    report_(function, block, "Unused variables", 0, IDENT_PRIVATE | IDENT_NO_VALUE | IDENT_REPORTED);
}

void report_unassigned(std::uint32_t function, BlockNames block)
{
    report_(function, block, "Variables without value", IDENT_NO_VALUE, IDENT_PRIVATE | IDENT_NO_VALUE | IDENT_REPORTED);
}

IdentTable* forward_table() { return g_forward; }

IdentRecord* forward_note(const char* name)
{
    if (!g_forward) g_forward = table_new_(kForwardBuckets);
    IdentRecord* r = ident_lookup(g_forward, name, IDENT_KIND_VARIABLE_B, IDENT_UNKNOWN_WORD);
    if (!r) {
        r = static_cast<IdentRecord*>(mem_alloc_zero(sizeof(IdentRecord)));
        r->kind = IDENT_KIND_VARIABLE_B;
        r->name = name;
        r->flags = IDENT_UNKNOWN_WORD;
        r->level = static_cast<std::uint8_t>(g_context.level);
        link_(g_forward, r);
    }
    // Overwritten at each note, so the record holds the function of the latest one, while its
    // level stays that of the first.
    r->data = compiler_services().current_function();
    return r;
}

void forward_table_clear()
{
    if (!g_forward) return;
    for (std::uint32_t b = 0; b < g_forward->size; ++b)
        for (IdentRecord* r = g_forward->buckets[b]; r;) {
            IdentRecord* next = r->next;
            // Freed directly, without ident_free: forward_note gives these records no value or
            // members to release.
            mem_free(r);
            r = next;
        }
    mem_free(g_forward->buckets);
    mem_free(g_forward);
    g_forward = nullptr;
}

}  // namespace vyn
