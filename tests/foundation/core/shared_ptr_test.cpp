/*
 * Exercises the shared pointer through two witnesses: a count of live objects, and the strong and
 * weak counts in the block that copies share. An owning handle holds one of each, so both counts
 * move together until a test splits them by hand. The fixture zeroes the live count before a test
 * and expects zero after it, which catches leaks and double destruction alike.
 */
#include "foundation/core/shared_ptr.h"

#include <gtest/gtest.h>

using orvel::SharedPtr;

namespace {

// Counts live instances so tests see exactly when objects go.
struct Tracked {
    static inline int live = 0;
    explicit Tracked(int v = 0) : value(v) { ++live; }
    virtual ~Tracked() { --live; }
    int                value;
    SharedPtr<Tracked> next;
};

struct Derived : Tracked {
    using Tracked::Tracked;
};

class SharedPtrTest : public ::testing::Test {
protected:
    void SetUp() override { Tracked::live = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::live, 0); }
};

}  // namespace

TEST_F(SharedPtrTest, LastOwningCopyDestroysTheObject)
{
    SharedPtr<Tracked> a(new Tracked(1));
    ASSERT_NE(a.block(), nullptr);
    EXPECT_EQ(a.block()->strong, 1);
    EXPECT_EQ(a.block()->weak, 1);
    {
        SharedPtr<Tracked> b(a);
        EXPECT_EQ(a.block()->strong, 2);
        // The object must outlive the handle that first took it: strong drops from 2 to 1 and b
        // still owns.
        a.reset();
        EXPECT_EQ(a.get(), nullptr);
        EXPECT_EQ(Tracked::live, 1);
        EXPECT_EQ(b->value, 1);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST_F(SharedPtrTest, NullPointerGetsNoBlock)
{
    SharedPtr<Tracked> a(static_cast<Tracked*>(nullptr));
    EXPECT_EQ(a.block(), nullptr);
    SharedPtr<Tracked> b(a);
    EXPECT_EQ(b.block(), nullptr);
}

TEST_F(SharedPtrTest, AssigningTheSameObjectChangesNoCount)
{
    SharedPtr<Tracked> a(new Tracked);
    SharedPtr<Tracked> b(a);
    a = a;
    a = b;
    b.assign(a);
    EXPECT_EQ(a.block()->strong, 2);
    EXPECT_EQ(a.block()->weak, 2);
}

TEST_F(SharedPtrTest, AssigningAnEmptyHandleReleasesAndStaysEmpty)
{
    SharedPtr<Tracked> a(new Tracked);
    SharedPtr<Tracked> empty;
    a = empty;
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(a.block(), nullptr);
}

// Walking a list through its own links: releasing the old node must not destroy the link being
// assigned before it is taken.
TEST_F(SharedPtrTest, AssigningFromAMemberOfTheReleasedObjectIsSafe)
{
    SharedPtr<Tracked> p(new Tracked(1));
    p->next = SharedPtr<Tracked>(new Tracked(2));
    p->next->next = SharedPtr<Tracked>(new Tracked(3));
    // Node 1 holds the only link to node 2, so node 2's count must rise before node 1 goes. Live
    // objects fall from 3 to 2, and p ends as the single owner of node 2.
    p = p->next;
    ASSERT_TRUE(p);
    EXPECT_EQ(p->value, 2);
    EXPECT_EQ(Tracked::live, 2);
    EXPECT_EQ(p.block()->strong, 1);
    p = std::move(p->next);
    EXPECT_EQ(p->value, 3);
    EXPECT_EQ(Tracked::live, 1);
    p = p->next;
    EXPECT_FALSE(p);
}

TEST_F(SharedPtrTest, SharedBlockAndWeakRelease)
{
    SharedPtr<Derived> d(new Derived(7));
    SharedPtr<Tracked> base(d);
    EXPECT_EQ(base.block(), d.block());
    EXPECT_EQ(d.block()->strong, 2);

    // A handle holding only a weak count keeps the block but not the object.
    SharedPtr<Tracked> weak(base.get(), base.block());
    orvel::PtrRefs* block = weak.block();
    // Three handles share the block here; dropping one strong count by hand lets the two resets
    // bring strong to zero while this handle's weak count remains.
    block->strong -= 1;
    d.reset();
    base.reset();
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(block->weak, 1);
    // Gives back the last weak count, so block must not be read after this line.
    weak.reset_weak();
    EXPECT_EQ(weak.block(), nullptr);
}
