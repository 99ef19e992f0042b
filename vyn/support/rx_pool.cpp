#include "vyn/support/rx_pool.h"

#include "vyn/support/rx_context.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>

namespace {

// Every block, of pool 0 too, is preceded by this header, so that freeing, resizing and measuring
// judge a block by the pool it was allocated in, whatever pool is current. Blocks of pools 1 and up
// are linked into their pool's list (head in the pool table); pool 0 blocks are not linked.
// magic is kLive while the block is allocated and 0 once it is freed.
struct BlockHeader_ {
    BlockHeader_* prev;
    BlockHeader_* next;
    int32_t       pool;
    uint32_t      magic;
};
static_assert(sizeof(BlockHeader_) == 16, "blocks keep the heap's 16-byte alignment");

constexpr uint32_t  kLive = 0x52584C42;
constexpr uintptr_t kFreeSlot = ~uintptr_t(0);   // a table entry whose number may be reused

// Pool table: entry n is kFreeSlot, 0 (empty pool) or the first block of pool n. Entry 0 stays 0.
std::mutex g_lock;               // guards the table, the pool lists and the address range
uintptr_t* g_table = nullptr;
int        g_slots = 0;
uintptr_t  g_low = ~uintptr_t(0);
uintptr_t  g_high = 0;

thread_local int                 t_current = 0;
thread_local const RxAllocHooks* t_hooks = nullptr;

BlockHeader_* header_of_(const void* block)
{
    auto* h = const_cast<BlockHeader_*>(static_cast<const BlockHeader_*>(block) - 1);
    return h->magic == kLive ? h : nullptr;
}

bool ensure_table_()
{
    if (g_slots > 0) return true;
    g_table = static_cast<uintptr_t*>(std::malloc(sizeof(uintptr_t)));
    if (!g_table) return false;
    g_table[0] = 0;
    g_slots = 1;
    return true;
}

bool pool_open_(int pool)
{
    return pool == 0 || (pool > 0 && pool < g_slots && g_table[pool] != kFreeSlot);
}

void link_(BlockHeader_* h)
{
    h->prev = nullptr;
    h->next = nullptr;
    if (h->pool <= 0) return;
    auto* head = reinterpret_cast<BlockHeader_*>(g_table[h->pool]);
    h->next = head;
    if (head) head->prev = h;
    g_table[h->pool] = reinterpret_cast<uintptr_t>(h);
}

void unlink_(BlockHeader_* h)
{
    if (h->pool <= 0) return;
    if (h->prev) h->prev->next = h->next;
    else g_table[h->pool] = reinterpret_cast<uintptr_t>(h->next);
    if (h->next) h->next->prev = h->prev;
    h->prev = h->next = nullptr;
}

void note_range_(const BlockHeader_* h, size_t size)
{
    auto start = reinterpret_cast<uintptr_t>(h + 1);
    if (start < g_low) g_low = start;
    if (start + size > g_high) g_high = start + size;
}

int resolve_(int pool)
{
    return pool == -1 ? t_current : pool;
}

intptr_t reserved_zero_() { return 0; }
void     reserved_nothing_() {}

}  // namespace

extern "C" {

const RxAllocHooks rx_default_alloc_hooks = {
    reserved_zero_, rx_alloc,          rx_alloc_zeroed,    rx_realloc,    rx_free,
    rx_alloc,       rx_alloc,          rx_alloc,           rx_alloc_flags, reserved_nothing_,
    reserved_nothing_, reserved_zero_, rx_pool_create,     rx_pool_select, rx_pool_free,
    rx_pool_alloc,  rx_pool_realloc,   rx_pool_free_block, rx_pool_move,  rx_pool_msize,
    rx_pool_shutdown, rx_hook_alloc,   rx_hook_free,
};

const RxAllocHooks* rx_alloc_hooks(void)
{
    return t_hooks ? t_hooks : &rx_default_alloc_hooks;
}

const RxAllocHooks* rx_set_alloc_hooks(const RxAllocHooks* hooks)
{
    const RxAllocHooks* old = t_hooks;
    t_hooks = hooks;
    return old;
}

void* rx_hook_alloc(size_t size)
{
    return rx_alloc_hooks()->alloc(size);
}

int rx_hook_free(void* block)
{
    return rx_alloc_hooks()->free(block);
}

/*
==================
rx_pool_create
==================
*/
int rx_pool_create(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!ensure_table_()) return RX_ERR_MEMORY;
    for (int n = 1; n < g_slots; ++n)
        if (g_table[n] == kFreeSlot) {
            g_table[n] = 0;
            return n;
        }
    auto* grown = static_cast<uintptr_t*>(std::realloc(g_table, sizeof(uintptr_t) * (g_slots + 1)));
    if (!grown) return RX_ERR_MEMORY;
    g_table = grown;
    g_table[g_slots] = 0;
    return g_slots++;
}

/*
==================
rx_pool_select

Any number is taken; while the current number names no open pool, allocations without a pool
number give null.
==================
*/
int rx_pool_select(int pool)
{
    std::lock_guard<std::mutex> guard(g_lock);
    int old = t_current;
    ensure_table_();
    if (pool != -1) t_current = pool;
    return old;
}

