/*
 * Exercises a block heap that lives in one byte stream, in memory or in a file, and refers to its
 * contents by offset. Many of the memory tests build an image, copy its bytes out with
 * close_and_take, then inspect or damage the copy and open it again through reopen. The copy
 * starts at image offset 0, so an offset handed out by the heap is also an index into the vector.
 * The file tests use a temporary path, where the header sits at 0 instead of 4. Failures are read
 * from the error code in rx_context, which outlives a single test.
 */
#include "vyn/support/heap_image.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"

#include "platform/process.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// HEAP_KEEP_BUFFER matters to close_and_take, which reads the image's data after heap_close and
// then frees it itself.
constexpr uint32_t kMemoryCreate = HEAP_BACKEND_MEMORY | HEAP_CREATE | HEAP_KEEP_BUFFER;

// Mirrors the 8 bytes stored in front of each payload, so field order and widths must match the
// stored form: 4 + 1 + 1 + 2 = 8. The link holds the next free block while the block is free, and
// the next block of the same owner while it is used.
struct Block {
    uint32_t link;
    uint8_t  state;
    uint8_t  size_class;
    int16_t  owner;
};

// Takes the offset heap_alloc returned and steps back 8 bytes to the block header. Links and chain
// heads hold header offsets, hence the "- 8" in the tests that compare them.
Block block_at(HeapImage* image, uint32_t payload)
{
    Block b{};
    EXPECT_EQ(heap_read_at(image, payload - 8, &b, sizeof b), 8);
    return b;
}

uint32_t free_count(HeapImage* image, int k)
{
    // Offset 0 ends a free list. The cap of 100000 steps keeps a list that loops from hanging the
    // test.
    uint32_t n = 0;
    for (uint32_t at = image->header.free_heads[k]; at && n < 100000; ++n) {
        Block b{};
        heap_read_at(image, at, &b, sizeof b);
        EXPECT_EQ(b.state, HEAP_STATE_FREE);
        at = b.link;
    }
    return n;
}

int last_error()
{
    return rx_context()->error_code;
}

// The bytes of a memory image, copied out before the image is closed (the closed image's data
// stays with the caller).
std::vector<uint8_t> close_and_take(HeapImage* image)
{
    // Address and end are fetched while the image is open, because the image must not be used
    // after heap_close. Taking the address of offset 0 rather than of the base keeps the 4 bytes
    // before the header in the copy.
    uint8_t* data = heap_address(image, 0);
    uint32_t end = image->header.end;
    EXPECT_EQ(heap_close(image), 0);
    std::vector<uint8_t> bytes(data, data + end);
    rx_free(data);
    return bytes;
}

// The image works directly in the vector's storage: closing writes the header back into it. The
// vector must therefore outlive the image and keep its size, and such an image is closed with
// heap_close, since close_and_take would free memory the vector owns.
HeapImage* reopen(std::vector<uint8_t>& bytes, uint32_t extra = HEAP_OPEN_UPDATE)
{
    return heap_open(bytes.data(), HEAP_BACKEND_MEMORY | extra, static_cast<uint32_t>(bytes.size()));
}

// Gives each file test its own path and an error code of 0 at the start, and removes the file
// afterwards whether the test passed or not.
class HeapImageFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = orvel::test::test_temp_path("heap_image_");
        rx_context()->error_code = 0;
    }
    void TearDown() override
    {
        std::remove(path_.c_str());
        rx_context()->error_code = 0;
    }
    // Reads in binary mode so that the size and the last byte can be compared exactly. Call it
    // after heap_close, when the header and the end mark have been written.
    std::string bytes() const
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string path_;
};

