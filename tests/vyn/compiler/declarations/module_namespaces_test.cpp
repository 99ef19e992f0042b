// A dynamic module loaded without an import keeps its functions out of unqualified calls until
// `using` opens its namespace; the qualified name reaches them at once.
#include "tests/vyn/compiler/decl_fixture.h"

#include "vyn/runtime/startup/modules.h"
#include "vyn/runtime/startup/vyn_api.h"
#include "vyn/support/rx_search_list.h"

namespace vyn::test {

namespace {

class ModuleNamespaces : public DeclTest {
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
