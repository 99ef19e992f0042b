#include <gtest/gtest.h>

#include <cstring>

#include "foundation/io/object_record.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/game/logic/recording.h"

using namespace orvel;
using namespace orvel::ek;
using namespace orvel::ek::test;
using orvel::test::le32;
using orvel::test::MemoryInput;
using orvel::test::MemoryStreams;

namespace {

std::string saved(Game& game)
{
    MemoryStreams m;
    Game::save(m.out, game);
    return m.bytes();
}

std::vector<std::string> names(const Game& game)
{
    std::vector<std::string> list;
    for (Obj* object : game.objects()) list.push_back(static_cast<RecordingObj*>(object)->name);
    return list;
}

// Replaces the identities of the game's saved objects and of their counts blocks (their
// addresses, which the stream uses as record ids) by their places among the saved objects.
std::string renumbered(std::string bytes, const Game& game)
{
    auto replace = [&bytes](const void* address, std::string token) {
        std::string id = le32(int32_t(reinterpret_cast<uintptr_t>(address)));
        for (size_t at = bytes.find(id); at != std::string::npos; at = bytes.find(id, at + 4)) {
            bytes.replace(at, 4, token);
        }
    };
    char place = 'A';
    for (Obj* object : game.objects()) {
        if (!object->is_saved()) continue;
        replace(static_cast<io::Object*>(object), std::string("obj") + place);
        replace(static_cast<PtrRefsData*>(game.object_handle(object).block()), std::string("blk") + place);
        ++place;
    }
    return bytes;
}

// A game at tick 7: A depends on B (later in the list), C on an object destroyed since, U is
// not saved.
class GameSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal().clear();
        RecordingObj* a = add("A");
        RecordingObj* b = add("B");
        add("U", false);
        RecordingObj* c = add("C");
        add("E");
        add("F");
        a->set_dependency_on(b);
        {
            RecordingObj gone("gone");
            c->set_dependency_on(&gone);
        }
        for (int i = 0; i < 7; ++i) game.tick();
        journal().clear();
    }

    RecordingObj* add(const std::string& name, bool saved_flag = true)
    {
        auto* object = new RecordingObj(name, saved_flag);
        game.add_object(SharedPtr<Obj>(object));
        return object;
    }

    Game game;
};

}  // namespace

TEST_F(GameSave, SavesTheSavedObjectsAndLoadsThemInOrder)
{
    std::string bytes = saved(game);
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x01\x07\x00\x00\x00", 5));
    EXPECT_EQ(saved(game), bytes);

    Game        loaded;
    MemoryInput in(bytes);
    Game::load(in.in, loaded);
    ASSERT_EQ(in.in.rdstate(), 0u);
    EXPECT_EQ(loaded.tick_count(), 7);
    EXPECT_EQ(names(loaded), (std::vector<std::string>{"A", "B", "C", "E", "F"}));
    std::vector<Obj*> objects = loaded.objects();
    EXPECT_EQ(objects[0]->dependency(), objects[1]);
    EXPECT_EQ(objects[2]->dependency(), nullptr);
    EXPECT_EQ(loaded.event_count(), 5u);
    EXPECT_EQ(journal(), (std::vector<std::string>{"add A", "add B", "add C", "add E", "add F"}));
    for (Obj* object : objects) {
        EXPECT_EQ(object->game(), &loaded);
        SharedPtr<Obj> handle = loaded.object_handle(object);
        EXPECT_EQ(handle.block()->strong, 2);  // the list's and this one
    }

    // Saved again, the loaded game writes the same bytes, its objects standing where the
    // originals stood.
    EXPECT_EQ(renumbered(saved(loaded), loaded), renumbered(bytes, game));

    // A loaded object updates after its loaded dependency.
    journal().clear();
    loaded.tick();
    EXPECT_EQ(journal(), (std::vector<std::string>{"update B", "update A", "update C", "update E", "update F"}));
}

