/*
 * Provides byte streams held in one memory block, and hash tables from 32-bit keys to 32-bit data.
 * Both take memory through the hooks from rx_alloc_hooks, and several of their failures are
 * recorded in the context's error_code. Stream writes and seeks past the capacity go through
 * grow_, which may move the block, so an address obtained earlier can go stale while an offset
 * keeps its meaning. Table calls share one bucket rule, which add, remove and find must all
 * follow.
 */
#include "vyn/support/mem_stream.h"

#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"

#include <cstring>

namespace {

constexpr int32_t kNoMemory = -2;
constexpr int32_t kWriteFailed = -20;
constexpr uint32_t kFirstPosition = 4;

void set_code_(int32_t code)
{
    rx_context()->error_code = code;
}

// Capacity grows by the golden ratio until need fits.
bool grow_(MemStream* s, uint64_t need)
{
    if (need <= s->capacity) return true;
    if (!(s->flags & MEM_STREAM_GROWABLE) || need > 0x7FFFFFFF) return false;
    // From capacity 8 with need 20 the steps are 8, 13, 22. The added 1 keeps small sizes moving:
    // 1 * 1618 / 1000 is 1 again. A result above the 31-bit ceiling falls back to the exact need,
    // already checked against it.
    uint64_t capacity = s->capacity ? s->capacity : 8;
    while (capacity < need) capacity = capacity * 1618 / 1000 + 1;
    if (capacity > 0x7FFFFFFF) capacity = need;
    void* data = rx_alloc_hooks()->realloc(s->data, static_cast<size_t>(capacity));
    if (!data) return false;
    // The new bytes are cleared because a seek past the end makes them part of the stream without
    // writing them.
    std::memset(static_cast<uint8_t*>(data) + s->capacity, 0, static_cast<size_t>(capacity - s->capacity));
    s->data = static_cast<uint8_t*>(data);
    s->capacity = static_cast<uint32_t>(capacity);
    return true;
}

uint32_t bucket_(const AddressTable* t, uint32_t key)
{
    // The two lowest bits play no part, so keys 0x1004 to 0x1007 share a bucket: with 1024
    // buckets, 0x401 & 0x3FF is 1. The mask works only while count is a power of two.
    return (key >> 2) & (t->count - 1);
}

}  // namespace

