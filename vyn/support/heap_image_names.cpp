// Heap images: name tables and saved address tables.
#include "vyn/support/heap_image.h"

#include "vyn/support/heap_image_access.h"
#include "vyn/support/rx_pool.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace vyn::heap_image;

namespace {

constexpr uint32_t kHashMask = 0x3FFFFFFF;
constexpr uint32_t kMaxBuckets = 0x100000;

// The name hash's table. Images store hashed buckets, so these values are part of the format and
// never change: the first four are fixed, the rest come from a fixed-seed generator.
constexpr std::array<uint32_t, 256> make_hash_table_()
{
    std::array<uint32_t, 256> t{0xC94396F5u, 0x8869532Au, 0x747BC53Du, 0xAA5BF891u};
    uint64_t x = 0x52584D4D00000100ull;
    for (size_t i = 4; i < t.size(); ++i) {
        // x advances before each draw, so an entry depends on its place in the sequence: starting
        // this loop at another index would change the entries after the first four and break
        // lookups in stored tables.
        x += 0x9E3779B97F4A7C15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        t[i] = static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
    return t;
}

constexpr std::array<uint32_t, 256> kHashTable = make_hash_table_();

bool power_of_two_(uint32_t n)
{
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, while 12 & 11 is 8. Zero
    // needs its own test because it would pass the second one.
    return n && !(n & (n - 1));
}

// A negative length means the name runs to its NUL. Otherwise length is only an upper bound, and
// an earlier NUL ends the name: the bytes a, b, NUL, c with length 4 give 2.
uint32_t name_length_(const char* name, int32_t length)
{
    return length < 0 ? static_cast<uint32_t>(std::strlen(name))
                      : static_cast<uint32_t>(strnlen(name, static_cast<size_t>(length)));
}

// Reads a table's bucket count and checks that the count and its heads lie inside the image.
int32_t read_bucket_count_(HeapImage* image, uint32_t table, uint32_t& count)
{
    if (!in_image_(image, table, 4)) return set_error_(HEAP_ERR_BAD_DATA);
    if (int32_t r = read_exact_(image, table, &count, 4)) return r;
    if (!power_of_two_(count) || count > kMaxBuckets || !in_image_(image, table, 4 + uint64_t(count) * 4))
        return set_error_(HEAP_ERR_BAD_DATA);
    return 0;
}

// Whether the name record at record holds exactly the length bytes of name.
int32_t record_matches_(HeapImage* image, uint32_t record, const char* name, uint32_t length)
{
    uint32_t stored;
    if (!in_image_(image, record, 4 + uint64_t(length))) return set_error_(HEAP_ERR_BAD_DATA);
    if (int32_t r = read_exact_(image, record, &stored, 4)) return r;
    if (stored != length) return 0;
    char piece[256];
    // Compares in pieces of at most 256 bytes, so a long name needs no allocation: 600 bytes go as
    // 256, 256 and 88.
    for (uint32_t done = 0; done < length;) {
        uint32_t n = std::min<uint32_t>(length - done, sizeof piece);
        if (int32_t r = read_exact_(image, record + 4 + done, piece, n)) return r;
        if (std::memcmp(piece, name + done, n) != 0) return 0;
        done += n;
    }
    return 1;
}

// Stored in the image byte for byte, 16 bytes without padding, so field order and sizes are part
// of the format. next and record are image offsets; next 0 ends the chain, and record points at
// the length word ahead of the name's bytes.
struct NameEntry {
    uint32_t next;
    uint32_t length;
    uint32_t record;
    uint32_t value;
};

// Also a stored layout, of 12 bytes. previous is the offset of the node written just before it
// from the same bucket, or 0 for the first.
struct SavedNode {
    uint32_t previous;
    uint32_t key;
    uint32_t data;
};

// Finds the name in its bucket's chain or adds it at the front, and returns the offset of its
// length word either way. A name already present keeps its first value, and the one passed in is
// ignored.
int32_t intern_(HeapImage* image, uint32_t table, const char* name, uint32_t length, uint32_t value)
{
    uint32_t count;
    if (int32_t r = read_bucket_count_(image, table, count)) return r;
    uint32_t bucket = table + 4 + (heap_name_hash(name, int32_t(length)) & (count - 1)) * 4;
    uint32_t head;
    if (int32_t r = read_exact_(image, bucket, &head, 4)) return r;
    uint32_t limit = max_records_(image, sizeof(NameEntry));
    uint32_t steps = 0;
    for (uint32_t at = head; at;) {
        NameEntry e;
        // A chain with more steps than entries that could fit must loop, so the walk ends with an
        // error instead of running forever.
        if (++steps > limit || !in_image_(image, at, sizeof e)) return set_error_(HEAP_ERR_BAD_DATA);
        if (int32_t r = read_exact_(image, at, &e, sizeof e)) return r;
        if (e.length == length) {
            int32_t m = record_matches_(image, e.record, name, length);
            if (m < 0) return m;
            if (m) return int32_t(e.record);
        }
        at = e.next;
    }
    // The bucket head is rewritten last, after the name and its entry are in place, so a failed
    // append leaves the old chain whole and the bytes already added unreferenced.
    int64_t record = append_(image, &length, 4);
    if (record < 0) return int32_t(record);
    if (int64_t r = append_(image, name, length); r < 0) return int32_t(r);
    NameEntry entry = {head, length, uint32_t(record), value};
    int64_t at = append_(image, &entry, sizeof entry);
    if (at < 0) return int32_t(at);
    uint32_t new_head = uint32_t(at);
    if (int32_t r = write_exact_(image, bucket, &new_head, 4)) return r;
    return int32_t(record);
}

}  // namespace

extern "C" {

uint32_t heap_name_hash(const char* name, int32_t length)
{
    uint32_t n = name_length_(name, length);
    // The length seeds the hash. For a single byte of value 1, h goes from 1 to (2 ^ 0x8869532A) &
    // 0x3FFFFFFF = 0x08695328; among 1024 buckets that is number 808.
    uint32_t h = n & kHashMask;
    for (uint32_t i = 0; i < n; ++i)
        h = ((h << 1) ^ kHashTable[static_cast<uint8_t>(name[i])]) & kHashMask;
    return h;
}

uint32_t heap_new_name_table(HeapImage* image, uint32_t buckets)
{
    if (!image || !power_of_two_(buckets) || buckets > kMaxBuckets) {
        set_error_(HEAP_ERR_ARGUMENT);
        return 0;
    }
    Guard guard(image->lock->mutex);
    // The count and the heads must lie next to each other, so the lock is held over all these
    // appends. Zero heads mark empty chains; 4096 of them go out in four pieces.
    int64_t table = append_(image, &buckets, 4);
    static const uint32_t zeros[1024] = {};
    for (uint32_t done = 0; table >= 0 && done < buckets;) {
        uint32_t n = std::min<uint32_t>(buckets - done, 1024);
        if (append_(image, zeros, n * 4) < 0) table = -1;
        done += n;
    }
    return table < 0 ? 0 : uint32_t(table);
}

/*
==================
heap_intern_name
==================
*/
int32_t heap_intern_name(HeapImage* image, uint32_t table, const char* name, int32_t length,
                         uint32_t value)
{
    if (!image || !name) {
        set_error_(HEAP_ERR_ARGUMENT);
        return -1;
    }
    Guard guard(image->lock->mutex);
    int32_t r = intern_(image, table, name, name_length_(name, length), value);
    if (r < 0) return -1;
    set_error_(0);
    return r;
}

/*
==================
heap_save_table
==================
*/
int32_t heap_save_table(HeapImage* image, const AddressTable* table)
{
    if (!image || !table) {
        set_error_(HEAP_ERR_ARGUMENT);
        return -1;
    }
    Guard guard(image->lock->mutex);
    // Slot 0 takes the count and slot i + 1 the head of bucket i, so one append writes the layout
    // that read_bucket_count_ expects.
    auto* heads = static_cast<uint32_t*>(image->alloc(uint64_t(table->count) + 1, 4));
    if (!heads) {
        set_error_(HEAP_ERR_MEMORY);
        return -1;
    }
    heads[0] = table->count;
    int64_t result = 0;
    for (uint32_t i = 0; i < table->count && result >= 0; ++i) {
        uint32_t previous = 0;
        // A bucket A, B, C is written in that order, each node pointing back at the one before, so
        // the stored head is C. heap_load_table meets C, B, A and adds each at the front, which
        // restores A, B, C.
        for (const AddrNode* n = table->buckets[i]; n && result >= 0; n = n->next) {
            SavedNode saved = {previous, n->key, n->data};
            result = append_(image, &saved, sizeof saved);
            previous = uint32_t(result);
        }
        heads[i + 1] = previous;
    }
    if (result >= 0) result = append_(image, heads, (table->count + 1) * 4);
    image->free(heads);
    if (result < 0) return -1;
    set_error_(0);
    return int32_t(result);
}

/*
==================
heap_load_table
==================
*/
AddressTable* heap_load_table(HeapImage* image, uint32_t offset)
{
    if (!image) {
        set_error_(HEAP_ERR_ARGUMENT);
        return nullptr;
    }
    uint32_t count;
    if (read_bucket_count_(image, offset, count) < 0) return nullptr;
    auto* heads = static_cast<uint32_t*>(image->alloc(count, 4));
    if (!heads) {
        set_error_(HEAP_ERR_MEMORY);
        return nullptr;
    }
    // addr_table_create rounds this up to a power of two. count already is one, so the stored
    // heads match the new buckets one to one.
    addr_table_next_size = count;
    AddressTable* table = addr_table_create();
    int32_t code = !table || table->count != count ? HEAP_ERR_MEMORY
                 : read_exact_(image, offset + 4, heads, count * 4);
    bool ok = code == 0;
    uint32_t limit = max_records_(image, sizeof(SavedNode));
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint32_t steps = 0;
        for (uint32_t at = heads[i]; ok && at;) {
            // Zeroed so that reading previous below is defined even when the range check or the
            // read fails.
            SavedNode saved{};
            // A key filed under another bucket could never be found again.
            if (++steps > limit || !in_image_(image, at, sizeof saved)) code = HEAP_ERR_BAD_DATA;
            else if ((code = read_exact_(image, at, &saved, sizeof saved)) == 0 &&
                     ((saved.key >> 2) & (count - 1)) != i)
                code = HEAP_ERR_BAD_DATA;
            // A repeated key gives 0, which is not an error: the record met first stays.
            if (code == 0 && addr_table_add(table, saved.key, saved.data) < 0) code = HEAP_ERR_MEMORY;
            ok = code == 0;
            at = saved.previous;
        }
    }
    image->free(heads);
    if (!ok) {
        addr_table_destroy(table);
        set_error_(code);
        return nullptr;
    }
    set_error_(0);
    return table;
}

}  // extern "C"
