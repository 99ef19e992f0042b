/*
 * Runs ek::Script objects inside a real Game and checks when their script routine starts,
 * suspends, ends and is saved. The fixture exports a few natives, compiles the level script and
 * picks its behaviour through set_suspends; a test then executes a script, ticks the game and
 * reads the script's counters through the getters. Execute merely arms a run, and the next tick
 * starts it. The natives take no fixture argument, so they reach the test's game and script
 * through two file-level pointers that SetUp and TearDown maintain. The last part covers who keeps
 * a script object alive and a full save, load and save round trip.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/io/object_record.h"
#include "game/logic/game.h"
#include "game/logic/mission_simple.h"
#include "game/logic/script_obj.h"
#include "game/logic/subject_i.h"
#include "game/logic/vyn_handler.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/game/logic/script_fixture.h"
#include "tests/game/logic/save_identities.h"

// Outside orvel::ek: the suites are named after its classes.
namespace logic_script_test {

using namespace orvel;
using namespace orvel::ek::test;
using ek::Game;

namespace {

// Non-owning pointers for the natives, which the script calls as plain functions. g_game is set by
// SetUp, g_script by the one test that restarts a script; TearDown clears both so that no pointer
// to a finished test's objects remains.
Game*       g_game = nullptr;
ek::Script* g_script = nullptr;

// The natives the level script fixture calls.
void test_post_timer() { ek::post_game_packet(g_game, ek::make_timer_packet("from script")); }
void test_restart()
{
    // g_script is null in tests that do not set it, and then the call does nothing.
    if (g_script) g_script->execute(0);
}
// The script passes the stream as a 32-bit word holding its address, and the cast turns it back
// into the C++ object.
void test_write_int(uint32_t stream, int32_t value)
{
    reinterpret_cast<io::OStream*>(stream)->write_int32(value);
}
int32_t test_read_int(uint32_t stream)
{
    // Starts at 0 so that a read that stores nothing still returns a defined value.
    int32_t value = 0;
    reinterpret_cast<io::IStream*>(stream)->read_int32(value);
    return value;
}

// Exports take the native's address as a 32-bit word. The cast does not compile where pointers are
// wider, so these tests are bound to a 32-bit build.
template <class F>
uint32_t address_(F* function)
{
    return reinterpret_cast<uint32_t>(function);
}

}  // namespace

class ScriptObj : public ScriptFixture {
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it makes the context and declares the stream classes that
        // the descriptors below name.
        ScriptFixture::SetUp();
        const vyn::ArgDescriptor none = {"void", 0, 0, 0, 0, 0};
        const vyn::ArgDescriptor integer = {"Int", 0, 0, 0, 0, 0};
        const vyn::ArgDescriptor out = {"class orvel::io::OStream", 1, 0, 1, 0, 0};
        const vyn::ArgDescriptor in = {"class orvel::io::IStream", 1, 0, 1, 0, 0};
        vyn::export_function(address_(test_post_timer), "test_post_timer", 0, &none);
        vyn::export_function(address_(test_restart), "test_restart", 0, &none);
        // A descriptor list is the arguments in order followed by the result, and the count passed
        // covers the arguments alone: here 2 for a stream and an Int, with void as the third
        // entry.
        const vyn::ArgDescriptor write[3] = {out, integer, none};
        vyn::export_function(address_(test_write_int), "test_write_int", 2, write);
        const vyn::ArgDescriptor read[2] = {in, integer};
        vyn::export_function(address_(test_read_int), "test_read_int", 1, read);
        // The natives are exported before this point because the scripts call them by name; the
        // importers are bound after it, once the script routines have been compiled.
        include("ai_imports_stub.vyn");
        include("mission_events.vyn");
        include("level_script.vyn");
        vyn_bind_importers(vyn_importer_list());
        g_game = &game;
    }
    void TearDown() override
    {
        // Cleared before the base ends the script system; the game itself is still alive here.
        g_game = nullptr;
        g_script = nullptr;
        ScriptFixture::TearDown();
    }

    // Sets the script global that steers a run. From 0 up it is the number of ticks in which the
    // run suspends, so 3 ends it in the fourth tick; -1 makes it post a timer packet and -2 makes
    // it restart itself.
    static void set_suspends(int32_t n)
    {
        const char* types[2] = {"Int", "void"};
        vyn::Program program;
        program.init("set_suspends", nullptr, types, 1, 1);
        const uint32_t argv[1] = {uint32_t(n)};
        program.exec(nullptr, argv, 1);
    }
    // Ownership goes to the game through the shared pointer. The returned raw pointer is good
    // while the game holds the object, so a test must not use it after a script with
    // remove_when_done has left.
    ek::Script* add_script(bool remove_when_done)
    {
        ek::Script* script = ek::create_script(remove_when_done);
        game.add_object(SharedPtr<ek::Obj>(script));
        return script;
    }

    // A fixture member, so it is destroyed after TearDown has ended the script system; scripts
    // still in it are let go at that point.
    Game game;
};

// With no suspends set the routine returns in its first slice. Execute alone runs nothing, so the
// run count is still 0 before the tick. The second tick shows that a finished script is not
// started again and that, without remove_when_done, it stays in the game.
TEST_F(ScriptObj, ReturningAtOnceFinishesInTheFirstTick)
{
    game.start();
    ek::Script* script = add_script(false);
    ek::execute(script, 0);
    EXPECT_EQ(ek::is_done(script), 0u);
    EXPECT_EQ(get_int("get_runs"), 0);
    game.tick();
    EXPECT_EQ(ek::is_done(script), 0xFFFFFFFFu);
    EXPECT_EQ(get_int("get_ends"), 1);
    game.tick();
    EXPECT_EQ(get_int("get_runs"), 1);
    EXPECT_EQ(game.objects().size(), 1u);
}

// Resuming is not a new run: four ticks pass, yet the run count is 1.
TEST_F(ScriptObj, SuspendingThreeTimesFinishesInTheFourthTick)
{
    set_suspends(3);
    game.start();
    ek::Script* script = add_script(false);
    script->execute(0);
    for (int tick = 1; tick <= 3; ++tick) {
        game.tick();
        EXPECT_EQ(script->is_done(), 0u) << tick;
    }
    game.tick();
    EXPECT_EQ(script->is_done(), 0xFFFFFFFFu);
    EXPECT_EQ(get_int("get_runs"), 1);
}

// With one suspend the first tick suspends, the second finishes and marks the object, and the
// third takes it out. Removal waits for the next walk over the objects, so it is not visible right
// after the finish.
TEST_F(ScriptObj, RemoveWhenDoneLeavesTheGameInTheNextWalk)
{
    set_suspends(1);
    game.start();
    add_script(true)->execute(0);
    game.tick();
    game.tick();   // finishes and is marked
    game.tick();
    EXPECT_TRUE(game.objects().empty());
    EXPECT_EQ(get_int("get_ends"), 1);
}

// The record written by hand has a version byte of 0, the base part, the finished flag and the
// script object's data, but no remove_when_done flag. Loading must therefore set it to true even
// though the script was constructed with false.
TEST_F(ScriptObj, VersionZeroStreamSetsRemoveWhenDoneAndCopiesAreRefused)
{
    orvel::test::MemoryStreams m;
    m.out.write_int8(0);
    ek::Obj().save(m.out);
    m.out.write_bool(true);   // finished
    m.out.write_int32(5);     // the object's own record, read by "load_vyn_object"
    orvel::test::MemoryInput input(m.bytes());
    ek::Script script(false);
    script.load(input.in);
    EXPECT_FALSE(input.in.fail());
    EXPECT_TRUE(script.remove_when_done());
    EXPECT_EQ(script.is_done(), 0xFFFFFFFFu);
    EXPECT_EQ(thrown([&] { ek::Script copy(script); }), "NOT IMPLEMENTED");
}

// The timer packet a native posts from inside the slice reaches "do_timer" inside it.
TEST_F(ScriptObj, SliceCallingANativeThatPostsRunsTheHandler)
{
    // With -1 the run posts a timer packet through the native. The handler is what passes the
    // packet on to the script, so it is added before the game starts. One tick is enough for both
    // the handler and the end of the run.
    set_suspends(-1);
    ek::add_vyn_handler(&game);
    game.start();
    add_script(false)->execute(0);
    game.tick();
    EXPECT_EQ(get_int("get_timers"), 1);
    EXPECT_EQ(get_text("get_timer"), "from script");
    EXPECT_EQ(get_int("get_ends"), 1);
}

// A run restarting itself keeps its task until the slice returns; the new run starts in the
// next update.
TEST_F(ScriptObj, ExecuteFromInsideTheSliceStartsOverAfterIt)
{
    // With -2 the run calls test_restart, so g_script has to be set before the first tick.
    set_suspends(-2);
    game.start();
    g_script = add_script(false);
    g_script->execute(0);
    game.tick();
    EXPECT_EQ(get_int("get_runs"), 1);
    EXPECT_EQ(g_script->is_done(), 0u);
    game.tick();
    EXPECT_EQ(get_int("get_runs"), 2);
    // Two runs but one end: the run that restarted itself is not counted as ended.
    EXPECT_EQ(get_int("get_ends"), 1);
    EXPECT_EQ(g_script->is_done(), 0xFFFFFFFFu);
}

// A task of a script system restarted since is dropped untouched.
TEST_F(ScriptObj, TaskOfAnOlderScriptSystemIsDropped)
{
    // Five suspends keep the task pending after the first tick, so the script still holds it when
    // the script system is reinitialised.
    set_suspends(5);
    game.start();
    ek::Script* script = add_script(false);
    script->execute(0);
    game.tick();
    vyn::reinit();
    game.tick();
    // Dropping the task is not finishing it, so the script stays not done.
    EXPECT_EQ(script->is_done(), 0u);
    game.remove_object(script);
}

namespace {

// Runs a routine of no argument or one Int to its end; its result word.
uint32_t call_(const char* name, const char* result, std::optional<int32_t> argument = std::nullopt)
{
    // With one argument the list starts at "Int" (types + 0); with none it starts at the result
    // (types + 1). A void routine leaves no word, so popping after it would take something that is
    // not its result.
    const int count = argument ? 1 : 0;
    const char* types[2] = {"Int", result};
    vyn::Program program;
    program.init(name, nullptr, types + 1 - count, count, 1);
    const uint32_t argv[1] = {uint32_t(argument.value_or(0))};
    program.exec(nullptr, argv, count);
    return std::string(result) == "void" ? 0 : vyn::pop();
}

// An object is freed once its header reads the heap's mark of a freed block.
bool freed_(uint32_t object) { return *reinterpret_cast<const uint32_t*>(object - 8) == 0xDEADBEAF; }
// Reads the first word of the script object, where the makers put the value they were given.
int32_t field_(uint32_t object) { return *reinterpret_cast<const int32_t*>(object); }

}  // namespace

// The script object lives while the level object holds it, whoever else holds it or lets it go,
// and goes with the last holder.
TEST_F(ScriptObj, HeldObjectLivesUntilItsLastHolderLetsItGo)
{
    struct Case {
        const char* name;
        const char* maker;
        bool        script_first;   // the script's own holder lets go before the level object
    };
    const Case cases[] = {
        {"held by a global, dropped first", "hold_new", true},
        {"held by a global, kept longer", "hold_new", false},
        {"new, held by nothing else", "make_new", false},
    };
    // Each case gets its own value, 101 to 103, so an object or global left by an earlier case
    // cannot satisfy the checks.
    int32_t value = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++value;
        uint32_t object = 0;
        {
            // This script is a local outside the game and is never ticked; execute is called just
            // to make it hold the object. The end of the block destroys it and so releases that
            // hold.
            ek::Script script(false);
            object = call_(c.maker, "Ptr", value);
            ASSERT_NE(object, 0u);
            script.execute(object);
            if (c.script_first) {
                call_("drop_held", "void");
                ASSERT_FALSE(freed_(object));
                EXPECT_EQ(field_(object), value);
                EXPECT_EQ(script.object(), object);
            }
        }
        // By now the level object is gone. In the first case the global let go earlier and in the
        // third there was no other holder, so the object must be freed; in the second the global
        // still holds it until drop_held.
        if (c.script_first || std::string(c.maker) == "make_new") {
            EXPECT_TRUE(freed_(object));
            continue;
        }
        ASSERT_FALSE(freed_(object));
        EXPECT_EQ(get_int("held_v"), value);
        call_("drop_held", "void");
        EXPECT_TRUE(freed_(object));
    }
}

// Adds nothing; it gives the save test a suite name of its own on the same fixture.
class LogicSave : public ScriptObj {};

// Brings a game into a mixed state, with one script suspended, one finished and a mission with
// progress, then checks that a loaded copy holds the same state and saves to the same bytes.
TEST_F(LogicSave, GameSavesLoadsAndSavesAgainTheSame)
{
    set_suspends(100);
    auto* mission = static_cast<ek::MissionSimple*>(ek::create_simple_mission(&game));
    ek::add_simple_objective(mission, "a", ek::ot_primary, "A");
    ek::set_state(ek::add_simple_objective(mission, "b", ek::ot_secondary, "B"), ek::os_succeeded);
    game.start();
    // Stands for the player in the death packet, which the mission counts as one kill. It is a
    // local of the test, so it outlives the ticks that may use the packet.
    struct Player1 : ek::SubjectI {
        int32_t  player_id() const override { return 1; }
        ek::Obj* obj() override { return nullptr; }
    } subject;
    ek::post_game_packet(&game, ek::make_death_packet(&subject));
    ek::dispatch_altar_complete(&game);
    ek::dispatch_map_discovered(&game, 4);
    ek::Script* running = add_script(false);
    running->execute(0);
    ek::Script* finished = add_script(false);
    game.tick();
    // The running script began with 100 and stays suspended; the new value governs the run started
    // next, which ends in one tick.
    set_suspends(0);
    finished->execute(0);
    game.tick();
    ASSERT_EQ(finished->is_done(), 0xFFFFFFFFu);
    ASSERT_EQ(running->is_done(), 0u);
    ASSERT_EQ(get_int("get_runs"), 2);

    orvel::test::MemoryStreams first;
    Game::save(first.out, game);
    // Both games share one script system, so these counters carry on across them: two saves here,
    // one for each script object.
    EXPECT_EQ(get_int("get_saves"), 2);
    Game loaded;
    orvel::test::MemoryInput input(first.bytes());
    Game::load(input.in, loaded);
    ASSERT_FALSE(input.in.fail());
    ASSERT_EQ(loaded.objects().size(), 2u);
    auto* again_running = dynamic_cast<ek::Script*>(loaded.objects()[0]);
    auto* again_finished = dynamic_cast<ek::Script*>(loaded.objects()[1]);
    ASSERT_NE(again_running, nullptr);
    ASSERT_NE(again_finished, nullptr);
    EXPECT_EQ(again_running->is_done(), 0u);
    EXPECT_EQ(again_finished->is_done(), 0xFFFFFFFFu);
    auto* loaded_mission = dynamic_cast<ek::MissionSimple*>(loaded.mission().get());
    ASSERT_NE(loaded_mission, nullptr);
    EXPECT_EQ(loaded_mission->kills(), 1);
    EXPECT_EQ(loaded_mission->altars(), 1);
    EXPECT_EQ(loaded_mission->map_discovered(), 4);

    orvel::test::MemoryStreams second;
    Game::save(second.out, loaded);
    // Record ids are addresses and differ between the two games, so they are replaced by place
    // names before comparing.
    EXPECT_EQ(identities_replaced(second.bytes(), loaded), identities_replaced(first.bytes(), game));
    loaded.start();
    loaded.tick();
    // The run count goes from 2 to 3: the suspended script begins a new run after loading instead
    // of resuming its old slice, and the finished one stays finished.
    EXPECT_EQ(get_int("get_runs"), 3);   // only the running one started again
}

}  // namespace logic_script_test
