/*
 * Exercises in-memory streams and the address-keyed table through their public calls. Each stream
 * test creates a stream over no buffer or a supplied one, writes, seeks and reads, and checks
 * position, length and capacity between steps before closing it. Failures show up twice, in the
 * return value and in the thread context's error_code, which stays set until a test clears it. The
 * ownership and out-of-memory tests swap the allocation hooks and must put the defaults back with
 * a null pointer, or later tests would run on them.
 */
#include "vyn/support/mem_stream.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MemStream, GrowsByTheGoldenRatioAndReadsBack)
{
    MemStream* s = mem_stream_create(nullptr, MEM_STREAM_CREATE, 1000);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags & MEM_STREAM_KIND, uint32_t(MEM_STREAM_KIND));
    // A created stream starts at offset 4, not 0, and offsets below 4 cannot be reached: seeking
    // to 2 is refused with -1.
    EXPECT_EQ(mem_stream_tell(s), 4);
    EXPECT_EQ(mem_stream_seek(s, 2, 0), -1);
    EXPECT_EQ(mem_stream_seek(s, 1000, 0), 1000);
    EXPECT_EQ(s->capacity, 1000u);
    // The byte at offset 1000 needs 1001 bytes, one more than the capacity, so the buffer grows to
    // about 1.618 times its size. The length follows the data only, hence 1001 and not 1619.
    EXPECT_EQ(mem_stream_write(s, "x", 1), 1);
    EXPECT_EQ(s->capacity, 1619u);
    EXPECT_EQ(s->length, 1001u);

    EXPECT_EQ(mem_stream_seek(s, 4, 0), 4);
    EXPECT_EQ(mem_stream_write(s, "hello", 5), 5);
    EXPECT_EQ(mem_stream_seek(s, 4, 0), 4);
    char buf[8] = {};
    EXPECT_EQ(mem_stream_read(s, buf, 5), 5);
    EXPECT_STREQ(buf, "hello");
    // Origin 2 counts backwards from the end: length 1001 less 1 gives 1000, which leaves a single
    // byte to read.
    EXPECT_EQ(mem_stream_seek(s, 1, 2), 1000);
    EXPECT_EQ(mem_stream_read(s, buf, 8), 1);   // only what lies before the length
    EXPECT_EQ(mem_stream_offset(s, s->data + 10), 10);
    EXPECT_EQ(mem_stream_offset(s, s->data + 5000), -1);
    // The growing variant accepts an address past the end and extends the length so that this
    // offset becomes valid: offset 5000 needs 5001 bytes.
    EXPECT_EQ(mem_stream_offset_grow(s, s->data + 5000), 5000);
    EXPECT_EQ(s->length, 5001u);
    EXPECT_EQ(mem_stream_seek_address(s, 8), s->data + 8);
    EXPECT_EQ(mem_stream_set_size(s, 100), 0);
    EXPECT_EQ(s->length, 100u);
    mem_stream_close(s);
}

TEST(MemStream, OverwritingHeldDataKeepsTheBuffer)
{
    MemStream* s = mem_stream_create(nullptr, MEM_STREAM_CREATE, 0);
    ASSERT_NE(s, nullptr);
    char block[600] = {};
    ASSERT_EQ(mem_stream_write(s, block, sizeof block), 600);
    const uint8_t* data = mem_stream_address(s, 0);
    uint32_t capacity = s->capacity;
    // The first write ended at 4 + 600 = 604. Each rewrite covers 4 to 516, inside held data, so
    // neither the buffer address nor the length may change, however often it is repeated.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(mem_stream_seek(s, 4, 0), 4);
        ASSERT_EQ(mem_stream_write(s, block, 512), 512);
    }
    EXPECT_EQ(mem_stream_address(s, 0), data);
    EXPECT_EQ(s->capacity, capacity);
    EXPECT_EQ(s->length, 604u);
    mem_stream_close(s);
}

TEST(MemStream, FixedBufferNeverWritesPastItsCapacity)
{
    unsigned char area[16];
    std::memset(area, 0xAA, sizeof area);
    // Flags of 0 over a caller's buffer make a stream that cannot grow. It too starts at 4, so
    // eight bytes fill it exactly to 12 and the ninth fails; area[12] is the guard byte that would
    // show an overrun.
    MemStream* s = mem_stream_create(area, 0, 12);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mem_stream_write(s, "12345678", 8), 8);
    EXPECT_EQ(mem_stream_write(s, "9", 1), -20);
    EXPECT_EQ(rx_context()->error_code, -20);
    EXPECT_EQ(area[12], 0xAA);
    EXPECT_EQ(mem_stream_seek(s, 100, 0), 12);   // a fixed stream stops at its length
    // Enlarging a fixed stream reports success yet leaves the length at 12, so the return value
    // alone does not tell whether the size changed.
    EXPECT_EQ(mem_stream_set_size(s, 100), 0);
    EXPECT_EQ(s->length, 12u);
    mem_stream_close(s);   // leaves the caller's buffer alone
    rx_context()->error_code = 0;

    // This buffer must come from rx_alloc, not the stack, because growth replaces it and closing
    // frees it. Appending starts after the 8 bytes present rather than at 4.
    void* owned = rx_alloc(8);
    std::memcpy(owned, "abcdefgh", 8);
    s = mem_stream_create(owned, MEM_STREAM_APPEND, 8);
    EXPECT_EQ(mem_stream_tell(s), 8);
    EXPECT_EQ(mem_stream_write(s, "ij", 2), 2);   // grows: the stream now owns the data
    EXPECT_EQ(std::memcmp(s->data, "abcdefghij", 10), 0);
    mem_stream_close(s);
}

