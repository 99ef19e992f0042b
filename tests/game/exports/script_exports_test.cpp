// Level script objects, the mission script's handler and the level's dynamic data as scripts
// reach them.
#include <algorithm>
#include <string>

#include "foundation/io/object.h"
#include "game/logic/game.h"
#include "game/logic/level.h"
#include "game/logic/level_hooks.h"
#include "game/logic/logic_packets.h"
#include "game/logic/script_obj.h"
#include "tests/game/exports/export_fixture.h"

namespace orvel::ek::test {
namespace {

constexpr const char* game_type = "class orvel::ek::Game *";
constexpr const char* script_type = "class orvel::ek::Script *";

uint32_t word(const void* p) { return vyn::to_word(p); }

// A routine of one argument run to its end; its result word.
uint32_t result_of(const char* name, const char* type, uint32_t argument, const char* result)
{
    // Argument type first, result type second, matching the counts 1 and 1 given to init.
    const char*  types[2] = {type, result};
    vyn::Program program;
    program.init(name, nullptr, types, 1, 1);
    program.exec(nullptr, &argument, 1);
    return vyn::pop();
}

// Compares addresses and never looks inside the object, so it can be asked about a script the game
// may already have released.
bool in_game(Game& game, Obj* object)
{
    const auto objects = game.objects();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

using ScriptExports = ExportFixture;

TEST_F(ScriptExports, ScriptObjectRunsItsRoutineAndPollingKeepsIt)
{
    start_with_routines();
    Game    game;
    Script* script = reinterpret_cast<Script*>(result_of("start_script", game_type, word(&game), script_type));
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(in_game(game, script));
    // Asked before the first tick, so the answer is still 0. The asking itself is what matters: it
    // makes the game keep the script after its end.
    EXPECT_EQ(result_of("script_done", script_type, word(script), "UInt"), 0u);   // polled: kept after its end
    for (int i = 0; i < 4; ++i) game.tick();
    EXPECT_EQ(call("get_runs", "Int"), 2u);
    EXPECT_TRUE(in_game(game, script));
    // True arrives as a word with all bits set, 4294967295 when read as unsigned.
    EXPECT_EQ(result_of("script_done", script_type, word(script), "UInt"), 4294967295u);
}

TEST_F(ScriptExports, UnpolledScriptLeavesItsGameWhenDone)
{
    start_with_routines();
    Game    game;
    Script* script = reinterpret_cast<Script*>(result_of("start_script", game_type, word(&game), script_type));
    for (int i = 0; i < 4; ++i) game.tick();
    EXPECT_EQ(call("get_runs", "Int"), 2u);
    // Same script and same number of ticks as above, but nobody asked whether it was done. The
    // pointer is only compared here, not followed.
    EXPECT_FALSE(in_game(game, script));
}

// Saves and loads nothing: the test needs just an object whose address it can recognise.
struct TestLevelData : LevelDynamicDataI {
    ORVEL_STORED_TYPE("class orvel::ek::test::TestLevelData")
    void save(io::OStream&) override {}
    void load(io::IStream&) override {}
};

TEST_F(ScriptExports, DynamicDataIsTheLevelStartsOrNone)
{
    start_with_routines();
    const char* types[1] = {"class orvel::ek::LevelDynamicDataI *"};
    vyn::Program data;
    // No arguments and one result, so the single type is that of the result. The program is
    // prepared once and run twice, and each run reads the data installed at that moment.
    data.init("level_data", nullptr, types, 0, 1);
    data.exec(nullptr, nullptr, 0);
    EXPECT_EQ(vyn::pop(), 0u);
    SharedPtr<LevelDynamicDataI> installed(new TestLevelData);
    set_dynamic_data(installed);
    data.exec(nullptr, nullptr, 0);
    EXPECT_EQ(vyn::pop(), word(installed.get()));
    // The data is global, so it is cleared to keep it out of later tests.
    set_dynamic_data({});
}

TEST_F(ScriptExports, MissionHandlerJoinsTheGame)
{
    start_with_routines();
    Game game;
    call_with("handler", game_type, word(&game));
    // Posted from native code, the packet must reach the handler the script routine joined to this
    // game.
    game.post_packet(make_timer_packet("t1"));
    EXPECT_EQ(call("get_calls", "Int"), 1u);
    const char* timer = reinterpret_cast<const char*>(call("get_timer", "const CString"));
    EXPECT_STREQ(timer, "t1");
}

}  // namespace
}  // namespace orvel::ek::test
