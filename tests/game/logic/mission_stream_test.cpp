/*
 * Pins down the binary layout of level results, missions, objectives and the results file, byte by
 * byte and through round trips. Expected bytes are assembled by hand from little-endian int32
 * values and short literals, then compared with what save writes or handed to load through a
 * memory stream. Later tests write a results.mfd into a scratch folder and construct a
 * ResultsManager on it, which reads the file during construction. Older versions, truncated input
 * and repeated keys are covered, so a change to a field's order or width shows up here before it
 * breaks stored data.
 */
#include <string>

#include <gtest/gtest.h>

#include "foundation/io/object_record.h"
#include "foundation/io/object_stream_file.h"
#include "game/logic/game.h"
#include "game/logic/level_result.h"
#include "game/logic/mission_simple.h"
#include "game/logic/results_manager.h"
#include "game/logic/subject_i.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/test_files.h"

namespace orvel::ek::test {

using orvel::test::le32;
using orvel::test::MemoryInput;
using orvel::test::MemoryStreams;

TEST(MissionStream, LevelResultWritesVersionTwoAndAllFour)
{
    // The four values differ from one another, so two fields swapped in save would change the
    // bytes. The leading 2 is the version, and the score comes last, after the map count.
    LevelResultSimple result;
    result.set_kills(3);
    result.set_altars(1);
    result.set_map_discovered(7);
    result.set_score(9);
    MemoryStreams m;
    result.save(m.out);
    EXPECT_EQ(m.bytes(), le32(2) + le32(3) + le32(1) + le32(7) + le32(9));
}

TEST(MissionStream, OlderLevelResultsReadTheirFieldsOnly)
{
    // Version 0 holds kills and altars, version 1 adds the score, and version 2 puts the map count
    // in front of the score. The fourth number therefore depends on the version: in the version 1
    // row the 8 must land in score and leave map at 0, while in version 2 that position holds the
    // map's 6.
    struct Case {
        int32_t version;
        std::string bytes;
        int32_t kills, altars, map, score;
    } cases[] = {
        {0, le32(0) + le32(4) + le32(5), 4, 5, 0, 0},
        {1, le32(1) + le32(4) + le32(5) + le32(8), 4, 5, 0, 8},
        {2, le32(2) + le32(4) + le32(5) + le32(6) + le32(8), 4, 5, 6, 8},
    };
    for (const Case& c : cases) {
        MemoryInput input(c.bytes);
        LevelResultSimple result;
        result.load(input.in);
        EXPECT_FALSE(input.in.fail()) << c.version;
        EXPECT_EQ(result.kills(), c.kills) << c.version;
        EXPECT_EQ(result.altars(), c.altars) << c.version;
        EXPECT_EQ(result.map_discovered(), c.map) << c.version;
        EXPECT_EQ(result.score(), c.score) << c.version;
    }
}

TEST(MissionStream, VersionOneMissionLeavesMapAndRoutineAtTheirDefaults)
{
    // The literals holding zero bytes carry an explicit length, because a string built from a bare
    // char pointer would end at the first zero. In order the bytes are version 1, the Mission part
    // (its version, the stopped flag, an objective count of 0, the failed flag), a reported state
    // of 1, then kills 4 and altars 2.
    std::string bytes = std::string("\x01", 1) + std::string("\x00\x00", 2) + le32(0) + std::string("\x00\x01", 2) +
                        le32(4) + le32(2);
    MemoryInput input(bytes);
    MissionSimple mission;
    mission.set_result_routine("");
    mission.load(input.in);
    EXPECT_FALSE(input.in.fail());
    EXPECT_EQ(mission.kills(), 4);
    EXPECT_EQ(mission.altars(), 2);
    EXPECT_EQ(mission.map_discovered(), 0);
    EXPECT_EQ(mission.result_routine(), "");
    EXPECT_TRUE(mission.is_stopped() == false);
}

TEST(MissionStream, VersionThreeRoundTripKeepsObjectivesAndCounters)
{
    SharedPtr<MissionSimple> mission(new MissionSimple);
    mission->set_result_routine("rate");
    add_simple_objective(mission.get(), "a", ot_primary, "A");
    set_state(add_simple_objective(mission.get(), "b", ot_secondary, "B"), os_succeeded);
    set_failed(mission.get(), 1);
    MemoryStreams m;
    // Writing goes through the base handle, and the read below uses the same handle type. The
    // record must therefore carry the concrete class, or the dynamic_cast to MissionSimple would
    // give null.
    io::write_shared(m.out, SharedPtr<Mission>(mission));
    MemoryInput input(m.bytes());
    SharedPtr<Mission> read;
    io::read_shared(input.in, read);
    ASSERT_FALSE(input.in.fail());
    auto* copy = dynamic_cast<MissionSimple*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->result_routine(), "rate");
    ASSERT_EQ(copy->objective_count(), 2u);
    EXPECT_EQ(copy->objective_at(1)->name(), "b");
    EXPECT_EQ(copy->objective_at(1)->caption(), "B");
    EXPECT_EQ(copy->objective_at(1)->state(), os_succeeded);
    EXPECT_EQ(copy->objective_at(1)->type(), ot_secondary);
    // The back pointer has to lead to the mission just read, not to the original, which is still
    // alive in this test.
    EXPECT_EQ(copy->objective_at(1)->mission(), copy);
    EXPECT_TRUE(copy->is_failed());
}

