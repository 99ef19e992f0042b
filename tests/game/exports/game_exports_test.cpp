// The game as scripts reach it: angles, interface queries, pausing, level objects joining,
// saving requests and logic events.
#include <algorithm>
#include <string>
#include <vector>

#include "game/app/game_screen_hooks.h"
#include "game/exports/game_exporter.h"
#include "game/logic/game.h"
#include "game/logic/logic_packets.h"
#include "game/logic/script_obj.h"
#include "platform/message_box.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/game/exports/export_fixture.h"

namespace orvel::ek::test {
namespace {

// Each routine argument travels as a pair, a type name and one 32-bit word. These two names go in
// front of the addresses of games and level objects.
constexpr const char* game_type = "class orvel::ek::Game *";
constexpr const char* obj_type = "class orvel::ek::Obj *";

// Packs a native address into the single word a script argument takes. A null pointer goes through
// it too, for the calls made without a game.
uint32_t word(const void* p) { return vyn::to_word(p); }

using GameExports = ExportFixture;

TEST_F(GameExports, AnglesAndInterfaceQueries)
{
    start_with_routines();
    testing::internal::CaptureStdout();
    call("turn");
    call("queries");
    // The setter hands back the set it replaces. That set has to be put back before the test ends,
    // because the queries are shared state that outlives this test.
    InterfaceQueries previous = set_interface_queries({[] { return true; }, [] { return true; }, [] { return true; }});
    call("queries");
    set_interface_queries(previous);
    // The second line comes from the run before the three lambdas were installed, the third from
    // the run with them. A native true reaches the script as a word with all bits set, which
    // prints as -1.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-1.5708\n0 0 0\n-1 -1 -1\n");

    struct Case {
        float from, to, turn;
    };
    const float pi = 3.1415927f;
    // The result is the shortest signed turn, with whole circles dropped. From 0 to 3pi/2 the
    // plain difference is 4.712, over pi, so 2pi comes off and -1.571 is left. From 0 to 2.5pi it
    // is 7.854 - 6.283 = 1.571.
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
    // The callback holds a reference to the local counter, so it must be removed before the
    // counter goes out of scope.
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
    // One pause is still outstanding here, and any such remainder stops the clock. The three ticks
    // that follow therefore add nothing, and the time can be compared exactly instead of within a
    // tolerance.
    EXPECT_EQ(game.pause_count(), 1);
    for (int i = 0; i < 3; ++i) game.tick();
    EXPECT_EQ(game.time(), before);
    // Argument types come first and the result type last; the two counts given to init (1, 1) tell
    // them apart. The result stays on the machine's stack as a raw word, so it has to be popped
    // and its bits read as a float.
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
    // Taken after the first add and right before the second, so the text read from this mark holds
    // just what the refusal logged.
    size_t      mark = orvel::test::log_mark();
    std::string refused = thrown([&] { call_with("add", game_type, word(&game), obj_type, word(script)); });
    EXPECT_NE(refused.find("Object already added to game. Trying to add next time"), std::string::npos) << refused;
    // Reported as the level object's own refusal.
    std::string log = orvel::test::log_text(mark);
    EXPECT_NE(log.find("Logic/obj(39)"), std::string::npos) << log;
    EXPECT_NE(log.find("orvel::ek::Obj::set_game"), std::string::npos) << log;
    const auto objects = game.objects();
    // Counting, rather than finding, catches both ways a refusal could go wrong: the object listed
    // twice, or dropped from the game by the failed call.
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
    // The saving routines look the screen up in the game by this name, so from here on the same
    // script call has something to act on.
    game.set_named_object(game_screen_name, &requests);
    call_with("auto_save", game_type, word(&game));
    EXPECT_TRUE(requests.auto_save);
    EXPECT_FALSE(requests.auto_load);

    game_exports::do_enable_saving(&game, false);
    game_exports::do_enable_saving(&game, false);
    game_exports::do_enable_saving(&game, true);
    game_exports::do_enable_restart(&game, false);
    // Saving is counted, not switched: two disables and one enable leave 2 - 1 = 1 lock, so each
    // enable undoes a single disable. Restarting has a counter of its own, which the saving calls
    // leave alone.
    EXPECT_EQ(requests.saving_locks, 1);
    EXPECT_EQ(requests.restart_locks, 1);
}

// Copies the message into its own string, so the test can compare it after the call without
// relying on how long the script's text lives.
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
    // The game gets a second reference to the same handler, while the test keeps its own to read
    // the notes afterwards.
    game.add_packet_handler(SharedPtr<PacketHandler>(notes));
    call_with("message", game_type, word(&game));
    EXPECT_EQ(notes->calls, 1);
    EXPECT_EQ(notes->text, "hi");
    call_with("message", game_type, 0);   // no game: nothing
    EXPECT_EQ(notes->calls, 1);
}

// Each "dispatch_" routine reaches its handler operation once, during the call, with its payload
// as the script gave it (flags as truth values); a handler that is no logic handler is passed by.
struct EventNotes : LogicPacketHandler {
    std::vector<std::string> notes;
    void note(const std::string& text) { notes.push_back(text); }
    // std::to_string has no overload for bool, so the flag is promoted to int and noted as 0 or 1.
    // A script's 2 or 4294967295 must therefore show up as 1.
    void on_show_interface(bool show) override { note("show_interface " + std::to_string(show)); }
    void on_show_screen(bool show) override { note("show_screen " + std::to_string(show)); }
    void on_enter_inventory_mode(InventoryMode mode) override { note("enter_inventory_mode " + std::to_string(int(mode))); }
    void on_leave_inventory_mode() override { note("leave_inventory_mode"); }
    void on_modal_text(const char* text) override { note(std::string("modal_text ") + text); }
    void on_message(const char* text) override { note(std::string("message ") + text); }
    void on_altar_complete() override { note("altar_complete"); }
    void on_map_discovered(uint32_t value) override { note("map_discovered " + std::to_string(value)); }
};

// Counts its living instances, which lets the test see whether a packet was deleted without
// touching the pointer again. Visiting a handler does nothing.
struct CountedPacket : Packet {
    static inline int alive = 0;
    CountedPacket() { ++alive; }
    ~CountedPacket() override { --alive; }
    int         accept(PacketHandler&) override { return 0; }
    const char* stored_type() const override { return "counted packet"; }
};

TEST_F(GameExports, DispatchRoutinesReachTheirHandlerOperations)
{
    start_with_routines();
    // Compiles both routines, which call_with then finds by name. The numbers are picked for their
    // edges: 2 and 4294967295 are true without being 1, and 4294967294 would come out as -2 if it
    // were handled as signed anywhere on the way.
    run("void posts(orvel::ek::Game g) {"
        " dispatch_show_interface(g, 2); dispatch_show_interface(g, 0); dispatch_show_screen(g, 4294967295);"
        " dispatch_enter_inventory_mode(g, orvel::ek::select_only_inventory); dispatch_leave_inventory_mode(g);"
        " dispatch_modal_text(g, \"modal\"); dispatch_message(g, \"note\"); dispatch_altar_complete(g);"
        " dispatch_map_discovered(g, 4294967294); }"
        "void post_packet(orvel::ek::Game g, orvel::ek::Packet p) { dispatch(g, p); }");
    Game                  game;
    SharedPtr<EventNotes> notes(new EventNotes);
    // A plain handler is registered ahead of the noting one, so the events have to get past it to
    // be noted.
    game.add_packet_handler(SharedPtr<PacketHandler>(new PacketHandler));
    game.add_packet_handler(SharedPtr<PacketHandler>(notes));
    call_with("posts", game_type, word(&game));
    const std::vector<std::string> expected = {
        "show_interface 1", "show_interface 0", "show_screen 1", "enter_inventory_mode 2", "leave_inventory_mode",
        "modal_text modal", "message note",     "altar_complete", "map_discovered 4294967294",
    };
    EXPECT_EQ(notes->notes, expected);
    call_with("posts", game_type, 0);   // no game: nothing
    EXPECT_EQ(notes->notes.size(), expected.size());

    // The packet given to "dispatch" is gone after the post, with a game or without.
    for (Game* target : {&game, static_cast<Game*>(nullptr)}) {
        // The test never deletes the packet: dispatch takes it over, even when there is no game to
        // post it to.
        call_with("post_packet", game_type, word(target), "class orvel::ek::Packet *", word(new CountedPacket));
        EXPECT_EQ(CountedPacket::alive, 0);
    }
}

// The game's settings and its objects as the methods and routines leave them.
TEST_F(GameExports, SettingsAndObjectsAsTheScriptLeavesThem)
{
    start_with_routines();
    run("void settings(orvel::ek::Game g) { g.set_speed(2.5); g.set_light_speed(2); g.resume(); g.resume(); }"
        "void lights_off(orvel::ek::Game g) { g.set_light_speed(0); }"
        "void drop(orvel::ek::Game g, orvel::ek::Obj o) { remove_obj(g, o); }"
        "void depend(orvel::ek::Obj o, orvel::ek::Obj on) { o.set_dependency_on(on); }"
        "Float arc(Float y, Float x) { return atan2(y, x); }"
        "void ignored() { assert_mem_check(\"text\"); assert_mem_check(NULL); }");
    Game game;
    call_with("settings", game_type, word(&game));
    EXPECT_EQ(game.speed(), 2.5f);
    EXPECT_TRUE(game.light_speed());
    // The pause count starts at 0 and each resume takes one off, so two resumes with no pause
    // before them give -2.
    EXPECT_EQ(game.pause_count(), -2);   // no lower bound
    call_with("lights_off", game_type, word(&game));
    EXPECT_FALSE(game.light_speed());

    Script* a = new Script(false);
    Script* b = new Script(false);
    game.add_object(SharedPtr<Obj>(a));
    game.add_object(SharedPtr<Obj>(b));
    call_with("depend", obj_type, word(a), obj_type, word(b));
    EXPECT_EQ(a->dependency(), b);
    call_with("depend", obj_type, word(a), obj_type, 0);
    EXPECT_EQ(a->dependency(), nullptr);
    call_with("drop", game_type, 0, obj_type, 0);   // a null object is ignored
    call_with("drop", game_type, 0, obj_type, word(b));
    // Removal works through the object alone, as the game passed is null. It marks the object dead
    // instead of freeing it on the spot, which is why b can still be read here.
    EXPECT_TRUE(b->is_dead());
    EXPECT_FALSE(a->is_dead());

    const char*  types[3] = {"Float", "Float", "Float"};
    vyn::Program arc;
    arc.init("arc", nullptr, types, 2, 1);
    const uint32_t args[2] = {vyn::to_word(-1.0f), vyn::to_word(-1.0f)};
    arc.exec(nullptr, args, 2);
    // Both arguments are negative, so the angle lies in the third quadrant: -3pi/4, about -2.356.
    // An arctangent of the plain ratio 1 would give pi/4, and swapped arguments would go unnoticed
    // here because they are equal.
    EXPECT_FLOAT_EQ(vyn::from_word<float>(vyn::pop()), -3.0f * 3.1415927f / 4.0f);
    // Nothing is compared: the test passes if neither the text nor NULL makes the routine fail.
    call("ignored");
}

// Kept at namespace scope because the handler below is a plain function and has no object to store
// its notes in.
std::string g_box_text, g_box_caption;
int         g_boxes = 0;
// Stands in for the real box: notes the request and answers OK at once, so the script call returns
// without anyone closing a window. A null text or caption is noted as an empty string.
platform::MessageAnswer note_box_(const platform::MessageBoxRequest& request)
{
    ++g_boxes;
    g_box_text = request.text ? request.text : "";
    g_box_caption = request.caption ? request.caption : "";
    EXPECT_EQ(request.buttons, platform::MessageButtons::ok);
    return platform::MessageAnswer::ok;
}

// The text first, the caption second, an OK button; the call returns once the box is closed.
TEST_F(GameExports, MessageBoxShowsTheTextUnderTheCaption)
{
    start_with_routines();
    platform::MessageBoxHandler previous = platform::set_message_box_handler(note_box_);
    run("message_box(\"Gate is open\", \"Castle\");");
    platform::set_message_box_handler(previous);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(g_box_text, "Gate is open");
    EXPECT_EQ(g_box_caption, "Castle");
}

}  // namespace
}  // namespace orvel::ek::test
