// Namespace member sets.
#include "tests/vyn/compiler/decl_fixture.h"

#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

namespace vyn::test {
namespace {

// Checks a namespace's member set directly, then the way namespace_add_ident fills it and marks
// the identifier. Nodes are counted by walking the set, so a duplicate insertion would show as a
// second node. The steps of the test share the same records, so their order matters: a is taken
// out of the set before it is added again, and b must come through the refused addition unowned.
int nodes_(IdentRecord* ns)
{
    int n = 0;
    member_set_each(*member_set_of(ident_meaning(ns)), [&](MemberNode*) { ++n; });
    return n;
}

TEST_F(DeclTest, MemberSets)
{
    IdentRecord* ns = namespace_ident_make("Space");
    IdentRecord* a = ident_make(name_intern("a"), 226, 0);
    IdentRecord* b = ident_make(name_intern("b"), 226, 0);
    // Points at the slot holding the set, not at the set itself, so it can be read while the slot
    // is still null.
    MemberNode*** set = member_set_of(ident_meaning(ns));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(*set, nullptr);   // made on the first insertion
    // The key is the record's address as a 32-bit integer, which needs 32-bit pointers.
    MemberNode* first = member_set_insert(reinterpret_cast<std::uint32_t>(a), set, MEMBER_IDENT);
    EXPECT_EQ(member_set_insert(reinterpret_cast<std::uint32_t>(a), set, MEMBER_IDENT), first);
    EXPECT_EQ(nodes_(ns), 1);
    EXPECT_EQ(member_set_remove(set, reinterpret_cast<std::uint32_t>(b)), 0);
    EXPECT_EQ(nodes_(ns), 1);
    EXPECT_EQ(member_set_contains(ns, reinterpret_cast<std::uint32_t>(a)), 1);
    EXPECT_EQ(member_set_remove(set, reinterpret_cast<std::uint32_t>(a)), 1);
    EXPECT_EQ(member_set_contains(ns, reinterpret_cast<std::uint32_t>(a)), 0);

    // A record that is not namespace-like gets no set.
    auto* plain = static_cast<TypeRecord*>(mem_alloc_zero(sizeof(ScopedTypeRecord)));
    // The full scoped size is allocated despite the plain kind, so members can be read below.
    plain->flags = KIND_INT32;
    IdentRecord* type = ident_make(name_intern("Plain"), TK_MODULE_ID, 0);
    ident_meaning(type) = reinterpret_cast<std::uint32_t>(plain);
    EXPECT_EQ(member_set_of(ident_meaning(type)), nullptr);
    namespace_add_ident(type, b);
    EXPECT_EQ(reinterpret_cast<ScopedTypeRecord*>(plain)->members, nullptr);
    EXPECT_EQ(b->owner, 0u);

    // Into the current namespace: no mark; into another: 0x10000.
    namespace_set_current(ns);
    namespace_add_ident(nullptr, a);
    EXPECT_EQ(a->flags & IDENT_OTHER_NAMESPACE, 0u);
    namespace_add_ident(ns, b);
    EXPECT_EQ(b->flags & IDENT_OTHER_NAMESPACE, 0u);
    IdentRecord* other = namespace_ident_make("Other");
    IdentRecord* c = ident_make(name_intern("c"), 226, 0);
    namespace_add_ident(other, c);
    EXPECT_NE(c->flags & IDENT_OTHER_NAMESPACE, 0u);
    EXPECT_EQ(c->owner, ident_meaning(other));
    namespace_set_current(nullptr);
    // Removal names its namespace, so it works with no current one set.
    ident_remove_from_namespaces(other, c);
    EXPECT_EQ(member_set_contains(other, reinterpret_cast<std::uint32_t>(c)), 0);
}

}  // namespace
}  // namespace vyn::test
