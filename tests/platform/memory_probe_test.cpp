#include "platform/memory_probe.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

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