// A dependency the save skips (not saved, or in no game) is written as a null record, so that
// nothing loads it outside the game.
TEST_F(GameSave, SkippedDependenciesAreWrittenAsNull)
{
    std::vector<Obj*> objects = game.objects();
    objects[0]->set_dependency_on(objects[2]);  // A on U, which is not saved
    RecordingObj loose("loose");
    objects[1]->set_dependency_on(&loose);      // B on an object in no game
    Game other;
    auto* elsewhere = new RecordingObj("elsewhere");
    other.add_object(SharedPtr<Obj>(elsewhere));
    objects[4]->set_dependency_on(elsewhere);   // E on an object of another game

    Game        loaded;
    MemoryInput in(saved(game));
    Game::load(in.in, loaded);
    ASSERT_EQ(in.in.rdstate(), 0u);
    EXPECT_EQ(names(loaded), (std::vector<std::string>{"A", "B", "C", "E", "F"}));
    for (Obj* object : loaded.objects()) EXPECT_EQ(object->dependency(), nullptr);
    journal().clear();
    loaded.tick();
    EXPECT_EQ(journal().size(), 5u);
}

TEST_F(GameSave, MissionIsSavedAndBoundToTheLoadingGame)
{
    game.set_mission(SharedPtr<Mission>(new RecordingMission));
    game.mission()->set_stopped(true);
    Game        loaded;
    MemoryInput in(saved(game));
    Game::load(in.in, loaded);
    ASSERT_EQ(in.in.rdstate(), 0u);
    ASSERT_NE(dynamic_cast<RecordingMission*>(loaded.mission().get()), nullptr);
    EXPECT_EQ(loaded.mission()->game(), &loaded);
    EXPECT_TRUE(loaded.mission()->is_stopped());
}

TEST_F(GameSave, EmptyGameWritesCountZero)
{
    Game        empty;
    std::string bytes = saved(empty);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), le32(0));
}

TEST_F(GameSave, LevelRecordVersionTwoHoldsBothHandles)
{
    auto*                    level = new TestLevel("mission3");
    auto*                    data = new TestLevelData;
    data->value = 42;
    LevelRecord   record{SharedPtr<LevelI>(level), SharedPtr<LevelDynamicDataI>(data)};
    MemoryStreams m;
    write_level_record(m.out, record);
    ASSERT_EQ(m.bytes()[0], '\x02');

    LevelRecord read;
    MemoryInput in(m.bytes());
    read_level_record(in.in, read);
    ASSERT_EQ(in.in.rdstate(), 0u);
    auto* read_level = dynamic_cast<TestLevel*>(read.level.get());
    auto* read_data = dynamic_cast<TestLevelData*>(read.data.get());
    ASSERT_TRUE(read_level && read_data);
    EXPECT_EQ(read_level->folder, "mission3");
    EXPECT_EQ(read_data->value, 42);

    // Version 1 carries no handles: the record stays as it is.
    MemoryInput old(std::string("\x01", 1));
    read_level_record(old.in, read);
    EXPECT_EQ(old.in.rdstate(), 0u);
    EXPECT_EQ(read.level.get(), read_level);

    // Empty handles round-trip as empty.
    MemoryStreams empty;
    write_level_record(empty.out, LevelRecord{});
    MemoryInput empty_in(empty.bytes());
    read_level_record(empty_in.in, read);
    EXPECT_EQ(empty_in.in.rdstate(), 0u);
    EXPECT_FALSE(read.level);
    EXPECT_FALSE(read.data);
}

