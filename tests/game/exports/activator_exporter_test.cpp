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
    void SetUp() override
    {
        ActivatorMissionFixture::SetUp();
        include("ai_imports_stub.vyn");
        include_b("activators.vyn");
        vyn::importers_bind();
        ek::add_vyn_handler(&game);
    }

    void start_updater(float period)
    {
        call("start_updater", {"class orvel::ek::Game", "Float", "void"}, {word(&game), vyn::to_word(period)});
    }
    void start_timer(const char* name, float period, uint32_t repeat)
    {
        call("start_timer", {"class orvel::ek::Game", "const CString", "Float", "UInt", "void"},
             {word(&game), word(name), vyn::to_word(period), repeat});
    }
    void tick_to(float time)
    {
        while (game.time() < time) game.tick();
    }
    // The game times of the ticks up to the given time in which the routine's count rose.
    std::vector<float> calls_until(float time, const char* counter)
    {
        std::vector<float> times;
        int32_t            seen = get_int(counter);
        while (game.time() < time) {
            game.tick();
            if (get_int(counter) != seen) times.push_back(game.time());
            seen = get_int(counter);
        }
        return times;
    }

    TickLengthScope ticks{0.5f};
    Game            game;
};

TEST_F(Activators, UpdaterCallsDoUpdateOncePerPeriod)
{
    tick_to(10.0f);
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
    for (const Case& c : {Case{1, {1.5f, 2.5f}}, Case{2, {1.5f, 2.5f}}, Case{0, {1.5f}}}) {
        SCOPED_TRACE(c.repeat);
        Game timed;
        ek::add_vyn_handler(&timed);
        call("start_timer", {"class orvel::ek::Game", "const CString", "Float", "UInt", "void"},
             {word(&timed), word("clock"), vyn::to_word(1.0f), c.repeat});
        std::vector<float> times;
        for (int32_t seen = get_int("get_timers"); timed.time() < 3.0f; seen = get_int("get_timers")) {
            timed.tick();
            if (get_int("get_timers") != seen) times.push_back(timed.time());
        }
        EXPECT_EQ(times, c.calls);
        EXPECT_EQ(get_text("get_timer"), "clock");
    }
}

}  // namespace activator_exports_test