TEST(HeapImage, NewMemoryImageHasItsHeaderAtFourAndChunksAfterIt)
{
    HeapImage* image = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(heap_current(), image);
    EXPECT_EQ(image->base, 4u);
    // The header takes 512 bytes, so data begins at 4 + 512 = 516.
    EXPECT_EQ(image->header.end, 516u);
    // Chain 0 stands for blocks without an owner and starts at 0, while the chains of real owners
    // start at -1, their empty mark.
    EXPECT_EQ(image->header.chains[0], 0);
    EXPECT_EQ(image->header.chains[1], -1);
    EXPECT_EQ(image->header.chains[90], -1);

    // One byte plus the 8-byte block header needs 9 bytes, which the 16-byte class holds. A
    // 4096-byte chunk gives 256 such blocks; one is handed out and 255 stay on the free list.
    uint32_t p = heap_alloc(image, 0, 1);
    EXPECT_EQ(image->header.end, 516u + 4096);   // one whole chunk carved
    EXPECT_GE(p, 516u + 8);
    EXPECT_LT(p, 516u + 4096);
    EXPECT_EQ(free_count(image, 1), 255u);

    std::vector<uint8_t> data = close_and_take(image);
    EXPECT_EQ(std::memcmp(&data[4], "RXMM", 4), 0);
    // The fields are copied out with memcpy because the vector holds plain bytes. Indexes are the
    // base of 4 plus the field's place in the header, so the end at 4 + 8 is data[12] and the
    // flags at 4 + 16 are data[20].
    uint16_t version, chains;
    uint32_t end, flags, chain1;
    std::memcpy(&version, &data[8], 2);
    std::memcpy(&chains, &data[10], 2);
    std::memcpy(&end, &data[12], 4);
    std::memcpy(&flags, &data[20], 4);
    // The chain heads start 148 bytes into the header, 4 bytes each, so this is chains[1]. All 91
    // of them end at 148 + 364 = 512, the header's size.
    std::memcpy(&chain1, &data[4 + 148 + 4], 4);
    EXPECT_EQ(version, 256);
    EXPECT_EQ(chains, 91);
    EXPECT_EQ(end, 516u + 4096);
    EXPECT_EQ(flags & HEAP_CLEAN, 1u);
    EXPECT_EQ(chain1, 0xFFFFFFFFu);
}

// The header's position field holds the position that was current when the header was written:
// 0 in the header of a new image, the last access's end in the header written at close.
TEST(HeapImage, HeaderPositionFieldIsThePositionBeforeTheHeaderWrite)
{
    HeapImage* image = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(image, nullptr);
    // Starts at 1 so that the 0 expected below must come from the read.
    uint32_t field = 1;
    ASSERT_EQ(heap_read_at(image, 4 + 12, &field, 4), 4);
    EXPECT_EQ(field, 0u);

    uint32_t p = heap_alloc(image, 0, 20);
    ASSERT_NE(p, 0u);
    ASSERT_EQ(heap_write_at(image, p, "abc", 3), 3);
    EXPECT_EQ(image->header.position, p + 3);
    std::vector<uint8_t> data = close_and_take(image);
    std::memcpy(&field, &data[4 + 12], 4);
    EXPECT_EQ(field, p + 3);

    HeapImage* again = reopen(data);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(heap_tell(again), 516);   // opening positions after the header, whatever is stored
    EXPECT_EQ(heap_close(again), 0);
    // The second close wrote its header into the same vector, so the field now shows the position
    // left by opening: 4 + 512 = 516.
    std::memcpy(&field, &data[4 + 12], 4);
    EXPECT_EQ(field, 516u);
}

