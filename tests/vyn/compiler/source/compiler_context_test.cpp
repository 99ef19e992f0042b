#include <gtest/gtest.h>

#include <cstring>

#include "vyn/compiler/source/compiler_context.h"

namespace vyn {
namespace {

class PragmaDefaults : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Options and flags are cleared before the reset: it takes debug from the options and
        // keeps flag bits such as CFLAG_HIDDEN.
        std::memset(&cctx().options, 0, sizeof cctx().options);
        cctx().flags = 0;
        pragmas_reset();
    }
};

TEST_F(PragmaDefaults, ResetGivesTheTableDefaultsAndTheCheckFlags)
{
    CompilerContext& c = cctx();
    c.pragmas.warn = 0;
    c.pragmas.release = 1;
    c.pragma_depth = 3;
    c.flags = CFLAG_HIDDEN;
    pragmas_reset();
    const PragmaBlock& p = c.pragmas;
    struct { const char* name; std::int32_t value, expected; } rows[] = {
        {"can_redef", p.can_redef, 0}, {"chk_null", p.chk_null, 1}, {"chk_forw", p.chk_forw, 0},
        {"chk_index", p.chk_index, 1}, {"chk_zero", p.chk_zero, 1}, {"chk_ret", p.chk_ret, 1},
        {"darr_incr", p.darr_incr, 2}, {"debug", p.debug, 0}, {"debug_err", p.debug_err, 0},
        {"drop_res", p.drop_res, 1}, {"glob_weak", p.glob_weak, 0}, {"inline", p.inline_, 100},
        {"mem_area", p.mem_area, 1}, {"mem_log", p.mem_log, 0}, {"optimize", p.optimize, 496},
        {"print", p.print, 16}, {"profile", p.profile, 0}, {"release", p.release, 0},
        {"saveable", p.saveable, 0}, {"warn", p.warn, 2848}, {"weak_auto_free", p.weak_auto_free, 1},
    };
    for (const auto& r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
    EXPECT_EQ(c.pragma_depth, 0);
    EXPECT_EQ(c.flags, CFLAG_HIDDEN | CFLAG_CHK_INDEX | CFLAG_CHK_NULL | CFLAG_CHK_ZERO);
}

TEST_F(PragmaDefaults, DebugFollowsAFixedDebugOptionOnly)
{
    CompilerContext& c = cctx();
    struct { std::int32_t index, value, debug; } rows[] = {
        {0, 5, 0},   // "default"
        {1, 6, 0},   // "flexible"
        {2, 0, 0},   // "off"
        {3, 1, 1},   // "on"
        {4, 2, 2},   // "all"
    };
    // Index 1 carries the value 6, yet debug stays 0; from index 2 on the value itself becomes
    // debug, as index 4 gives 2.
    for (const auto& r : rows) {
        c.options[OPTION_DEBUG] = {r.index, 1, r.value};
        pragmas_reset();
        EXPECT_EQ(c.pragmas.debug, r.debug) << r.index;
        EXPECT_EQ((c.flags & CFLAG_DEBUG) != 0, r.debug != 0) << r.index;
    }
}

}  // namespace
}  // namespace vyn
