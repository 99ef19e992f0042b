// Strings run as code: the cells they leave and the mark around them.
#include "vyn/runtime/machine/string_exec.h"

#include <string>

#include "tests/vyn/runtime/machine/machine_fixture.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"

namespace vyn::test {
namespace {

// A compiler whose text is a list of numbers to push, or "fail" for an error.
struct Pushing final : BootCompilerServices {
    int compile_text(const char* text) override
    {
        // Copied before the text can fail, because the mark is back at 0 by the time a test could
        // look at it.
        seen_mark = string_exec_state().executing;
        last = text;
        if (last == "fail") vyn_fail(-115);
        for (const char* p = text; *p;) {
            char* end = nullptr;
            long v = std::strtol(p, &end, 10);
            // strtol leaves end at p when it finds no number. Stopping there ends the loop on
            // trailing blanks or other text, where p would otherwise never advance.
            if (end == p) break;
            push_cell(std::uint32_t(v));
            p = end;
        }
        return 0;
    }
    std::string last;
    int seen_mark = 0;
};

class StringExec : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        heap_start();
        names_init();
        saved_ = set_compiler_services(&compiler_);
    }
    void TearDown() override
    {
        // compiler_ is a member of the fixture and goes away with it, so the services found by
        // SetUp are put back first.
        set_compiler_services(saved_);
        names_free();
        MachineTest::TearDown();
    }
    Pushing            compiler_;
    CompilerServicesI* saved_ = nullptr;
};

TEST_F(StringExec, TheTextRunsInsideTheMarkAndItsCellsAreCounted)
{
    EXPECT_EQ(string_exec(std::uint32_t(reinterpret_cast<std::uintptr_t>("1 2 3"))), 0);
    EXPECT_EQ(compiler_.last, "1 2 3");
    EXPECT_EQ(compiler_.seen_mark, 1);
    EXPECT_EQ(string_exec_state().executing, 0);
    // One cell for each number pushed; the last number, 3, ends on top.
    EXPECT_EQ(string_exec_state().cells, 3);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{3, 2, 1}));
}

TEST_F(StringExec, AnErrorInsideGoesOnAfterTheMarkIsTakenBack)
{
    EXPECT_EQ(run_guarded([] { string_exec(std::uint32_t(reinterpret_cast<std::uintptr_t>("fail"))); }), -115);
    // The error leaves compile_text without a normal return, yet the mark must not stay set for
    // later runs.
    EXPECT_EQ(string_exec_state().executing, 0);
    // A null text address raises an error of its own.
    EXPECT_EQ(run_guarded([] { string_exec(0); }), VYN_ERR_NULL);
}

}  // namespace
}  // namespace vyn::test