TEST(HeapImage, RequestsTakeTheSmallestClassThatHoldsThem)
{
    const HeapSizeClass* classes = heap_size_classes();
    EXPECT_EQ(classes[0].size, 8u);
    EXPECT_EQ(classes[0].blocks, 512u);
    EXPECT_EQ(classes[8].size, 2048u);
    EXPECT_EQ(classes[9].size, 8192u);
    EXPECT_EQ(classes[9].blocks, 1u);
    EXPECT_EQ(classes[10].size, 12288u);
    EXPECT_EQ(classes[10].payload, 12280u);

    // The growth column depends on the order of the rows, since a chunk carved for one row serves
    // later requests of its class.
    struct Case {
        uint32_t request;
        int      size_class;
        uint32_t growth;   // of the end, for the first block of its class
    };
    // A request fits a class if the request plus the 8-byte header does. 8 needs 16 bytes and
    // finds a block left from the row before, so the end stays put. 2040 fills the 2048-byte class
    // exactly, while 2041 needs 2049 and moves up to 8192. That class has one block per chunk, so
    // 8184 grows the image again. 20000 needs 20008 and takes 20480.
    const Case cases[] = {
        {0, 0, 4096},      {1, 1, 4096},        {8, 1, 0},           {9, 2, 4096},
        {2040, 8, 4096},   {2041, 9, 8192},     {8184, 9, 8192},     {8185, 10, 12288},
        {20000, 11, 20480},
    };
    HeapImage* image = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(image, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        uint32_t end = image->header.end;
        uint32_t p = heap_alloc(image, 0, c.request);
        ASSERT_NE(p, 0u);
        EXPECT_EQ(last_error(), 0);
        Block b = block_at(image, p);
        EXPECT_EQ(b.state, HEAP_STATE_USED);
        EXPECT_EQ(b.size_class, c.size_class);
        EXPECT_EQ(b.owner, 0);
        EXPECT_EQ(image->header.end - end, c.growth);
        // The sum is done in 64 bits so that it can't wrap; the whole block, header included, has
        // to lie before the image's end.
        EXPECT_LE(uint64_t(p) - 8 + classes[c.size_class].size, image->header.end);
    }
    // Adding the 8-byte header to this size in 32 bits would wrap to 7 and look like a tiny
    // request, so it has to be refused as too large.
    EXPECT_EQ(heap_alloc(image, 0, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(last_error(), HEAP_ERR_MEMORY);
    close_and_take(image);
}

TEST(HeapImage, BlocksOfAnOwnerAreChainedNewestFirst)
{
    HeapImage* image = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(image, nullptr);
    // The sizes differ on purpose: 100 and 3000 bytes come from different classes, yet all three
    // blocks join the one chain of owner 5.
    uint32_t a = heap_alloc(image, 5, 100);
    uint32_t b = heap_alloc(image, 5, 3000);
    uint32_t c = heap_alloc(image, 5, 100);
    uint32_t unowned = heap_alloc(image, 0, 100);
    EXPECT_EQ(image->header.chains[5], int32_t(c - 8));
    EXPECT_EQ(block_at(image, c).link, b - 8);
    EXPECT_EQ(block_at(image, b).link, a - 8);
    EXPECT_EQ(block_at(image, a).link, 0xFFFFFFFFu);   // the chain's end mark of a new image
    // Blocks of owner 0 are not chained: the link is 0 and the head of chain 0 doesn't move.
    EXPECT_EQ(block_at(image, unowned).link, 0u);
    EXPECT_EQ(image->header.chains[0], 0);

    // heap_alloc_default takes its owner from this header field instead of an argument.
    image->header.default_owner = 7;
    uint32_t d = heap_alloc_default(image, 10);
    EXPECT_EQ(block_at(image, d).owner, 7);
    EXPECT_EQ(image->header.chains[7], int32_t(d - 8));

    // Owners index the 91 chain heads, so 0 to 90 are valid and 91 is the first one past the end.
    for (int owner : {-1, 91, 1000}) {
        EXPECT_EQ(heap_alloc(image, owner, 10), 0u);
        EXPECT_EQ(last_error(), HEAP_ERR_ARGUMENT);
    }
    close_and_take(image);
}

TEST(HeapImage, NamesInternOnceAndHashWithTheFixedTable)
{
    // A length of -1 means the name ends at its zero byte; otherwise just that many bytes count,
    // which is why "abcdef" with length 3 hashes like "abc".
    EXPECT_EQ(heap_name_hash("", -1), 0u);
    // The result keeps its low 30 bits. Here 2 ^ 0x8869532A is 0x88695328, and the mask leaves
    // 0x08695328.
    EXPECT_EQ(heap_name_hash("\x01", 1), ((1u << 1) ^ 0x8869532Au) & 0x3FFFFFFFu);
    EXPECT_EQ(heap_name_hash("\x03", -1), ((1u << 1) ^ 0xAA5BF891u) & 0x3FFFFFFFu);
    EXPECT_EQ(heap_name_hash("abc", -1), heap_name_hash("abcdef", 3));
    EXPECT_NE(heap_name_hash("abc", -1), heap_name_hash("ABC", -1));   // case-sensitive

    HeapImage* image = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(image, nullptr);
    // One bucket: every name shares a chain, so lookups must compare lengths and bytes.
    for (uint32_t buckets : {1u, 64u}) {
        SCOPED_TRACE(buckets);
        uint32_t table = heap_new_name_table(image, buckets);
        ASSERT_NE(table, 0u);
        // A table starts with its bucket count, followed by the bucket heads.
        EXPECT_EQ(uint32_t(heap_read_word(image, table)), buckets);
        int32_t first = heap_intern_name(image, table, "alpha", -1, 11);
        ASSERT_GT(first, 0);
        uint32_t end = image->header.end;
        // Finding a known name returns its existing record, whatever the last argument says.
        // "alphabet" cut to 5 bytes is the same name.
        EXPECT_EQ(heap_intern_name(image, table, "alpha", -1, 99), first);
        EXPECT_EQ(heap_intern_name(image, table, "alphabet", 5, 99), first);
        EXPECT_EQ(image->header.end, end);   // nothing added

        int32_t beta = heap_intern_name(image, table, "betaa", -1, 0);   // same length
        int32_t alp = heap_intern_name(image, table, "alp", -1, 0);      // a prefix
        EXPECT_NE(beta, first);
        EXPECT_NE(alp, first);
        EXPECT_NE(alp, beta);
        EXPECT_EQ(heap_intern_name(image, table, "betaa", -1, 0), beta);
        // The returned offset points at the record's length word, and the name's bytes follow 4
        // bytes later without needing a zero byte.
        EXPECT_EQ(heap_read_word(image, uint32_t(alp)), 3);
        char text[4] = {};
        EXPECT_EQ(heap_read_at(image, uint32_t(alp) + 4, text, 3), 3);
        EXPECT_STREQ(text, "alp");
    }
    // The count must be a nonzero power of two, which rules out 0 and 3. 0x200000 is a power of
    // two and is refused for its size.
    for (uint32_t bad : {0u, 3u, 0x200000u}) {
        EXPECT_EQ(heap_new_name_table(image, bad), 0u);
        EXPECT_EQ(last_error(), HEAP_ERR_ARGUMENT);
    }
    close_and_take(image);
}

TEST(HeapImage, AddressTablesComeBackWithTheirBucketOrder)
{
    // This global sets the bucket count of the next table created, so it must be assigned before
    // the create call.
    addr_table_next_size = 8;
    AddressTable* table = addr_table_create();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, 8u);
    // Keys 0x10, 0x30 and 0x50 share bucket 4 with 0x10 added first (so last in the bucket).
    for (uint32_t key : {0x10u, 0x30u, 0x50u, 0x04u, 0x1000u})
        ASSERT_EQ(addr_table_add(table, key, key * 3), 1);

    HeapImage* image = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(image, nullptr);
    int32_t at = heap_save_table(image, table);
    ASSERT_GT(at, 0);
    std::vector<uint8_t> data = close_and_take(image);

    image = reopen(data, 0);
    ASSERT_NE(image, nullptr);
    AddressTable* loaded = heap_load_table(image, uint32_t(at));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(addr_table_next_size, 8u);
    ASSERT_EQ(loaded->count, table->count);
    // Walks both buckets in step. The loop stops when either list runs out, so the two null checks
    // after it catch a list that is longer than the other.
    for (uint32_t i = 0; i < table->count; ++i) {
        const AddrNode* a = table->buckets[i];
        const AddrNode* b = loaded->buckets[i];
        for (; a && b; a = a->next, b = b->next) {
            EXPECT_EQ(a->key, b->key);
            EXPECT_EQ(a->data, b->data);
        }
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
    }
    EXPECT_EQ(heap_load_table(image, 9), nullptr);   // inside the header
    EXPECT_EQ(last_error(), HEAP_ERR_BAD_DATA);
    EXPECT_EQ(heap_close(image), 0);
    // The loaded table is separate from the image and still has to be destroyed after the image is
    // closed. With both tables gone, the next size is back at 1024.
    addr_table_destroy(loaded);
    addr_table_destroy(table);
    EXPECT_EQ(addr_table_next_size, 1024u);
}

TEST(HeapImage, ReopeningAnImageThatWasNotClosedFails)
{
    HeapImage* image = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(image, nullptr);
    heap_alloc(image, 0, 40);
    // Copies the bytes while the image is open, when the stored header does not yet have its clean
    // bit. This has to happen before close_and_take, which frees the data.
    const uint8_t* data = heap_address(image, 0);
    std::vector<uint8_t> open_copy(data, data + image->header.end);
    std::vector<uint8_t> closed = close_and_take(image);

    EXPECT_EQ(reopen(open_copy), nullptr);
    EXPECT_EQ(last_error(), HEAP_ERR_NOT_CLOSED);
    // The clean bit is looked at before the magic: a header without it is refused as not closed.
    std::vector<uint8_t> no_magic = open_copy;
    no_magic[4] = 'Q';
    EXPECT_EQ(reopen(no_magic), nullptr);
    EXPECT_EQ(last_error(), HEAP_ERR_NOT_CLOSED);

    image = reopen(closed);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->header.flags & HEAP_CLEAN, 0u);
    EXPECT_EQ(closed[4 + 16] & HEAP_CLEAN, 0);   // cleared where it is stored, too
    // The same bytes can't be opened a second time while the first image is open, because opening
    // already cleared the stored bit. Closing sets it again.
    EXPECT_EQ(reopen(closed), nullptr);
    EXPECT_EQ(last_error(), HEAP_ERR_NOT_CLOSED);
    EXPECT_EQ(heap_close(image), 0);
    EXPECT_EQ(closed[4 + 16] & HEAP_CLEAN, 1);
}

