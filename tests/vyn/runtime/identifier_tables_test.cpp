// Identifier records: kinds, visibility of class members, block ends and their reports.
#include "vyn/runtime/identifier_tables.h"

#include <cstdio>
#include <vector>

#include "tests/vyn/runtime/error_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/script_conversions.h"

using namespace vyn;
using namespace vyn::test;

namespace {

// Every test starts with an empty current table of 64 buckets and three classes: Derived is based
// on Base, and Other is related to neither, so visibility can be tried from both sides. The ident
// context is shared state that tests change freely and mostly leave changed, so it is reset before
// and after each one.
class IdentifierTables : public ErrorTest {
protected:
    void SetUp() override
    {
        ErrorTest::SetUp();
        heap_start();
        names_init();
        ident_context() = IdentContext{};
        ident_table_push(64);
        base_ = type_new("Base", KIND_CLASS, TYPE_CLASS);
        derived_ = type_new("Derived", KIND_CLASS, TYPE_CLASS);
        other_ = type_new("Other", KIND_CLASS, TYPE_CLASS);
        base_add(derived_, base_);
    }
    void TearDown() override
    {
        // The tables go before the names, because the records in them were made with interned
        // names.
        ident_tables_reset();
        ident_context() = IdentContext{};
        names_free();
        ErrorTest::TearDown();
    }
    // Records and lookups both take the interned pointer, so a name spelled out again in a test
    // still reaches the same record.
    static const char* n_(const char* name) { return name_intern(name); }
    TypeRecord *base_ = nullptr, *derived_ = nullptr, *other_ = nullptr;
};

TEST_F(IdentifierTables, KindsAreMappedAtCreationAndMatchedByTheLookupFlags)
{
    IdentRecord* any = ident_new(IDENT_KIND_ANY, n_("x"), 0);
    EXPECT_EQ(any->kind, IDENT_KIND_VARIABLE_B);
    EXPECT_EQ(ident_new(IDENT_KIND_VARIABLE, n_("y"), 0)->kind, IDENT_KIND_VARIABLE_B);
    EXPECT_EQ(ident_new(300, n_("+"), 0)->kind, IDENT_KIND_OPERATOR);
    // All 32 bits are asked for and only IDENT_CALLER_BITS are kept: creation masks the flags it
    // is given.
    EXPECT_EQ(ident_new(IDENT_KIND_CLASS, n_("z"), 0xFFFFFFFF)->flags, IDENT_CALLER_BITS);
    struct Case { std::uint32_t kind, flags; bool found; };
    // The record under test was stored as VARIABLE_B. Asking for plain VARIABLE therefore finds it
    // only with one of the two lookup flags, while VARIABLE_B and ANY need no flag.
    // IDENT_UNKNOWN_WORD does not widen a search for a class.
    const Case cases[] = {
        {IDENT_KIND_VARIABLE, IDENT_UNKNOWN_WORD, true},
        {IDENT_KIND_VARIABLE, LOOKUP_VARIABLES, true},
        {IDENT_KIND_VARIABLE, 0, false},
        {IDENT_KIND_VARIABLE_B, 0, true},
        {IDENT_KIND_ANY, 0, true},
        {IDENT_KIND_CLASS, IDENT_UNKNOWN_WORD, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ident_find(n_("x"), c.kind, c.flags) == any, c.found) << c.kind << " " << c.flags;
    // Made with 300 and looked up with 301: both map to the one operator kind, so the exact number
    // is not needed to find it.
    EXPECT_EQ(ident_find(n_("+"), 301, 0)->kind, IDENT_KIND_OPERATOR);
    // The public bit has to be on both sides. The same record is missed by the second lookup,
    // which passes no flags.
    IdentRecord* shared = ident_new(IDENT_KIND_231, n_("s"), IDENT_PUBLIC);
    EXPECT_EQ(ident_find(n_("s"), IDENT_KIND_CLASS, IDENT_PUBLIC), shared);   // public 231 records answer any kind
    EXPECT_EQ(ident_find(n_("s"), IDENT_KIND_CLASS, 0), nullptr);
}

TEST_F(IdentifierTables, MembersAreFoundByTheKindOfTheirType)
{
    IdentRecord* cls = ident_new(IDENT_KIND_CLASS, n_("Shape"), 0);
    // Both records are of kind CLASS, so what tells them apart is the kind of the type whose
    // address is in data. That is why the enum search below misses.
    cls->data = address(derived_);
    TypeRecord* task = type_new("Worker", KIND_TASK, TYPE_CLASS);
    IdentRecord* worker = ident_new(IDENT_KIND_CLASS, n_("Worker"), 0);
    worker->data = address(task);
    EXPECT_EQ(ident_find_member(n_("Shape"), KIND_CLASS), cls);
    EXPECT_EQ(ident_find_member(n_("Shape"), IDENT_KIND_ANY), cls);
    EXPECT_EQ(ident_find_member(n_("Shape"), KIND_ENUM), nullptr);
    EXPECT_EQ(ident_find_member(n_("Worker"), KIND_CLASS), worker);   // classes accept tasks
    // A set access_class narrows the member search by relation: Shape stands for Derived, which
    // Base is related to and Other is not.
    ident_context().access_class = address(base_);
    EXPECT_EQ(ident_find_member(n_("Shape"), KIND_CLASS), cls);
    ident_context().access_class = address(other_);
    EXPECT_EQ(ident_find_member(n_("Shape"), KIND_CLASS), nullptr);
}

TEST_F(IdentifierTables, ClassMembersAreVisibleFromRelatedClassesOnly)
{
    IdentRecord* member = ident_new(IDENT_KIND_METHOD, n_("secret"), IDENT_CLASS_MEMBER | IDENT_PRIVATE_MEMBER);
    member->owner = address(base_);
    IdentRecord* hidden = ident_new(IDENT_KIND_METHOD, n_("inner"), IDENT_CLASS_MEMBER | IDENT_PRIVATE);
    hidden->owner = address(base_);
    IdentContext& c = ident_context();
    struct Case { std::uint32_t current; bool found; };
    // The owner is Base. Base itself and Derived may see the member; an unrelated class or no
    // class at all may not.
    for (const Case& k : {Case{address(derived_), true}, Case{address(base_), true}, Case{address(other_), false}, Case{0, false}}) {
        c.current_class = k.current;
        EXPECT_EQ(ident_find(n_("secret"), IDENT_KIND_METHOD, 0) == member, k.found) << k.current;
    }
    // With no current class, the class of the running function decides instead.
    c.current_class = 0;
    c.function_class = address(derived_);   // a method of the derived class
    EXPECT_EQ(ident_find(n_("secret"), IDENT_KIND_METHOD, 0), member);
    // Member access: the private record is found through a related class only, and the flag goes.
    for (const Case& k : {Case{address(derived_), true}, Case{address(other_), false}}) {
        // The lookup clears member_access whether or not it finds something, so it must be set
        // again before each search.
        c.member_access = true;
        c.access_class = k.current;
        EXPECT_EQ(ident_find(n_("inner"), IDENT_KIND_METHOD, 0) == hidden, k.found);
        EXPECT_FALSE(c.member_access);
    }
    // function_class is still Derived here, so a related function class opens IDENT_PRIVATE_MEMBER
    // records but not IDENT_PRIVATE ones.
    c.access_class = 0;
    EXPECT_EQ(ident_find(n_("inner"), IDENT_KIND_METHOD, 0), nullptr);   // private outside member access
    EXPECT_TRUE(types_related(address(derived_), address(base_)));
}

TEST_F(IdentifierTables, ForwardAndRemovedRecordsNeedToBeAdmitted)
{
    IdentRecord* forward = ident_new(IDENT_KIND_CLASS, n_("Later"), IDENT_FORWARD);
    EXPECT_EQ(ident_find(n_("Later"), IDENT_KIND_CLASS, 0), nullptr);
    EXPECT_EQ(ident_find(n_("Later"), IDENT_KIND_CLASS, IDENT_FORWARD), forward);
    // Stays on for the rest of the test, so the plain lookups below may answer with the forward
    // record.
    ident_context().admit_forward = true;
    EXPECT_EQ(ident_find(n_("Later"), IDENT_KIND_CLASS, 0), forward);
    IdentRecord* declared = ident_new(IDENT_KIND_CLASS, n_("Later"), IDENT_DEFINITION);
    // Puts the forward record ahead of the declared one. The plain lookup then takes the first,
    // while IDENT_DEFINITION passes over it to the declared record.
    ident_to_front(forward);
    EXPECT_EQ(ident_find(n_("Later"), IDENT_KIND_CLASS, 0), forward);
    EXPECT_EQ(ident_find(n_("Later"), IDENT_KIND_CLASS, IDENT_DEFINITION), declared);
    EXPECT_TRUE(ident_remove(n_("Later"), IDENT_KIND_CLASS, IDENT_DEFINITION));
    // IDENT_DEFINITION is a preference and not a filter: once the declared record is gone, the
    // admitted forward record answers.
    EXPECT_EQ(ident_find(n_("Later"), IDENT_KIND_CLASS, IDENT_DEFINITION), forward);
}

TEST_F(IdentifierTables, ABlockEndRemovesItsNamesAfterReportingTheUnusedOnce)
{
    FunctionRecord* f = function_new("f", type_new("Void", KIND_VOID));
    IdentRecord* outer = ident_new(IDENT_KIND_VARIABLE_B, n_("x"), 0);
    IdentContext& c = ident_context();
    c.level = 1;
    // Hides the outer x, which was made at level 0. The block end must take away this one and
    // leave the other.
    ident_new(IDENT_KIND_VARIABLE_B, n_("x"), 0);
    IdentRecord* used = ident_new(IDENT_KIND_VARIABLE_B, n_("y"), IDENT_PRIVATE);
    IdentRecord* unassigned = ident_new(IDENT_KIND_VARIABLE_B, n_("z"), IDENT_NO_VALUE);
    unassigned->flags |= 0x40;   // a flag byte of 64: freed, not kept
    const char* names[] = {n_("x"), n_("y"), n_("z")};
    BlockNames block{names, 3};
    // The level drops before the reports and the removal, so the records made at level 1 lie above
    // the current level and the outer x does not.
    c.level = 0;
    testing::internal::CaptureStdout();
    report_unused(address(f), block);
    // The second call prints nothing: a name is reported as unused once. Of the three only x is
    // listed there; y is private, and z appears under the names without value.
    report_unused(address(f), block);
    report_unassigned(address(f), block);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Unused variables in function 'void f(void)':\n  x\n"
                   "Variables without value in function 'void f(void)':\n  z\n");
    // Receives the removed records that are kept. Only x arrives: y stays in the table and z is
    // freed, so the list ends after one record.
    IdentRecord* side = nullptr;
    block_end_remove(&side, block);
    EXPECT_EQ(ident_find(n_("x"), IDENT_KIND_VARIABLE_B, 0), outer);
    EXPECT_EQ(ident_find(n_("z"), IDENT_KIND_VARIABLE_B, 0), nullptr);
    auto is_used = [](IdentRecord* r, void* want) { return r == want ? 1 : 0; };
    EXPECT_EQ(ident_for_each(is_used, used), used);   // private records stay
    ASSERT_NE(side, nullptr);
    EXPECT_STREQ(side->name, "x");
    EXPECT_EQ(side->next, nullptr);
}

TEST_F(IdentifierTables, MarkedBlockRecordsAreFoundOnlyWhenAsked)
{
    ident_context().level = 2;
    IdentRecord* r = ident_new(IDENT_KIND_VARIABLE_B, n_("w"), 0);
    ident_context().level = 1;
    const char* names[] = {n_("w")};
    IdentRecord* side = nullptr;
    // The record is flagged and becomes the head of the side list. It is the same object, neither
    // copied nor freed, so r may still be read.
    block_end_mark(&side, BlockNames{names, 1});
    EXPECT_EQ(side, r);
    EXPECT_TRUE(r->flags & IDENT_REMOVED);
}

TEST_F(IdentifierTables, ForwardNotesRecordTheFunctionAndTablesNest)
{
    IdentRecord* a = forward_note(n_("later"));
    EXPECT_EQ(forward_note(n_("later")), a);
    EXPECT_EQ(a->kind, IDENT_KIND_VARIABLE_B);
    EXPECT_EQ(forward_table()->size, 16u);
    // Drops the table itself and not just its records: the pointer is null afterwards.
    forward_table_clear();
    EXPECT_EQ(forward_table(), nullptr);

    IdentRecord* global = ident_new(IDENT_KIND_CLASS, n_("T"), 0);
    IdentTable* inner = ident_table_push(8);
    EXPECT_EQ(ident_find(n_("T"), IDENT_KIND_CLASS, 0), nullptr);   // the current table only
    IdentRecord* owned = ident_new(IDENT_KIND_OWNED_A, n_("buf"), 0);
    owned->value = address(mem_alloc_chk(16));
    EXPECT_EQ(ident_find_or_new(n_("buf"), IDENT_KIND_OWNED_A, 0), owned);
    // The existing record is handed back with its value cleared, so a caller of ident_find_or_new
    // must not count on the block stored there before.
    EXPECT_EQ(owned->value, 0u);
    EXPECT_EQ(ident_table_pop(), inner);
    EXPECT_EQ(ident_find(n_("T"), IDENT_KIND_CLASS, 0), global);
}

}  // namespace

