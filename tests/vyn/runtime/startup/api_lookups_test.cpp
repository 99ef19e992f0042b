#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "startup_fixture.h"
#include "vyn/runtime/startup/api_lookups.h"

namespace vyn::test {

namespace {

// A small world of records: namespace ns (1) holding T (0x100); the global Void (0x200) and Ptr
// (0x300, the universal pointer); pointer types are the type + 1; function f in the global
// namespace with three overloads.
constexpr std::uint32_t NS = 1, T = 0x100, VOID_T = 0x200, PTR = 0x300, INT = 0x400;

std::uint32_t ns_find_(std::uint32_t outer, const char* name) { return !outer && !std::strcmp(name, "ns") ? NS : 0; }
std::uint32_t type_find_(std::uint32_t ns, const char* name, std::uint32_t, std::uint32_t* in)
{
    *in = 0;
    if (!std::strcmp(name, "T")) return *in = NS, T;
    if (!std::strcmp(name, "Void")) return VOID_T;
    if (!std::strcmp(name, "Ptr")) return PTR;
    if (!std::strcmp(name, "Int")) return INT;
    (void)ns;
    return 0;
}
std::uint32_t pointer_(std::uint32_t type) { return type + 1; }
bool is_pointer_(std::uint32_t type) { return type & 1; }

struct Overload { int args, results; std::uint32_t types[3]; std::uint32_t code; };
const Overload kOverloads[] = {
    {1, 1, {INT, INT}, 0x1111},
    {0, 1, {VOID_T}, 0x2222},        // void f(void): its one Void result counts as none
    {1, 0, {T + 1}, 0x3333},         // f(ns::T*)
};
std::uint32_t function_find_(std::uint32_t ns, std::uint32_t cls, const char* name)
{
    return !ns && !cls && !std::strcmp(name, "f") ? 1 : 0;
}
std::uint32_t next_(std::uint32_t o) { return o < 3 ? o + 1 : 0; }
void read_(std::uint32_t o, std::uint32_t* ns, std::uint32_t* cls, int* args, int* results, std::uint32_t* types,
           std::uint32_t* code)
{
    const Overload& v = kOverloads[o - 1];
    *ns = *cls = 0;
    *args = v.args;
    *results = v.results;
    std::memcpy(types, v.types, sizeof v.types);
    *code = v.code;
}

// The fake records stand in for the compiler's while it lives.
struct FakeLookups {
    FakeLookups() : old(set_type_lookups({ns_find_, type_find_, pointer_, function_find_, next_, read_, VOID_T, PTR, is_pointer_})) {}
    ~FakeLookups() { set_type_lookups(old); }
    TypeLookups old;
};

}  // namespace

using VynStartup = StartupTest;

TEST_F(VynStartup, FindTypeConstAndPrefixesInEitherOrder)
{
    FakeLookups fake;
    for (const char* text : {"const ns::T**", "ns::const T**", "ns::T * &"}) {
        bool is_const = false;
        EXPECT_EQ(vynFindType(text, 255, &is_const), T + 2) << text;
        EXPECT_EQ(is_const, std::strstr(text, "const") != nullptr) << text;
    }
    EXPECT_EQ(vynFindType("void"), VOID_T);
    EXPECT_EQ(vynFindType("other::T"), 0u);     // unknown prefix
    EXPECT_EQ(vynFindType("ns::Int"), 0u);      // found outside ns
}

TEST_F(VynStartup, FindFncVoidArgumentMeansNoArguments)
{
    FakeLookups fake;
    FunctionSignature none{"f", nullptr, 1, 0, {"void"}};
    EXPECT_EQ(vynFindFnc(none), 0x2222u);
    FunctionSignature int_int{"f", nullptr, 1, 1, {"Int", "Int"}};
    EXPECT_EQ(vynFindFnc(int_int), 0x1111u);
    FunctionSignature universal{"f", nullptr, 1, 0, {"Ptr"}};   // the universal pointer matches T*
    EXPECT_EQ(vynFindFnc(universal), 0x3333u);
    FunctionSignature missing{"g", nullptr, 0, 0, {}};
    EXPECT_EQ(vynFindFnc(missing), 0u);
    FunctionSignature bad_type{"f", nullptr, 1, 0, {"Nope"}};
    EXPECT_EQ(vynFindFnc(bad_type), 0u);
}

}  // namespace vyn::test
