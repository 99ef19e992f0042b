/*
 * Checks how types, members and their words enter a namespace's scope, how they are hidden and
 * shown there, and how they leave it again. A scope keys its entries by the 32-bit address of the
 * record, and a record that has joined one notes it as its owner, which is what refuses a second
 * entry. Whether an entry starts hidden depends on the compiler's current namespace, which the
 * Namespaces helper supplies through the compiler services. All of this works on global runtime
 * state, so the fixture resets the runtime before and after each test, and the helper must be made
 * inside a test.
 */
#include "vyn/runtime/namespace_scopes.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tests/vyn/runtime/runtime_reset.h"

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

using namespace vyn;

namespace {

class NamespaceScopes : public ::testing::Test {
protected:
    void SetUp() override { reset_(); }
    void TearDown() override { reset_(); }
    static void reset_()
    {
        vyn::test::reset_runtime();
    }
};

// The cast compiles only where a pointer fits in 32 bits, which the records' address fields
// require as well.
std::uint32_t address_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }

// Two namespace records, the first the compiler's current namespace while this lives.
class Namespaces final : public BootCompilerServices {
public:
    // Interns names, so it needs the runtime the fixture has just reset. The records start zeroed
    // and get just a kind and a name; a scope is made for them when namespace_scope_get first
    // asks.
    Namespaces()
    {
        current_.flags = TYPE_KIND_NAMESPACE;
        current_.name = name_intern("here");
        other_.flags = TYPE_KIND_NAMESPACE;
        other_.name = name_intern("there");
        saved_ = set_compiler_services(this);
    }
    // Puts the earlier services back, or the runtime would go on calling an object whose lifetime
    // has ended.
    ~Namespaces() override { set_compiler_services(saved_); }
    std::uint32_t current_namespace() override { return current(); }
    // The address of a member serves as the namespace's identity, so the object has to stay in
    // place and outlive the scopes' use of it.
    std::uint32_t current() const { return address_(&current_); }
    std::uint32_t other() const { return address_(&other_); }

private:
    TypeRecord         current_{}, other_{};
    CompilerServicesI* saved_ = nullptr;
};

}  // namespace

// Works on a bare scope block with invented keys: no record is read through them, so they can be
// chosen to fall into the same bucket.
TEST_F(NamespaceScopes, EntriesAreKeyedByRecord)
{
    ScopeBlock* scope = scope_block_new("geo", 0, nullptr);
    EXPECT_STREQ(scope->name, "geo");
    // Keys 8 apart fall in neighbouring buckets; keys 0x800 apart share one.
    for (std::uint32_t key : {0x10000000u, 0x10000008u, 0x10000800u})
        EXPECT_TRUE(scope_add(scope->buckets, key, nullptr, SCOPE_TYPE));
    EXPECT_FALSE(scope_add(scope->buckets, 0x10000800u, nullptr, SCOPE_MEMBER));   // already there
    // The refused second add left the first entry as it was, so the kind is still that of a type
    // and not of a member.
    EXPECT_EQ(scope_find(scope, 0x10000800u)->kind, SCOPE_TYPE);
    EXPECT_TRUE(scope_contains(scope, 0x10000000u));
    // Removes one of two entries that share a bucket. The other, 0x800 further on, must still be
    // found afterwards, and a second removal of the same key reports that nothing was there.
    EXPECT_TRUE(scope_remove(scope->buckets, 0x10000000u));
    EXPECT_FALSE(scope_remove(scope->buckets, 0x10000000u));
    EXPECT_FALSE(scope_contains(scope, 0x10000000u));
    EXPECT_TRUE(scope_contains(scope, 0x10000800u));
}

TEST_F(NamespaceScopes, UnloadingAModuleHidesItsWords)
{
    WordRecord* open = add_word("area", 1, 1, 0, 4, 4);
    WordRecord* secret = add_word("inner", 1 | WORD_PRIVATE, 2, 0, 4, 4);
    // The entries are keyed by these member records, while hiding and showing act on the flags of
    // the words entered with them.
    MemberRecord open_member{}, secret_member{};
    open_member.word = open;
    secret_member.word = secret;
    ScopeBlock* scope = scope_block_new("mod", 0, nullptr);
    scope_add(scope->buckets, address_(&open_member), open, SCOPE_MEMBER);
    scope_add(scope->buckets, address_(&secret_member), secret, SCOPE_MEMBER);

    scope_hide(scope);
    EXPECT_TRUE(open->flags & WORD_HIDDEN);
    EXPECT_TRUE(secret->flags & WORD_HIDDEN);
    scope_show(scope);
    EXPECT_FALSE(open->flags & WORD_HIDDEN);
    EXPECT_TRUE(secret->flags & WORD_HIDDEN);   // private words stay hidden

    // Unloading hides the words again but doesn't delete them: the plain lookup misses "area", and
    // once the machine is told to see hidden words the same record turns up.
    module_unload(scope, "mod");
    EXPECT_EQ(word_lookup("area"), nullptr);
    machine().flags |= MACHINE_SEE_HIDDEN;
    EXPECT_EQ(word_lookup("area"), open);   // still in the dictionary
}

