#include "foundation/core/vitality.h"

#include <gtest/gtest.h>

#include <new>

using orvel::AliveBlock;
using orvel::VitalityInformer;
using orvel::VitalityRef;

namespace {

struct Watched : VitalityInformer {
    int value = 5;
};

}  // namespace

TEST(Vitality, FirstWatcherCreatesBlockWithCountTwo)
{
    Watched w;
    AliveBlock* block = w.alive_block();
    EXPECT_EQ(block->count, 2);
    EXPECT_EQ(block->alive, 1);
    w.release_alive_block();  // the watcher's share is left
    EXPECT_EQ(block->alive, 0);
    EXPECT_EQ(block->count, 1);
    delete block;
}

TEST(Vitality, WatcherSeesDeathAndFreesTheBlock)
{
    auto* w = new Watched;
    VitalityRef ref(w);
    VitalityRef copy(ref);
    ASSERT_TRUE(ref.alive());
    EXPECT_EQ(ref.get<Watched>()->value, 5);
    delete w;
    EXPECT_FALSE(ref.alive());
    EXPECT_FALSE(copy.alive());
    EXPECT_EQ(ref.get<Watched>(), nullptr);

    // A copy of a dead reference is unbound but keeps the object pointer.
    VitalityRef dead_copy(ref);
    EXPECT_EQ(dead_copy.informer(), nullptr);
    ref.clear();
    copy.release();
}

TEST(Vitality, ObjectOutlivingItsWatchersFreesTheBlock)
{
    Watched w;
    {
        VitalityRef a(&w), b(&w);
        EXPECT_TRUE(b.alive());
    }
    // Only the object's own count is left; a new watcher counts it up again.
    VitalityRef c(&w);
    EXPECT_TRUE(c.alive());
    VitalityRef d(c);
    d.clear();
    c.release();
}

// A new object at a dead one's address must get a fresh block, not the dead one.
TEST(Vitality, RebindingAtTheAddressOfADeadObject)
{
    alignas(Watched) unsigned char storage[sizeof(Watched)];
    auto* first = new (storage) Watched;
    VitalityRef ref(first);
    first->~Watched();
    EXPECT_FALSE(ref.alive());
    auto* second = new (storage) Watched;
    ref.bind(second);
    EXPECT_TRUE(ref.alive());
    ref.clear();
    second->~Watched();
}

TEST(Vitality, NullObjectGivesUnboundReference)
{
    VitalityRef ref(static_cast<Watched*>(nullptr));
    EXPECT_FALSE(ref.alive());
    EXPECT_EQ(ref.informer(), nullptr);
}
