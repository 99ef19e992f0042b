// Entries from native code that end abnormally (an error unwound to their guard, a debugger abort,
// an exit request) give the task back the try frame and call state they found.
#include "tests/vyn/runtime/machine/machine_fixture.h"

#include <cstring>
#include <functional>

#include "vyn/runtime/call_release.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {
namespace {

using Cells = std::vector<std::uint32_t>;

struct FrameState {
    std::uint32_t fp, ep, fnc_word, fnc_area, dyn_blk_hd;
    std::int32_t  blk_lev;
};

FrameState state_()
{
    const Task& t = *reinterpret_cast<const Task*>(vyn_current_task);
    return {vyn_saved_fp, t.ep, t.fnc_word, t.fnc_area, t.dyn_blk_hd, t.blk_lev};
}

BlockDescriptor outer_block_ = [] {
    BlockDescriptor d{};
    d.level = 1;
    return d;
}();
BlockDescriptor inner_block_ = outer_block_;
constexpr std::uint32_t outer_function_ = 0x2222;

std::uint32_t inner_code_ = 0;
int           inner_result_ = 0;
FrameState    before_{}, after_{}, at_catch_{};

// Runs the inner word in a nested entry. A state it does not give back is put back here, so that
// the outer run goes on and the difference shows in the comparison rather than as a wild jump.
void nested_()
{
    before_ = state_();
    inner_result_ = run_word(inner_code_);
    after_ = state_();
    Task& t = *reinterpret_cast<Task*>(vyn_current_task);
    vyn_saved_fp = before_.fp;
    t.ep = before_.ep;
    t.fnc_word = before_.fnc_word;
    t.fnc_area = before_.fnc_area;
    t.dyn_blk_hd = before_.dyn_blk_hd;
    t.blk_lev = before_.blk_lev;
}

void at_catch_snapshot_() { at_catch_ = state_(); }

void fail_() { vyn_fail(-69); }

class EntryUnwind : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        set_error_function([](const char*) { return 1; });
    }
    void TearDown() override
    {
        set_error_function(nullptr);
        errors_shutdown();
        machine().requests = 0;
        MachineTest::TearDown();
    }
};

TEST_F(EntryUnwind, AbandonedFramesOfANestedEntryAreNotLeftToTheOuterRun)
{
    struct Case {
        const char*                      name;
        std::function<void(CodeBuffer&)> end;   // leaves the inner word with its frames open
        int                              result;
    };
    const Case cases[] = {
        {"error reported by native code", [](CodeBuffer& c) { c.native(&vyn_native_call0, &fail_); }, -69},
        {"debugger abort", [](CodeBuffer& c) { c.mov(ECX, 1).mov(EDX, 0).call(&vyn_hook_gate); }, 0},
        {"exit request", [](CodeBuffer& c) { c.call(&_vy_EXIT); }, STEP_EXIT},
    };
    hook_set([](std::uint32_t, std::uint32_t) -> std::uint32_t { return 1; });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        vyn_saved_dp = task_.dp_top;
        machine().result = 0;
        task_.fnc_word = 0xF0;
        task_.dyn_blk_hd = 0xF2;
        task_.blk_lev = 3;

        // function, block and try block, then the end of the case
        CodeBuffer unreached, inner;
        unreached.literal(0xBAD).ret();
        inner.mov(EAX, 0x1111).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter)
            .mov(EAX, 1).mov(ESI, 0).mov(ECX, 1).mov(EDX, CodeBuffer::address(&inner_block_)).call(&_vynRtBlkEnter)
            .mov(EAX, unreached.start()).call(&_vynRtTryBeg);
        k.end(inner);
        inner.literal(0xBAD).jmp(&_vynRtFncExit);
        inner_code_ = inner.start();

        // the same shape around the nested entry, then a throw that its own try block must catch
        CodeBuffer outer;
        outer.mov(EAX, outer_function_).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter)
            .mov(EAX, 1).mov(ESI, 0).mov(ECX, 1).mov(EDX, CodeBuffer::address(&outer_block_)).call(&_vynRtBlkEnter);
        std::uint32_t patch = outer.here() + 1;
        outer.mov(EAX, 0).call(&_vynRtTryBeg)
            .native(&vyn_native_call0, &nested_)
            .literal(std::uint32_t(-7)).literal(0).call(&_vy_THROW)
            .literal(0xBAD).jmp(&_vynRtFncExit);
        std::uint32_t catch_at = outer.here();
        outer.native(&vyn_native_call0, &at_catch_snapshot_).jmp(&_vynRtFncExit);
        std::memcpy(reinterpret_cast<void*>(patch), &catch_at, 4);

        at_catch_ = {};
        EXPECT_EQ(run_word(outer.start()), 0);
        EXPECT_EQ(inner_result_, k.result);
        EXPECT_NE(before_.ep, 0u);
        EXPECT_EQ(before_.fnc_word, outer_function_);
        EXPECT_EQ(after_.fp, before_.fp);
        EXPECT_EQ(after_.ep, before_.ep);
        EXPECT_EQ(after_.fnc_word, before_.fnc_word);
        EXPECT_EQ(after_.blk_lev, before_.blk_lev);
        EXPECT_EQ(after_.dyn_blk_hd, before_.dyn_blk_hd);
        EXPECT_EQ(after_.fnc_area, before_.fnc_area);
        // caught by the outer try block, in the outer function and block
        EXPECT_EQ(at_catch_.ep, 0u);
        EXPECT_EQ(at_catch_.fnc_word, outer_function_);
        EXPECT_EQ(at_catch_.blk_lev, 1);
        EXPECT_EQ(at_catch_.dyn_blk_hd, CodeBuffer::address(&outer_block_));
        EXPECT_EQ(stack(), Cells{std::uint32_t(-7)});
        EXPECT_EQ(task_.fnc_word, 0xF0u);
        EXPECT_EQ(task_.blk_lev, 3);
    }
}

}  // namespace
}  // namespace vyn::test
