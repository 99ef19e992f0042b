/*
 * Checks the life of a level object within a Game: adding, updating in dependency order, removal,
 * copying and the events that go with it. RecordingObj writes a line to a journal shared by the
 * whole process whenever it is added, updated or removed, and the tests compare that journal with
 * the expected order. Tests that look at ticks alone clear the journal after setup, since adding
 * objects writes lines too.
 */
#include <gtest/gtest.h>

#include "foundation/core/exception.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/game/logic/recording.h"

using namespace orvel;
using namespace orvel::ek;
using namespace orvel::ek::test;

namespace {

class ObjBase : public ::testing::Test {
protected:
    void SetUp() override { journal().clear(); }

    // The game takes ownership through the handle, so the returned pointer is valid while the
    // object stays in the game.
    RecordingObj* add(const std::string& name)
    {
        auto* object = new RecordingObj(name);
        game.add_object(SharedPtr<Obj>(object));
        return object;
    }

    Game game;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(ObjBase, DependencyLaterInTheListIsUpdatedFirstOncePerTick)
{
    RecordingObj* a = add("a");
    RecordingObj* b = add("b");
    add("c");
    // The walk meets a first and updates b ahead of it. When it then reaches b itself, b has
    // already run in this tick and is passed over.
    a->set_dependency_on(b);
    EXPECT_EQ(a->dependency(), b);
    journal().clear();
    game.tick();
    game.tick();
    EXPECT_EQ(journal(), (Lines{"update b", "update a", "update c", "update b", "update a", "update c"}));
}

TEST_F(ObjBase, MutualDependenciesRunOnceEach)
{
    RecordingObj* a = add("a");
    RecordingObj* b = add("b");
    // Starting at a leads to b, which leads back to a. Since a already counts as visited, b runs
    // first, then a, and the cycle ends there.
    a->set_dependency_on(b);
    b->set_dependency_on(a);
    journal().clear();
    game.tick();
    EXPECT_EQ(journal(), (Lines{"update b", "update a"}));
}

// A chain longer than any fixed buffer, each object depending on the next one in the list, is
// updated from its far end back, each object once.
TEST_F(ObjBase, LongChainRunsFromItsFarEnd)
{
    const int                  n = 40;
    std::vector<RecordingObj*> chain;
    for (int i = 0; i < n; ++i) chain.push_back(add(std::to_string(i)));
    for (int i = 0; i + 1 < n; ++i) chain[i]->set_dependency_on(chain[i + 1]);
    journal().clear();
    game.tick();
    Lines expected;
    // The index is tested before it is lowered, so the loop body sees 39 down to 0.
    for (int i = n; i-- > 0;) expected.push_back("update " + std::to_string(i));
    EXPECT_EQ(journal(), expected);
}

TEST_F(ObjBase, UpdateOnceRunsOncePerCounterValue)
{
    RecordingObj* a = add("a");
    // The starting stamp differs from the game's counter, 0 before the first tick, so the first
    // call runs and stores 0. The second call finds the stamp equal to the counter and does
    // nothing.
    EXPECT_EQ(a->update_stamp(), 0xDEADC0DEu);
    a->update_once();
    a->update_once();
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(a->update_stamp(), 0u);
    // An object in no game is never updated.
    RecordingObj loose("loose");
    loose.update_once();
    EXPECT_EQ(loose.updates, 0);
}

TEST_F(ObjBase, DestroyedDependencyIsSkipped)
{
    RecordingObj* a = add("a");
    {
        // The dependency dies at the end of this scope while a still refers to it. The reference
        // must turn null by itself, and a is then updated as if it had none.
        RecordingObj gone("gone");
        a->set_dependency_on(&gone);
    }
    EXPECT_EQ(a->dependency(), nullptr);
    journal().clear();
    game.tick();
    EXPECT_EQ(journal(), (Lines{"update a"}));
}

TEST_F(ObjBase, DeadObjectIsRemovedOnceAndNotUpdatedInTheRemovingTick)
{
    add("a");
    // The extra handle keeps b alive after the game lets go of it, so its game pointer and remove
    // count can still be read.
    SharedPtr<Obj> b(new RecordingObj("b"));
    game.add_object(b);
    game.tick();
    b->set_dead();
    journal().clear();
    game.tick();
    game.tick();
    EXPECT_EQ(journal(), (Lines{"update a", "remove b", "update a"}));
    EXPECT_EQ(b->game(), nullptr);
    EXPECT_EQ(static_cast<RecordingObj*>(b.get())->removes, 1);
    EXPECT_EQ(game.objects().size(), 1u);
}

TEST_F(ObjBase, ObjectMarkedDeadBeforeTheWalkReachesItGoesInThatWalk)
{
    RecordingObj* a = add("a");
    RecordingObj* b = add("b");
    // The hook runs while the walk is at a, so b is already dead when its turn comes and is
    // removed without an update.
    a->update_hook = [b](RecordingObj&) { b->set_dead(); };
    journal().clear();
    game.tick();
    EXPECT_EQ(journal(), (Lines{"update a", "remove b"}));
}

TEST_F(ObjBase, AddingTwiceIsReportedAndTheSecondGameKeepsNoNode)
{
    SharedPtr<Obj> a(new RecordingObj("a"));
    game.add_object(a);
    // Taken before the failing call, so the text searched below holds just what was logged from
    // here on.
    size_t mark = orvel::test::log_mark();
    Game   second;
    try {
        second.add_object(a);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Object already added to game. Trying to add next time");
    }
    std::string log = orvel::test::log_text(mark);
    EXPECT_NE(log.find("Logic/obj(39)"), std::string::npos) << log;
    EXPECT_NE(log.find("orvel::ek::Obj::set_game"), std::string::npos) << log;
    EXPECT_FALSE(second.object_handle(a.get()));
    EXPECT_EQ(second.event_count(), 0u);
    EXPECT_EQ(a->game(), &game);

    // Into its own game again: refused the same way, the list holds it once.
    EXPECT_THROW(game.add_object(a), Exception);
    EXPECT_EQ(game.objects().size(), 1u);
    EXPECT_EQ(game.object_handle(a.get()).block(), a.block());
    EXPECT_EQ(journal(), (Lines{"add a"}));
}

TEST_F(ObjBase, AddQueuesANewObjectEventThatWatchesTheObject)
{
    add("a");
    GameEvent event;
    ASSERT_TRUE(game.pop_event(event));
    EXPECT_EQ(event.id, game_event_new_object_id);
    auto* added = dynamic_cast<GameEventNewObj*>(event.data.get());
    ASSERT_NE(added, nullptr);
    Obj* object = added->object();
    ASSERT_NE(object, nullptr);
    // The event is still held at this point, so a null object afterwards shows that it watches the
    // object without keeping it alive. Removal queues no event of its own.
    game.remove_object(object);
    EXPECT_EQ(added->object(), nullptr);
    EXPECT_FALSE(game.pop_event(event));
}

TEST_F(ObjBase, GameTimeIsCounterTimesTickLength)
{
    RecordingObj loose("loose");
    EXPECT_EQ(loose.game_time(), 0.0f);
    RecordingObj* a = add("a");
    for (int i = 0; i < 3; ++i) game.tick();
    // Three ticks of 0.032 seconds make 0.096; an object in no game reports 0.
    EXPECT_FLOAT_EQ(a->game_time(), 3 * 0.032f);
}

TEST_F(ObjBase, PropertiesNameTheirOwner)
{
    RecordingObj                           owner("owner");
    std::unique_ptr<dyn::ObjectProperties> properties(new ObjProperties(&owner));
    auto*                                  found = dynamic_cast<ObjProperties*>(properties.get());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->owner(), &owner);
}

TEST_F(ObjBase, CopyIsANewObjectInNoGame)
{
    RecordingObj* a = add("a");
    RecordingObj* b = add("b");
    a->set_dependency_on(b);
    // The tick moves a's stamp off its starting value, so the check on the copy shows a reset and
    // not an untouched field. The dependency on b, by contrast, is copied.
    game.tick();
    RecordingObj copy(*a);
    EXPECT_EQ(copy.game(), nullptr);
    EXPECT_EQ(copy.update_stamp(), 0xDEADC0DEu);
    EXPECT_EQ(copy.dependency(), b);
    Game other;
    other.add_object(SharedPtr<Obj>(new RecordingObj(*a)));
    EXPECT_EQ(other.objects().size(), 1u);
}