// Each class writes its version, then its base part, then its fields in order; states and the
// type take one byte each, strings an int32 length and their bytes.
TEST(MissionStream, MissionAndObjectiveWriteTheirFieldsInOrder)
{
    Game game;
    auto* mission = static_cast<MissionSimple*>(create_simple_mission(&game));
    mission->set_result_routine("rate");
    mission->set_stopped(true);
    set_failed(mission, 1);
    // The counters follow packets from the start on, so starting has to come before the posts. The
    // start also takes over the mission's current state as the reported one, which is why a 2
    // (failed) is stored below although no tick has run.
    game.start();
    struct Player1 : SubjectI {
        int32_t player_id() const override { return 1; }
        Obj*    obj() override { return nullptr; }
    } subject;
    post_game_packet(&game, make_death_packet(&subject));
    dispatch_altar_complete(&game);
    dispatch_altar_complete(&game);
    dispatch_map_discovered(&game, 5);
    MemoryStreams m;
    mission->save(m.out);
    // Reading the bytes: 03 is the MissionSimple version, 00 the Mission version, 01 the stopped
    // flag, then no objectives, 01 for failed and 02 for the reported state. One death, two altars
    // and a map count of 5 follow, then the routine's length 4 and its text.
    EXPECT_EQ(m.bytes(), std::string("\x03\x00\x01", 3) + le32(0) + std::string("\x01\x02", 2) + le32(1) + le32(2) +
                             le32(5) + le32(4) + "rate");

    ObjectiveSimple objective("ab", ot_secondary, "C");
    objective.set_state(os_failed);
    const std::string head = std::string("\x00\x00", 2) + le32(0) + le32(2) + "ab" + le32(1) + "C";
    MemoryStreams fresh;
    objective.save(fresh.out);
    // The three bytes after the head are the state (2, failed), the reported state (still 0) and
    // the type (1, secondary). The empty string after them is the reported caption, which lags
    // behind the real one until an update.
    EXPECT_EQ(fresh.bytes(), head + std::string("\x02\x00\x01", 3) + le32(0));
    // The update copies state and caption into their reported counterparts, so the next save
    // differs in the second byte, now 2, and in the closing string, now "C". It works for an
    // objective that belongs to no mission.
    objective.update(0.0f);
    MemoryStreams reported;
    objective.save(reported.out);
    EXPECT_EQ(reported.bytes(), head + std::string("\x02\x02\x01", 3) + le32(1) + "C");
}

// An objective written on its own carries its whole mission, which reads back as its own class.
TEST(MissionStream, ObjectiveWrittenFirstCarriesItsMissionOfItsOwnClass)
{
    SharedPtr<MissionSimple> mission(new MissionSimple);
    mission->set_result_routine("rate");
    add_simple_objective(mission.get(), "a", ot_primary, "A");
    MemoryStreams m;
    io::write_shared(m.out, mission->objective_at(0));
    MemoryInput input(m.bytes());
    SharedPtr<Objective> read;
    io::read_shared(input.in, read);
    ASSERT_FALSE(input.in.fail());
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read->name(), "a");
    auto* copy = dynamic_cast<MissionSimple*>(read->mission());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->result_routine(), "rate");
    ASSERT_EQ(copy->objective_count(), 1u);
    // Objective and mission refer to each other, so the mission's list must resolve to the very
    // object being read. A second copy with equal fields would pass the name check but fail this
    // one.
    EXPECT_EQ(copy->objective_at(0).get(), read.get());
    // No handle owns the mission read inside the objective: the test releases it.
    SharedPtr<Mission> keep(copy);
}

