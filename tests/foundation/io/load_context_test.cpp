/*
 * Checks the copying of linked objects through LoadContext, which remembers the copy made for a
 * source address. The test classes copy their members with copy_object or copy_shared, and under
 * one context two pointers to the same source end up at the same copy. A context is current from
 * its construction until its destruction, when the outer one takes over again. A copy that throws
 * must leave none of its objects registered.
 */
#include "foundation/io/load_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace orvel {
namespace {

// Persistent test classes whose copy constructors copy their members through the context.
class Copyable : public io::Object {
public:
    // The tests copy through constructors alone, so saving and loading have nothing to do.
    void save(io::OStream&) override {}
    void load(io::IStream&) override {}
};

class Leaf : public Copyable {
    ORVEL_STORED_TYPE("class orvel::test::CopyLeaf")
public:
    // Every constructor counts up and the destructor counts down, so alive reveals leaked or
    // surplus copies.
    Leaf() { ++alive; }
    explicit Leaf(int v) : value(v) { ++alive; }
    Leaf(const Leaf& other) : Copyable(other), value(other.value) { ++alive; }
    ~Leaf() override { --alive; }

    int        value = 0;
    static int alive;
};
int Leaf::alive = 0;

// Two members that may point to one leaf.
class Pair : public Copyable {
    ORVEL_STORED_TYPE("class orvel::test::CopyPair")
public:
    Pair() = default;
    Pair(const Pair& other) : Copyable(other), a(copy_object(other.a)), b(copy_object(other.b)) {}
    ~Pair() override
    {
        // Both members may point to one leaf, which must be deleted only once.
        if (b != a) delete b;
        delete a;
    }

    Leaf* a = nullptr;
    Leaf* b = nullptr;
};

// A ring of nodes; the copy does not own its successor.
class Ring : public Copyable {
    ORVEL_STORED_TYPE("class orvel::test::CopyRing")
public:
    Ring() = default;
    // In a ring this recursion ends only if the context can hand out the first copy's address
    // while that copy's constructor is still running.
    Ring(const Ring& other) : Copyable(other), next(copy_object(other.next)) {}

    Ring* next = nullptr;
};

// Two shared handles that may share one leaf.
class Holder : public Copyable {
    ORVEL_STORED_TYPE("class orvel::test::CopyHolder")
public:
    Holder() = default;
    Holder(const Holder& other)
        : Copyable(other), x(copy_shared(other.x)), y(copy_shared(other.y)) {}

    SharedPtr<Leaf> x, y;
};

// Copies its members, then fails when told to.
class Bomb : public Copyable {
    ORVEL_STORED_TYPE("class orvel::test::CopyBomb")
public:
    Bomb() = default;
    Bomb(const Bomb& other)
        : Copyable(other),
          child(copy_object(other.child.get())),
          shared(copy_shared(other.shared)),
          armed(other.armed)
    {
        // Both members are copied by now, so the exception destroys them again and the context has
        // to forget them.
        if (armed) throw std::runtime_error("copy failed");
    }