// Images read from outside: every broken header or offset gives an error code.
TEST(HeapImage, BrokenImagesGiveErrorsNotCrashes)
{
    HeapImage* image = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(image, nullptr);
    uint32_t table = heap_new_name_table(image, 4);
    int32_t name = heap_intern_name(image, table, "x", 1, 0);
    uint32_t used = heap_alloc(image, 0, 24);
    ASSERT_GT(name, 0);
    uint32_t end = image->header.end;
    std::vector<uint8_t> good = close_and_take(image);
    uint32_t free_head;
    // The free heads start 32 bytes into the header, 4 bytes per class. A 24-byte request plus its
    // header needs 32 bytes, which is class 2.
    std::memcpy(&free_head, &good[4 + 32 + 4 * 2], 4);   // class 2 holds the 24-byte block
    ASSERT_NE(free_head, 0u);

    auto put = [](std::vector<uint8_t>& v, size_t at, uint32_t value) {
        std::memcpy(&v[at], &value, 4);
    };
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas can't capture anything; the image's end is
        // passed in for the rows that need it.
        void (*spoil)(std::vector<uint8_t>&, uint32_t);
        int open_error;
    };
    // Each row spoils one thing in a fresh copy. Version 256 is stored as the bytes 0 and 1, so
    // setting the low byte gives 257. An end of 0x10 lies inside the header, and 0x90000000 is
    // beyond 2 GB. The root row starts 4 bytes before the end but claims 64. The last row points
    // chains[2] at offset 32, also inside the header.
    const Case cases[] = {
        {"magic", [](std::vector<uint8_t>& v, uint32_t) { v[4] = 'Q'; }, HEAP_ERR_NOT_IMAGE},
        {"version", [](std::vector<uint8_t>& v, uint32_t) { v[8] = 1; }, HEAP_ERR_NOT_IMAGE},
        {"chain count", [](std::vector<uint8_t>& v, uint32_t) { v[10] = 90; }, HEAP_ERR_NOT_IMAGE},
        {"end before the data",
         [](std::vector<uint8_t>& v, uint32_t) { std::memcpy(&v[12], "\x10\0\0\0", 4); },
         HEAP_ERR_BAD_DATA},
        {"end past 2 GB",
         [](std::vector<uint8_t>& v, uint32_t) { std::memcpy(&v[12], "\0\0\0\x90", 4); },
         HEAP_ERR_BAD_DATA},
        {"root outside",
         [](std::vector<uint8_t>& v, uint32_t end) {
             uint32_t root[2] = {end - 4, 64};
             std::memcpy(&v[24], root, 8);
         },
         HEAP_ERR_BAD_DATA},
        {"free head outside",
         [](std::vector<uint8_t>& v, uint32_t end) { std::memcpy(&v[4 + 32], &end, 4); },
         HEAP_ERR_BAD_DATA},
        {"chain head in the header",
         [](std::vector<uint8_t>& v, uint32_t) { std::memcpy(&v[4 + 148 + 8], "\x20\0\0\0", 4); },
         HEAP_ERR_BAD_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.spoil(bad, end);
        EXPECT_EQ(reopen(bad), nullptr);
        EXPECT_EQ(last_error(), c.open_error);
    }

    // 300 bytes can't hold the 516 that lead up to the data, so the header read itself comes up
    // short.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 300);
    EXPECT_EQ(reopen(truncated), nullptr);
    EXPECT_EQ(last_error(), HEAP_ERR_READ);

    // Damage behind a sound header shows when it is reached.
    std::vector<uint8_t> bad = good;
    // Overwrites the second half of a block header. In memory order the bytes are the state 0xEF,
    // class 2 and an owner of 0, so only the state is wrong for this free list.
    put(bad, free_head + 4, 0x000002EF);   // the free block claims to be in use
    image = reopen(bad);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(heap_alloc(image, 0, 24), 0u);
    EXPECT_EQ(last_error(), HEAP_ERR_BAD_DATA);
    // The state byte sits 4 bytes into the block header. The block handed out earlier must be left
    // as it was by the failed allocation.
    EXPECT_EQ(heap_read_word(image, used - 8 + 4) & 0xFF, HEAP_STATE_USED);
    EXPECT_EQ(heap_close(image), 0);

    bad = good;
    put(bad, table, 3);   // not a power of two
    image = reopen(bad);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(heap_intern_name(image, table, "x", 1, 0), -1);
    EXPECT_EQ(last_error(), HEAP_ERR_BAD_DATA);
    EXPECT_EQ(heap_close(image), 0);

    // An entry that links to itself: the walk stops instead of running forever.
    bad = good;
    uint32_t bucket_head = 0;
    // Takes whichever of the four buckets is filled, so the test doesn't depend on where "x"
    // hashes.
    for (uint32_t i = 0; i < 4 && !bucket_head; ++i) std::memcpy(&bucket_head, &bad[table + 4 + i * 4], 4);
    ASSERT_NE(bucket_head, 0u);
    put(bad, bucket_head, bucket_head);
    // The stored length differs from the probe's 1, so the lookup can't match here and has to
    // follow the link back to the same entry.
    put(bad, bucket_head + 4, 7);   // a length no probe has
    image = reopen(bad);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(heap_intern_name(image, table, "x", 1, 0), -1);
    EXPECT_EQ(last_error(), HEAP_ERR_BAD_DATA);
    EXPECT_EQ(heap_close(image), 0);

    // A fixed buffer: reads past its data come back short, seeks past it fail.
    image = reopen(good, 0);
    ASSERT_NE(image, nullptr);
    char scratch[16];
    // Four bytes are left before the end, so a 16-byte request returns 4.
    EXPECT_EQ(heap_read_at(image, end - 4, scratch, 16), 4);
    EXPECT_EQ(heap_read_at(image, end + 100, scratch, 4), HEAP_ERR_SEEK);
    EXPECT_EQ(heap_read_word(image, end + 100), HEAP_ERR_SEEK);
    EXPECT_EQ(heap_close(image), 0);
}