// Damage fails through the stream, never beyond it.
TEST(MissionStream, TruncatedMissionFailsTheStream)
{
    SharedPtr<MissionSimple> mission(new MissionSimple);
    add_simple_objective(mission.get(), "a", ot_primary, "A");
    MemoryStreams m;
    io::write_shared(m.out, SharedPtr<Mission>(mission));
    std::string bytes = m.bytes();
    // Cuts at 0, 3, 6 and so on stay below the full size, because the complete record would load
    // and the expectation of failure would be wrong.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        MemoryInput input(bytes.substr(0, cut));
        // With no exception bits set, a short read is expected to show in fail() and not as a
        // throw out of read_shared.
        input.in.exceptions(0);
        SharedPtr<Mission> read;
        io::read_shared(input.in, read);
        EXPECT_TRUE(input.in.fail()) << cut;
    }
}

namespace {

// A results file of map entries, each a key and the scores of its simple results.
std::string results_file_(const orvel::test::ScratchFolder& folder,
                          const std::vector<std::pair<std::string, std::vector<int32_t>>>& maps)
{
    // Writes a leading int32, the number of maps, and per map its key, its result count and the
    // results. A result is an int32 0, a list with the one string "t" and a shared
    // LevelResultSimple. The bytes are returned as well, so that callers can write back a
    // shortened file.
    std::string path = folder / "results.mfd";
    std::vector<SharedPtr<LevelResultI>> kept;   // distinct identities while the stream writes
    io::OFStream out(path.c_str());
    out.write_int32(1);
    out.write_int32(int32_t(maps.size()));
    for (const auto& [key, scores] : maps) {
        out.write_string(key);
        out.write_int32(int32_t(scores.size()));
        for (int32_t score : scores) {
            out.write_int32(0);
            io::write_string_vector(out, {"t"});
            SharedPtr<LevelResultSimple> result(new LevelResultSimple);
            result->set_score(score);
            // Releasing the result here would let the next allocation reuse its address, and the
            // stream could then take the new result for one it has already written.
            kept.push_back(result);
            io::write_shared(out, kept.back());
        }
    }
    // Closing comes before reading the file back, so that buffered bytes have reached it.
    out.close();
    return orvel::test::read_file(path);
}

}  // namespace

TEST(MissionStream, ResultsFileCutInItsSecondMapKeepsTheFirst)
{
    orvel::test::ScratchFolder folder;
    std::string whole = results_file_(folder, {{"m1", {5, 6}}, {"m2", {7}}});
    {
        // The uncut file is read first, which shows that the later loss comes from the cut. The
        // two results of m1 compare equal and keep their file order, so the first one has score 5.
        ResultsManager manager(folder.path.string());
        ASSERT_EQ(manager.results().size(), 2u);
        const auto& first = manager.results().at("m1");
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(static_cast<LevelResultSimple*>(first.begin()->result.get())->score(), 5);
        EXPECT_EQ(first.begin()->texts, std::vector<std::string>{"t"});
    }
    // Six bytes off the end fall inside the only result of m2, the last entry. That entry is
    // dropped as a whole, while m1, read completely before it, keeps both results.
    orvel::test::write_file(folder / "results.mfd", whole.substr(0, whole.size() - 6));
    ResultsManager manager(folder.path.string());
    ASSERT_EQ(manager.results().size(), 1u);
    EXPECT_EQ(manager.results().count("m1"), 1u);
    EXPECT_EQ(manager.results().at("m1").size(), 2u);
}

// Damage in the first map entry, wherever it falls, leaves no results.
TEST(MissionStream, ResultsFileCutInItsFirstMapKeepsNothing)
{
    orvel::test::ScratchFolder folder;
    std::string whole = results_file_(folder, {{"m1", {5, 6}}, {"m2", {7}}});
    // Its size marks where m1 ends inside the longer file: the map count is an int32 in both, so 1
    // instead of 2 changes no offsets. This call also overwrites results.mfd, but the longer
    // content is still held in memory.
    std::string only = results_file_(folder, {{"m1", {5, 6}}});
    for (size_t cut = 1; cut < only.size(); cut += 3) {
        SCOPED_TRACE(cut);
        // A cut of 1 damages just the second result of m1, yet the first one must vanish too,
        // since a map entry is kept whole or not at all.
        orvel::test::write_file(folder / "results.mfd", whole.substr(0, only.size() - cut));
        ResultsManager manager(folder.path.string());
        EXPECT_TRUE(manager.results().empty());
    }
}