int g_frees = 0;
int counting_free(void* block)
{
    ++g_frees;
    return rx_free(block);
}

// Closing frees what the stream owns: its record always, the data it allocated or grew into unless
// kept; a caller's fixed buffer stays the caller's.
TEST(MemStream, ClosingFreesTheDataTheStreamOwns)
{
    // Starting from a copy of the default hooks replaces only the freeing; allocation works as
    // before.
    RxAllocHooks counting = rx_default_alloc_hooks;
    counting.free = counting_free;
    rx_set_alloc_hooks(&counting);
    unsigned char area[16] = {};
    struct Case { bool buffer; uint32_t flags; int frees; };
    // Two frees mean the record and its data, one means the record alone.
    const Case cases[] = {
        {false, 0, 2},                         // fixed, made without a buffer
        {false, MEM_STREAM_CREATE, 2},
        {false, MEM_STREAM_CREATE | MEM_STREAM_KEEP_BUF, 1},
        {false, MEM_STREAM_KEEP_BUF, 1},
        {true, 0, 1},
    };
    for (const Case& c : cases) {
        MemStream* s = mem_stream_create(c.buffer ? area : nullptr, c.flags, sizeof area);
        ASSERT_NE(s, nullptr);
        // The pointer is taken before closing because the record is gone afterwards, and a kept
        // buffer then has to be freed here.
        uint8_t* data = s->data;
        g_frees = 0;
        mem_stream_close(s);
        EXPECT_EQ(g_frees, c.frees) << c.buffer << " " << std::hex << c.flags;
        if (!c.buffer && c.frees == 1) rx_free(data);
    }
    rx_set_alloc_hooks(nullptr);
}

// The flags word: 0x10006 always, 0x20000 for a stream that grows and owns its data, the caller's
// bits kept.
TEST(MemStream, FlagsWordMarksGrowableStreams)
{
    unsigned char area[16] = {};
    struct Case { bool buffer; uint32_t flags; uint32_t expected; };
    // For example, 0x10006 with 0x20000 and the caller's 0x400 gives 0x30406. The bit 0x40000 is
    // kept too but does not make the stream growable, hence 0x50006.
    const Case cases[] = {
        {false, 0x400, 0x30406},
        {false, 0, 0x10006},
        {true, 0x80, 0x30086},
        {true, 0, 0x10006},
        {true, 0x40000, 0x50006},
    };
    for (const Case& c : cases) {
        MemStream* s = mem_stream_create(c.buffer ? area : nullptr, c.flags, sizeof area);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->flags, c.expected) << c.buffer << " " << std::hex << c.flags;
        if (c.buffer) s->flags |= MEM_STREAM_KEEP_BUF;   // area stays the test's own
        mem_stream_close(s);
    }
}

TEST(AddressTable, AddFindRemoveDestroy)
{
    // Sixteen slots for 200 keys force many keys to share a slot, so finding and removing must
    // tell apart entries that collide.
    addr_table_next_size = 16;
    AddressTable* t = addr_table_create();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 16u);
    for (uint32_t k = 0; k < 200; ++k) EXPECT_EQ(addr_table_add(t, 0x1000 + 4 * k, k), 1);
    EXPECT_EQ(addr_table_add(t, 0x1000, 99), 0);
    ASSERT_NE(addr_table_find(t, 0x1000 + 4 * 150), nullptr);
    EXPECT_EQ(addr_table_find(t, 0x1000 + 4 * 150)->data, 150u);
    EXPECT_EQ(addr_table_remove(t, 0x1000), 1);
    EXPECT_EQ(addr_table_remove(t, 0x1000), 0);
    EXPECT_EQ(addr_table_find(t, 0x1000), nullptr);
    addr_table_destroy(t);
    EXPECT_EQ(addr_table_next_size, 1024u);
}

void* no_memory(size_t)
{
    return nullptr;
}

TEST(AddressTable, NodeThatCannotBeMadeIsAFailure)
{
    AddressTable* t = addr_table_create();
    RxAllocHooks starved = rx_default_alloc_hooks;
    starved.alloc = no_memory;
    // The hooks are starved only after the table exists, so the allocation that fails is the
    // node's. The failed add must leave no entry behind.
    rx_set_alloc_hooks(&starved);
    EXPECT_EQ(addr_table_add(t, 8, 1), -2);
    rx_set_alloc_hooks(nullptr);
    EXPECT_EQ(addr_table_find(t, 8), nullptr);
    EXPECT_EQ(rx_context()->error_code, -2);
    rx_context()->error_code = 0;
    addr_table_destroy(t);
}

}  // namespace
