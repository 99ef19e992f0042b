/*
 * Tests how campaign level data keeps two lists of equal length: the subjects it was given and the
 * in-game copies made from them. A copy is made by writing a character out through temp.sb in the
 * working folder and reading it back, so the tests look for that file and also block it. The same
 * object is reached natively and through script routines that receive its address as a 32-bit
 * word. Saving and loading is checked last, with round trips, streams written by hand and streams
 * cut short.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/io/object_record.h"
#include "game/logic/campaign_level_data.h"
#include "game/logic/game.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/game/logic/campaign_fixture.h"
#include "tests/game/logic/recording.h"

// Outside orvel::ek: the suites are named after its classes.
namespace level_data_test {

using namespace orvel;
using namespace orvel::ek;
using namespace orvel::ek::test;
using Names = std::vector<std::string>;

class LevelData : public CampaignFixture {
protected:
    // The base class sets up first, then the campaign script is included, so its routines are
    // there for the tests that call them by name.
    void SetUp() override
    {
        CampaignFixture::SetUp();
        include_levels("campaign.vyn");
    }
    WorkingFolder folder_;
};

TEST_F(LevelData, BaseSubjectLevelIsTheHeroesMean)
{
    CampaignLevelData data;
    // With no subjects, and again with only a non-hero of level 9, there is no hero to average and
    // the level is 0.
    EXPECT_EQ(data.base_subject_level(), 0);
    data.add_subject(subject("other", false, 9));
    EXPECT_EQ(data.base_subject_level(), 0);
    data.add_subject(subject("h3", true, 3));
    data.add_subject(subject("h4", true, 4));
    // Only heroes count and the mean is cut to a whole number: (3 + 4) / 2 gives 3, and the level
    // 9 non-hero changes nothing.
    EXPECT_EQ(data.base_subject_level(), 3);
    EXPECT_EQ(data.in_game().size(), 3u);
    // The script program takes the address of a heap object kept alive by this handle. The routine
    // leaves its result on the script stack, from where it is popped as a signed word.
    SharedPtr<CampaignLevelData> handle(new CampaignLevelData(data));
    const char* types[2] = {level_data_class(), "Int"};
    vyn::Program program;
    program.init("base_level", nullptr, types, 1, 1);
    const uint32_t argv[1] = {vyn::to_word(handle.get())};
    program.exec(nullptr, argv, 1);
    EXPECT_EQ(int32_t(vyn::pop()), 3);
}

TEST_F(LevelData, InGameCopiesAreCharactersOfTheirOwn)
{
    CampaignLevelData data;
    data.add_subject(subject("hero", true, 3, 10));
    // The mark limits the search to log text written after this point, so earlier output cannot
    // satisfy the check.
    size_t     mark = orvel::test::log_mark();
    SubjectRef in_game = data.create_in_game_subject(0);
    EXPECT_NE(orvel::test::log_text(mark).find("0 1"), std::string::npos);
    ASSERT_TRUE(in_game);
    EXPECT_NE(in_game, data.subjects()[0]);
    EXPECT_EQ(data.in_game()[0], in_game);

    // The in-game copy is changed so that the two sources can be told apart: the stored subject
    // must keep "hero" and 10.
    as_test(in_game).set_life(4);
    as_test(in_game).name = "changed";
    EXPECT_EQ(as_test(data.subjects()[0]).name, "hero");
    EXPECT_EQ(as_test(data.subjects()[0]).life(), 10);

    // The second copy is taken from the in-game character in its present state, hence "changed"
    // and life 4, and not from the stored subject.
    SubjectRef copy = data.in_game_copy(0);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, in_game);
    EXPECT_NE(copy, data.subjects()[0]);
    EXPECT_EQ(as_test(copy).name, "changed");
    EXPECT_EQ(as_test(copy).life(), 4);
    EXPECT_TRUE(as_test(copy).is_hero());
    EXPECT_TRUE(std::filesystem::exists("temp.sb"));

    EXPECT_FALSE(data.in_game_copy(1));   // past the end
    // A reset clears the entries but keeps the list as long as the subjects, so index 0 is still
    // valid and simply holds nothing.
    data.reset_in_game();
    EXPECT_EQ(data.in_game().size(), 1u);
    EXPECT_FALSE(data.in_game_copy(0));   // none made
}

TEST_F(LevelData, RemovedCharactersGiveNoCopy)
{
    Game       game;
    CampaignLevelData data;
    data.add_subject(subject("hero", true));
    SubjectRef in_game = data.create_in_game_subject(0);
    game.add_object(in_game);
    game.remove_object(in_game.get());
    // The flag is set by hand on the test character. The level data still holds its handle, so the
    // empty result comes from the character's state and not from a missing entry.
    as_test(in_game).removed = true;
    EXPECT_FALSE(data.in_game_copy(0));
}

TEST_F(LevelData, DamagedCopiesRaiseTheStreamFailure)
{
    CampaignLevelData data;
    data.add_subject(subject("broken", true));
    as_test(data.subjects()[0]).broken = true;
    // A failure while copying must leave the slot empty instead of holding a half-read character.
    EXPECT_THROW(data.create_in_game_subject(0), io::Failure);
    EXPECT_FALSE(data.in_game()[0]);
    std::filesystem::remove("temp.sb");
    // A directory named temp.sb stops the file from being opened for writing. The broken flag is
    // cleared next, so this second failure can only come from the file.
    std::filesystem::create_directory("temp.sb");
    as_test(data.subjects()[0]).broken = false;
    EXPECT_THROW(data.create_in_game_subject(0), io::Failure);
    EXPECT_FALSE(data.in_game()[0]);
}

TEST_F(LevelData, ScriptIndexesAreChecked)
{
    SharedPtr<CampaignLevelData> data(new CampaignLevelData);
    data->add_subject(subject("hero", true));
    uint32_t self = vyn::to_word(data.get());
    for (const char* routine : {"make_in_game", "ask_subject"}) {
        SCOPED_TRACE(routine);
        size_t mark = orvel::test::log_mark();
        // With one subject, index 1 is the first one out of range. The check has to come before
        // any work: the slot stays empty and temp.sb is never created.
        EXPECT_EQ(thrown([&] { run(routine, {level_data_class(), "UInt"}, {self, 1}); }), "Subject index out of range.");
        EXPECT_EQ(orvel::test::log_text(mark).find("1 1"), std::string::npos);
        EXPECT_FALSE(data->in_game()[0]);
        EXPECT_FALSE(std::filesystem::exists("temp.sb"));
    }
    // The same object still works with a valid index after the two refused calls.
    run("make_in_game", {level_data_class(), "UInt"}, {self, 0});
    ASSERT_TRUE(data->in_game()[0]);
    EXPECT_EQ(as_test(data->in_game()[0]).name, "hero");
    EXPECT_EQ(campaign_script::n_subjects(self), 1u);
}

// Scripts hold the level data by its own address, as its LevelDynamicDataI part too, and the
// characters by the addresses of the handles the level data keeps.
TEST_F(LevelData, ScriptsSeeTheNativeObjectAndItsHandles)
{
    SharedPtr<CampaignLevelData> data(new CampaignLevelData);
    data->add_subject(subject("a", true));
    data->add_subject(subject("b", false));
    const uint32_t self = vyn::to_word(data.get());
    // The expected word is the address of the handle inside the list, not the address of the
    // character it points to.
    EXPECT_EQ(call("held_handle", {level_data_class(), "UInt"}, {self, 1}, "Ptr"), vyn::to_word(&data->subjects()[1]));
    // No in-game character exists before this call, so the routine must create it as well as
    // return its handle's address.
    EXPECT_EQ(call("in_game_handle", {level_data_class(), "UInt"}, {self, 0}, "Ptr"), vyn::to_word(&data->in_game()[0]));
    ASSERT_TRUE(data->in_game()[0]);
    EXPECT_NE(data->in_game()[0], data->subjects()[0]);
    EXPECT_EQ(call("as_dynamic_data", {level_data_class()}, {self}, "Ptr"), self);
    EXPECT_EQ(call("level_data_size", {}, {}, "Int"), 32u);
    EXPECT_EQ(call("campaign_size", {}, {}, "Int"), 8u);
}

TEST_F(LevelData, SaveLoadPadsAndKeepsWhatWasRead)
{
    CampaignLevelData data;
    data.add_subject(subject("a", true, 2));
    data.add_subject(subject("b", false, 5));
    data.add_subject(data.subjects()[0]);   // the same character twice
    data.create_in_game_subject(1);
    std::string bytes = saved(data);

    CampaignLevelData read;
    load_from(read, bytes);
    // The two saves are not compared directly: each goes through level_data_identities with the
    // object it was saved from, since loading makes new characters.
    EXPECT_EQ(level_data_identities(saved(read), read), level_data_identities(bytes, data));
    EXPECT_EQ(names(read.subjects()), (Names{"a", "b", "a"}));
    // Shared identity survives loading: entries 0 and 2 are one character again, not two equal
    // ones.
    EXPECT_EQ(read.subjects()[0], read.subjects()[2]);
    EXPECT_EQ(names(read.in_game()), (Names{"(none)", "b", "(none)"}));
    EXPECT_EQ(read.base_subject_level(), 2);

    // In-game subjects shorter than subjects: padded with empty entries.
    MemoryStream memory;
    // Written by hand in stored order: a zero byte, the base level, the subject count and handles,
    // then the in-game count and handles.
    memory.out.write_int8(0);
    memory.out.write_int32(7);
    memory.out.write_int32(2);
    io::write_shared(memory.out, data.subjects()[0]);
    io::write_shared(memory.out, data.subjects()[1]);
    memory.out.write_int32(1);
    io::write_shared(memory.out, data.in_game()[1]);
    CampaignLevelData padded;
    load_from(padded, memory.bytes());
    // The stored 7 is kept. Working it out again from the only hero, of level 2, would give 2.
    EXPECT_EQ(padded.base_subject_level(), 7);
    EXPECT_EQ(names(padded.in_game()), (Names{"b", "(none)"}));

    // Cut short: a stream failure; the vectors stay as long as each other.
    for (size_t cut : {size_t(5), bytes.size() / 2, bytes.size() - 1}) {
        CampaignLevelData damaged;
        EXPECT_THROW(load_from(damaged, bytes.substr(0, cut)), io::Failure) << cut;
        EXPECT_EQ(damaged.in_game().size(), damaged.subjects().size()) << cut;
    }

    // A huge count fails before anything is made; another class where a character belongs fails.
    MemoryStream huge;
    huge.out.write_int8(0);
    huge.out.write_int32(0);
    // The count claims 268,435,456 subjects while no data follows it.
    huge.out.write_int32(0x10000000);
    CampaignLevelData refused;
    EXPECT_THROW(load_from(refused, huge.bytes()), io::Failure);
    MemoryStream other;
    other.out.write_int8(0);
    other.out.write_int32(0);
    other.out.write_int32(1);
    // The handle itself is well formed, but its object is not a character. The target is the one
    // that refused the huge count, and it must still be empty.
    io::write_shared(other.out, SharedPtr<Obj>(new RecordingObj("not a character")));
    EXPECT_THROW(load_from(refused, other.bytes()), io::Failure);
    EXPECT_TRUE(refused.subjects().empty());
}

}  // namespace level_data_test
