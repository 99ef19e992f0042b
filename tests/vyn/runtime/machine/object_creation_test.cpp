// Creation of script objects through "$NEW" and "attach" and the vynNew service: the choice of
// constructors, inherited constructors, external classes, and deletions during a creation.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/vyn/runtime/machine/words_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/machine/object_creation.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"

namespace vyn::test {
namespace {

std::string hex_(std::uint32_t v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", v);
    return buffer;
}

class ObjectCreation : public WordsTest {
protected:
    void SetUp() override
    {
        WordsTest::SetUp();
        int32_ = type_new("Int32", KIND_INT32);
        double_ = type_new("Double", KIND_DOUBLE, 0, 8);
        // class C { x = 7; ctor(Double) stores 1; ctor(Int32) stores 2 }, in that order.
        c_ = class_new_("C");
        constructor_add_(c_, "$ctor$$C$0", {double_}, "$SWAP $DROP $SWAP $DROP 1 $SWAP !W32");
        constructor_add_(c_, "$ctor$$C$1", {int32_}, "$SWAP $DROP 2 $SWAP !W32");
    }
    void TearDown() override
    {
        deletion_state().creating = false;
        WordsTest::TearDown();
    }

    // A class with one Int32 field x starting at 7.
    TypeRecord* class_new_(const char* name, std::uint32_t flags = 0)
    {
        TypeRecord* t = type_new(name, KIND_CLASS, TYPE_CLASS | TYPE_OBJECT | flags, 4);
        MemberRecord* x = heap_new<MemberRecord>();
        x->size = 4;
        x->name = name_intern("x");
        x->type = address(int32_);
        x->initial[0] = 7;
        t->members = t->own_members = x;
        return t;
    }
    // A constructor of the parameters whose code is the tokens (it finds its arguments and then
    // the object on the data stack).
    void constructor_add_(TypeRecord* cls, const char* name, std::vector<TypeRecord*> parameters, const std::string& code)
    {
        FunctionRecord* f = function_new(name, nullptr, 0, cls);
        ParameterRecord* list = nullptr;
        for (auto it = parameters.rbegin(); it != parameters.rend(); ++it) list = parameter_new(*it, 0, list);
        f->parameters = parameter_new(cls, PARAM_THIS, list);
        MethodEntry* e = heap_new<MethodEntry>();
        e->code = builder_.build(code);
        ASSERT_NE(e->code, 0u) << builder_.error();
        e->flags = METHOD_CONSTRUCTOR;
        e->descriptor = address(f);
        std::uint32_t* counted = static_cast<std::uint32_t*>(mem_alloc_zero(64));
        counted[0] = std::uint32_t(std::snprintf(reinterpret_cast<char*>(counted + 1), 56, "%s", name));
        e->name = counted;
        MethodEntry** at = &cls->constructors;
        while (*at) at = &(*at)->next;
        *at = e;
    }
    // "$NEW" of the type with the argument words (values, pairs and count as a call writes them).
    std::uint32_t made_(TypeRecord* type, const std::string& arguments)
    {
        EXPECT_EQ(run(arguments + " " + hex_(address(type)) + " 0 $NEW"), 0) << (reports_.empty() ? "" : reports_[0]);
        return stack().empty() ? 0 : stack()[0];
    }
    std::string int_argument_(int v) { return std::to_string(v) + " " + hex_(address(int32_)) + " 0 1"; }

    TypeRecord* int32_ = nullptr;
    TypeRecord* double_ = nullptr;
    TypeRecord* c_ = nullptr;
};

// An exact match ends the search even when a constructor declared earlier fits by conversion;
// without arguments only the field defaults apply.
TEST_F(ObjectCreation, ConstructorIsChosenByItsArguments)
{
    const struct {
        std::string arguments;
        std::uint32_t x;
    } cases[] = {
        {int_argument_(5), 2},
        {"0x3FF80000 0 " + hex_(address(double_)) + " 0 1", 1},   // 1.5
        {"0", 7},
    };
    for (const auto& c : cases) {
        std::uint32_t object = made_(c_, c.arguments);
        ASSERT_NE(object, 0u) << c.arguments;
        EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(object), c.x) << c.arguments;
        EXPECT_EQ(obj_words(object - 8)[1] & TYPE_ADDRESS_MASK, address(c_));
    }
}

TEST_F(ObjectCreation, ArgumentsWithoutAFittingConstructorAreReported)
{
    EXPECT_NE(run("1 2 " + hex_(address(int32_)) + " 0 " + hex_(address(int32_)) + " 0 2 " + hex_(address(c_)) + " 0 $NEW"), 0);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("ctor with 2 parameters not found in class \"C\""), std::string::npos) << reports_[0];
    EXPECT_FALSE(deletion_state().creating);
}

