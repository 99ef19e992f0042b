#include "vyn/runtime/script_heap.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "vyn/arena/script_arena.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/support/rx_pool.h"

std::uint32_t vyn_heap_stamp = 1;

namespace vyn {

HeapState vyn_heap_state;

// The machine's short str_printf (string_words.S) cuts blocks by these.
static_assert(offsetof(HeapState, free_heads) == HS_FREE_HEADS && offsetof(HeapState, cut_next) == HS_CUT_NEXT &&
              offsetof(HeapState, cut_end) == HS_CUT_END && offsetof(HeapState, pools) == HS_POOLS &&
              offsetof(HeapState, pool_count) == HS_POOL_COUNT &&
              offsetof(HeapState, stats) + offsetof(HeapStats, in_use) == HS_IN_USE &&
              offsetof(HeapState, stats) + offsetof(HeapStats, peak) == HS_PEAK &&
              offsetof(HeapState, stats) + offsetof(HeapStats, high) == HS_HIGH);
static_assert(offsetof(PoolRecord, tracked) == PR_TRACKED && offsetof(PoolRecord, plain) == PR_PLAIN &&
              offsetof(PoolRecord, kind) == PR_KIND && offsetof(PoolRecord, tracked_count) == PR_TRACKED_COUNT &&
              offsetof(PoolRecord, plain_count) == PR_PLAIN_COUNT && sizeof(PoolRecord) == PR_SIZE &&
              HEAP_DEAD == PR_KIND_FREE && BLOCK_LIVE == BLOCK_LIVE_MARKER);

namespace {

constexpr std::uint32_t kPage = 0x1000;

HeapState& g = vyn_heap_state;

BlockHeader* header_(std::uint32_t block) { return reinterpret_cast<BlockHeader*>(block); }
std::uint32_t* words_(std::uint32_t payload) { return reinterpret_cast<std::uint32_t*>(payload); }

bool is_free_(const BlockHeader* h)
{
    return h->cls == BLOCK_FREE_CLASS || h->pool == HEAP_NO_POOL || h->marker == BLOCK_FREE;
}

// Marks a block free and pushes it on its class's free list.
void push_free_(std::uint32_t block, int cls)
{
    BlockHeader* h = header_(block);
    ++vyn_heap_stamp;
    h->marker = BLOCK_FREE;
    h->cls = BLOCK_FREE_CLASS;
    h->pool = HEAP_NO_POOL;
    h->link = g.free_heads[cls];
    g.free_heads[cls] = block;
    if (g.classes[cls].payload >= 8) {
        words_(block + 8)[0] = HEAP_DEAD;
        words_(block + 8)[1] = HEAP_DEAD;
    }
}

void init_()
{
    if (g.ready) return;
    for (int k = 0; k < HEAP_CLASSES; ++k) {
        std::uint32_t s = 8u << k;
        HeapClass& c = g.classes[k];
        if (s < kPage) {
            c = {s, s - 8, kPage, kPage / s};
        } else {
            c = {s + kPage, s + kPage - 8, s + kPage, 1};
        }
    }
    if (!script_arena().region()) page_alloc_init(0);
    g.ready = true;
}

// A page-aligned chunk from the arena. A new arena region starts 4 bytes past a page (its link
// word), so a misaligned answer is handed back and asked for again behind a pad.
std::uint32_t chunk_(std::uint32_t size)
{
    // The arena counts in signed 32-bit steps: a larger chunk (the largest class's) would give
    // back instead, handing out memory in use.
    if (size > 0x7FFFFFFFu - kPage) return 0;
    for (int tries = 0; tries < 3; ++tries) {
        std::uintptr_t a = page_alloc(static_cast<std::int32_t>(size));
        if (a == ScriptArena::failed) return 0;
        if (a % kPage == 0) return static_cast<std::uint32_t>(a);
        page_alloc(-static_cast<std::int32_t>(size));
        if (page_alloc(static_cast<std::int32_t>(kPage - a % kPage)) == ScriptArena::failed) return 0;
    }
    return 0;
}

// A new chunk for the class to cut its blocks from, its first block handed out next. Blocks are
// cut from a chunk in address order, so only that first one may lower the lowest payload.
[[gnu::noinline]] bool refill_(int cls)
{
    const HeapClass& c = g.classes[cls];
    std::uint32_t chunk = chunk_(c.chunk);
    if (!chunk) return false;
    g.cut_next[cls] = chunk;
    g.cut_end[cls] = chunk + c.per_chunk * c.block;
    if (chunk + 7 < g.stats.low - 1) g.stats.low = chunk + 8;   // and when there is none yet (0)
    return true;
}

std::uint32_t& list_head_(PoolRecord& p, std::uint32_t block, bool tracked)
{
    return tracked ? p.tracked[(block >> 6) & 7] : p.plain[(block >> 5) & 15];
}

// Unlinks a block from the pool's list; false when it is not there.
bool unlink_(PoolRecord& p, std::uint32_t block, bool tracked)
{
    std::uint32_t* at = &list_head_(p, block, tracked);
    while (*at && *at != block) at = &header_(*at)->link;
    if (!*at) return false;
    *at = header_(block)->link;
    header_(block)->link = 0;
    if (tracked) --p.tracked_count; else --p.plain_count;
    return true;
}

void link_(PoolRecord& p, std::uint32_t block, bool tracked)
{
    std::uint32_t& head = list_head_(p, block, tracked);
    header_(block)->link = head;
    head = block;
    if (tracked) ++p.tracked_count; else ++p.plain_count;
}

// Blocks lie in the arena's committed pages; between the lowest and the highest block handed
// out there may be other memory (a large block's region lies far from the first one). The walk
// of the regions, for a block outside the span last found.
[[gnu::noinline]] bool committed_walk_(std::uint32_t block)
{
    const ScriptArena& arena = script_arena();
    for (int i = arena.region_count(); i-- > 0;) {
        ScriptArena::Extent e = arena.region_at(i);
        if (block < e.base || e.committed < 8 || block - e.base > e.committed - 8) continue;
        // Kept as the headers that lie wholly inside: [base, base + committed - 7).
        g.known_low = e.base;
        g.known_high = e.base + e.committed - 7;
        return true;
    }
    return false;
}

inline bool in_range_(std::uint32_t payload)
{
    if ((payload & 0x80000003u) != 0 || payload < g.stats.low || payload >= g.stats.high) return false;
    std::uint32_t block = payload - 8;
    return (block >= g.known_low && block < g.known_high) || committed_walk_(block);
}

// The header of a payload that belongs to the pool and is live, or none.
BlockHeader* live_header_(int pool, std::uint32_t payload)
{
    if (!g.ready || !in_range_(payload)) return nullptr;
    BlockHeader* h = header_(payload - 8);
    if (h->marker != BLOCK_LIVE || h->cls >= HEAP_CLASSES || h->pool != pool) return nullptr;
    return h;
}

void free_unchecked_(std::uint32_t block, int cls)
{
    g.stats.in_use -= g.classes[cls].block;
    push_free_(block, cls);
}

// The smallest class whose payload holds size bytes, -1 above the largest (the table is set up).
inline int class_for_(std::uint32_t size)
{
    // Sizes 2041..2047 give class 9, the first page-sized one.
    if (size < HEAP_SMALL_SIZE) return heap_small_class(size);
    for (int k = size >= 8184 ? 9 : 0; k < HEAP_CLASSES; ++k)
        if (g.classes[k].payload >= size) return k;
    return -1;
}

}  // namespace

/*
================
heap_class_for
================
*/
int heap_class_for(std::uint32_t size)
{
    init_();
    return class_for_(size);
}

const HeapClass& heap_class(int cls)
{
    init_();
    return g.classes[cls];
}

const HeapStats& heap_stats() { return g.stats; }

BlockHeader* block_header(std::uint32_t payload) { return header_(payload - 8); }

bool pool_in_use(int pool)
{
    if (pool == 0) return true;
    return pool > 0 && pool < g.pool_count && g.pools[pool].kind != HEAP_DEAD;
}

PoolRecord* pool_record(int pool)
{
    return pool >= 0 && pool < g.pool_count ? &g.pools[pool] : nullptr;
}

namespace {

// The allocation itself, inlined where the pool and tracking are known (pool 0 below).
[[gnu::always_inline]] inline std::uint32_t alloc_(int pool, std::uint32_t size, bool tracked)
{
    if (!g.ready) init_();
    int cls = class_for_(size);
    if (cls < 0) return 0;
    PoolRecord* record = nullptr;
    if (pool != 0) {
        if (!pool_in_use(pool)) return 0;
        record = &g.pools[pool];
    }
    // The head of the class's free list, else the next block cut from its chunk; 0 without memory
    // or when the free list is damaged (never followed further). A block of the free list was
    // handed out before (or is the tail of one that was), so it lies above the lowest payload;
    // only the first block of a new chunk may lower it (refill_).
    std::uint32_t block = g.free_heads[cls];
    if (block) {
        if (!is_free_(header_(block))) return 0;
        g.free_heads[cls] = header_(block)->link;
    } else {
        if (g.cut_next[cls] == g.cut_end[cls] && !refill_(cls)) return 0;
        block = g.cut_next[cls];
        g.cut_next[cls] += g.classes[cls].block;
    }
    BlockHeader* h = header_(block);
    h->marker = BLOCK_LIVE;
    h->cls = static_cast<std::uint8_t>(cls);
    h->pool = static_cast<std::uint16_t>(pool);
    if (record) link_(*record, block, tracked);
    else h->link = 0;
    return heap_block_counted_(block, g.classes[cls].block, size);
}

}  // namespace

/*
================
pool_alloc
================
*/
std::uint32_t pool_alloc(int pool, std::uint32_t size, bool tracked) { return alloc_(pool, size, tracked); }
namespace {

template <bool tracked>
[[gnu::noinline]] std::uint32_t alloc_listed_(int pool, std::uint32_t size) { return alloc_(pool, size, tracked); }

// A small block cut from its class's chunk for a pool in use above 0, the class's free list
// empty: the way a loop's new objects (and names) mostly take, with few registers; anything else
// is alloc_listed_'s.
template <bool tracked>
[[gnu::always_inline]] inline std::uint32_t alloc_short_(int pool, std::uint32_t size)
{
    if (size < HEAP_SMALL_SIZE && pool > 0 && pool < g.pool_count) {
        int           cls = heap_small_class(size);
        std::uint32_t block = g.cut_next[cls];
        if (!g.free_heads[cls] && block != g.cut_end[cls] && g.pools[pool].kind != HEAP_DEAD) {
            g.cut_next[cls] = block + (8u << cls);   // the block of a class below a page
            return heap_block_listed_<tracked>(block, cls, pool, g.pools[pool], size);
        }
    }
    return alloc_listed_<tracked>(pool, size);
}

}  // namespace

std::uint32_t pool_alloc_tracked(int pool, std::uint32_t size) { return alloc_short_<true>(pool, size); }
std::uint32_t pool_alloc_plain(int pool, std::uint32_t size) { return alloc_short_<false>(pool, size); }

/*
================
pool_free
================
*/
std::uint32_t pool_free(int pool, std::uint32_t payload, bool tracked)
{
    BlockHeader* h = live_header_(pool, payload);
    if (!h) return payload - 8;
    std::uint32_t block = payload - 8;
    if (pool > 0 && !unlink_(g.pools[pool], block, tracked)) return block;
    int cls = h->cls;
    free_unchecked_(block, cls);
    return g.classes[cls].block;
}

/*
================
pool_realloc
================
*/
std::uint32_t pool_realloc(int pool, std::uint32_t payload, std::uint32_t size, bool tracked)
{
    if (!payload) return pool_alloc(pool, size, tracked);
    if (size == 0) {
        pool_free(pool, payload, tracked);
        return 0;
    }
    BlockHeader* h = live_header_(pool, payload);
    if (!h) return 0;
    int cls = h->cls;
    if (g.classes[cls].payload >= size && (cls == 0 || g.classes[cls - 1].payload < size)) return payload;
    std::uint32_t moved = pool_alloc(pool, size, tracked);
    if (!moved) return 0;
    std::uint32_t keep = std::min(g.classes[cls].payload, block_payload_size(moved));
    std::memcpy(reinterpret_cast<void*>(moved), reinterpret_cast<void*>(payload), keep);
    pool_free(pool, payload, tracked);
    return moved;
}

/*
================
pool_shrink

The tail goes back as free blocks of the largest classes that fit, so it is never lost even when
it is not a chunk of its own.
================
*/
std::uint32_t pool_shrink(int pool, std::uint32_t payload, std::uint32_t size)
{
    BlockHeader* h = live_header_(pool, payload);
    if (!h) return 0;
    int old_cls = h->cls;
    int cls = heap_class_for(size);
    if (cls < 0 || cls >= old_cls) return g.classes[old_cls].payload;
    h->cls = static_cast<std::uint8_t>(cls);
    std::uint32_t tail = payload - 8 + g.classes[cls].block;
    std::uint32_t left = g.classes[old_cls].block - g.classes[cls].block;
    g.stats.in_use -= left;
    while (left >= 8) {
        int k = HEAP_CLASSES - 1;
        while (g.classes[k].block > left) --k;
        push_free_(tail, k);
        tail += g.classes[k].block;
        left -= g.classes[k].block;
    }
    return g.classes[cls].payload;
}

/*
================
pool_new
================
*/
int pool_new(std::uint32_t kind)
{
    init_();
    int slot = 1;
    while (slot < g.pool_count && g.pools[slot].kind != HEAP_DEAD) ++slot;
    if (slot >= g.pool_count) {
        int count = std::max(g.pool_count + 1, 2);
        std::uint32_t bytes = static_cast<std::uint32_t>(count * sizeof(PoolRecord));
        std::uint32_t grown = pool_realloc(0, reinterpret_cast<std::uint32_t>(g.pools), bytes, false);
        if (!grown) return -2;
        g.pools = reinterpret_cast<PoolRecord*>(grown);
        if (g.pool_count == 0) {
            std::memset(&g.pools[0], 0, sizeof(PoolRecord));
            g.pools[0].kind = POOL_GLOBAL;
        }
        slot = count - 1;
        g.pool_count = count;
    }
    PoolRecord& p = g.pools[slot];
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    return slot;
}

/*
================
pool_move
================
*/
void pool_move(int target, int source, std::uint32_t payload, bool tracked)
{
    if (source == target || !pool_in_use(source) || !pool_in_use(target)) return;
    BlockHeader* h = live_header_(source, payload);
    if (!h) return;
    if (source > 0 && !unlink_(g.pools[source], payload - 8, tracked)) return;
    pool_adopt(target, payload, tracked);
}

std::uint32_t pool_take_list(int pool, bool tracked)
{
    if (pool <= 0 || pool >= g.pool_count) return 0;
    PoolRecord& p = g.pools[pool];
    std::uint32_t chain = 0;
    std::uint32_t* heads = tracked ? p.tracked : p.plain;
    int lists = tracked ? 8 : 16;
    for (int i = 0; i < lists; ++i) {
        for (std::uint32_t b = heads[i]; b;) {
            std::uint32_t next = header_(b)->link;
            header_(b)->link = chain;
            chain = b;
            b = next;
        }
        heads[i] = 0;
    }
    (tracked ? p.tracked_count : p.plain_count) = 0;
    return chain;
}

void pool_forget(int pool)
{
    if (pool <= 0 || pool >= g.pool_count) return;
    std::memset(&g.pools[pool], 0, sizeof(PoolRecord));
    g.pools[pool].kind = HEAP_DEAD;
    ++vyn_heap_stamp;
}

void pool_adopt(int target, std::uint32_t payload, bool tracked)
{
    BlockHeader* h = header_(payload - 8);
    ++vyn_heap_stamp;
    if (target > 0) link_(g.pools[target], payload - 8, tracked);
    else h->link = 0;
    h->pool = static_cast<std::uint16_t>(target);
    if (tracked) {
        std::uint32_t kind = target > 0 ? g.pools[target].kind : POOL_GLOBAL;
        std::uint32_t bits = kind == POOL_FUNCTION ? 1u : kind == POOL_TASK ? 2u : 0u;
        std::uint32_t& type = words_(payload)[1];
        type = (type & ~0x80000003u) | bits;
    }
}

/*
================
mem_*: pool 0, failures raise the no-memory error
================
*/
void* mem_alloc_chk(std::size_t size)
{
    std::uint32_t p = size <= 0xFFFFFFF0u ? alloc_(0, static_cast<std::uint32_t>(size), false) : 0;
    if (!p) vyn_no_memory();
    return reinterpret_cast<void*>(p);
}

void* mem_realloc(void* payload, std::size_t size)
{
    std::uint32_t p = pool_realloc(0, reinterpret_cast<std::uint32_t>(payload), static_cast<std::uint32_t>(size), false);
    if (!p && size) vyn_no_memory();
    return reinterpret_cast<void*>(p);
}

char* mem_strdup(const char* text)
{
    std::size_t n = std::strlen(text) + 1;
    return static_cast<char*>(std::memcpy(mem_alloc_chk(n), text, n));
}

int mem_free(void* payload)
{
    std::uint32_t p = reinterpret_cast<std::uint32_t>(payload);
    if (!mem_valid(p)) return 0;
    return static_cast<int>(pool_free(0, p, false));
}

std::uint32_t mem_valid(std::uint32_t address)
{
    return g.ready && in_range_(address) ? address : 0;
}

std::uint32_t obj_pool_id(std::uint32_t payload)
{
    if (!mem_valid(payload)) return HEAP_NO_POOL;
    const BlockHeader* h = header_(payload - 8);
    if (h->marker != BLOCK_LIVE || h->cls >= HEAP_CLASSES || !pool_in_use(h->pool)) return HEAP_NO_POOL;
    return h->pool;
}

std::uint32_t block_payload_size(std::uint32_t payload)
{
    return heap_class(header_(payload - 8)->cls % HEAP_CLASSES).payload;
}

std::uint32_t block_size(std::uint32_t payload)
{
    return heap_class(header_(payload - 8)->cls % HEAP_CLASSES).block;
}

/*
================
heap_start / heap_stop
================
*/
namespace {

void* hook_alloc_(std::size_t size) { return mem_alloc_chk(size); }
void* hook_zeroed_(std::size_t count, std::size_t size) { return mem_alloc_zero(count * size); }
void* hook_flags_(std::size_t size, std::uint32_t flags)
{
    return flags & RX_ALLOC_ZERO ? mem_alloc_zero(size) : mem_alloc_chk(size);
}

// The support library's table with its block entries routed to this heap; its own numbered
// pools stay where they are.
const RxAllocHooks kHeapHooks = [] {
    RxAllocHooks h = rx_default_alloc_hooks;
    h.alloc = hook_alloc_;
    h.alloc_zeroed = hook_zeroed_;
    h.realloc = mem_realloc;
    h.free = mem_free;
    h.alloc_text = hook_alloc_;
    h.alloc_record = hook_alloc_;
    h.alloc_other = hook_alloc_;
    h.alloc_flags = hook_flags_;
    return h;
}();

}  // namespace

int vyn_global_area = 0;

void heap_start()
{
    init_();
    if (!vyn_global_area) {
        int pool = pool_new(POOL_GLOBAL);
        if (pool < 0) vyn_no_memory();
        vyn_global_area = pool;
    }
    if (!g.hooks_set) {
        g.old_hooks = rx_set_alloc_hooks(&kHeapHooks);
        g.hooks_set = true;
    }
}

std::uint32_t heap_generation_count_ = 0;

void heap_stop()
{
    if (g.hooks_set) rx_set_alloc_hooks(g.old_hooks);
    page_alloc_release();
    g = HeapState{};
    vyn_global_area = 0;
    ++heap_generation_count_;
    ++vyn_heap_stamp;
}

int  names_pool() { return g.names_pool; }
void set_names_pool(int pool)
{
    g.names_pool = pool;
    ++vyn_heap_stamp;
}

void global_area_forget() { vyn_global_area = 0; }

}  // namespace vyn