TEST(HeapImage, RootGrowsAtTheEndAndSequentialAccessFollowsThePosition)
{
    HeapImage* image = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(image, nullptr);
    char none[4];
    // With no root written yet, reading it reports 0, which is not an error.
    EXPECT_EQ(heap_root_read(image, none), 0);

    char small[8] = "root";
    // The root goes to the current end, right after the header in a new image, and the call
    // returns its offset.
    int32_t first = heap_root_write(image, small, sizeof small);
    EXPECT_EQ(first, 516);
    uint32_t after = heap_alloc(image, 0, 8);   // a block right behind the root
    uint32_t marker = 0x5A5A5A5A;
    ASSERT_EQ(heap_write_at(image, after, &marker, 4), 4);

    EXPECT_EQ(heap_root_write(image, small, 4), first);   // smaller: in place
    char big[64] = "a larger root";
    // 64 bytes don't fit in the old 8-byte place, and growing there would run over the block
    // behind it. The root moves to the end and the header gets the new offset and size.
    int32_t moved = heap_root_write(image, big, sizeof big);
    EXPECT_GT(moved, first);
    EXPECT_EQ(image->header.root_size, sizeof big);
    EXPECT_EQ(uint32_t(heap_read_word(image, after)), marker);   // the block behind is untouched

    EXPECT_EQ(heap_seek(image, moved, 0), moved);
    char text[14] = {};
    EXPECT_EQ(heap_read(image, text, 13), 13);
    EXPECT_STREQ(text, "a larger root");
    // Reads and writes without an offset start at the current position and advance it: 13 bytes
    // read, then 1 written.
    EXPECT_EQ(heap_tell(image), moved + 13);
    EXPECT_EQ(heap_write(image, "!", 1), 1);
    EXPECT_EQ(heap_tell(image), moved + 14);
    EXPECT_EQ(heap_seek(image, 2, 0), HEAP_ERR_SEEK);   // before any data of a memory image
    close_and_take(image);
}