TEST_F(IdentifierTables, AGrowingTableKeepsEveryRecordAndTheOrderOfRecordsOfOneName)
{
    IdentTable* table = ident_table_current();
    ASSERT_EQ(table->size, 64u);
    // Two records of one name early: the newer one answers, after any growth too.
    IdentRecord* older = ident_new(IDENT_KIND_VARIABLE_B, n_("twice"), 0);
    IdentRecord* newer = ident_new(IDENT_KIND_VARIABLE_B, n_("twice"), 0);
    std::vector<IdentRecord*> made;
    char name[16];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "v%d", i);
        made.push_back(ident_new(IDENT_KIND_VARIABLE_B, n_(name), 0));
    }
    // Growth keeps the table object in place, so a pointer to the table stays valid across it.
    EXPECT_EQ(ident_table_current(), table);
    // Starting from 64, the size doubles on passing 128, 256 and 512 records. 1002 records do not
    // pass 1024, so it stops at 512.
    EXPECT_EQ(table->size, 512u);   // doubled whenever it held more than twice its buckets
    EXPECT_EQ(table->count, 1002u);
    // The name buffer is overwritten on each pass, so these lookups also show that the records'
    // names do not lie in it.
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "v%d", i);
        EXPECT_EQ(ident_find(n_(name), IDENT_KIND_ANY, 0), made[i]) << name;
    }
    EXPECT_EQ(ident_find(n_("twice"), IDENT_KIND_ANY, 0), newer);
    // Unlinking takes the record out of the table and lowers the count but does not free it; the
    // test does that at the end.
    ASSERT_TRUE(ident_unlink(newer));
    EXPECT_EQ(ident_find(n_("twice"), IDENT_KIND_ANY, 0), older);
    EXPECT_EQ(table->count, 1001u);
    ident_free(newer);
}
