/*
 * Runs game events through script routines and checks what the scripts were told. The fixture
 * loads the scripts and binds the imported routines; the tests post packets to a game and ask the
 * script, through its get_ functions, what arrived. The later cases use the same scripts for the
 * result of a mission, where a named routine works out the score.
 */
#include <gtest/gtest.h>

#include "game/logic/game.h"
#include "game/logic/level_result.h"
#include "game/logic/mission_simple.h"
#include "game/logic/subject_i.h"
#include "game/logic/vyn_handler.h"
#include "tests/game/logic/script_fixture.h"

// Outside orvel::ek: the suites are named after its classes.
namespace logic_script_test {

using namespace orvel;
using namespace orvel::ek::test;
using ek::Game;

class VynHandler : public ScriptFixture {
protected:
    void SetUp() override
    {
        // The scripts have to be loaded before the binding, because an imported routine that no
        // script defines makes the binding throw.
        ScriptFixture::SetUp();
        include("ai_imports_stub.vyn");
        include("mission_events.vyn");
        vyn_bind_importers(vyn_importer_list());
    }
};

// The handler runs each routine inside the delivery, with the converted arguments.
TEST_F(VynHandler, EventsCallTheirRoutines)
{
    Game game;
    ek::add_vyn_handler(&game);
    game.tick();   // the handler object leaves; the handler stays
    ek::post_game_packet(&game, ek::make_update_packet(0.5f));
    EXPECT_EQ(get_int("get_updates"), 1);
    EXPECT_EQ(get_float("get_update"), 0.5f);
    // The packet is made from a pointer to the state, and the script sees os_failed as 2.
    const ek::ObjectiveState state = ek::os_failed;
    ek::post_game_packet(&game, ek::make_objective_state_packet("a", &state));
    EXPECT_EQ(get_text("get_objective"), "a");
    EXPECT_EQ(get_int("get_objective_state"), 2);
    // A death without a subject still calls the routine, which receives null.
    ek::post_game_packet(&game, ek::make_death_packet(nullptr));
    EXPECT_EQ(get_int("get_deaths"), 1);
    EXPECT_EQ(get_int("get_death_null"), 1);
    // Captions and messages lead to no routine, so the total has to stay where it was.
    int32_t calls = get_int("get_calls");
    ek::post_game_packet(&game, ek::make_objective_caption_packet("a", "Caption"));
    ek::post_game_packet(&game, ek::make_message_packet("m"));
    EXPECT_EQ(get_int("get_calls"), calls);
    ek::dispatch_message(&game, "x");
    ek::post_game_packet(&game, ek::make_timer_packet("clock"));
    EXPECT_EQ(get_text("get_timer"), "clock");
}

// The state arrives as its value; both subjects of an attack arrive, the attacker first (1 when
// only the first is given, 2 when only the second).
TEST_F(VynHandler, StateStartAndAttackCallTheirRoutines)
{
    Game game;
    ek::add_vyn_handler(&game);
    game.tick();
    const ek::MissionState state = ek::ms_failed;
    ek::post_game_packet(&game, ek::make_mission_state_packet(&state));
    EXPECT_EQ(get_int("get_mission_state"), 2);
    ek::post_game_packet(&game, ek::make_mission_start_packet());
    EXPECT_EQ(get_int("get_starts"), 1);
    // SubjectI is a second base here, so its address can differ from that of the Obj; obj() leads
    // from one to the other.
    struct Attacker : ek::Obj, ek::SubjectI {
        int32_t  player_id() const override { return 2; }
        ek::Obj* obj() override { return this; }
    } subject;
    ek::post_game_packet(&game, ek::make_attacked_packet(&subject, nullptr));
    EXPECT_EQ(get_int("get_attack_order"), 1);
    ek::post_game_packet(&game, ek::make_attacked_packet(nullptr, &subject));
    EXPECT_EQ(get_int("get_attack_order"), 2);
    EXPECT_EQ(get_int("get_attacks"), 2);
    // The script gets the character itself, the address the exported functions work on.
    ek::post_game_packet(&game, ek::make_death_packet(&subject));
    EXPECT_EQ(get_("get_dead", "Ptr"), vyn::to_word(static_cast<ek::Obj*>(&subject)));
}

TEST_F(VynHandler, MissingRoutineFailsTheBinding)
{
    // The fixture has already bound a complete script, so the script state is shut down and
    // started again. Only the base SetUp is called, as the derived one would load and bind the
    // full event script.
    vyn::vynDone();
    ScriptFixture::SetUp();
    include("ai_imports_stub.vyn");
    include("mission_events_no_timer.vyn");
    EXPECT_EQ(thrown([] { vyn_bind_importers(vyn_importer_list()); }), "Undefined VYN routine : void do_timer(const CString).");
}

class MissionResult : public VynHandler {};

TEST_F(MissionResult, ScoreComesFromTheResultRoutine)
{
    Game game;
    auto* mission = static_cast<ek::MissionSimple*>(ek::create_simple_mission(&game));
    // The primary objective and one secondary succeed before the start; s2 is left as it was
    // created.
    set_state(ek::add_simple_objective(mission, "p", ek::ot_primary, ""), ek::os_succeeded);
    set_state(ek::add_simple_objective(mission, "s1", ek::ot_secondary, ""), ek::os_succeeded);
    ek::add_simple_objective(mission, "s2", ek::ot_secondary, "");
    game.start();
    // A subject without an object is enough here: the two deaths posted for it come out as two
    // kills.
    struct Player1 : ek::SubjectI {
        int32_t  player_id() const override { return 1; }
        ek::Obj* obj() override { return nullptr; }
    } subject;
    ek::post_game_packet(&game, ek::make_death_packet(&subject));
    ek::post_game_packet(&game, ek::make_death_packet(&subject));
    ek::dispatch_altar_complete(&game);
    ek::dispatch_map_discovered(&game, 3);
    SharedPtr<ek::GameResultInfo> info = mission->make_result();
    ASSERT_EQ(info->records().size(), 1u);
    auto* result = dynamic_cast<ek::LevelResultSimple*>(info->records()[0].result.get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->score(), 2010350);
    EXPECT_EQ(result->kills(), 2);
    EXPECT_EQ(result->altars(), 1);
    EXPECT_EQ(result->map_discovered(), 3);
    EXPECT_EQ(info->records()[0].numbers, std::vector<int32_t>{0});
    EXPECT_TRUE(info->records()[0].second_numbers.empty());
    // Setting an unknown name passes. The routine is looked up when the result is made, and the
    // error shows the four Int parameters it was sought with.
    ek::set_calculate_status_function(mission, "nosuch");
    EXPECT_EQ(thrown([&] { mission->make_result(); }), "Undefined VYN routine : Int nosuch(Int, Int, Int, Int).");
}

TEST_F(MissionResult, WithoutRoutineTheScoreIsOne)
{
    EXPECT_EQ(ek::create_simple_mission(nullptr), nullptr);
    Game game;
    auto* mission = static_cast<ek::MissionSimple*>(ek::create_simple_mission(&game));
    // A new mission already names a routine, so the name is replaced before the result is made.
    EXPECT_EQ(mission->result_routine(), "result_campaign_mission");
    ek::set_calculate_status_function(mission, "");
    SharedPtr<ek::GameResultInfo> info = mission->make_result();
    ASSERT_EQ(info->records().size(), 1u);
    EXPECT_EQ(static_cast<ek::LevelResultSimple*>(info->records()[0].result.get())->score(), 1);
    // A plain Mission has no result: make_result gives an empty pointer.
    ek::Mission plain;
    EXPECT_FALSE(plain.make_result());
    ek::set_calculate_status_function(&plain, "x");   // nothing
}

}  // namespace logic_script_test
