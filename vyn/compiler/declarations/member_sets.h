// Namespace member sets: the identifiers (and function types) declared in a namespace-like record,
// a 16-bucket hash set keyed by the member's address.
#pragma once

#include <cstdint>

#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

// A member node (12 bytes, pool 0): new nodes go first in their bucket, (key >> 3) & 15.
struct MemberNode {
    MemberNode*   next;
    std::uint32_t value;   // MEMBER_IDENT or MEMBER_FUNCTION_TYPE
    std::uint32_t key;     // the member's address
};
static_assert(sizeof(MemberNode) == 12);
enum : std::uint32_t { MEMBER_IDENT = 1, MEMBER_FUNCTION_TYPE = 2, MEMBER_SET_BUCKETS = 16 };

// A namespace-like record (a namespace, module or class: TYPE_CLASS among its flags): the type
// record the runtime reads, then the member set (16 bucket heads, made on the first insertion).
struct ScopedTypeRecord {
    TypeRecord   type;
    MemberNode** members;
};

// The flag of identifiers entered into a namespace that was not the current one.
constexpr std::uint32_t IDENT_OTHER_NAMESPACE = 0x10000;

// The member set of a record, none unless it is namespace-like.
MemberNode*** member_set_of(std::uint32_t record);

MemberNode* member_set_insert(std::uint32_t key, MemberNode*** set, std::uint32_t value);
int         member_set_remove(MemberNode*** set, std::uint32_t key);   // 1 when a node was freed
int         member_set_contains(IdentRecord* ns, std::uint32_t key);
void        member_set_free(std::uint32_t record);
// The member identifier of the namespace with the (interned) name, none when it has none.
IdentRecord* member_set_find(IdentRecord* ns, const char* name);
// Calls each(node) for every node; each may not remove nodes.
template <class Each>
void member_set_each(MemberNode** buckets, Each each)
{
    if (!buckets) return;
    for (std::uint32_t b = 0; b < MEMBER_SET_BUCKETS; ++b)
        for (MemberNode* n = buckets[b]; n; n = n->next) each(n);
}

// ns: a namespace identifier, or none for the current namespace (else the owner of the function
// being compiled).
void namespace_add_ident(IdentRecord* ns, IdentRecord* ident);
void namespace_add_function(IdentRecord* ns, IdentRecord* ident, std::uint32_t function_type);
void namespace_remove_ident(IdentRecord* ns, IdentRecord* ident);
void ident_remove_from_namespaces(IdentRecord* ns, IdentRecord* ident);
void namespace_members_release(IdentRecord* ns);
void namespace_members_mark(IdentRecord* ns);

}  // namespace vyn
