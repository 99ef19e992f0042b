/*
 * Checks what one game tick does and in which order: the counter and the world advance, the
 * mission is updated, then the objects are walked in list order, where dead ones are removed and
 * the others updated. An object is updated at most once for a given counter value, which is why
 * pausing or a zero tick length, both of which hold the counter, do not run it again. Other tests
 * change the object list or the mission from inside a running callback, and some cover level start
 * and end. The recording classes write their calls to a shared journal, so expected lists fix the
 * order as well as the calls.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/foundation/io/test_objects.h"
#include "tests/game/logic/tick_length_scope.h"
#include "foundation/config/config_value.h"
#include "tests/game/logic/recording.h"

using namespace orvel;
using namespace orvel::ek;
using namespace orvel::ek::test;

namespace {

class GameTick : public ::testing::Test {
protected:
    // The journal is shared by all tests, so lines left by an earlier one would spoil the
    // comparisons.
    void SetUp() override { journal().clear(); }

    // The game owns the object; the returned pointer is good for as long as the game, or a walk in
    // progress, keeps the object alive.
    RecordingObj* add(Game& game, const std::string& name)
    {
        auto* object = new RecordingObj(name);
        game.add_object(SharedPtr<Obj>(object));
        return object;
    }
};

}  // namespace

TEST_F(GameTick, NewWorldHasTheGameLevels)
{
    Game game;
    const float infinity = std::numeric_limits<float>::infinity();
    // The sizes grow from level to level, and the infinite last one leaves no object too large for
    // the list.
    EXPECT_EQ(game.world().level_sizes(), (std::vector<float>{1, 2, 4, 9, 33, infinity}));
    EXPECT_EQ(game.world().step_count(), 0);
    EXPECT_EQ(game.tick_count(), 0);
    EXPECT_FLOAT_EQ(game.tick_length(), 0.032f);
    EXPECT_FLOAT_EQ(game.speed(), 1.0f);
    EXPECT_FALSE(game.light_speed());
}

TEST_F(GameTick, UnpausedTickCountsStepsTheWorldTwiceAndUpdatesTheMission)
{
    Game game;
    game.set_mission(SharedPtr<Mission>(new RecordingMission));
    EXPECT_EQ(game.mission()->game(), &game);
    add(game, "a");
    journal().clear();

    game.tick();
    EXPECT_EQ(game.tick_count(), 1);
    // One unpaused tick makes two world steps, while the mission gets the whole tick length of
    // 0.032 in a single update before the objects run.
    EXPECT_EQ(game.world().step_count(), 2);
    EXPECT_EQ(journal(), (std::vector<std::string>{"mission update 0.032000", "update a"}));
    EXPECT_FLOAT_EQ(game.time(), 0.032f);

    // A stopped mission is not updated.
    game.mission()->set_stopped(true);
    journal().clear();
    game.tick();
    EXPECT_EQ(journal(), (std::vector<std::string>{"update a"}));
}

TEST_F(GameTick, PausedTickKeepsCounterAndWorldAndUpdatesNoObjectAgain)
{
    Game game;
    game.set_mission(SharedPtr<Mission>(new RecordingMission));
    RecordingObj* a = add(game, "a");
    game.tick();
    game.pause();
    ASSERT_EQ(game.pause_count(), 1);
    journal().clear();

    game.tick();
    // The counter stands at 1 throughout the pause. Object a already ran at 1 and is passed over,
    // while this one has not run at 1 yet, so the next tick updates it and the one after does not.
    add(game, "late");  // added during the pause: updated once
    game.tick();
    game.tick();
    EXPECT_EQ(game.tick_count(), 1);
    EXPECT_EQ(game.world().step_count(), 2);
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"mission update 0.000000", "add late", "mission update 0.000000",
                                                   "update late", "mission update 0.000000"}));
}

TEST_F(GameTick, ZeroTickLengthKeepsTheCounterAndRunsEachObjectOnce)
{
    std::unique_ptr<Game> game;
    {
        // The length is read by the constructor, so the game keeps 0 after the scope has ended,
        // and a game built later gets 0.032 again.
        TickLengthScope zero(0.0f);
        game = std::make_unique<Game>();
    }
    RecordingObj* a = add(*game, "a");
    RecordingObj* b = add(*game, "b");
    for (int i = 0; i < 5; ++i) game->tick();
    // With the counter held at 0 all five ticks carry the same number, so the first one updates
    // both objects and the other four pass them over.
    EXPECT_EQ(game->tick_count(), 0);
    EXPECT_EQ(game->world().step_count(), 0);
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 1);
    EXPECT_FLOAT_EQ(Game().tick_length(), 0.032f);
}

TEST_F(GameTick, PauseCounterHasNoLowerBound)
{
    Game game;
    game.resume();
    // The game counts as paused when the counter is above 0. An extra resume takes it to -1, so
    // the next pause only brings it back to 0 and the game keeps running.
    EXPECT_EQ(game.pause_count(), -1);
    EXPECT_FALSE(game.is_paused());
    game.pause();
    EXPECT_EQ(game.pause_count(), 0);
    EXPECT_FALSE(game.is_paused());

    // The user pause counts once however often it is asked.
    game.user_pause();
    game.user_pause();
    EXPECT_TRUE(game.is_paused());
    EXPECT_TRUE(game.is_user_paused());
    game.user_resume();
    game.user_resume();
    // The two user pauses added 1 in total and the two user resumes took 1 away, so the counter is
    // back at the 0 it had before.
    EXPECT_EQ(game.pause_count(), 0);
    EXPECT_FALSE(game.is_user_paused());
}

// Objects appended during the walk are reached by it; an object removing itself (and another,
// later one) during its update leaves the walk intact, and it lives until the walk ends.
TEST_F(GameTick, WalkSurvivesAddingAndRemovingDuringUpdates)
{
    Game          game;
    RecordingObj* a = add(game, "a");
    RecordingObj* b = add(game, "b");
    RecordingObj* c = add(game, "c");
    bool          a_alive_after_remove = false;
    // The reference watches the object without owning it, so it can tell when the game has really
    // let go of it.
    VitalityRef   watch_a(static_cast<Obj*>(a));
    a->update_hook = [&](RecordingObj& self) {
        Game* g = self.game();
        g->add_object(SharedPtr<Obj>(new RecordingObj("appended")));
        g->remove_object(c);
        g->remove_object(&self);
        // Removal clears the object's game at once, yet the object must outlive its own update,
        // because this hook and its captures are still in use.
        a_alive_after_remove = watch_a.alive() && self.game() == nullptr;
    };
    journal().clear();
    game.tick();
    EXPECT_TRUE(a_alive_after_remove);
    EXPECT_FALSE(watch_a.alive());
    EXPECT_EQ(journal(), (std::vector<std::string>{"update a", "add appended", "remove c", "remove a",
                                                   "update b", "update appended"}));
    std::vector<Obj*> objects = game.objects();
    ASSERT_EQ(objects.size(), 2u);
    // Object c was removed before the walk reached it, so it has no update line; what remains is b
    // followed by the appended object.
    EXPECT_EQ(objects[0], b);
}

// The tick's walk reads each node's successor before its object runs: an object appended by an
// earlier object is reached in the same walk, one appended by the last object (updating or
// leaving) only in the next tick.
TEST_F(GameTick, ObjectAppendedDuringTheWalkIsReachedOnlyWhenANodeFollowsTheAppender)
{
    struct Case {
        const char*              name;
        bool                     last_appends;
        bool                     last_is_dead;
        std::vector<std::string> first_tick;
        std::vector<std::string> second_tick;
    };
    const Case cases[] = {
        {"first updates", false, false, {"update a", "add new", "update b", "update new"},
         {"update a", "update b", "update new"}},
        {"last updates", true, false, {"update a", "update b", "add new"}, {"update a", "update b", "update new"}},
        {"last leaves", true, true, {"update a", "remove b", "add new"}, {"update a", "update new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game          game;
        RecordingObj* a = add(game, "a");
        RecordingObj* b = add(game, "b");
        RecordingObj* appender = c.last_appends ? b : a;
        bool          appended = false;
        auto          append = [&appended](RecordingObj& self) {
            // The hook can run again in the second tick; without this flag it would append another
            // object and change the expected list.
            if (appended) return;
            appended = true;
            self.game()->add_object(SharedPtr<Obj>(new RecordingObj("new")));
        };
        (c.last_is_dead ? appender->remove_hook : appender->update_hook) = append;
        // A dead object is not updated: the walk removes it when it gets there, and that is what
        // fires the remove hook.
        if (c.last_is_dead) b->set_dead();
        journal().clear();
        game.tick();
        EXPECT_EQ(journal(), c.first_tick);
        journal().clear();
        game.tick();
        EXPECT_EQ(journal(), c.second_tick);
    }
}

TEST_F(GameTick, StartUpdatesEveryObjectAndStartsTheMission)
{
    Game game;
    game.set_mission(SharedPtr<Mission>(new RecordingMission));
    RecordingObj* a = add(game, "a");
    add(game, "b");
    a->set_dead();
    journal().clear();
    game.start();
    // Object a is marked dead and is updated all the same: start runs the objects without removing
    // dead ones, and the counter stays at 0.
    EXPECT_EQ(journal(), (std::vector<std::string>{"mission start", "update a", "update b"}));
    EXPECT_EQ(game.tick_count(), 0);
}

TEST_F(GameTick, CreateLevelStartsTheLevelAndDestructionEndsIt)
{
    SharedPtr<TestLevel>     level(new TestLevel("mission1"));
    SharedPtr<TestLevelData> data(new TestLevelData);
    level->start_hook = [](Game& game) {
        // The level is started twice on the same game, and this check keeps the second start from
        // adding another object.
        if (game.objects().empty()) game.add_object(SharedPtr<Obj>(new RecordingObj("created")));
        game.tick();
    };
    {
        Game game;
        game.create_level(LevelRecord{level, data});
        EXPECT_EQ(game.level_record().level.get(), level.get());
        EXPECT_EQ(level->started_data.get(), data.get());
        // The hook ticked once, but create_level leaves the counter at 0, so ticks made while a
        // level is set up do not count.
        EXPECT_EQ(game.tick_count(), 0);
        // Starting again neither ends the level first nor removes its objects; the single end line
        // in the journal comes from the game's destruction, before the objects go.
        game.create_level(game.level_record());
    }
    // The second start ticks at counter 1 again: the object updated at 1 is not updated twice.
    EXPECT_EQ(journal(), (std::vector<std::string>{"start level mission1", "add created", "update created",
                                                   "start level mission1", "end level mission1",
                                                   "remove created"}));
}

// An error raised while the level ends (a script routine missing or failing) is reported, and
// the game is still taken down whole.
TEST_F(GameTick, ErrorOfTheLevelEndIsReportedAndTheGameStillGoes)
{
    SharedPtr<TestLevel> level(new TestLevel("broken"));
    level->end_error = "Undefined VYN routine : void level_delete().";
    level->start_hook = [](Game& game) { game.add_object(SharedPtr<Obj>(new RecordingObj("created"))); };
    // The mark limits the later search to what is logged from here on.
    size_t mark = orvel::test::log_mark();
    {
        Game game;
        game.create_level(LevelRecord{level, {}});
    }
    // The object is removed after the level's end has raised its error, so the error does not cut
    // the destruction short.
    EXPECT_EQ(journal(), (std::vector<std::string>{"start level broken", "add created", "end level broken",
                                                   "remove created"}));
    std::string log = orvel::test::log_text(mark);
    EXPECT_NE(log.find("Undefined VYN routine : void level_delete()."), std::string::npos) << log;
}

// A mission whose start or update sets another mission (a script creating one from a handler)
// lives until it returns; the new one is the game's from then on.
TEST_F(GameTick, MissionReplacedWhileItRunsLivesUntilItReturns)
{
    class Replacing : public RecordingMission {
    public:
        explicit Replacing(std::string name) : name(std::move(name)) {}
        ~Replacing() override { journal().push_back(name + " destroyed"); }
        void on_start() override { replace_(); }
        void update(float) override { replace_(); }
        void replace_()
        {
            journal().push_back(name + " runs");
            // This drops the game's hold on the mission whose method is running. The next line
            // still reads its name, so the caller must keep the mission alive until the method
            // returns.
            game()->set_mission(SharedPtr<Mission>(new Replacing(name + "'")));
            journal().push_back(name + " returns");
        }
        std::string name;
    };
    Game game;
    game.set_mission(SharedPtr<Mission>(new Replacing("m")));
    game.start();
    game.tick();
    EXPECT_EQ(journal(), (std::vector<std::string>{"m runs", "m returns", "m destroyed", "m' runs", "m' returns",
                                                   "m' destroyed"}));
    // Start replaced m by m', and the tick's update replaced m' by m''. The last one is set during
    // that tick but not run in it.
    EXPECT_EQ(static_cast<Replacing*>(game.mission().get())->name, "m''");
}

// B, in the first tick, appends D, marks A (already updated) and C (not yet reached) dead: C goes
// in that walk without running, D runs after C's place, A goes in the next walk.
TEST_F(GameTick, ObjectsAddedAndMarkedDeadDuringATick)
{
    Game          game;
    RecordingObj* a = add(game, "A");
    RecordingObj* b = add(game, "B");
    RecordingObj* c = add(game, "C");
    b->update_hook = [&](RecordingObj& self) {
        // The update count is raised before the hook runs, so it is 1 in the first update, and
        // later updates leave the list alone.
        if (self.updates > 1) return;
        add(game, "D");
        // The walk has already passed A, so the mark is not noticed until the next tick. C is
        // still ahead and is removed in this one.
        a->set_dead();
        c->set_dead();
    };
    journal().clear();
    game.tick();
    EXPECT_EQ(journal(), (std::vector<std::string>{"update A", "update B", "add D", "remove C", "update D"}));
    journal().clear();
    game.tick();
    EXPECT_EQ(journal(), (std::vector<std::string>{"remove A", "update B", "update D"}));
    journal().clear();
    game.tick();
    EXPECT_EQ(journal(), (std::vector<std::string>{"update B", "update D"}));
    EXPECT_EQ(game.objects().size(), 2u);
}

TEST_F(GameTick, PauseHoldsTheCounterAndTheWorld)
{
    Game game;
    game.set_mission(SharedPtr<Mission>(new RecordingMission));
    add(game, "A");
    game.tick();
    EXPECT_EQ(game.tick_count(), 1);
    EXPECT_EQ(game.world().step_count(), 2);

    game.pause();
    // This pause and the user pause below add to the same counter: it goes from 1 to 2 and back to
    // 1, so ending the user pause alone does not set the game running.
    EXPECT_TRUE(game.is_paused());
    journal().clear();
    game.tick();
    EXPECT_EQ(game.tick_count(), 1);
    EXPECT_EQ(game.world().step_count(), 2);
    EXPECT_EQ(journal(), (std::vector<std::string>{"mission update 0.000000"}));

    // Added while paused: updated once, then not again while the counter stands.
    add(game, "B");
    journal().clear();
    game.tick();
    game.tick();
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"mission update 0.000000", "update B", "mission update 0.000000"}));

    game.user_pause();
    game.user_pause();
    EXPECT_TRUE(game.is_user_paused());
    game.user_resume();
    EXPECT_FALSE(game.is_user_paused());
    game.user_resume();   // the flag is clear: nothing
    EXPECT_TRUE(game.is_paused());
    game.resume();
    EXPECT_FALSE(game.is_paused());
    journal().clear();
    game.tick();
    EXPECT_EQ(game.tick_count(), 2);
    EXPECT_EQ(game.world().step_count(), 4);
    // B ran at counter 1 during the pause and A before it; the counter is now 2, so both are due
    // again.
    EXPECT_EQ(journal(), (std::vector<std::string>{"mission update 0.032000", "update A", "update B"}));
    // Time follows the counter: 2 ticks of 0.032 make 0.064, and the paused ticks add nothing.
    EXPECT_FLOAT_EQ(game.time(), 0.064f);
}
