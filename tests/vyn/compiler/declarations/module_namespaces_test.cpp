// A dynamic module loaded without an import keeps its functions out of unqualified calls until
// `using` opens its namespace; the qualified name reaches them at once.
#include "tests/vyn/compiler/decl_fixture.h"

#include "vyn/runtime/startup/modules.h"
#include "vyn/runtime/startup/vyn_api.h"
#include "vyn/support/rx_search_list.h"

namespace vyn::test {

namespace {

class ModuleNamespacesFixture : public DeclTest {
protected:
    void SetUp() override
    {
        DeclTest::SetUp();
        module_path_override(ORVEL_TEST_BIN "/bin/host");
    }
    void TearDown() override
    {
        module_path_override(nullptr);
        DeclTest::TearDown();
    }
};
using ModuleNamespaces = ModuleNamespacesFixture;

TEST_F(ModuleNamespaces, LoadedModuleFunctionsWaitForUsing)
{
    ASSERT_EQ(module_import_guarded("foo"), 0) << last();
    EXPECT_NE(vynExecStr("Int a = foo_answer();"), 0);
    EXPECT_HAS(last(), "foo_answer");
    EXPECT_EQ(vynExecStr("Int b = foo::foo_answer();"), 0) << last();
    EXPECT_EQ(vynExecStr("using foo; Int c = foo_answer();"), 0) << last();
}

}  // namespace

}  // namespace vyn::test

namespace vyn::test {

namespace {

using ModuleTable = ModuleNamespacesFixture;

// The module table's "new" entry is vynNew: the constructor runs, an unknown type is reported.
TEST_F(ModuleTable, NewEntryConstructsAndReportsAnUnknownType)
{
    ASSERT_EQ(vynExecStr("class P { Int v; ctor() { v = 5; } };"), 0) << last();
    ASSERT_EQ(module_import_guarded("foo"), 0) << last();
    auto make = reinterpret_cast<std::uint32_t (*)(const char*, std::uint32_t)>(vynDllMem[9]);
    std::uint32_t p = make("P", 0);
    ASSERT_NE(p, 0u) << last();
    EXPECT_EQ(*reinterpret_cast<const std::int32_t*>(p), 5);
    EXPECT_EQ(make("Nope", 0), 0u);
    EXPECT_HAS(last(), "vynNew: type \"Nope\" not found");
}

// An object of an external class made by the entry stands for the native object it is given: its
// first word holds it and its header word is the indirect bit alone.
TEST_F(ModuleTable, NewEntryBindsAnExternalClassToTheNativeObject)
{
    ASSERT_EQ(vynExecStr("extern class X { Int32 a; };"), 0) << last();
    ASSERT_EQ(module_import_guarded("foo"), 0) << last();
    auto make = reinterpret_cast<std::uint32_t (*)(const char*, std::uint32_t)>(vynDllMem[9]);
    std::uint32_t x = make("X", 0x123456);
    ASSERT_NE(x, 0u) << last();
    EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(x), 0x123456u);
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(x)[-2], 0x40000000u);
}

}  // namespace

}  // namespace vyn::test
