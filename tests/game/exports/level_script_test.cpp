// Level scripts: the same one again compiles nothing; another restarts the whole program first.
#include <string>

#include "game/logic/level_hooks.h"
#include "tests/game/exports/export_fixture.h"

namespace orvel::ek::test {
namespace {

using LevelScript = ExportFixture;

TEST_F(LevelScript, SameScriptOnceAnotherRestartsEverything)
{
    vyn_init();
    progress_ = 0;
    testing::internal::CaptureStdout();
    ::load_level_script(exports_data("a/level.vyn"));
    // Through the game core's hook, as the level object asks.
    ek::load_level_script(exports_data("a/level.vyn"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\n");
    EXPECT_EQ(progress_, 0);
    EXPECT_EQ(call("get_level_a", "Int"), 7u);

    testing::internal::CaptureStdout();
    ek::load_level_script(exports_data("b/level.vyn"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "b\n");
    EXPECT_EQ(progress_, 8);
    EXPECT_NE(thrown([] { call("get_level_a", "Int"); }), "");
    EXPECT_EQ(call("get_calls", "Int"), 0u);
}

TEST_F(LevelScript, AFailedLevelScriptIsRestartedAway)
{
    vyn_init();
    EXPECT_NE(thrown([] { ::load_level_script(exports_data("no_such/level.vyn")); }), "");
    progress_ = 0;
    testing::internal::CaptureStdout();
    ::load_level_script(exports_data("a/level.vyn"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\n");
    EXPECT_EQ(progress_, 8);
}

// A start leaves the remembered level script empty: an empty path is that same script again, so
// nothing is compiled and nothing restarts; the first real level script then costs no restart.
TEST_F(LevelScript, AnEmptyPathAfterAStartIsTheRememberedOne)
{
    vyn_init();
    progress_ = 0;
    EXPECT_EQ(thrown([] { ::load_level_script(""); }), "");
    testing::internal::CaptureStdout();
    ::load_level_script(exports_data("a/level.vyn"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\n");
    EXPECT_EQ(progress_, 0);
}

}  // namespace
}  // namespace orvel::ek::test
