/*
 * Runs missions inside a real Game and checks how objectives decide the mission's state, how
 * packets feed its counters and when changes are announced. Setters change values at once, but the
 * packets and sounds for them come from the next tick, which compares current values with those
 * last reported. The fixture's recorder collects the packets as text and a sound hook collects the
 * paths, so most tests clear the recorder, change something, tick and compare whole lists. Order
 * within a list matters.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/io/data_path.h"
#include "foundation/io/object_record.h"
#include "game/logic/game.h"
#include "game/logic/level_result.h"
#include "game/logic/mission_simple.h"
#include "game/logic/sound_hook.h"
#include "game/logic/subject_i.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/game/logic/logic_recorder.h"

namespace orvel::ek::test {

namespace {

struct TestSubject : SubjectI {
    explicit TestSubject(int32_t player) : player(player) {}
    int32_t player_id() const override { return player; }
    Obj*    obj() override { return nullptr; }
    int32_t player;
};

// Shared by the tests of this file, so the fixture empties it before each one.
std::vector<std::string> g_sounds;
void record_sound_(const std::string& path) { g_sounds.push_back(path); }

// A game with a simple mission and a recorder registered before the mission's dispatcher.
class Missions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous hook is kept so that TearDown can put it back; otherwise later tests in the
        // same process would go on recording into this list.
        g_sounds.clear();
        old_hook_ = set_sound_play_hook(record_sound_);
        game.add_packet_handler(recorder);
        mission = static_cast<MissionSimple*>(create_simple_mission(&game));
    }
    void TearDown() override { set_sound_play_hook(old_hook_); }

    Objective* add(const char* name, ObjectiveType type, const char* caption = "")
    {
        return add_simple_objective(mission, name, type, caption);
    }

    Game                     game;
    SharedPtr<LogicRecorder> recorder{new LogicRecorder};
    // Borrowed from the game, which holds the mission: the pointer dangles once the game is given
    // another mission.
    MissionSimple*           mission = nullptr;
    SoundPlayHook            old_hook_ = nullptr;
};

}  // namespace

TEST_F(Missions, StateFollowsThePrimaryObjectives)
{
    EXPECT_EQ(mission->state(), ms_in_progress);
    EXPECT_FALSE(mission->is_over());
    // A secondary objective alone leaves no primary undone, so the state turns to succeeded,
    // whereas a mission without objectives stays in progress.
    Objective* side = add("side", ot_secondary);
    EXPECT_EQ(mission->state(), ms_succeeded);
    Objective* a = add("a", ot_primary);
    Objective* b = add("b", ot_primary);
    Objective* c = add("c", ot_primary);
    EXPECT_EQ(mission->state(), ms_in_progress);
    set_state(a, os_succeeded);
    set_state(c, os_succeeded);
    // The failed primary sits between two succeeded ones, so the result cannot come from looking
    // at just the first or the last objective.
    set_state(b, os_failed);
    set_state(side, os_failed);
    EXPECT_EQ(mission->state(), ms_failed);
    // Ending the mission turns the failed primary into a succeeded one and leaves the failed
    // secondary as it is.
    set_over(mission);
    EXPECT_EQ(state(b), os_succeeded);
    EXPECT_EQ(state(side), os_failed);
    EXPECT_EQ(mission->state(), ms_succeeded);
    // The failed flag outranks the objectives: both primaries and b have succeeded by now, and the
    // mission still counts as failed.
    set_failed(mission, 5);
    EXPECT_EQ(mission->state(), ms_failed);
    EXPECT_TRUE(mission->is_over());
}

TEST_F(Missions, OptionalPercentageOverSecondaryObjectives)
{
    EXPECT_EQ(mission->optional_percentage(), 100u);
    add("p", ot_primary);
    set_state(add("s1", ot_secondary), os_succeeded);
    set_state(add("s2", ot_secondary), os_succeeded);
    add("s3", ot_secondary);
    // Two of three secondaries give 200 / 3, cut down to 66. The primary is left out of the count,
    // and without secondaries the answer is 100.
    EXPECT_EQ(mission->optional_percentage(), 66u);
}

// The kept objective answers for a duplicate; a non-empty caption renames it and is announced
// in the next update, once.
TEST_F(Missions, DuplicateNameKeepsTheFirstAndTakesANewCaption)
{
    game.start();
    Objective* first = add("a", ot_primary, "Old");
    EXPECT_EQ(first->mission(), mission);
    game.tick();
    recorder->calls.clear();
    EXPECT_EQ(add("a", ot_secondary, ""), first);
    EXPECT_EQ(first->caption(), "Old");
    EXPECT_EQ(mission->objective_count(), 1u);
    // The new caption is taken but the type argument is ignored, so the objective stays primary.
    // The caption packet has to wait for a tick, and the second tick below shows that it is not
    // repeated.
    EXPECT_EQ(add("a", ot_secondary, "New"), first);
    EXPECT_EQ(caption(first), std::string("New"));
    EXPECT_EQ(first->type(), ot_primary);
    EXPECT_EQ(objective_by_name(mission, "a"), first);
    EXPECT_EQ(objective_by_name(mission, "A"), nullptr);
    EXPECT_TRUE(recorder->calls.empty());
    game.tick();
    game.tick();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"objective_caption a New"}));
}

TEST_F(Missions, StateChangeIsPostedOnceWithItsSound)
{
    io::set_data_path("data");
    game.start();
    Objective* a = add("a", ot_primary);
    Objective* b = add("b", ot_secondary);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"mission_start", "new_objective a", "new_objective b"}));
    game.tick();
    recorder->calls.clear();
    // The states are set in reverse, yet the packets follow the mission's list: a first, then b,
    // then the mission. The failed secondary does not keep the mission from state 1, succeeded.
    set_state(b, os_failed);
    set_state(a, os_succeeded);
    EXPECT_TRUE(g_sounds.empty());
    game.tick();
    game.tick();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"objective_state a 1", "objective_state b 2", "mission_state 1"}));
    EXPECT_EQ(g_sounds,
              (std::vector<std::string>{"data/sounds/objective-success.wav", "data/sounds/objective-failed.wav"}));
    // The data path outlives the test, so it is reset for those that run after it.
    io::set_data_path("");
}

// The dispatcher is registered at the start; only player 1's deaths count.
TEST_F(Missions, CountersFollowTheirPackets)
{
    game.start();
    TestSubject ours(1), theirs(2);
    post_game_packet(&game, make_death_packet(&ours));
    post_game_packet(&game, make_death_packet(&theirs));
    post_game_packet(&game, make_death_packet(nullptr));
    post_game_packet(&game, make_death_packet(&ours));
    dispatch_altar_complete(&game);
    dispatch_map_discovered(&game, 3);
    // The map packet carries the value itself and not an increment: after 3 and then 2 the counter
    // reads 2. The two deaths of player 1 count, while the other player's and the one without a
    // subject do not.
    dispatch_map_discovered(&game, 2);
    EXPECT_EQ(mission->kills(), 2);
    EXPECT_EQ(mission->altars(), 1);
    EXPECT_EQ(mission->map_discovered(), 2);
}

TEST_F(Missions, DispatcherOutlivingItsMissionIsEmpty)
{
    game.start();
    // This handle keeps the dispatcher alive past its mission, which the next line releases.
    // Packets posted afterwards must not reach into the mission, and handling one still returns 1.
    SharedPtr<PacketHandler> dispatcher = mission->dispatcher();
    game.set_mission(SharedPtr<Mission>());
    TestSubject ours(1);
    post_game_packet(&game, make_death_packet(&ours));
    dispatch_altar_complete(&game);
    EXPECT_EQ(dispatcher->handle(make_altar_complete_packet()), 1);
}

}  // namespace orvel::ek::test

namespace orvel::ek::test {

// What is announced follows the reported values, not the direction of a change: a decided
// mission at the start is not announced again, a cleared caption is announced empty, a state
// taken back is announced without a sound, and paused ticks still announce.
TEST_F(Missions, AnnouncementsFollowTheReportedValues)
{
    io::set_data_path("data");
    // Added before the start, so its packet precedes mission_start. The mission already counts as
    // succeeded then, with no primary undone, and the first tick posts no mission_state.
    Objective* side = add("side", ot_secondary, "Side");
    game.start();
    game.tick();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"new_objective side", "mission_start"}));
    recorder->calls.clear();

    game.pause();
    // The caption is changed before the state, but an objective announces its state first, as the
    // expected list shows.
    set_caption(side, "");
    set_state(side, os_succeeded);
    game.tick();
    set_state(side, os_in_progress);
    set_failed(mission, 1);
    game.tick();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"objective_state side 1", "objective_caption side ",
                                                         "objective_state side 0", "mission_state 2"}));
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"data/sounds/objective-success.wav"}));
    io::set_data_path("");
}

// Every change is announced in the tick after it: the objective's packet and sound first, then
// the mission's state.
TEST_F(Missions, MissionAndObjectiveChangesAreAnnouncedInTheNextTick)
{
    Objective* a = add("a", ot_primary, "Reach the gate");
    Objective* s = add("s", ot_secondary);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"new_objective a", "new_objective s"}));
    recorder->calls.clear();
    game.start();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"mission_start"}));
    recorder->calls.clear();

    game.tick();
    EXPECT_TRUE(recorder->calls.empty());   // first captions are not changes

    set_state(a, os_failed);
    set_state(s, os_succeeded);
    EXPECT_TRUE(recorder->calls.empty());
    game.tick();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"objective_state a 2", "objective_state s 1", "mission_state 2"}));
    EXPECT_EQ(g_sounds, (std::vector<std::string>{io::data_path("sounds/objective-failed.wav"),
                                                  io::data_path("sounds/objective-success.wav")}));
    recorder->calls.clear();
    g_sounds.clear();

    set_over(mission);   // the failed primary succeeds; the secondary stays
    // s was added without a caption, so this one is taken as its first and not announced. The
    // following change, to "Found it again", replaces a reported caption and does produce a
    // packet.
    set_caption(s, "Found it");
    game.tick();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"objective_state a 1", "mission_state 1"}));
    EXPECT_EQ(g_sounds, (std::vector<std::string>{io::data_path("sounds/objective-success.wav")}));
    EXPECT_EQ(state(s), os_succeeded);
    recorder->calls.clear();

    set_caption(s, "Found it again");
    set_failed(mission, 1);
    game.tick();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"objective_caption s Found it again", "mission_state 2"}));
    recorder->calls.clear();
    // Clearing the flag hands the decision back to the objectives. The primary a has succeeded, so
    // state 1 is announced again.
    set_failed(mission, 0);
    game.tick();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"mission_state 1"}));
    recorder->calls.clear();
    game.tick();
    EXPECT_TRUE(recorder->calls.empty());
}

}  // namespace orvel::ek::test