TEST_F(NamespaceScopes, ARecordBecomesANamespaceOnce)
{
    TypeRecord record{};
    // The kind 225 is replaced by the namespace kind, while the higher bit 0x400000 has to survive
    // the change.
    record.flags = 0x400000 | 225;
    record.name = name_intern("geo");
    ScopeBlock* scope = namespace_scope_get(address_(&record));
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(record.flags, 0x400000u | TYPE_KIND_NAMESPACE);
    EXPECT_EQ(record.scope, address_(scope));
    EXPECT_STREQ(scope->name, "geo");
    // The links run both ways: the record holds its scope's address and the scope holds the
    // record's.
    EXPECT_EQ(scope->owner, address_(&record));
    WordRecord* word = word_lookup("geo");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->flags & WORD_KIND_MASK, std::uint32_t(KIND_VOCABULARY));
    EXPECT_EQ(scope->vocabulary->word, word);
    EXPECT_EQ(namespace_scope_get(address_(&record)), scope);   // no second vocabulary
    // An address that belongs to no type record gives null instead of a new scope.
    EXPECT_EQ(namespace_scope_get(0x1000), nullptr);
}

TEST_F(NamespaceScopes, TypesAndMembersJoinTheirScopeHiddenUnlessCurrent)
{
    Namespaces ns;
    struct Case {
        std::uint32_t ns, kind, flags;
        bool          private_word, hidden_word;
    };
    // Each case needs a record of its own, since the address is the key and a record that has
    // joined a scope is refused by the next.
    TypeRecord types[5] = {};   // records stay alive while their scopes know them
    int n = 0;
    // 0x2000 on a type is the two-word kind (a Double alias): it does not make the word private.
    for (Case c : {Case{0, 12, 0, false, false}, Case{ns.other(), 12, 0, false, true},
                   Case{ns.current(), 12, TYPE_DECLARED_PRIVATE, true, false}, Case{ns.other(), 237, 0, false, true},
                   Case{ns.current(), 16, 0x2000, false, false}}) {
        TypeRecord& type = types[n++];
        type.flags = c.flags | c.kind;
        // The same name is added in every round; the checks go through the returned record and not
        // through a lookup, so the repeated name does no harm.
        WordRecord* word = add_word("T", 1, 0, 0, 4, 4);
        ASSERT_TRUE(scope_add_type(c.ns, address_(&type), word));
        // Namespace 0 stands for the current one: the first case passes 0 and must be found in the
        // scope of ns.current(), with its word left visible.
        ScopeBlock* scope = namespace_scope_get(c.ns ? c.ns : ns.current());
        EXPECT_EQ(scope_find(scope, address_(&type))->kind, SCOPE_TYPE);
        EXPECT_EQ(type.owner, address_(scope));
        EXPECT_TRUE(type.flags & TYPE_SCOPED);
        // Just the type of kind 237 gets the scope's address in its own `scope` field; the others
        // keep 0 there, though all have it as `owner`.
        EXPECT_EQ(type.scope, c.kind == 237 ? address_(scope) : 0u);
        EXPECT_EQ(bool(word->flags & WORD_PRIVATE), c.private_word);
        EXPECT_EQ(bool(word->flags & WORD_HIDDEN), c.hidden_word);
        EXPECT_FALSE(scope_add_type(ns.other(), address_(&type), word));   // it belongs somewhere already
    }

    // The class is never added by itself. Adding its member enters it as well, with a null word,
    // because no word was given for it.
    TypeRecord cls{};
    cls.flags = 12 | TYPE_CLASS;
    WordRecord* word = add_word("$x$$C$", 1, 0, 0, 4, 4);
    MemberRecord member{};
    member.flags = MEMBER_PRIVATE;
    member.word = word;
    ASSERT_TRUE(scope_add_member(ns.other(), address_(&cls), address_(&member)));
    ScopeBlock* other = namespace_scope_get(ns.other());
    EXPECT_EQ(scope_find(other, address_(&cls))->word, nullptr);
    EXPECT_EQ(scope_find(other, address_(&member))->kind, SCOPE_MEMBER);
    EXPECT_EQ(member.owner, address_(other));
    // The member was private from the start and becomes hidden because its namespace isn't the
    // current one. Its word takes on both marks.
    EXPECT_EQ(member.flags, MEMBER_PRIVATE | MEMBER_HIDDEN);
    EXPECT_EQ(word->flags & (WORD_PRIVATE | WORD_HIDDEN), std::uint32_t(WORD_PRIVATE | WORD_HIDDEN));
    EXPECT_FALSE(scope_add_member(0, address_(&cls), address_(&member)));   // owned already
    // The refused add must not leave an entry behind in the current namespace either.
    EXPECT_FALSE(scope_contains(namespace_scope_get(ns.current()), address_(&member)));
}

