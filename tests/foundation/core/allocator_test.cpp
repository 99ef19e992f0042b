/*
 * Checks how replacement allocators stack over the one in force. Passing a pointer to current
 * installs it on top, and destroying an allocator takes it out wherever it stands, so each test
 * ends with the earlier allocator back in force.
 */
#include "foundation/core/allocator.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/core/exception.h"

using orvel::Allocator;

namespace {

struct Counting : Allocator {
    int   calls = 0;
    void* allocate(size_t size) override
    {
        ++calls;
        return Allocator::allocate(size);
    }
};

}  // namespace

TEST(Allocator, ReplacementsComeOffInAnyOrder)
{
    Allocator* base = Allocator::current();
    for (bool first_goes_first : {true, false}) {
        auto a = std::make_unique<Counting>();
        auto b = std::make_unique<Counting>();
        Allocator::current(a.get());
        EXPECT_EQ(Allocator::current(b.get()), b.get());
        if (first_goes_first) {
            // Here a lies beneath b, so b must stay current; in the other branch the top one goes
            // and a takes over.
            a.reset();
            EXPECT_EQ(Allocator::current(), b.get());
            Allocator::free_block(Allocator::allocate_block(8));
            EXPECT_EQ(b->calls, 1);
            b.reset();
        } else {
            b.reset();
            EXPECT_EQ(Allocator::current(), a.get());
            a.reset();
        }
        EXPECT_EQ(Allocator::current(), base);
    }
}

TEST(Allocator, ReinstallingMovesToTheTop)
{
    Allocator* base = Allocator::current();
    {
        Counting a, b;
        Allocator::current(&a);
        Allocator::current(&b);
        // Reinstalling must move a, not list it twice: b is destroyed first, then a, and no entry
        // for either may remain.
        Allocator::current(&a);
        EXPECT_EQ(Allocator::current(), &a);
    }
    EXPECT_EQ(Allocator::current(), base);
}

TEST(Allocator, ExhaustionThrows)
{
    struct Empty : Allocator {
        // A null result must reach the caller of allocate_block as an exception.
        void* allocate(size_t) override { return nullptr; }
    } empty;
    Allocator::current(&empty);
    try {
        Allocator::allocate_block(16);
        FAIL();
    } catch (const orvel::Exception& e) {
        EXPECT_STREQ(e.what(), "Allocator: Memory allocation failed.");
    }
}
