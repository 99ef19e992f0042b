#include "platform/memory_probe.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

using namespace orvel::platform;

namespace {

const char kReadOnly[8] = "rodata";
char g_writable[8] = "data";
bool g_source_asked = false;

}  // namespace

// Writable memory answers yes and keeps its bytes; read-only, unmapped and null memory answer no
// without a fault; a range that runs from a writable page into a read-only one answers no.
TEST(MemoryProbe, WritableRangesKeepTheirBytes)
{
    char local[16] = "keep these";
    EXPECT_TRUE(memory_writable(local, sizeof local));
    EXPECT_STREQ(local, "keep these");
    EXPECT_TRUE(memory_readable(kReadOnly, sizeof kReadOnly));
    EXPECT_FALSE(memory_writable(const_cast<char*>(kReadOnly), sizeof kReadOnly));
    EXPECT_FALSE(memory_writable(nullptr, 4));

    long page = sysconf(_SC_PAGESIZE);
    auto* pages = static_cast<char*>(mmap(nullptr, std::size_t(page) * 2, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    std::memset(pages, 'x', std::size_t(page) * 2);
    ASSERT_EQ(mprotect(pages + page, std::size_t(page), PROT_READ), 0);
    EXPECT_TRUE(memory_writable(pages + page - 4, 4));
    EXPECT_FALSE(memory_writable(pages + page - 4, 8));
    EXPECT_FALSE(memory_writable(pages + page, 4));
    EXPECT_EQ(pages[page - 1], 'x');
    // The probe's pipe is left empty: later probes still answer.
    EXPECT_TRUE(memory_writable(local, 4));
    ASSERT_EQ(munmap(pages, std::size_t(page) * 2), 0);
    EXPECT_FALSE(memory_writable(pages, 4));
    EXPECT_FALSE(memory_readable(pages, 4));
}

// The program's own image is known memory: its data is writable, its read-only data and code are
// not; a range running past a known one, or a source's "no", falls to the probe.
TEST(MemoryProbe, KnownMemoryAnswersAsTheProbeWould)
{
    EXPECT_TRUE(memory_writable(g_writable, sizeof g_writable));
    EXPECT_TRUE(memory_readable(reinterpret_cast<const void*>(&memory_readable), 16));
    EXPECT_FALSE(memory_writable(reinterpret_cast<void*>(&memory_readable), 16));
    EXPECT_FALSE(memory_writable(const_cast<char*>(kReadOnly), sizeof kReadOnly));
    EXPECT_FALSE(memory_readable(g_writable, 0));
    EXPECT_FALSE(memory_readable(g_writable, 513));

    memory_known_add([](const void*, size_t, bool) { return g_source_asked = true, false; });
    char local[4] = "abc";
    EXPECT_TRUE(memory_readable(local, sizeof local));
    EXPECT_TRUE(g_source_asked);
    EXPECT_FALSE(memory_readable(reinterpret_cast<const void*>(16), 4));
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow answers no, and memory the program maps answers yes wherever it lies:
// where the address space ends below 4 GB (a 32-bit program under qemu-i386, or a 3 GB split),
// the shadow ends lower too and ordinary mappings land just above it.
TEST(MemoryProbe, SanitizerShadowIsNotTheProgramsMemory)
{
    size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    char local[8] = "local";
    auto shadow_of = [&](const void* p) {
        return reinterpret_cast<const void*>((reinterpret_cast<uintptr_t>(p) >> scale) + offset);
    };
    EXPECT_TRUE(memory_readable(local, sizeof local));
    EXPECT_FALSE(memory_readable(shadow_of(local), 1));
    EXPECT_FALSE(memory_readable(shadow_of(shadow_of(local)), 1));

    // A page placed by hint in the top 128 MB of the range that the shadow would cover if the
    // address space reached 4 GB; where the real shadow fills it, the kernel places it elsewhere.
    const uintptr_t window_end = offset + ((UINTPTR_MAX >> scale) + 1);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    char* found = nullptr;
    for (uintptr_t at = window_end - (1u << 20); at >= window_end - (128u << 20); at -= 1u << 20) {
        void* p = mmap(reinterpret_cast<void*>(at), page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) continue;
        if (reinterpret_cast<uintptr_t>(p) == at) {
            found = static_cast<char*>(p);
            break;
        }
        munmap(p, page);
    }
    if (!found) GTEST_SKIP() << "the shadow fills the range: the address space reaches 4 GB";
    std::memcpy(found, "mapped", 7);
    EXPECT_TRUE(memory_readable(found, 7));
    EXPECT_TRUE(memory_writable(found, 7));
    EXPECT_STREQ(found, "mapped");
    munmap(found, page);
}
#endif
