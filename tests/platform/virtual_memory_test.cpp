#include "platform/virtual_memory.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

using namespace orvel::platform;

namespace {

constexpr std::uintptr_t kMiB = 0x100000;

// A free 8 MB window at a low address for the test to work in.
std::uintptr_t free_window_()
{
    for (std::uintptr_t at = 0x20000000; at < 0x70000000; at += 8 * kMiB) {
        void* p = reserve_pages(reinterpret_cast<void*>(at), 8 * kMiB);
        if (p) {
            release_pages(p);
            return at;
        }
    }
    return 0;
}

}  // namespace

TEST(VirtualMemory, ReservesExactlyAtTheAddressOrNotAtAll)
{
    std::uintptr_t at = free_window_();
    ASSERT_NE(at, 0u);
    void* a = reserve_pages(reinterpret_cast<void*>(at), 4 * kMiB);
    ASSERT_EQ(a, reinterpret_cast<void*>(at));
    EXPECT_EQ(reservation_size(a), 4 * kMiB);
    // Overlapping the first one, from inside or from before it.
    EXPECT_EQ(reserve_pages(reinterpret_cast<void*>(at + 2 * kMiB), 4 * kMiB), nullptr);
    EXPECT_EQ(reserve_pages(reinterpret_cast<void*>(at - kMiB), 2 * kMiB), nullptr);
    // Unaligned or null addresses are refused.
    EXPECT_EQ(reserve_pages(reinterpret_cast<void*>(at + 4 * kMiB + 1), 4096), nullptr);
    EXPECT_EQ(reserve_pages(nullptr, 4096), nullptr);
    EXPECT_TRUE(release_pages(a));
    EXPECT_FALSE(release_pages(a));
    EXPECT_EQ(reservation_size(a), 0u);
}

TEST(VirtualMemory, CommittedPagesAreZeroWritableAndExecutable)
{
    std::uintptr_t at = free_window_();
    ASSERT_NE(at, 0u);
    auto* base = static_cast<unsigned char*>(reserve_pages(reinterpret_cast<void*>(at), kMiB));
    ASSERT_NE(base, nullptr);
    // Commit rounds out to whole pages.
    ASSERT_TRUE(commit_pages(base + 10, 6));
    EXPECT_EQ(base[page_size() - 1], 0);
    static const unsigned char code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};  // mov eax, 42; ret
    std::memcpy(base, code, sizeof code);
    EXPECT_EQ(reinterpret_cast<int (*)()>(base)(), 42);
    EXPECT_TRUE(protect_pages(base, page_size(), PageAccess::read));
    // Outside any reservation nothing is committed.
    EXPECT_FALSE(commit_pages(base + kMiB, page_size()));
    EXPECT_FALSE(commit_pages(base + kMiB - page_size(), 2 * page_size()));
    EXPECT_TRUE(release_pages(base));
}

TEST(VirtualMemory, ExtensionJoinsTheReservation)
{
    std::uintptr_t at = free_window_();
    ASSERT_NE(at, 0u);
    void* a = reserve_pages(reinterpret_cast<void*>(at), 2 * kMiB);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(extend_reservation(a, 2 * kMiB));
    EXPECT_EQ(reservation_size(a), 4 * kMiB);
    // One commit may now span the old end.
    EXPECT_TRUE(commit_pages(reinterpret_cast<void*>(at + 2 * kMiB - page_size()), 2 * page_size()));
    // Blocked space after the reservation: no extension.
    void* blocker = reserve_pages(reinterpret_cast<void*>(at + 4 * kMiB), kMiB);
    ASSERT_NE(blocker, nullptr);
    EXPECT_FALSE(extend_reservation(a, kMiB));
    EXPECT_EQ(reservation_size(a), 4 * kMiB);
    // The release covers the extension: the whole range can be taken again.
    EXPECT_TRUE(release_pages(a));
    void* again = reserve_pages(a, 4 * kMiB);
    EXPECT_EQ(again, a);
    release_pages(again);
    release_pages(blocker);
}