// Truncated anywhere, a load keeps the objects read whole before the damage, in order, and fails
// through the stream: the fail state under a mask of 0, io::Failure under the default mask.
TEST_F(GameSave, DamagedSaveKeepsWholeObjectsBeforeIt)
{
    const std::vector<std::string> all{"A", "B", "C", "E", "F"};
    std::string                    bytes = saved(game);
    for (size_t length = 0; length < bytes.size(); ++length) {
        for (bool raising : {false, true}) {
            Game        loaded;
            MemoryInput in(bytes.substr(0, length));
            if (!raising) in.in.exceptions(0);
            bool raised = false;
            try {
                Game::load(in.in, loaded);
            } catch (const io::Failure&) {
                raised = true;
            }
            EXPECT_EQ(raised, raising) << length;
            EXPECT_TRUE(in.in.fail()) << length;
            std::vector<std::string> kept = names(loaded);
            ASSERT_LT(kept.size(), all.size()) << length;
            EXPECT_EQ(kept, std::vector<std::string>(all.begin(), all.begin() + kept.size())) << length;
            loaded.start();
            loaded.tick();
        }
    }
}

TEST_F(GameSave, HugeCountReservesNothing)
{
    Game        empty;
    size_t      count_at = saved(empty).size() - 4;
    std::string bytes = saved(game);
    bytes.replace(count_at, 4, le32(0x7FFFFFFF));
    Game        loaded;
    MemoryInput in(bytes);
    in.in.exceptions(0);
    Game::load(in.in, loaded);
    EXPECT_TRUE(in.in.fail());
    EXPECT_EQ(loaded.objects().size(), 5u);
}

// A damaged stream naming one object twice in the list fails the stream rather than raising
// the game's error for an object added twice.
TEST(GameLoadDamage, ObjectNamedTwiceFailsTheStream)
{
    SharedPtr<Obj> object(new RecordingObj("twice"));
    MemoryStreams  m;
    m.out.write_int8(1);
    m.out.write_int32(0);
    io::write_shared(m.out, SharedPtr<Mission>());
    m.out.write_int32(3);
    io::write_shared(m.out, object);
    io::write_shared(m.out, object);
    io::write_shared(m.out, object);
    for (bool raising : {false, true}) {
        Game        loaded;
        MemoryInput in(m.bytes());
        if (!raising) in.in.exceptions(0);
        if (raising) {
            EXPECT_THROW(Game::load(in.in, loaded), io::Failure);
        } else {
            Game::load(in.in, loaded);
        }
        EXPECT_TRUE(in.in.fail());
        EXPECT_EQ(names(loaded), (std::vector<std::string>{"twice"}));
    }
}

// A dependency record of a class that is no level object fails the object's load.
TEST(GameLoadDamage, DependencyOfAnotherClassFails)
{
    MemoryStreams m;
    SharedPtr<TestLevelData> stranger(new TestLevelData);
    m.out.write_int8(0);
    m.out.write_object(stranger.get(), stranger->stored_type());
    MemoryInput in(m.bytes());
    in.in.exceptions(0);
    RecordingObj object;
    object.load(in.in);
    EXPECT_TRUE(in.in.fail());
    EXPECT_EQ(object.dependency(), nullptr);
}

TEST(GameLoadDamage, LevelRecordKeepsTheOldOneOnFailure)
{
    LevelRecord   record{SharedPtr<LevelI>(new TestLevel("x")), SharedPtr<LevelDynamicDataI>(new TestLevelData)};
    MemoryStreams m;
    write_level_record(m.out, record);
    std::string bytes = m.bytes();
    for (size_t length = 1; length < bytes.size(); ++length) {
        LevelRecord kept{SharedPtr<LevelI>(new TestLevel("old")), {}};
        MemoryInput in(bytes.substr(0, length));
        in.in.exceptions(0);
        read_level_record(in.in, kept);
        EXPECT_TRUE(in.in.fail()) << length;
        EXPECT_EQ(static_cast<TestLevel*>(kept.level.get())->folder, "old") << length;
        EXPECT_FALSE(kept.data) << length;
    }
}

// | 01 | int32 tick counter | mission (null record) | int32 0 |, read back into a fresh game.
TEST(GameSaveForm, EmptyGameSavesVersionFirstAndReadsBack)
{
    Game game;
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
TEST(GameSaveForm, DamagedSavesFailThroughTheStream)
{
    Game game;
    game.add_object(SharedPtr<Obj>(new RecordingObj("A")));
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
