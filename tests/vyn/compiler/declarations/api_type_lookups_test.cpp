// The host's lookups of types and functions by name over what the compiler declared.
#include "tests/vyn/compiler/decl_fixture.h"

#include "vyn/compiler/declarations/api_type_lookups.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/startup/api_lookups.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace vyn::test {

namespace {

class ApiTypeLookups : public DeclTest {
protected:
    void compile(const char* text) { ASSERT_EQ(vynExecStr(text), 0) << last(); }
};

TEST_F(ApiTypeLookups, TypesByNameWithNamespacesConstAndPointers)
{
    compile("namespace ns { enum T { A, B }; } class U { Int b; };");
    std::uint32_t t = vynFindType("ns::T");
    ASSERT_NE(t, 0u);
    std::uint32_t t2 = pointer_type_of(pointer_type_of(t));
    ASSERT_NE(t2, 0u);
    EXPECT_NE(t2, pointer_type_of(t));
    EXPECT_EQ(type_record(type_record(t2)->element_type)->element_type, t);
    for (const char* text : {"const ns::T**", "ns::const T**", "ns::T * *"}) {
        bool is_const = false;
        EXPECT_EQ(vynFindType(text, 255, &is_const), t2) << text;
        EXPECT_EQ(is_const, std::string(text).find("const") != std::string::npos) << text;
    }
    // A type outside the namespace named is not found there; a missing namespace fails.
    EXPECT_NE(vynFindType("U"), 0u);
    EXPECT_EQ(vynFindType("ns::U"), 0u);
    EXPECT_EQ(vynFindType("nope::T"), 0u);
    EXPECT_EQ(vynFindType("T"), 0u);
    // Built-in types: "void" is Void, one star is the kind's own pointer type.
    EXPECT_EQ(vynFindType("void"), builtin_type_address(KIND_VOID));
    EXPECT_EQ(vynFindType("Int32*"), reinterpret_cast<std::uint32_t>(builtin_pointer(KIND_INT32)));
    // Only class-like types answer the class mask.
    EXPECT_EQ(vynFindType("U", KIND_CLASS), vynFindType("U"));
    EXPECT_EQ(vynFindType("Int32", KIND_CLASS), 0u);
}

TEST_F(ApiTypeLookups, FunctionsBySignature)
{
    compile("Int f(void) { return 1; } Int f(Int a) { return a; } void g(Int a) { }"
            " namespace ns { Int h(Int a) { return a; } }");
    FunctionSignature none{"f", nullptr, 1, 1, {"void", "Int"}};
    FunctionSignature one{"f", nullptr, 1, 1, {"Int", "Int"}};
    std::uint32_t f0 = vynFindFnc(none), f1 = vynFindFnc(one);
    EXPECT_NE(f0, 0u);
    EXPECT_NE(f1, 0u);
    EXPECT_NE(f0, f1);
    FunctionSignature wrong_result{"f", nullptr, 1, 1, {"Int", "Double"}};
    EXPECT_EQ(vynFindFnc(wrong_result), 0u);
    // No result asked finds the overload declared void.
    FunctionSignature g{"g", nullptr, 1, 0, {"Int"}};
    EXPECT_NE(vynFindFnc(g), 0u);
    // Namespace prefixes choose the scope.
    FunctionSignature h{"ns::h", nullptr, 1, 1, {"Int", "Int"}};
    EXPECT_NE(vynFindFnc(h), 0u);
    FunctionSignature h_outside{"ns::f", nullptr, 1, 1, {"Int", "Int"}};
    EXPECT_EQ(vynFindFnc(h_outside), 0u);
    FunctionSignature unknown_type{"f", nullptr, 1, 1, {"Nope", "Int"}};
    EXPECT_EQ(vynFindFnc(unknown_type), 0u);
}

// With the compiler, start-up compiles the built-in texts: restarts still give the heap back, and
// the lookups see the new start's types.
TEST_F(ApiTypeLookups, RestartsCompileTheTextsAgainWithoutGrowingTheHeap)
{
    // The total may settle over the first restarts (first-use tables), then stays.
    std::uint32_t settled = 0;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(vynReinit(), 0) << i << " " << last();
        if (i == 9) settled = heap_stats().in_use;
    }
    EXPECT_LE(heap_stats().in_use, settled);
    EXPECT_EQ(vynFindType("void"), builtin_type_address(KIND_VOID));
    compile("Int k(void) { return 2; }");
    FunctionSignature k{"k", nullptr, 1, 1, {"void", "Int"}};
    EXPECT_NE(vynFindFnc(k), 0u);
}

}  // namespace

}  // namespace vyn::test