// Random damage to a sound image, with a fixed seed: every operation either works or reports an
// error, and none reads or writes outside the image's buffer.
TEST(HeapImage, DamagedImagesNeverCrash)
{
    HeapImage* image = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(image, nullptr);
    // Gives the damage something to hit: a name table with more than one entry, blocks of several
    // classes on one owner's chain, a saved address table and a root.
    uint32_t names = heap_new_name_table(image, 8);
    for (const char* name : {"one", "two", "three", "four", "five"})
        heap_intern_name(image, names, name, -1, 0);
    for (uint32_t size : {1u, 20u, 100u, 700u, 3000u}) heap_alloc(image, 2, size);
    addr_table_next_size = 16;
    AddressTable* table = addr_table_create();
    for (uint32_t key = 0; key < 40; ++key) addr_table_add(table, key * 12, key);
    int32_t saved = heap_save_table(image, table);
    addr_table_destroy(table);
    char root[16] = "root";
    heap_root_write(image, root, sizeof root);
    std::vector<uint8_t> good = close_and_take(image);

    // Damage and owners draw from this one generator, so a change in which rounds open also
    // changes the damage of the rounds after it. The fixed seed makes a failure repeatable by its
    // round number.
    std::mt19937 random(1234);
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bad = good;
        int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // Most damage goes to the header, where the offsets are.
            size_t at = (random() % 2) ? 4 + random() % 512 : 4 + random() % (bad.size() - 4);
            bad[at] = static_cast<uint8_t>(random());
        }
        image = reopen(bad);
        if (!image) continue;
        ++opened;
        // What an operation hands out holds the bytes it states: a block its size, a name record
        // its name, the root its size.
        for (uint32_t size : {1u, 24u, 100u, 700u, 9000u}) {
            // The owner is in the valid range of 0 to 90, so a refusal comes from the damage or
            // from lack of room, not from the argument.
            uint32_t block = heap_alloc(image, int(random() % 91), size);
            if (!block) continue;
            std::vector<uint8_t> fill(size, uint8_t(round)), back(size);
            ASSERT_EQ(heap_write_at(image, block, fill.data(), size), int32_t(size)) << round;
            ASSERT_EQ(heap_read_at(image, block, back.data(), size), int32_t(size)) << round;
            EXPECT_EQ(back, fill) << round;
        }
        for (const char* name : {"three", "six"}) {
            int32_t record = heap_intern_name(image, names, name, -1, 0);
            if (record < 0) continue;
            // Zero-filled so that the name, stored without an end mark, can be compared as a
            // string. The longest record here takes 4 + 5 bytes.
            char stored[16] = {};
            ASSERT_EQ(heap_read_at(image, uint32_t(record), stored, 4 + uint32_t(std::strlen(name))),
                      int32_t(4 + std::strlen(name))) << round;
            uint32_t length;
            std::memcpy(&length, stored, 4);
            EXPECT_EQ(length, std::strlen(name)) << round;
            EXPECT_STREQ(stored + 4, name) << round;
        }
        if (AddressTable* loaded = heap_load_table(image, uint32_t(saved))) addr_table_destroy(loaded);
        char back[64];
        // The size is checked first because heap_root_read is given no buffer size, and a damaged
        // header may state a root larger than 64 bytes.
        if (image->header.root_size <= sizeof back && heap_root_read(image, back) > 0) {
            std::vector<char> again(image->header.root_size);
            EXPECT_EQ(heap_read_at(image, image->header.root, again.data(), uint32_t(again.size())),
                      int32_t(again.size())) << round;
            EXPECT_EQ(std::string(again.begin(), again.end()), std::string(back, again.size())) << round;
        }
        heap_close(image);
    }
    // Guards the test itself: if nearly every damaged image were refused at opening, the
    // operations above would hardly run.
    EXPECT_GT(opened, 50);
    rx_context()->error_code = 0;
}