TEST_F(NamespaceScopes, HidingAndShowingTypesAndMembers)
{
    Namespaces ns;
    TypeRecord open{}, listed{}, hidden{};
    // 31 is 23 plus 8, so bit 8 is all that sets the kind of `listed` apart from that of `open`,
    // and it decides how their members are treated below.
    open.flags = 23;                           // the member-list bit lies in the kind byte:
    listed.flags = 31;                         // a class kind carries it
    hidden.flags = 23 | TYPE_DECLARED_PRIVATE;
    MemberRecord a{}, b{}, mine{};
    a.next = &b;
    b.flags = MEMBER_PRIVATE;
    open.own_members = &a;
    listed.own_members = &mine;
    WordRecord* open_word = add_word("Open", 1, 0, 0, 4, 4);
    WordRecord* hidden_word = add_word("Hidden", 1, 0, 0, 4, 4);
    std::uint32_t at = ns.current();
    scope_add_type(at, address_(&open), open_word);
    scope_add_type(at, address_(&listed), nullptr);
    scope_add_type(at, address_(&hidden), hidden_word);
    // Just `mine` gets an entry of its own. The members a and b are reached through the list of
    // `open` alone.
    scope_add_member(at, address_(&listed), address_(&mine));
    ScopeBlock* scope = namespace_scope_get(at);

    scope_hide(scope);
    EXPECT_TRUE(open.flags & TYPE_HIDDEN);
    EXPECT_FALSE(listed.flags & TYPE_HIDDEN);   // a type with a member list keeps its flag
    EXPECT_TRUE(mine.flags & MEMBER_HIDDEN);
    EXPECT_TRUE(open_word->flags & WORD_HIDDEN);

    // Set by hand so that the checks below start from a known state, whatever the hiding did to
    // members without an entry.
    a.flags |= MEMBER_HIDDEN;
    b.flags |= MEMBER_HIDDEN;
    EXPECT_EQ(scope_show_one(scope, address_(&hidden)), 0);   // a private type stays hidden
    EXPECT_TRUE(hidden_word->flags & WORD_PRIVATE);           // its word became private on entry
    EXPECT_TRUE(hidden_word->flags & WORD_HIDDEN);
    // An address without an entry shows nothing and gives 0, the same answer as for a private
    // type.
    EXPECT_EQ(scope_show_one(scope, 0x2000000), 0);
    EXPECT_EQ(scope_show_one(scope, address_(&listed)), 1);
    EXPECT_FALSE(mine.flags & MEMBER_HIDDEN);                 // owned here: shown with its type
    EXPECT_EQ(scope_show_one(scope, address_(&open)), 1);
    EXPECT_TRUE(a.flags & MEMBER_HIDDEN);                     // no member list: members stay
    EXPECT_FALSE(open.flags & TYPE_HIDDEN);

    // Showing the whole scope reaches further than showing `open` alone: it also clears the mark
    // of a, which the single call left standing. Only the private b stays hidden.
    scope_show(scope);
    EXPECT_FALSE(a.flags & MEMBER_HIDDEN);
    EXPECT_TRUE(b.flags & MEMBER_HIDDEN);                     // private
}

TEST_F(NamespaceScopes, RemovingATypeTakesItsMembersEntries)
{
    Namespaces ns;
    TypeRecord cls{};
    cls.flags = 12 | TYPE_CLASS;
    MemberRecord x{}, y{};
    x.next = &y;
    cls.own_members = &x;
    std::uint32_t at = ns.current();
    scope_add_type(at, address_(&cls), nullptr);
    scope_add_member(at, address_(&cls), address_(&x));
    // The class now has members in two scopes, so removing it must follow each member's owner and
    // not just search the scope of the class.
    scope_add_member(ns.other(), address_(&cls), address_(&y));   // a member declared elsewhere
    ScopeBlock* here = namespace_scope_get(at);
    ScopeBlock* other = namespace_scope_get(ns.other());

    EXPECT_TRUE(scope_remove_type(address_(&cls)));
    EXPECT_FALSE(scope_contains(here, address_(&cls)));
    EXPECT_FALSE(scope_contains(here, address_(&x)));
    EXPECT_FALSE(scope_contains(other, address_(&y)));
    // The three owners joined by "or" give 0 only when each of them is 0, so no record still
    // points at a scope it has left.
    EXPECT_EQ(x.owner | y.owner | cls.owner, 0u);
    EXPECT_FALSE(cls.flags & TYPE_SCOPED);
    // With its owner cleared, the member counts as not entered, and removing it again reports
    // false.
    EXPECT_FALSE(scope_remove_member(address_(&x)));
}

TEST_F(NamespaceScopes, AModuleWithoutAnExitFunctionIsStillFreed)
{
    // A null path gives a handle to the running program itself, a valid module that has no exit
    // function for the name "nothing".
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_FALSE(module_call_exit(self, "nothing"));
    // A null handle gives the same answer as a module without the function.
    EXPECT_FALSE(module_call_exit(nullptr, "nothing"));
}