extern "C" {

uint32_t addr_table_next_size = 1024;

/*
==================
mem_stream_create
==================
*/
MemStream* mem_stream_create(void* buffer, uint32_t flags, uint32_t size)
{
    const RxAllocHooks* hooks = rx_alloc_hooks();
    auto* s = static_cast<MemStream*>(hooks->alloc_zeroed(1, sizeof(MemStream)));
    if (!s) {
        set_code_(kNoMemory);
        return nullptr;
    }
    s->flags = flags | MEM_STREAM_KIND;
    s->position = s->length = kFirstPosition;
    if (buffer) {
        s->data = static_cast<uint8_t*>(buffer);
        s->length = s->capacity = size;
        if (flags & MEM_STREAM_APPEND) {
            s->position = size;
            // Growing passes the caller's buffer to the realloc hook, and closing frees it unless
            // MEM_STREAM_KEEP_BUF is set, so it must come from the same allocator.
            s->flags |= MEM_STREAM_GROWABLE;
        }
    } else {
        if (flags & MEM_STREAM_CREATE) s->flags |= MEM_STREAM_GROWABLE;
        uint32_t capacity = size > kFirstPosition ? size : kFirstPosition;
        s->data = static_cast<uint8_t*>(hooks->alloc_zeroed(1, capacity));
        if (!s->data) {
            hooks->free(s);
            set_code_(kNoMemory);
            return nullptr;
        }
        s->capacity = capacity;
        s->owns_data = 1;
    }
    set_code_(0);
    return s;
}

void mem_stream_close(MemStream* s)
{
    if (!s) return;
    const RxAllocHooks* hooks = rx_alloc_hooks();
    // A fixed stream made without a buffer owns the data it allocated, as a growable one does.
    bool owned = (s->flags & MEM_STREAM_GROWABLE) || s->owns_data;
    if (owned && !(s->flags & MEM_STREAM_KEEP_BUF) && s->data) hooks->free(s->data);
    hooks->free(s);
}

int32_t mem_stream_read(MemStream* s, void* buffer, uint32_t count)
{
    // The position can lie past the length, for example over a given buffer shorter than 4 bytes;
    // a plain subtraction would then wrap.
    uint32_t left = s->length > s->position ? s->length - s->position : 0;
    if (count > left) count = left;
    if (count) std::memcpy(buffer, s->data + s->position, count);
    s->position += count;
    return static_cast<int32_t>(count);
}

/*
==================
mem_stream_write
==================
*/
int32_t mem_stream_write(MemStream* s, const void* buffer, uint32_t count)
{
    // Summed in 64 bits, so a large count cannot wrap round and pass the capacity checks.
    uint64_t end = uint64_t(s->position) + count;
    // Only what passes the capacity grows the buffer: a write over data already held never moves
    // it, so addresses given out for that data stay valid.
    if ((s->flags & MEM_STREAM_GROWABLE) && !grow_(s, end)) {
        set_code_(kNoMemory);
        return kNoMemory;
    }
    // The limit is the capacity, not the length, and a write that does not fit is refused whole,
    // leaving the position where it was.
    if (end > s->capacity) {
        set_code_(kWriteFailed);
        return kWriteFailed;
    }
    if (count) std::memcpy(s->data + s->position, buffer, count);
    s->position = static_cast<uint32_t>(end);
    if (s->position > s->length) s->length = s->position;
    return static_cast<int32_t>(count);
}

/*
==================
mem_stream_seek
==================
*/
int32_t mem_stream_seek(MemStream* s, int32_t offset, int whence)
{
    // Seeking to the position already held returns before the range checks.
    if (whence == 0 && static_cast<uint32_t>(offset) == s->position && offset >= 0)
        return offset;
    // From the end, the offset is subtracted: with length 100, an offset of 10 gives 90.
    int64_t target = whence == 1 ? int64_t(s->position) + offset
                   : whence == 2 ? int64_t(s->length) - offset
                                 : int64_t(offset);
    if (target < kFirstPosition || target > 0x7FFFFFFF) return -1;
    // A growable stream is extended to the target. A fixed one, or one that fails to grow, stops
    // at its length and returns that: seeking to 150 in a fixed stream of 100 gives 100, so
    // callers must compare the result.
    if (target > s->length) {
        if ((s->flags & MEM_STREAM_GROWABLE) && grow_(s, static_cast<uint64_t>(target)))
            s->length = static_cast<uint32_t>(target);
        else
            target = s->length;
    }
    s->position = static_cast<uint32_t>(target);
    return static_cast<int32_t>(target);
}

int32_t mem_stream_tell(MemStream* s)
{
    return static_cast<int32_t>(s->position);
}

int32_t mem_stream_set_size(MemStream* s, uint32_t size)
{
    if (!(s->flags & MEM_STREAM_GROWABLE)) return 0;
    if (size < kFirstPosition) size = kFirstPosition;
    if (size > s->capacity) {
        if (!grow_(s, size)) return kNoMemory;
    } else {
        // Shrinking cuts the capacity to the exact size and may move the data, so addresses given
        // out before no longer hold.
        void* data = rx_alloc_hooks()->realloc(s->data, size);
        if (!data) return kNoMemory;
        s->data = static_cast<uint8_t*>(data);
        s->capacity = size;
    }
    s->length = size;
    if (s->position > size) s->position = size;
    return 0;
}

uint8_t* mem_stream_address(MemStream* s, uint32_t offset)
{
    return s->data + offset;
}

uint8_t* mem_stream_seek_address(MemStream* s, uint32_t position)
{
    if (position > 0x7FFFFFFF || mem_stream_seek(s, static_cast<int32_t>(position), 0) < 0) return nullptr;
    return s->data + s->position;
}

int32_t mem_stream_offset(MemStream* s, const void* address)
{
    auto a = reinterpret_cast<uintptr_t>(address), base = reinterpret_cast<uintptr_t>(s->data);
    if (a < base || a >= base + s->length) return -1;
    return static_cast<int32_t>(a - base);
}

int32_t mem_stream_offset_grow(MemStream* s, const void* address)
{
    auto a = reinterpret_cast<uintptr_t>(address), base = reinterpret_cast<uintptr_t>(s->data);
    if (a < base) return -1;
    // With length 16, an address 20 bytes past the base extends the length to 21 and returns 20.
    // The offset is taken before growing, because the base may change.
    uint64_t offset = a - base;
    if (offset >= s->length) {
        if (!(s->flags & MEM_STREAM_GROWABLE) || !grow_(s, offset + 1)) return -1;
        s->length = static_cast<uint32_t>(offset + 1);
    }
    return static_cast<int32_t>(offset);
}

/*
==================
addr_table_create
==================
*/
AddressTable* addr_table_create(void)
{
    // Rounds the request up to a power of two, from 1 to 0x100000: 1000 gives 1024 and 0 gives 1.
    uint32_t count = 1;
    while (count < addr_table_next_size && count < 0x100000) count <<= 1;
    const RxAllocHooks* hooks = rx_alloc_hooks();
    auto* t = static_cast<AddressTable*>(hooks->alloc_zeroed(1, sizeof(AddressTable)));
    if (t) t->buckets = static_cast<AddrNode**>(hooks->alloc_zeroed(count, sizeof(AddrNode*)));
    if (!t || !t->buckets) {
        if (t) hooks->free(t);
        set_code_(kNoMemory);
        return nullptr;
    }
    t->count = count;
    return t;
}

int addr_table_add(AddressTable* t, uint32_t key, uint32_t data)
{
    if (addr_table_find(t, key)) return 0;
    auto* node = static_cast<AddrNode*>(rx_alloc_hooks()->alloc(sizeof(AddrNode)));
    if (!node) {
        // A node that cannot be made is a failure, not an insertion.
        set_code_(kNoMemory);
        return kNoMemory;
    }
    AddrNode*& head = t->buckets[bucket_(t, key)];
    *node = {head, key, data};
    head = node;
    return 1;
}

int addr_table_remove(AddressTable* t, uint32_t key)
{
    // link addresses the pointer that leads to the current node, so unlinking the first node needs
    // no special case.
    for (AddrNode** link = &t->buckets[bucket_(t, key)]; *link; link = &(*link)->next)
        if ((*link)->key == key) {
            AddrNode* node = *link;
            *link = node->next;
            rx_alloc_hooks()->free(node);
            return 1;
        }
    return 0;
}

AddrNode* addr_table_find(const AddressTable* t, uint32_t key)
{
    for (AddrNode* n = t->buckets[bucket_(t, key)]; n; n = n->next)
        if (n->key == key) return n;
    return nullptr;
}

void addr_table_destroy(AddressTable* t)
{
    // Reset before the null test, so even destroying a null table restores the default size for
    // the next one.
    addr_table_next_size = 1024;
    if (!t) return;
    const RxAllocHooks* hooks = rx_alloc_hooks();
    for (uint32_t i = 0; i < t->count; ++i)
        for (AddrNode* n = t->buckets[i]; n;) {
            AddrNode* next = n->next;
            hooks->free(n);
            n = next;
        }
    hooks->free(t->buckets);
    hooks->free(t);
}

}  // extern "C"