TEST_F(HeapImageFile, WrittenClosedAndReopened)
{
    HeapImage* image = heap_open(path_.c_str(), HEAP_CREATE, 0);
    ASSERT_NE(image, nullptr) << last_error();
    EXPECT_EQ(image->base, 0u);
    EXPECT_EQ(image->header.end, 512u);
    uint32_t small = heap_alloc(image, 3, 16);
    uint32_t big = heap_alloc(image, 3, 5000);
    ASSERT_NE(small, 0u);
    ASSERT_NE(big, 0u);
    uint32_t cell = 0xCAFEF00D;
    // Storing a word returns 0 and replaces the caller's value with the offset it was written to.
    EXPECT_EQ(heap_store_word(image, small, &cell), 0);
    EXPECT_EQ(cell, small);
    // Writes bytes 4990 to 4993 of a 5000-byte request, near the far end of the block.
    EXPECT_EQ(heap_write_at(image, big + 4990, "tail", 4), 4);
    uint32_t table = heap_new_name_table(image, 16);
    int32_t name = heap_intern_name(image, table, "task", -1, 1);
    // The image remembers this buffer and writes it out again at close, so it must stay alive and
    // hold the wanted contents until then.
    char root[24] = "the root block";
    EXPECT_GT(heap_root_write(image, root, sizeof root), 0);
    std::strcpy(root, "changed before close");   // written back when the image closes
    uint32_t end = image->header.end;
    EXPECT_EQ(heap_close(image), 0);

    std::string file = bytes();
    // Closing adds one 0xFF byte at the offset of the end, which makes the file one byte longer
    // than the image.
    ASSERT_EQ(file.size(), end + 1u);
    EXPECT_EQ(uint8_t(file[end]), 0xFF);
    EXPECT_EQ(file.substr(0, 4), "RXMM");

    image = heap_open(path_.c_str(), HEAP_OPEN_UPDATE, 0);
    ASSERT_NE(image, nullptr) << last_error();
    EXPECT_EQ(image->header.end, end);
    // The larger block was the last one allocated for owner 3, so it heads that chain.
    EXPECT_EQ(image->header.chains[3], int32_t(big - 8));
    EXPECT_EQ(uint32_t(heap_read_word(image, small)), 0xCAFEF00Du);
    char tail[5] = {};
    EXPECT_EQ(heap_read_at(image, big + 4990, tail, 4), 4);
    EXPECT_STREQ(tail, "tail");
    EXPECT_EQ(heap_intern_name(image, table, "task", 4, 2), name);
    char back[24] = {};
    EXPECT_EQ(heap_root_read(image, back), int32_t(image->header.root));
    EXPECT_STREQ(back, "changed before close");

    // Opened twice: the second open finds the image still open.
    EXPECT_EQ(heap_open(path_.c_str(), HEAP_OPEN_UPDATE, 0), nullptr);
    EXPECT_EQ(last_error(), HEAP_ERR_NOT_CLOSED);
    EXPECT_EQ(heap_close(image), 0);

    // The next allocation of the small class reuses the carved chunk; a new one lands at the end.
    image = heap_open(path_.c_str(), HEAP_OPEN_OR_CREATE, 0);
    ASSERT_NE(image, nullptr);
    // Opened this way, the position is the image's end.
    EXPECT_EQ(heap_tell(image), int32_t(end));
    uint32_t again = heap_alloc(image, 0, 16);
    // The first chunk covers offsets 512 to 4607 and still has free blocks of the 16-byte
    // request's class, so the end doesn't move.
    EXPECT_LT(again, 512u + 4096);
    EXPECT_EQ(image->header.end, end);
    EXPECT_EQ(heap_close(image), 0);
}