/*
==================
rx_pool_free
==================
*/
int rx_pool_free(int pool)
{
    pool = resolve_(pool);
    BlockHeader_* list;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (pool == 0) return 0;   // pool 0's entry: its plain blocks are never linked
        if (pool < 1 || pool >= g_slots) return -1;
        if (g_table[pool] == kFreeSlot || g_table[pool] == 0) return static_cast<int>(g_table[pool]);
        list = reinterpret_cast<BlockHeader_*>(g_table[pool]);
        g_table[pool] = kFreeSlot;
    }
    while (list) {
        BlockHeader_* next = list->next;
        list->magic = 0;
        std::free(list);
        list = next;
    }
    if (t_current == pool) t_current = 0;
    return 0;
}

void* rx_pool_alloc(int pool, size_t size)
{
    pool = resolve_(pool);
    if (size > SIZE_MAX - sizeof(BlockHeader_)) return nullptr;
    auto* h = static_cast<BlockHeader_*>(std::malloc(sizeof(BlockHeader_) + size));
    if (!h) return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!ensure_table_() || !pool_open_(pool)) {
        std::free(h);
        return nullptr;
    }
    h->pool = pool;
    h->magic = kLive;
    link_(h);
    note_range_(h, size);
    return h + 1;
}

/*
==================
rx_pool_realloc

A block stays in the pool it was allocated in; the pool argument only places a new block.
==================
*/
void* rx_pool_realloc(int pool, void* block, size_t size)
{
    if (!block) return rx_pool_alloc(pool, size);
    if (size > SIZE_MAX - sizeof(BlockHeader_)) return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    BlockHeader_* h = header_of_(block);
    if (!h) return nullptr;
    unlink_(h);
    auto* moved = static_cast<BlockHeader_*>(std::realloc(h, sizeof(BlockHeader_) + size));
    if (moved) h = moved;
    if (h->pool > 0 && !pool_open_(h->pool)) h->pool = 0;
    link_(h);
    if (!moved) return nullptr;
    note_range_(h, size);
    return h + 1;
}

/*
==================
rx_pool_free_block

A block is freed from its own pool; naming another pool (1 or more), or having one current for
-1, frees nothing, since the block is not in that pool's list.
==================
*/
void rx_pool_free_block(int pool, void* block)
{
    if (!block) return;
    pool = resolve_(pool);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        BlockHeader_* h = header_of_(block);
        if (!h || (pool > 0 && h->pool != pool)) return;
        unlink_(h);
        h->magic = 0;
        block = h;
    }
    std::free(block);
}

void* rx_pool_move(int to, int from, void* block)
{
    to = resolve_(to);
    from = resolve_(from);
    if (!block) return block;
    std::lock_guard<std::mutex> guard(g_lock);
    if (from == 0 || from == to || !pool_open_(from) || g_table[from] == 0 || !pool_open_(to))
        return block;
    BlockHeader_* h = header_of_(block);
    if (!h || h->pool != from) return block;
    unlink_(h);
    h->pool = to;
    link_(h);
    return block;
}

size_t rx_pool_msize(void* block)
{
    if (!block) return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    BlockHeader_* h = header_of_(block);
    return h ? malloc_usable_size(h) - sizeof(BlockHeader_) : 0;
}

int rx_pool_of(const void* block)
{
    if (!block) return -1;
    std::lock_guard<std::mutex> guard(g_lock);
    BlockHeader_* h = header_of_(block);
    return h ? h->pool : -1;
}

/*
==================
rx_pool_shutdown

Blocks still in pools are not freed; they become plain blocks so that a later free of one is
still sound.
==================
*/
void rx_pool_shutdown(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (int n = 1; n < g_slots; ++n) {
        if (g_table[n] == kFreeSlot) continue;
        for (auto* h = reinterpret_cast<BlockHeader_*>(g_table[n]); h;) {
            BlockHeader_* next = h->next;
            h->pool = 0;
            h->prev = h->next = nullptr;
            h = next;
        }
    }
    std::free(g_table);
    g_table = nullptr;
    g_slots = 0;
    t_current = 0;
}

void* rx_alloc(size_t size)
{
    return rx_pool_alloc(-1, size);
}

void* rx_alloc_zeroed(size_t count, size_t size)
{
    if (size && count > SIZE_MAX / size) return nullptr;
    void* block = rx_pool_alloc(-1, count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}

void* rx_alloc_flags(size_t size, uint32_t flags)
{
    void* block = rx_pool_alloc(-1, size);
    if (block && (flags & RX_ALLOC_ZERO)) std::memset(block, 0, size);
    return block;
}

void* rx_realloc(void* block, size_t size)
{
    return rx_pool_realloc(-1, block, size);
}

int rx_free(void* block)
{
    rx_pool_free_block(-1, block);
    return 0;
}

void* rx_realloc_checked(void* block, size_t size)
{
    void* grown = rx_alloc_hooks()->realloc(block, size ? size : 1);
    if (!grown && rx_raise(RX_ERR_MEMORY) == RX_ANSWER_DEBUG) rx_debug_break();
    return grown;
}

uintptr_t rx_heap_low(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_low;
}

uintptr_t rx_heap_high(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_high;
}

}  // extern "C"
