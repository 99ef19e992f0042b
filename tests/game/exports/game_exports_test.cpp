// The game as scripts reach it: angles, interface queries, pausing, level objects joining,
// saving requests and logic events.
#include <algorithm>
#include <string>

#include "game/app/game_screen_hooks.h"
#include "game/exports/game_exporter.h"
#include "game/logic/game.h"
#include "game/logic/logic_packets.h"
#include "game/logic/script_obj.h"
#include "tests/game/exports/export_fixture.h"

namespace orvel::ek::test {
namespace {

constexpr const char* game_type = "class orvel::ek::Game *";
constexpr const char* obj_type = "class orvel::ek::Obj *";

uint32_t word(const void* p) { return vyn::to_word(p); }

using GameExports = ExportFixture;

TEST_F(GameExports, AnglesAndInterfaceQueries)
{
    start_with_routines();
    testing::internal::CaptureStdout();
    call("turn");
    call("queries");
    InterfaceQueries previous = set_interface_queries({[] { return true; }, [] { return true; }, [] { return true; }});
    call("queries");
    set_interface_queries(previous);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-1.5708\n0 0 0\n-1 -1 -1\n");

    struct Case {
        float from, to, turn;
    };
    const float pi = 3.1415927f;
    const Case cases[] = {{0.0f, 3.0f * pi / 2.0f, -pi / 2.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, -3.0f * pi / 2.0f, pi / 2.0f},
                          {2.0f, 1.0f, -1.0f},                 {0.0f, 2.5f * pi, pi / 2.0f}};
    for (const Case& c : cases) EXPECT_NEAR(game_exports::rotation_from_to(c.from, c.to), c.turn, 1e-5f) << c.from << " " << c.to;
}

TEST_F(GameExports, LoadingStatusCallsTheShellsCallback)
{
    start_with_routines();
    run("update_loading_status();");   // none installed: nothing
    int calls = 0;
    set_loading_status([&] { ++calls; });
    run("update_loading_status(); update_loading_status();");
    set_loading_status(nullptr);
    EXPECT_EQ(calls, 2);
}

TEST_F(GameExports, PausedTicksKeepTheTime)
{
    start_with_routines();
    Game game;
    game.tick();
    const float before = game.time();
    EXPECT_GT(before, 0.0f);
    call_with("pause_twice", game_type, word(&game));
    EXPECT_EQ(game.pause_count(), 1);
    for (int i = 0; i < 3; ++i) game.tick();
    EXPECT_EQ(game.time(), before);
    const char* types[2] = {game_type, "Float"};
    vyn::Program time;
    time.init("game_time", nullptr, types, 1, 1);
    uint32_t arg = word(&game);
    time.exec(nullptr, &arg, 1);
    EXPECT_EQ(vyn::from_word<float>(vyn::pop()), before);
}

TEST_F(GameExports, ASecondAddIsRefusedAndTheObjectStaysOnce)
{
    start_with_routines();
    Game    game;
    Script* script = new Script(false);
    call_with("add", game_type, word(&game), obj_type, word(script));
    std::string refused = thrown([&] { call_with("add", game_type, word(&game), obj_type, word(script)); });
    EXPECT_NE(refused.find("Object already added to game"), std::string::npos) << refused;
    const auto objects = game.objects();
    EXPECT_EQ(std::count(objects.begin(), objects.end(), script), 1);
    EXPECT_EQ(script->game(), &game);
    game.tick();   // the object is alive and updated
    // The machine serves the next call.
    testing::internal::CaptureStdout();
    call("turn");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-1.5708\n");
}

TEST_F(GameExports, SavingRequestsReachTheGameScreen)
{
    start_with_routines();
    Game game;
    call_with("auto_save", game_type, word(&game));   // no game screen: nothing
    GameScreenRequests requests;
    game.set_named_object(game_screen_name, &requests);
    call_with("auto_save", game_type, word(&game));
    EXPECT_TRUE(requests.auto_save);
    EXPECT_FALSE(requests.auto_load);

    game_exports::do_enable_saving(&game, false);
    game_exports::do_enable_saving(&game, false);
    game_exports::do_enable_saving(&game, true);
    game_exports::do_enable_restart(&game, false);
    EXPECT_EQ(requests.saving_locks, 1);
    EXPECT_EQ(requests.restart_locks, 1);
}

struct MessageNotes : LogicPacketHandler {
    int         calls = 0;
    std::string text;
    void        on_message(const char* message) override
    {
        ++calls;
        text = message;
    }
};

TEST_F(GameExports, DispatchedMessageReachesHandlersDuringTheCall)
{
    start_with_routines();
    Game                    game;
    SharedPtr<MessageNotes> notes(new MessageNotes);
    game.add_packet_handler(SharedPtr<PacketHandler>(notes));
    call_with("message", game_type, word(&game));
    EXPECT_EQ(notes->calls, 1);
    EXPECT_EQ(notes->text, "hi");
    call_with("message", game_type, 0);   // no game: nothing
    EXPECT_EQ(notes->calls, 1);
}

}  // namespace
}  // namespace orvel::ek::test
