// A level's course as a whole: ticks with objects coming and going, pauses, saves read back,
// mission announcements and the stored form of a simple mission.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/io/data_path.h"
#include "foundation/io/object_record.h"
#include "game/logic/level_result.h"
#include "game/logic/mission_simple.h"
#include "game/logic/sound_hook.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/game/logic/logic_recorder.h"
#include "tests/game/logic/recording.h"

namespace orvel::ek::test {
namespace {

using orvel::test::le32;
using orvel::test::MemoryInput;
using orvel::test::MemoryStreams;

std::string str_(const std::string& text) { return le32(int32_t(text.size())) + text; }

class GameFlow : public ::testing::Test {
protected:
    void SetUp() override { journal().clear(); }

    RecordingObj* add(const std::string& name)
    {
        auto* object = new RecordingObj(name);
        game.add_object(SharedPtr<Obj>(object));
        return object;
    }

    Game game;
};

// B, in the first tick, appends D, marks A (already updated) and C (not yet reached) dead: C goes
// in that walk without running, D runs after C's place, A goes in the next walk.
TEST_F(GameFlow, ObjectsAddedAndMarkedDeadDuringATick)
{
    RecordingObj* a = add("A");
    RecordingObj* b = add("B");
    RecordingObj* c = add("C");
    b->update_hook = [&](RecordingObj& self) {
        if (self.updates > 1) return;
        add("D");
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

TEST_F(GameFlow, PauseHoldsTheCounterAndTheWorld)
{
    game.set_mission(SharedPtr<Mission>(new RecordingMission));
    add("A");
    game.tick();
    EXPECT_EQ(game.tick_count(), 1);
    EXPECT_EQ(game.world().step_count(), 2);

    game.pause();
    EXPECT_TRUE(game.is_paused());
    journal().clear();
    game.tick();
    EXPECT_EQ(game.tick_count(), 1);
    EXPECT_EQ(game.world().step_count(), 2);
    EXPECT_EQ(journal(), (std::vector<std::string>{"mission update 0.000000"}));

    // Added while paused: updated once, then not again while the counter stands.
    add("B");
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
    EXPECT_EQ(journal(), (std::vector<std::string>{"mission update 0.032000", "update A", "update B"}));
    EXPECT_FLOAT_EQ(game.time(), 0.064f);
}

// | 01 | int32 tick counter | mission (null record) | int32 0 |, read back into a fresh game.
TEST_F(GameFlow, EmptyGameSavesVersionFirstAndReadsBack)
{
    for (int i = 0; i < 3; ++i) game.tick();
    MemoryStreams null_record;
    io::write_shared(null_record.out, SharedPtr<Mission>());
    MemoryStreams saved;
    Game::save(saved.out, game);
    EXPECT_EQ(saved.bytes(), std::string("\x01", 1) + le32(3) + null_record.bytes() + le32(0));

    Game        loaded;
    MemoryInput in(saved.bytes());
    Game::load(in.in, loaded);
    EXPECT_FALSE(in.in.fail());
    EXPECT_EQ(loaded.tick_count(), 3);
    EXPECT_FALSE(loaded.mission());
    EXPECT_TRUE(loaded.objects().empty());
    EXPECT_EQ(loaded.event_count(), 0u);
}

// A save cut anywhere, or naming more objects than it holds, fails through the stream.
TEST_F(GameFlow, DamagedSavesFailThroughTheStream)
{
    add("A");
    MemoryStreams saved;
    Game::save(saved.out, game);
    const std::string bytes = saved.bytes();

    {   // the version byte alone
        Game        loaded;
        MemoryInput in(bytes.substr(0, 1));
        EXPECT_THROW(Game::load(in.in, loaded), io::Failure);
        EXPECT_EQ(loaded.tick_count(), 0);
        EXPECT_TRUE(loaded.objects().empty());
    }
    {   // one more object announced than written: the one read stays, the stream fails
        std::string more = bytes;
        MemoryStreams null_record;
        io::write_shared(null_record.out, SharedPtr<Mission>());
        const size_t at = 1 + 4 + null_record.bytes().size();
        ASSERT_EQ(more.substr(at, 4), le32(1));
        more.replace(at, 4, le32(2));
        Game        loaded;
        MemoryInput in(more);
        in.in.exceptions(0);
        Game::load(in.in, loaded);
        EXPECT_TRUE(in.in.fail());
        ASSERT_EQ(loaded.objects().size(), 1u);
        EXPECT_EQ(static_cast<RecordingObj*>(loaded.objects()[0])->name, "A");
    }
}

std::vector<std::string> g_sounds;
void record_sound_(const std::string& path) { g_sounds.push_back(path); }

// Every change is announced in the tick after it: the objective's packet and sound first, then
// the mission's state.
TEST_F(GameFlow, MissionAndObjectiveChangesAreAnnouncedInTheNextTick)
{
    g_sounds.clear();
    SoundPlayHook old_hook = set_sound_play_hook(record_sound_);
    SharedPtr<LogicRecorder> recorder(new LogicRecorder);
    game.add_packet_handler(recorder);
    Mission*   mission = create_simple_mission(&game);
    Objective* a = add_simple_objective(mission, "a", ot_primary, "Reach the gate");
    Objective* s = add_simple_objective(mission, "s", ot_secondary, "");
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
    set_failed(mission, 0);
    game.tick();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"mission_state 1"}));
    recorder->calls.clear();
    game.tick();
    EXPECT_TRUE(recorder->calls.empty());
    set_sound_play_hook(old_hook);
}

// | 03 | Mission part | reported state | kills | altars | map discovered | result routine |
TEST_F(GameFlow, SimpleMissionStoredForm)
{
    MissionSimple mission;
    mission.set_result_routine("r");
    MemoryStreams out;
    mission.save(out.out);
    const std::string mission_part = std::string("\x00\x00", 2) + le32(0) + std::string("\x00", 1);
    EXPECT_EQ(out.bytes(),
              std::string("\x03", 1) + mission_part + std::string("\x00", 1) + le32(0) + le32(0) + le32(0) + str_("r"));

    struct Case {
        int         version;
        std::string fields;   // after the Mission part and the reported state
        int32_t     kills, altars, map;
        std::string routine;
    };
    const Case cases[] = {
        {0, "", 0, 0, 0, ""},
        {1, le32(5) + le32(6), 5, 6, 0, ""},
        {2, le32(5) + le32(6) + str_("x"), 5, 6, 0, "x"},
        {3, le32(5) + le32(6) + le32(7) + str_("x"), 5, 6, 7, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MissionSimple loaded;
        MemoryInput   in(std::string(1, char(c.version)) + mission_part + std::string("\x01", 1) + c.fields);
        loaded.load(in.in);
        EXPECT_FALSE(in.in.fail());
        EXPECT_EQ(in.in.remaining_(), 0);
        EXPECT_EQ(loaded.kills(), c.kills);
        EXPECT_EQ(loaded.altars(), c.altars);
        EXPECT_EQ(loaded.map_discovered(), c.map);
        EXPECT_EQ(loaded.result_routine(), c.routine);
        EXPECT_EQ(loaded.objective_count(), 0u);
    }
}

// Two simple results compare equal: both records stay.
TEST_F(GameFlow, ResultInfoKeepsEqualRecords)
{
    GameResultInfo info;
    SharedPtr<LevelResultSimple> one(new LevelResultSimple), two(new LevelResultSimple);
    one->set_score(1);
    two->set_score(2);
    info.add({one, {0}, {}});
    info.add({two, {0}, {}});
    EXPECT_EQ(info.records().size(), 2u);
    EXPECT_EQ(one->less(*two), false);
    EXPECT_EQ(two->less(*one), false);
    EXPECT_EQ(one->number(), -1);
    EXPECT_EQ(one->first_text(), "");
    EXPECT_FALSE(one->query(1, 2));
}

}  // namespace
}  // namespace orvel::ek::test
