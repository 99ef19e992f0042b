#include <string>

#include <gtest/gtest.h>

#include "foundation/io/object_record.h"
#include "foundation/io/object_stream_file.h"
#include "game/logic/level_result.h"
#include "game/logic/mission_simple.h"
#include "game/logic/results_manager.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/test_files.h"

namespace orvel::ek::test {

using orvel::test::le32;
using orvel::test::MemoryInput;
using orvel::test::MemoryStreams;

TEST(MissionStream, LevelResultWritesVersionTwoAndAllFour)
{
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
    EXPECT_EQ(copy->objective_at(1)->mission(), copy);
    EXPECT_TRUE(copy->is_failed());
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
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        MemoryInput input(bytes.substr(0, cut));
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
            kept.push_back(result);
            io::write_shared(out, kept.back());
        }
    }
    out.close();
    return orvel::test::read_file(path);
}

}  // namespace

TEST(MissionStream, ResultsFileCutInItsSecondMapKeepsTheFirst)
{
    orvel::test::ScratchFolder folder;
    std::string whole = results_file_(folder, {{"m1", {5, 6}}, {"m2", {7}}});
    {
        ResultsManager manager(folder.path.string());
        ASSERT_EQ(manager.results().size(), 2u);
        const auto& first = manager.results().at("m1");
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(static_cast<LevelResultSimple*>(first.begin()->result.get())->score(), 5);
        EXPECT_EQ(first.begin()->texts, std::vector<std::string>{"t"});
    }
    orvel::test::write_file(folder / "results.mfd", whole.substr(0, whole.size() - 6));
    ResultsManager manager(folder.path.string());
    ASSERT_EQ(manager.results().size(), 1u);
    EXPECT_EQ(manager.results().count("m1"), 1u);
    EXPECT_EQ(manager.results().at("m1").size(), 2u);
}

TEST(MissionStream, MissingResultsFileLeavesTheResultsEmpty)
{
    orvel::test::ScratchFolder folder;
    ResultsManager manager(folder.path.string());
    EXPECT_EQ(manager.file_path(), folder.path.string() + "/results.mfd");
    EXPECT_TRUE(manager.results().empty());
    // A count larger than the bytes left reads nothing.
    orvel::test::write_file(folder / "results.mfd", "");
    ResultsManager empty(folder.path.string());
    EXPECT_TRUE(empty.results().empty());
}

}  // namespace orvel::ek::test