// A class without a fitting constructor of its own constructs through its first fitting base.
TEST_F(ObjectCreation, InheritedConstructorRunsForTheDerivedObject)
{
    TypeRecord* b = class_new_("B");
    constructor_add_(b, "$ctor$$B$0", {int32_}, "!W32");
    TypeRecord* e = class_new_("E");
    e->size = 8;
    base_add(e, b);
    std::uint32_t object = made_(e, int_argument_(5));
    ASSERT_NE(object, 0u);
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(object), 5u);
}

// While a constructor runs deletions do nothing; after a constructor failed they work again.
TEST_F(ObjectCreation, DeletionsWaitForTheCreationAndResumeAfterAnError)
{
    std::uint32_t other = made_(c_, "0");
    ASSERT_NE(other, 0u);
    obj_words(other - 8)[0] &= ~OBJ_COUNT_MASK;   // no reference left: a deletion frees it
    TypeRecord* d = class_new_("D");
    constructor_add_(d, "$ctor$$D$0", {}, "$DROP " + hex_(other) + " $DELETE");
    ASSERT_NE(made_(d, "0"), 0u);
    EXPECT_NE(obj_words(other - 8)[1], TYPE_DELETED);

    // A creation inside a constructor leaves deletions off for the rest of the outer one.
    TypeRecord* n = class_new_("N");
    constructor_add_(n, "$ctor$$N$0", {}, "$DROP 0 " + hex_(address(c_)) + " 0 $NEW $DROP " + hex_(other) + " $DELETE");
    ASSERT_NE(made_(n, "0"), 0u);
    EXPECT_NE(obj_words(other - 8)[1], TYPE_DELETED);

    TypeRecord* f = class_new_("F");
    constructor_add_(f, "$ctor$$F$0", {}, "$DROP 0 @");
    EXPECT_NE(run("0 " + hex_(address(f)) + " 0 $NEW"), 0);
    EXPECT_FALSE(deletion_state().creating);
    EXPECT_EQ(constructing_class(), 0u);
    EXPECT_EQ(vynDeleteObject(other), 1);
}

// An external class's construction leaves the native object in the payload: `new` yields it.
TEST_F(ObjectCreation, NewOfAnExternalClassYieldsTheNativeObject)
{
    TypeRecord* x = class_new_("X", TYPE_EXTERN);
    constructor_add_(x, "$ctor$$X$0", {}, "0x123456 $SWAP !W32");
    EXPECT_EQ(made_(x, "0"), 0x123456u);

    TypeRecord* none = class_new_("Y", TYPE_EXTERN);
    EXPECT_NE(run("0 " + hex_(address(none)) + " 0 $NEW"), 0);
    ASSERT_FALSE(reports_.empty());
    EXPECT_NE(reports_[0].find("attempt to create object of external class \"Y\""), std::string::npos) << reports_[0];
}

// An attached object stands for the native one: a class object gets the indirect bit beside its
// count of 1, an array's header word is the indirect bit alone.
TEST_F(ObjectCreation, AttachWrapsNativeObjectsOfExternalTypesOnly)
{
    EXPECT_NE(run("0x123456 " + hex_(address(c_)) + " attach"), 0);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("attach: class or array \"C\" must be external"), std::string::npos) << reports_[0];

    TypeRecord* array = array_new("Ext", int32_, 4);
    array->flags |= TYPE_EXTERN;
    ASSERT_EQ(run("0x123456 " + hex_(address(array)) + " attach"), 0);
    std::uint32_t object = stack()[0];
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(object), 0x123456u);
    EXPECT_EQ(obj_words(object - 8)[0], 0x40000000u);

    TypeRecord* x = class_new_("X", TYPE_EXTERN);
    ASSERT_EQ(run("0x123456 " + hex_(address(x)) + " attach"), 0) << (reports_.empty() ? "" : reports_[0]);
    object = stack()[0];
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(object), 0x123456u);
    std::uint32_t head = obj_words(object - 8)[0];
    EXPECT_TRUE(head & OBJ_INDIRECT);
    EXPECT_EQ(head & OBJ_COUNT_MASK, 1u);
}

TEST_F(ObjectCreation, VynNewReportsUnknownTypes)
{
    std::uint32_t made = 1;
    EXPECT_NE(run_guarded([&] { made = vynNew("Nope", 0x123456); }), 0);
    EXPECT_EQ(made, 1u);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("vynNew: type \"Nope\" not found"), std::string::npos) << reports_[0];
    EXPECT_FALSE(deletion_state().creating);
}

}  // namespace
}  // namespace vyn::test
