/*
 * Keeps the sets of identifiers and function types that belong to namespace-like records, and
 * records on members who owns them. Most functions turn their ns argument into a record with
 * target_, get its set from member_set_of, then insert, remove or walk nodes. A record without a
 * set makes them do nothing. Nodes hold only addresses, so freeing a set leaves the members
 * themselves alone.
 */
#include "vyn/compiler/declarations/member_sets.h"

#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

// Drops the low three address bits, then keeps four: key 0x1238 gives 0x247, and so bucket 7. The
// reference lets an insertion replace the head in place.
MemberNode*& bucket_(MemberNode** buckets, std::uint32_t key) { return buckets[(key >> 3) & 15]; }

// The record of an operation: the identifier's, the current namespace's, or the owner of the
// function being compiled.
std::uint32_t target_(IdentRecord* ns)
{
    if (ns) return ident_meaning(ns);
    if (std::uint32_t current = namespace_current_record()) return current;
    return compiler_services().current_function() ? compiler_services().current_type() : 0;
}

}  // namespace

// Gives the address of the members field, so that the first insertion can store a new bucket array
// there. The flag is tested before the cast because a plain TypeRecord has no such field.
MemberNode*** member_set_of(std::uint32_t record)
{
    TypeRecord* t = type_record(record);
    if (!t || !(t->flags & TYPE_CLASS)) return nullptr;
    return &reinterpret_cast<ScopedTypeRecord*>(t)->members;
}

MemberNode* member_set_insert(std::uint32_t key, MemberNode*** set, std::uint32_t value)
{
    if (!set) return nullptr;
    if (!*set) *set = static_cast<MemberNode**>(mem_alloc_zero(MEMBER_SET_BUCKETS * sizeof(MemberNode*)));
    MemberNode*& head = bucket_(*set, key);
    // A key already present keeps its node and its old value, so one removal is enough however
    // often a member was added.
    for (MemberNode* n = head; n; n = n->next)
        if (n->key == key) return n;
    auto* n = static_cast<MemberNode*>(mem_alloc_chk(sizeof(MemberNode)));
    *n = {head, value, key};
    head = n;
    return n;
}

int member_set_remove(MemberNode*** set, std::uint32_t key)
{
    if (!set || !*set) return 0;
    // at points to the link leading to the node, so a bucket's head and a later node are unlinked
    // the same way.
    for (MemberNode** at = &bucket_(*set, key); *at; at = &(*at)->next) {
        if ((*at)->key != key) continue;
        MemberNode* n = *at;
        *at = n->next;
        mem_free(n);
        return 1;
    }
    return 0;
}

int member_set_contains(IdentRecord* ns, std::uint32_t key)
{
    MemberNode*** set = member_set_of(target_(ns));
    if (!set || !*set) return 0;
    for (MemberNode* n = bucket_(*set, key); n; n = n->next)
        if (n->key == key) return 1;
    return 0;
}

IdentRecord* member_set_find(IdentRecord* ns, const char* name)
{
    MemberNode*** set = member_set_of(target_(ns));
    IdentRecord* found = nullptr;
    if (set && name)
        member_set_each(*set, [&](MemberNode* n) {
            auto* ident = reinterpret_cast<IdentRecord*>(n->key);
            // Names are compared by pointer, which is why name must be interned. The walk cannot
            // stop early, so !found keeps the first match.
            if (n->value == MEMBER_IDENT && ident->name == name && !found) found = ident;
        });
    return found;
}

void member_set_free(std::uint32_t record)
{
    MemberNode*** set = member_set_of(record);
    if (!set || !*set) return;
    for (std::uint32_t b = 0; b < MEMBER_SET_BUCKETS; ++b)
        while (MemberNode* n = (*set)[b]) {
            (*set)[b] = n->next;
            mem_free(n);
        }
    mem_free(*set);
    *set = nullptr;
}

/*
================
namespace_add_ident
================
*/
void namespace_add_ident(IdentRecord* ns, IdentRecord* ident)
{
    std::uint32_t record = target_(ns);
    MemberNode*** set = member_set_of(record);
    if (!set || !ident) return;
    member_set_insert(reinterpret_cast<std::uint32_t>(ident), set, MEMBER_IDENT);
    if (!(ident->flags & IDENT_PUBLIC)) {
        // A type's owner goes into its type record, where ident_namespace_record reads it;
        // functions, defines and macros get no owner here.
        switch (ident->kind) {
        case TK_TY_ID:
        case 247:   // <fnc ty id>
            if (TypeRecord* t = type_record(ident_meaning(ident))) t->owner = record;
            break;
        case TK_FNC_ID:
        case TK_DEFINE_ID:
        case TK_MACRO_ID:
            break;
        default:
            ident->owner = record;
            break;
        }
    }
    if (ns && record != namespace_current_record() && !(ident->flags & IDENT_HAS_MEMBERS))
        ident->flags |= IDENT_OTHER_NAMESPACE;
}

void namespace_add_function(IdentRecord* ns, IdentRecord* ident, std::uint32_t function_type)
{
    std::uint32_t record = target_(ns);
    MemberNode*** set = member_set_of(record);
    if (!set) return;
    member_set_insert(reinterpret_cast<std::uint32_t>(ident), set, MEMBER_IDENT);
    // The function type gets a node of its own, and its value keeps walks from reading that key as
    // an identifier.
    member_set_insert(function_type, set, MEMBER_FUNCTION_TYPE);
    if (TypeRecord* t = type_record(function_type)) t->owner = record;
}

void namespace_remove_ident(IdentRecord* ns, IdentRecord* ident)
{
    member_set_remove(member_set_of(target_(ns)), reinterpret_cast<std::uint32_t>(ident));
}

void ident_remove_from_namespaces(IdentRecord* ns, IdentRecord* ident)
{
    if (!ident) return;
    // The recorded owner and the namespace given may differ, so both sets are tried; a key not
    // found is harmless.
    member_set_remove(member_set_of(ident->owner), reinterpret_cast<std::uint32_t>(ident));
    namespace_remove_ident(ns, ident);
}

void namespace_members_release(IdentRecord* ns)
{
    MemberNode*** set = member_set_of(target_(ns));
    if (!set) return;
    member_set_each(*set, [](MemberNode* n) {
        if (n->value != MEMBER_IDENT) return;
        auto* ident = reinterpret_cast<IdentRecord*>(n->key);
        // Identifiers with this bit, part of IDENT_PRIVATE_DECL, keep their mark and their
        // members.
        if (ident->flags & 0x2000) return;
        ident->flags &= ~IDENT_OTHER_NAMESPACE;
        if (ident->flags & IDENT_HAS_MEMBERS) compiler_services().ident_members_release(n->key);
    });
}

void namespace_members_mark(IdentRecord* ns)
{
    MemberNode*** set = member_set_of(target_(ns));
    if (!set) return;
    member_set_each(*set, [](MemberNode* n) {
        auto* ident = reinterpret_cast<IdentRecord*>(n->key);
        // The value is tested before ident is read, since a function type's key is no IdentRecord.
        if (n->value == MEMBER_IDENT && !(ident->flags & IDENT_HAS_MEMBERS)) ident->flags |= IDENT_OTHER_NAMESPACE;
    });
}

}  // namespace vyn