// A list of strings may give its count after -2; a key read again replaces its multiset, and a
// map entry without results is kept empty.
TEST(MissionStream, ResultsFileLongCountsAndRepeatedKeys)
{
    orvel::test::ScratchFolder folder;
    {
        std::vector<SharedPtr<LevelResultI>> kept;
        io::OFStream out((folder / "results.mfd").c_str());
        // The words are written as the string list's count: {-2, 1} is the long form for one
        // string, {0} the short form for none. The last word is the real count and decides whether
        // "t" follows.
        auto entry = [&](int32_t score, std::vector<int32_t> strings_count) {
            out.write_int32(0);
            for (int32_t word : strings_count) out.write_int32(word);
            if (strings_count.back() == 1) out.write_string("t");
            SharedPtr<LevelResultSimple> result(new LevelResultSimple);
            result->set_score(score);
            kept.push_back(result);
            io::write_shared(out, kept.back());
        };
        // The other helper begins its file with 1; a 7 here must not stop the reading.
        out.write_int32(7);
        out.write_int32(3);
        out.write_string("k");
        out.write_int32(1);
        entry(5, {-2, 1});
        out.write_string("j");
        out.write_int32(0);
        out.write_string("k");
        // This second "k" drops the earlier score 5. Three entries thus end as two keys, with 8
        // and 9 under "k" in the order they were written.
        out.write_int32(2);
        entry(8, {0});
        entry(9, {-2, 1});
        out.close();
    }
    ResultsManager manager(folder.path.string());
    ASSERT_EQ(manager.results().size(), 2u);
    EXPECT_TRUE(manager.results().at("j").empty());
    const ResultsManager::Entries& k = manager.results().at("k");
    ASSERT_EQ(k.size(), 2u);
    auto entry = k.begin();
    EXPECT_EQ(static_cast<LevelResultSimple*>(entry->result.get())->score(), 8);
    EXPECT_TRUE(entry->texts.empty());
    ++entry;
    EXPECT_EQ(static_cast<LevelResultSimple*>(entry->result.get())->score(), 9);
    EXPECT_EQ(entry->texts, std::vector<std::string>{"t"});
}

TEST(MissionStream, MissingResultsFileLeavesTheResultsEmpty)
{
    orvel::test::ScratchFolder folder;
    ResultsManager manager(folder.path.string());
    EXPECT_EQ(manager.file_path(), folder.path.string() + "/results.mfd");
    EXPECT_TRUE(manager.results().empty());
    // A count larger than the bytes left reads nothing.
    orvel::test::write_file(folder / "results.mfd", "");
    // A new manager is needed because the first one read the folder before this file existed.
    ResultsManager empty(folder.path.string());
    EXPECT_TRUE(empty.results().empty());
}

namespace {

std::string text_(const std::string& text) { return le32(int32_t(text.size())) + text; }

}  // namespace

// | 03 | Mission part | reported state | kills | altars | map discovered | result routine |
TEST(MissionStream, SimpleMissionStoredForm)
{
    // This mission was never started or updated, so its reported state is stored as 0.
    MissionSimple mission;
    mission.set_result_routine("r");
    MemoryStreams out;
    mission.save(out.out);
    const std::string mission_part = std::string("\x00\x00", 2) + le32(0) + std::string("\x00", 1);
    EXPECT_EQ(out.bytes(),
              std::string("\x03", 1) + mission_part + std::string("\x00", 1) + le32(0) + le32(0) + le32(0) + text_("r"));

    struct Case {
        int         version;
        std::string fields;   // after the Mission part and the reported state
        int32_t     kills, altars, map;
        std::string routine;
    };
    // Version 0 stops after the reported state, 1 appends kills and altars, 2 appends the routine,
    // and 3 inserts the map count before the routine. Missing fields stay 0 or empty.
    const Case cases[] = {
        {0, "", 0, 0, 0, ""},
        {1, le32(5) + le32(6), 5, 6, 0, ""},
        {2, le32(5) + le32(6) + text_("x"), 5, 6, 0, "x"},
        {3, le32(5) + le32(6) + le32(7) + text_("x"), 5, 6, 7, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MissionSimple loaded;
        MemoryInput   in(std::string(1, char(c.version)) + mission_part + std::string("\x01", 1) + c.fields);
        loaded.load(in.in);
        EXPECT_FALSE(in.in.fail());
        // Nothing may be left over: a loader that skips a field of its version would leave bytes
        // here, while one that reads too much trips the check above.
        EXPECT_EQ(in.in.remaining_(), 0);
        EXPECT_EQ(loaded.kills(), c.kills);
        EXPECT_EQ(loaded.altars(), c.altars);
        EXPECT_EQ(loaded.map_discovered(), c.map);
        EXPECT_EQ(loaded.result_routine(), c.routine);
        EXPECT_EQ(loaded.objective_count(), 0u);
    }
}

// Two simple results compare equal: both records stay.
TEST(MissionStream, ResultInfoKeepsEqualRecords)
{
    // Neither result is less than the other even though the scores are 1 and 2, so a container
    // with unique keys would lose the second record.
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

}  // namespace orvel::ek::test
