/*
 * Runs the exported activator routines from script calls and watches, tick by tick, when the game
 * calls back into the script. The script keeps counters, and calls_until turns their changes into
 * a list of game times, which the tests compare exactly. Half-second ticks are exact in a float,
 * so the times need no tolerance. The later tests cover what holds game time still, and what of
 * the activators survives a save.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/logic/activators.h"
#include "game/logic/minigame_objs.h"
#include "game/logic/vyn_handler.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/game/exports/activator_mission_fixture.h"

// Outside orvel::ek: the suites are named after its classes.
namespace activator_exports_test {

using namespace orvel;
using namespace orvel::ek::test;
using ek::Game;

uint32_t word(const void* object) { return vyn::to_word(object); }

// Half-second ticks, the mission handler installed, the activators made by script calls.
class Activators : public ActivatorMissionFixture {
protected:
    // The order matters: the base starts the script system and runs the exporters, the script
    // texts are compiled next, and the importers are bound once those texts are in.
    void SetUp() override
    {
        ActivatorMissionFixture::SetUp();
        include("ai_imports_stub.vyn");
        include_b("activators.vyn");
        vyn_bind_importers(vyn_importer_list());
        ek::add_vyn_handler(&game);
    }

    void start_updater(float period)
    {
        call("start_updater", {"class orvel::ek::Game", "Float", "void"}, {word(&game), vyn::to_word(period)});
    }
    void start_timer(const char* name, float period, uint32_t repeat, Game* target = nullptr)
    {
        // The type list is one longer than the argument list, because its last entry is the result
        // type.
        call("start_timer", {"class orvel::ek::Game", "const CString", "Float", "UInt", "void"},
             {word(target ? target : &game), word(name), vyn::to_word(period), repeat});
    }
    // Stops at the first tick at or past the time. The game must not be paused, or its time stands
    // still and the loop never ends; the same holds for calls_until.
    void tick_to(float time)
    {
        while (game.time() < time) game.tick();
    }
    // The game times of the ticks up to the given time in which the routine's count rose.
    static std::vector<float> calls_until(Game& ticked, float time, const char* counter)
    {
        std::vector<float> times;
        // The counter lives in the script and is not reset between cases, so only a change within
        // a tick counts. Two calls in one tick give a single entry.
        for (int32_t seen = get_int(counter); ticked.time() < time; seen = get_int(counter)) {
            ticked.tick();
            if (get_int(counter) != seen) times.push_back(ticked.time());
        }
        return times;
    }
    std::vector<float> calls_until(float time, const char* counter) { return calls_until(game, time, counter); }

    // Declared before the game, so the tick length is in force while the game is constructed and
    // until it is destroyed.
    TickLengthScope ticks{0.5f};
    Game            game;
};

TEST_F(Activators, UpdaterCallsDoUpdateOncePerPeriod)
{
    tick_to(10.0f);
    // The period counts from the start of the updater: begun at 10.0 with a period of 1.0, it is
    // silent at 10.5 and first calls at 11.0.
    start_updater(1.0f);
    EXPECT_EQ(calls_until(11.0f, "get_updates"), std::vector<float>{11.0f});
    EXPECT_GE(get_float("get_update"), 1.0f);
    EXPECT_EQ(calls_until(13.0f, "get_updates"), (std::vector<float>{12.0f, 13.0f}));
}

TEST_F(Activators, TimersCallDoTimerStrictlyPastTheirTime)
{
    struct Case {
        uint32_t           repeat;
        std::vector<float> calls;
    };
    // Due at 1.0, the timer is not yet past its time on that tick and calls at 1.5. The next due
    // time is 1.0 + 1.0 = 2.0, counted from the old due time and not from the call, hence 2.5. A
    // repeat of 2 acts like 1: nonzero means go on, not a number of calls.
    for (const Case& c : {Case{1, {1.5f, 2.5f}}, Case{2, {1.5f, 2.5f}}, Case{0, {1.5f}}}) {
        SCOPED_TRACE(c.repeat);
        Game timed;
        ek::add_vyn_handler(&timed);
        start_timer("clock", 1.0f, c.repeat, &timed);
        EXPECT_EQ(calls_until(timed, 3.0f, "get_timers"), c.calls);
        EXPECT_EQ(get_text("get_timer"), "clock");
    }
}

// A shown minigame stops game time: neither timers nor updaters advance until set_shown(false).
TEST_F(Activators, BarsMinigameStopsGameTimeUntilHidden)
{
    start_timer("clock", 1.0f, 1);
    game.tick();
    auto* bars = new ek::BarsMinigameObj;
    game.add_object(SharedPtr<ek::Obj>(bars));
    // A fixed number of ticks, since tick_to would never return while the game time stands still.
    for (int i = 0; i < 6; ++i) game.tick();
    EXPECT_EQ(game.time(), 0.5f);
    EXPECT_EQ(get_int("get_timers"), 0);
    bars->set_shown(false);
    EXPECT_FALSE(bars->is_shown());
    // The timer is still due at 1.0, as if the six paused ticks had not happened.
    EXPECT_EQ(calls_until(2.5f, "get_timers"), (std::vector<float>{1.5f, 2.5f}));
}

// Each minigame object releases its own pause once, however often it is hidden: another
// holder's pause stays. Removal waits for the object's next update and releases nothing.
TEST_F(Activators, MinigameReleasesItsOwnPauseOnce)
{
    struct Case {
        const char*               name;
        ek::MinigameObj*          (*make)();
    };
    const Case cases[] = {
        {"bars", [] { return static_cast<ek::MinigameObj*>(new ek::BarsMinigameObj); }},
        {"skills", [] { return static_cast<ek::MinigameObj*>(new ek::SkillsMinigameObj); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game paused;
        paused.pause();   // another holder
        ek::MinigameObj* first = c.make();
        ek::MinigameObj* second = c.make();
        paused.add_object(SharedPtr<ek::Obj>(first));
        paused.add_object(SharedPtr<ek::Obj>(second));
        // One pause from the other holder and one for each of the two minigame objects.
        EXPECT_EQ(paused.pause_count(), 3);
        first->set_shown(false);
        first->set_shown(false);
        first->set_shown(true);
        first->set_shown(false);
        // The first hide took the count from 3 to 2; hiding again, or showing and hiding once
        // more, changes nothing.
        EXPECT_EQ(paused.pause_count(), 2);
        second->remove();
        second->set_shown(false);
        second->set_shown(false);
        EXPECT_EQ(paused.pause_count(), 1);
        // The removed object is still listed here and goes with the tick below.
        EXPECT_EQ(paused.objects().size(), 2u);
        paused.resume();
        paused.tick();
        EXPECT_EQ(paused.objects(), std::vector<ek::Obj*>{first});
        EXPECT_EQ(paused.pause_count(), 0);
        EXPECT_EQ(paused.time(), 0.5f);

        // Removed while shown, the pause stays with its game; added to another game, the object
        // holds that game's pause.
        SharedPtr<ek::Obj> third(c.make());
        auto* moved = static_cast<ek::MinigameObj*>(third.get());
        paused.add_object(third);
        paused.remove_object(moved);
        moved->set_shown(false);
        EXPECT_EQ(paused.pause_count(), 1);
        Game next;
        next.add_object(third);
        moved->set_shown(false);
        EXPECT_EQ(next.pause_count(), 0);
        EXPECT_EQ(paused.pause_count(), 1);
    }
}

// The activators come back from a save as they were; a spent one-shot timer stays silent and the
// minigame object is not saved.
TEST_F(Activators, SavedGameReloadsBoth)
{
    start_updater(1.0f);
    start_timer("clock", 1.0f, 1);
    start_timer("once", 1.0f, 0);
    auto* bars = new ek::BarsMinigameObj;
    game.add_object(SharedPtr<ek::Obj>(bars));
    // Hidden at once, or its pause would keep tick_to from ending.
    bars->set_shown(false);
    tick_to(2.5f);
    test::MemoryStreams saved;
    Game::save(saved.out, game);
    test::MemoryInput input(saved.bytes());
    Game loaded;
    Game::load(input.in, loaded);
    ASSERT_FALSE(input.in.fail());
    ASSERT_EQ(loaded.time(), 2.5f);

    auto activators = [](Game& g) {
        std::vector<std::string> fields;
        for (ek::Obj* object : g.objects()) {
            if (auto* u = dynamic_cast<ek::ActivatorUpdater*>(object)) {
                fields.push_back("updater " + std::to_string(u->period()) + " " + std::to_string(u->last_time()));
            } else if (auto* t = dynamic_cast<ek::ActivatorTimer*>(object)) {
                fields.push_back("timer " + t->name() + " " + std::to_string(t->period()) + " " +
                                 std::to_string(t->next_time()) + " " + std::to_string(t->repeats()) + " " +
                                 std::to_string(t->is_armed()));
            } else {
                fields.push_back(object->stored_type());
            }
        }
        return fields;
    };
    // At 2.5 the updater last ran at 2.0. "clock" called at 1.5 and 2.5, moving its due time from
    // 1.0 to 2.0 to 3.0. "once" called at 1.5 and is disarmed, though its due time still moved to
    // 2.0.
    const std::vector<std::string> expected = {"updater 1.000000 2.000000", "timer clock 1.000000 3.000000 1 1",
                                               "timer once 1.000000 2.000000 0 0"};
    std::vector<std::string> before = activators(game);
    // Objects are listed in the order they were added, so the minigame object, added fourth, is at
    // index 3.
    before.erase(before.begin() + 3);   // the minigame object, not saved
    EXPECT_EQ(before, expected);
    EXPECT_EQ(activators(loaded), expected);

    ek::add_vyn_handler(&loaded);
    loaded.tick();
    // Read after the tick to 3.0, so the update due on that tick is not counted below.
    const int32_t updates = get_int("get_updates"), timers = get_int("get_timers");
    while (loaded.time() < 4.0f) loaded.tick();
    EXPECT_EQ(get_int("get_updates"), updates + 1);   // at 4.0
    EXPECT_EQ(get_int("get_timers"), timers + 1);     // "clock" at 3.5
    EXPECT_EQ(get_text("get_timer"), "clock");
}

}  // namespace activator_exports_test
