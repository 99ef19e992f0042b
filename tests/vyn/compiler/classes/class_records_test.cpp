// Class records as declarations build them: bases with their offsets, the inherited layout, the
// class bits, and `using` of base constructors.
#include <cstring>
#include <string>
#include <vector>

#include "tests/vyn/compiler/decl_fixture.h"
#include "vyn/compiler/classes/classes.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

namespace vyn::test {
namespace {

class ClassRecords : public DeclTest {
protected:
    TypeRecord* cls_(const char* name)
    {
        IdentRecord* r = ident_lookup(name_intern(name), TK_TY_ID);
        return r ? type_record(ident_meaning(r)) : nullptr;
    }
    std::vector<std::string> bases_(const TypeRecord* t)
    {
        std::vector<std::string> names;
        for (const BaseEntry* b = t->bases; b; b = b->next)
            names.push_back(std::string(type_record(b->base)->name) + "@" + std::to_string(b->offset));
        return names;
    }
    std::vector<std::string> members_(const TypeRecord* t)
    {
        std::vector<std::string> names;
        for (const MemberRecord* m = t->members; m; m = m->next) names.push_back(m->name);
        return names;
    }
};

// Direct bases come first, each followed by its own bases; each base's fields start at its offset.
TEST_F(ClassRecords, BasesAndTheInheritedLayout)
{
    ASSERT_EQ(vynExecStr("class A { int a; }; class B : A { int b; }; class C { Double c; };"
                         " class D : B, C { int d; };"),
              0)
        << last();
    TypeRecord* d = cls_("D");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(bases_(d), (std::vector<std::string>{"B@0", "A@0", "Any@0", "C@8", "Any@8"}));
    EXPECT_EQ(members_(d), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Each inherited field has a word of the class named after the field and its base.
    ident_context().member_access = true;
    ident_context().access_class = reinterpret_cast<std::uint32_t>(d);
    IdentRecord* inherited = ident_lookup(name_intern("$c$$C$"), TK_CLS_LOC_ID);
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(inherited->owner, reinterpret_cast<std::uint32_t>(d));
    ASSERT_NE(d->own_members, nullptr);
    EXPECT_STREQ(d->own_members->name, "d");
    EXPECT_EQ(d->size, 20u);
    EXPECT_TRUE(d->flags & TYPE_MULTI_BASE);
    EXPECT_TRUE(d->flags & TYPE_SAVEABLE);
    EXPECT_FALSE(cls_("B")->flags & TYPE_MULTI_BASE);
    EXPECT_EQ(bases_(cls_("A")), (std::vector<std::string>{"Any@0"}));
    EXPECT_EQ(type_kind(d), std::uint32_t(KIND_CLASS));
}

TEST_F(ClassRecords, TaskClassesKeepTheirFieldsApart)
{
    ASSERT_EQ(vynExecStr("class W : Task { int n; int m; }; class E : Task { };"), 0) << last();
    TypeRecord* w = cls_("W");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(type_kind(w), std::uint32_t(KIND_TASK));
    EXPECT_TRUE(w->flags & TYPE_TASK_DATA);
    EXPECT_FALSE(w->flags & TYPE_OBJECT);
    EXPECT_EQ(task_class_fields(reinterpret_cast<std::uint32_t>(w)), 8u);
    TypeRecord* e = cls_("E");
    EXPECT_FALSE(e->flags & TYPE_TASK_DATA);
    EXPECT_EQ(task_class_fields(reinterpret_cast<std::uint32_t>(e)), 0u);
}

// A forward declaration is completed by the later body; a field default is the field's start value.
TEST_F(ClassRecords, ForwardDeclarationsAndDefaults)
{
    ASSERT_EQ(vynExecStr("class G; class G { int a = 3; Double b = 0.5; };"), 0) << last();
    TypeRecord* g = cls_("G");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->size, 12u);
    ASSERT_NE(g->members, nullptr);
    EXPECT_EQ(g->members->initial[0], 3u);
    double b;
    std::memcpy(&b, g->members->next->initial, 8);
    EXPECT_EQ(b, 0.5);
}

// The built-in library's declaration texts complete the built-in records; a later declaration
// without fields keeps the class's layout.
TEST_F(ClassRecords, DeclarationsCompleteExistingRecords)
{
    TypeRecord* array = builtin_type(KIND_ARRAY);
    // TaskStack comes from the tasks text at start-up.
    ASSERT_EQ(vynExecStr("class ::Array   : ::Any{}; inline class TaskStack{};"), 0) << last();
    EXPECT_EQ(cls_("Array"), array);
    EXPECT_EQ(bases_(array), (std::vector<std::string>{"Any@0"}));
    EXPECT_EQ(cls_("TaskStack")->size, 8u);
    ASSERT_EQ(vynExecStr("class A { int a = 4; }; class A { int get() { return a; } };"), 0) << last();
    EXPECT_EQ(members_(cls_("A")), (std::vector<std::string>{"a"}));
    EXPECT_EQ(cls_("A")->size, 4u);
}

// A `using` clause takes the named constructors of a base into the class's imported list.
TEST_F(ClassRecords, UsingImportsNamedBaseConstructors)
{
    ASSERT_EQ(vynExecStr("class B { int v; }; class E : B { };"), 0) << last();
    TypeRecord* b = cls_("B");
    ASSERT_NE(b, nullptr);
    class_method_add(reinterpret_cast<std::uint32_t>(b), 0, 0, "$ctor$$B$0", METHOD_CTOR);
    class_method_add(reinterpret_cast<std::uint32_t>(b), 0, 0, "$make$$B$", METHOD_CTOR);
    ASSERT_EQ(vynExecStr("class F : B { using ctor B::make; };"), 0) << last();
    TypeRecord* f = cls_("F");
    ASSERT_NE(f->imported, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(f->imported->name + 1), "$make$$B$");
    EXPECT_EQ(f->imported->next, nullptr);
}

}  // namespace
}  // namespace vyn::test