TEST_F(HeapImageFile, MissingOrForeignFiles)
{
    EXPECT_EQ(heap_open(path_.c_str(), 0, 0), nullptr);
    EXPECT_EQ(last_error(), HEAP_ERR_OPEN);
    EXPECT_EQ(heap_open("", HEAP_CREATE, 0), nullptr);
    EXPECT_EQ(last_error(), HEAP_ERR_OPEN);

    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the open. Its 19 bytes are too few for a header, which gives a read error rather than a
    // complaint about the magic.
    std::ofstream(path_, std::ios::binary) << "not an image at all";
    EXPECT_EQ(heap_open(path_.c_str(), HEAP_OPEN_UPDATE, 0), nullptr);
    EXPECT_EQ(last_error(), HEAP_ERR_READ);

    // Open-or-create makes an image where no header can be read.
    std::remove(path_.c_str());
    HeapImage* image = heap_open(path_.c_str(), HEAP_OPEN_OR_CREATE, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->header.end, 512u);
    EXPECT_EQ(heap_close(image), 0);
    image = heap_open(path_.c_str(), 0, 0);   // read-only: closing writes nothing
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(heap_close(image), 0);
    // A 512-byte header with no blocks, plus the end mark.
    EXPECT_EQ(bytes().size(), 513u);
}

TEST(HeapImage, CurrentImageIsTheNewestOpen)
{
    HeapImage* a = heap_open(nullptr, kMemoryCreate, 0);
    HeapImage* b = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(heap_current(), b);
    // Closing the newest image makes the one opened before it current again.
    close_and_take(b);
    EXPECT_EQ(heap_current(), a);
    close_and_take(a);
}

// A successful operation leaves 0 as the thread's last error, whatever an earlier one left.
TEST(HeapImage, SuccessClearsTheLastError)
{
    HeapImage* image = heap_open(nullptr, kMemoryCreate, 0);
    ASSERT_NE(image, nullptr);
    uint32_t block = heap_alloc(image, 3, 4);
    uint32_t table = heap_new_name_table(image, 8);
    ASSERT_NE(block, 0u);
    ASSERT_NE(table, 0u);
    uint32_t cell = 5;
    // The calls return different integer types, so each result is widened to int64_t. The lambdas
    // refer to the image and cell by reference and must run before the image is closed.
    struct Case { const char* name; std::function<int64_t()> run; };
    const Case cases[] = {
        {"tell", [&] { return heap_tell(image); }},
        {"seek", [&] { return heap_seek(image, int32_t(block), 0); }},
        {"read word", [&] { return heap_read_word(image, block); }},
        {"store word", [&] { return heap_store_word(image, block, &cell); }},
        {"alloc", [&] { return heap_alloc_default(image, 10); }},
        {"root read", [&] { char none[4]; return heap_root_read(image, none); }},
        {"intern", [&] { return heap_intern_name(image, table, "name", -1, 1); }},
    };
    for (const Case& c : cases) {
        // A value no earlier call left behind, so the 0 checked below has to be written by the
        // operation itself.
        rx_context()->error_code = -99;
        EXPECT_GE(c.run(), 0) << c.name;
        EXPECT_EQ(last_error(), 0) << c.name;
    }
    close_and_take(image);
}


// Creating a memory image ignores a given buffer: the image lives in a stream of its own that
// grows with it, and the caller's bytes stay as they were.
TEST(HeapImage, CreatingInMemoryLeavesAGivenBufferAlone)
{
    // 16 bytes couldn't even hold the header, so any use of this buffer would show in the pattern.
    uint8_t buffer[16];
    std::memset(buffer, 0xAB, sizeof buffer);
    HeapImage* image = heap_open(buffer, kMemoryCreate, sizeof buffer);
    ASSERT_NE(image, nullptr) << last_error();
    EXPECT_EQ(image->base, 4u);
    EXPECT_NE(heap_alloc(image, 0, 100), 0u);
    std::vector<uint8_t> data = close_and_take(image);
    EXPECT_EQ(std::memcmp(&data[4], "RXMM", 4), 0);
    for (uint8_t b : buffer) ASSERT_EQ(b, 0xAB);
}

}  // namespace
