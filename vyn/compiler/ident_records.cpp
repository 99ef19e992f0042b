/*
 * Keeps identifier records in a fixed table of linked buckets, hashed and compared by the address
 * of the name, so callers must pass interned names such as literal_intern returns. New records go
 * to the front of their bucket, so lookups and drops meet the newest match first. Records flagged
 * IDENT_HIDDEN_LOOKUP are skipped unless the caller's mask includes that flag.
 */
#include "vyn/compiler/ident_records.h"

#include <cstdint>

#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

// Until the runtime's identifier tables serve the compiler: one table of hashed buckets.
constexpr std::uint32_t kBuckets = 1024;
IdentRecord* g_buckets[kBuckets];

constexpr int kUndef = 223, kUndefId = 225, kOpId = 243, kUnknown = 255;
constexpr int kDefineId = 236, kMacroId = 244;

IdentRecord*& bucket_(const char* name)
{
    // The low four address bits are dropped: 0x12345678 gives 0x1234567, masked to bucket 0x167.
    return g_buckets[(reinterpret_cast<std::uint32_t>(name) >> 4) & (kBuckets - 1)];
}

bool kind_matches_(const IdentRecord* r, int kind)
{
    return kind == IDENT_ANY_KIND || r->kind == kind;
}

}  // namespace

IdentRecord* ident_lookup(const char* name, int kind, std::uint32_t mask)
{
    for (IdentRecord* r = bucket_(name); r; r = r->next) {
        if (r->name != name || !kind_matches_(r, kind)) continue;
        if ((r->flags & IDENT_HIDDEN_LOOKUP) && !(mask & IDENT_HIDDEN_LOOKUP)) continue;
        return r;
    }
    return nullptr;
}

IdentRecord* ident_make(const char* name, int kind, std::uint32_t flags)
{
    auto* r = static_cast<IdentRecord*>(mem_alloc_zero(sizeof(IdentRecord)));
    // The kind is stored in one byte, so 300 becomes kOpId; 255 and 223 both become kUndefId.
    if (kind > 255) kind = kOpId;
    if (kind == kUnknown || kind == kUndef) kind = kUndefId;
    r->kind = static_cast<std::uint8_t>(kind);
    r->name = name;
    r->flags = flags & 0x1FFFFFFF;
    IdentRecord*& head = bucket_(name);
    r->next = head;
    head = r;
    return r;
}

IdentRecord* ident_lookup_or_new(const char* name, int kind, std::uint32_t flags)
{
    // An existing record, hidden or not, keeps its own kind and flags; the arguments serve only a
    // new one.
    IdentRecord* r = ident_lookup(name, IDENT_ANY_KIND, IDENT_HIDDEN_LOOKUP);
    if (!r) return ident_make(name, kind, flags);
    if ((r->kind == kDefineId || r->kind == kMacroId) && r->data) {
        mem_free(r->data);
        r->data = nullptr;
    }
    return r;
}

void ident_drop(const char* name, int kind, std::uint32_t flags)
{
    // Holding the address of the link lets a bucket's first record and a later one be unlinked
    // alike. Only one match goes, so an older record of the name can be found again.
    for (IdentRecord** link = &bucket_(name); *link; link = &(*link)->next) {
        IdentRecord* r = *link;
        if (r->name != name || !kind_matches_(r, kind)) continue;
        if ((r->flags & IDENT_HIDDEN_LOOKUP) && !(flags & IDENT_HIDDEN_LOOKUP)) continue;
        *link = r->next;
        if ((r->kind == kDefineId || r->kind == kMacroId) && r->data) mem_free(r->data);
        mem_free(r);
        return;
    }
}

void ident_records_reset()
{
    for (IdentRecord*& head : g_buckets) head = nullptr;
}

const char* literal_intern(const char* text, int length)
{
    return name_intern(text, length);
}

}  // namespace vyn