    std::unique_ptr<Leaf> child;
    SharedPtr<Leaf>       shared;
    bool                  armed = false;
};

class Unregistered : public Copyable {
    ORVEL_STORED_TYPE("class orvel::test::CopyUnregistered")
};

// No test calls these objects; they have to exist so that the classes can be created by their
// stored names. Unregistered has none, and copying it fails.
Factory<Leaf>   leaf_factory;
Factory<Pair>   pair_factory;
Factory<Ring>   ring_factory;
Factory<Holder> holder_factory;
Factory<Bomb>   bomb_factory;

TEST(LoadContext, SharedTargetIsCopiedOnceUnderAContextAndTwiceWithout)
{
    Pair source;
    source.a = source.b = new Leaf(7);
    {
        LoadContext context;
        Pair        copy(source);
        EXPECT_EQ(copy.a, copy.b);
        EXPECT_NE(copy.a, source.a);
        EXPECT_EQ(copy.a->value, 7);
        // find takes any address, so the cast selects that of the Object part as the key.
        EXPECT_EQ(context.find(static_cast<io::Object*>(source.a)), static_cast<io::Object*>(copy.a));
    }
    // With no context around them, the two copy_object calls do not know of each other and make
    // two leaves.
    Pair copy(source);
    EXPECT_NE(copy.a, copy.b);
    EXPECT_EQ(copy.b->value, 7);
    EXPECT_EQ(LoadContext::current(), nullptr);

    Pair empty;
    Pair empty_copy(empty);  // null members stay null
    EXPECT_EQ(empty_copy.a, nullptr);
}

TEST(LoadContext, CyclesAreCopiedOnce)
{
    Ring one, two;
    one.next = &two;
    two.next = &one;
    Ring self;
    self.next = &self;

    LoadContext context;
    Ring*       copy = copy_object(&one);
    ASSERT_NE(copy, &one);
    EXPECT_NE(copy->next, &two);
    EXPECT_EQ(copy->next->next, copy);
    Ring* self_copy = copy_object(&self);
    EXPECT_EQ(self_copy->next, self_copy);
    EXPECT_EQ(copy_object(&one), copy);  // a second request finds the first copy
    // Ring does not own its successor, so the test deletes both copies, the successor first
    // because its address is read from copy.
    delete copy->next;
    delete copy;
    delete self_copy;
}

TEST(LoadContext, HandlesOnOneSourceShareOneCopyAndOneCountsBlock)
{
    int before = Leaf::alive;
    {
        Holder source;
        source.x = SharedPtr<Leaf>(new Leaf(3));
        source.y = source.x;
        {
            LoadContext context;
            Holder      copy(source);
            EXPECT_EQ(copy.x.get(), copy.y.get());
            EXPECT_EQ(copy.x.block(), copy.y.block());
            EXPECT_NE(copy.x.get(), source.x.get());
            EXPECT_EQ(copy.x.block()->strong, 3);  // two members and the context
        }
        Holder copy(source);
        EXPECT_NE(copy.x.get(), copy.y.get());
        EXPECT_EQ(copy.x.block()->strong, 1);
        // One leaf belongs to the source and two to this copy; the one copied under the context is
        // already gone.
        EXPECT_EQ(Leaf::alive, before + 3);
    }
    EXPECT_EQ(Leaf::alive, before);  // the context released what it held
}

TEST(LoadContext, InsertKeepsOneHandlePerSource)
{
    int before = Leaf::alive;
    // Only the address serves as the key, so an int will do.
    int key = 0;
    {
        LoadContext     context;
        SharedPtr<Leaf> first(new Leaf(1));
        context.insert(&key, first);
        context.insert(&key, first);  // the same object: nothing changes
        // One count is for first and one for the context's entry; the repeated insert added none.
        EXPECT_EQ(first.block()->strong, 2);
        SharedPtr<Leaf> second(new Leaf(2));
        context.insert(&key, second);  // replaces and releases the first handle
        EXPECT_EQ(first.block()->strong, 1);
        EXPECT_EQ(context.find_ref<Leaf>(&key).get(), second.get());
        EXPECT_EQ(context.find(&key), static_cast<io::Object*>(second.get()));
        context.insert(&key, SharedPtr<Leaf>());  // an empty handle empties the entry
        EXPECT_EQ(context.find_ref<Leaf>(&key).get(), nullptr);
        EXPECT_EQ(second.block()->strong, 1);
        // An address that was never inserted gives an empty handle.
        EXPECT_EQ(context.find_ref<Leaf>(&before).get(), nullptr);
    }
    EXPECT_EQ(Leaf::alive, before);
}

TEST(LoadContext, NestedContextsRestoreTheOuterOne)
{
    LoadContext outer;
    EXPECT_EQ(LoadContext::current(), &outer);
    {
        LoadContext inner;
        EXPECT_EQ(LoadContext::current(), &inner);
    }
    EXPECT_EQ(LoadContext::current(), &outer);
    Leaf  leaf(5);
    Leaf* copy = static_cast<Leaf*>(static_cast<io::Object*>(
        create_object_by_name(static_cast<io::Object*>(&leaf), Leaf::stored_type_name)));
    EXPECT_EQ(copy->value, 5);
    EXPECT_EQ(LoadContext::current(), &outer);
    EXPECT_EQ(outer.find(static_cast<io::Object*>(&leaf)), nullptr);  // copied in its own context
    delete copy;
}

TEST(LoadContext, UnknownClassRaisesTheFactoryFailure)
{
    Unregistered source;
    Pair         holder;
    LoadContext  context;
    try {
        context.create_object(static_cast<io::Object*>(&source), source.stored_type());
        FAIL();
    } catch (const FactoryExc& e) {
        // The message carries the stored type name, not the C++ name of the class.
        EXPECT_STREQ(e.what(), "Factory<class orvel::test::CopyUnregistered> not found");
    }
    EXPECT_EQ(context.find(static_cast<io::Object*>(&source)), nullptr);
    EXPECT_THROW(create_object_by_name(&source, "no such class"), FactoryExc);
    // The failed call must not leave a context of its own behind as the current one.
    EXPECT_EQ(LoadContext::current(), &context);
}

TEST(LoadContext, FailedCopyLeavesNothingRegistered)
{
    int  before = Leaf::alive;
    Bomb source;
    source.child = std::make_unique<Leaf>(1);
    source.shared = SharedPtr<Leaf>(new Leaf(2));
    source.armed = true;
    Leaf other(3);
    {
        LoadContext context;
        Leaf*       kept = copy_object(&other);  // registered before the failure: stays
        EXPECT_THROW(copy_object(&source), std::runtime_error);
        EXPECT_EQ(context.find(static_cast<io::Object*>(&source)), nullptr);
        // The child's copy was destroyed together with the unfinished Bomb, so an entry left for
        // it would point to freed memory.
        EXPECT_EQ(context.find(static_cast<io::Object*>(source.child.get())), nullptr);
        EXPECT_EQ(context.find_ref<Leaf>(static_cast<io::Object*>(source.shared.get())).get(), nullptr);
        EXPECT_EQ(context.find(static_cast<io::Object*>(&other)), static_cast<io::Object*>(kept));
        EXPECT_EQ(Leaf::alive, before + 3 + 1);  // the sources, other and the kept copy

        // The same source copies cleanly once disarmed.
        source.armed = false;
        Bomb copy(source);
        EXPECT_EQ(copy.child->value, 1);
        EXPECT_EQ(copy.shared->value, 2);
        // The context does not own what copy_object returned, so the test deletes it.
        delete kept;
    }
    EXPECT_EQ(LoadContext::current(), nullptr);
}

}  // namespace
}  // namespace orvel
