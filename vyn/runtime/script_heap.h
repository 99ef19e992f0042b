// Script heap: size-classed blocks cut from arena chunks, grouped into pools.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vyn/runtime/register_args.h"

struct RxAllocHooks;

namespace vyn {

constexpr int           HEAP_CLASSES    = 29;
constexpr std::uint32_t HEAP_DEAD       = 0xDEADBEAF;   // free payload words; free pool slot kind
constexpr std::uint16_t HEAP_NO_POOL    = 0xFFFF;
constexpr std::uint8_t  BLOCK_LIVE      = 0xEF;
constexpr std::uint8_t  BLOCK_FREE      = 0xDD;
constexpr std::uint8_t  BLOCK_FREE_CLASS = 29;

enum PoolKind : std::uint32_t { POOL_GLOBAL = 0, POOL_FUNCTION = 1, POOL_TASK = 2 };

// In front of every payload. A live block: marker 0xEF, class 0..28, its pool; link chains it on
// its pool's tracking list (meaningless in pool 0). A free block: marker 0xDD, class 29, pool
// 0xFFFF, link chains it on its class's free list, and its first two payload words (as far as
// the payload has room) hold 0xDEADBEAF.
struct BlockHeader {
    std::uint32_t link;
    std::uint8_t  marker;
    std::uint8_t  cls;
    std::uint16_t pool;
};
static_assert(sizeof(BlockHeader) == 8);

// One size class: blocks of `block` bytes (payload block - 8) cut `per_chunk` at a time from
// chunks of `chunk` bytes.
struct HeapClass {
    std::uint32_t block;
    std::uint32_t payload;
    std::uint32_t chunk;
    std::uint32_t per_chunk;
};

// A pool record. Tracked blocks (script objects) hang on 8 lists hashed by (block >> 6) & 7,
// plain blocks on 16 lists hashed by (block >> 5) & 15, both by block (header) address. kind is
// a PoolKind, or HEAP_DEAD while the slot is free. Slot 0 is the untracked pool, always in use.
struct PoolRecord {
    std::uint32_t tracked[8];
    std::uint32_t plain[16];
    std::uint32_t kind;
    std::uint32_t tracked_count;
    std::uint32_t plain_count;
};

struct HeapStats {
    std::uint32_t in_use;   // sum of live block sizes
    std::uint32_t peak;
    std::uint32_t low;      // lowest payload address handed out
    std::uint32_t high;     // highest payload end handed out
};

// Blocks and pools (payload addresses; 0 = none). Releasing and finalising a pool's objects is in
// object_areas.h.
VYN_REGISTER_ARGS std::uint32_t pool_alloc(int pool, std::uint32_t size, bool tracked);
VYN_REGISTER_ARGS std::uint32_t pool_alloc_tracked(int pool, std::uint32_t size);   // pool_alloc of a script object's block
VYN_REGISTER_ARGS std::uint32_t pool_alloc_plain(int pool, std::uint32_t size);     // pool_alloc of an untracked block
std::uint32_t pool_free(int pool, std::uint32_t payload, bool tracked);       // block size, or the block address when refused
std::uint32_t pool_realloc(int pool, std::uint32_t payload, std::uint32_t size, bool tracked);
std::uint32_t pool_shrink(int pool, std::uint32_t payload, std::uint32_t size); // new payload size
int           pool_new(std::uint32_t kind);                                     // pool number, -2 when the array cannot grow
void          pool_move(int target, int source, std::uint32_t payload, bool tracked);
std::uint32_t pool_take_list(int pool, bool tracked);   // every block of the lists, chained by link; lists emptied
void          pool_adopt(int target, std::uint32_t payload, bool tracked);   // a block on no list joins the target
void          pool_forget(int pool);                                           // the slot becomes free
bool          pool_in_use(int pool);
PoolRecord*   pool_record(int pool);                                            // none for a number outside the array

// Pool 0 with the no-memory error instead of a 0 result.
void*         mem_alloc_chk(std::size_t size);
// Zeroed; inline, so that a block of a constant size is cleared in place.
inline void*  mem_alloc_zero(std::size_t size) { return std::memset(mem_alloc_chk(size), 0, size); }
void*         mem_realloc(void* payload, std::size_t size);
char*         mem_strdup(const char* text);
int           mem_free(void* payload);
std::uint32_t mem_valid(std::uint32_t address);

std::uint32_t obj_pool_id(std::uint32_t payload);
std::uint32_t block_payload_size(std::uint32_t payload);
std::uint32_t block_size(std::uint32_t payload);
int           heap_class_for(std::uint32_t size);   // -1 above the largest payload
const HeapClass& heap_class(int cls);
const HeapStats& heap_stats();
BlockHeader*  block_header(std::uint32_t payload);

// Lifecycle. heap_start points the calling thread's support-library allocation hooks at this
// heap: the heap is single-threaded, so no other thread is ever routed here.
void heap_start();
void heap_stop();
// Counts the stops: memory of an older generation is gone. Read inline: every script object's
// update compares it; only heap_stop writes it.
extern std::uint32_t heap_generation_count_;
inline std::uint32_t heap_generation() { return heap_generation_count_; }
// The global area's pool number, made by heap_start (0 before or after heap_stop); read inline
// by every object allocation and by the machine's short str_printf.
extern "C" int vyn_global_area;
inline int global_area() { return vyn_global_area; }
int  names_pool();           // the pool of interned names, whose blocks are never counted objects
void set_names_pool(int pool);
void global_area_finalise();
void global_area_forget();


// Everything the heap knows; reset as a whole by heap_stop, after which the next allocation starts a
// new heap. Only script_heap.cpp, the inline allocation below and the machine's short str_printf
// (string_words.S) touch it.
struct HeapState {
    bool          ready = false;
    HeapClass     classes[HEAP_CLASSES] = {};
    std::uint32_t free_heads[HEAP_CLASSES] = {};
    // Per class, the part of its last chunk not yet cut into blocks: [cut_next, cut_end). Blocks
    // are cut from it in address order once the class's free list is empty.
    std::uint32_t cut_next[HEAP_CLASSES] = {};
    std::uint32_t cut_end[HEAP_CLASSES] = {};
    PoolRecord*   pools = nullptr;   // a block of pool 0; pool_count is 0 until the heap is set up
    int           pool_count = 0;
    HeapStats     stats = {};
    int           names_pool = -1;
    bool          hooks_set = false;
    const RxAllocHooks* old_hooks = nullptr;
    // The committed span of the arena region last found holding a block: committed pages stay
    // committed until heap_stop releases the arena, so a hit there needs no walk of the regions.
    std::uint32_t known_low = 0, known_high = 0;
};
extern "C" HeapState vyn_heap_state;

// Payloads below this size have a class of blocks below a page.
constexpr std::uint32_t HEAP_SMALL_SIZE = 0x800;

// The smallest class whose payload holds size bytes, size below HEAP_SMALL_SIZE: classes below a
// page hold (8 << k) - 8 bytes, so it is the bit width of u - 1, u the size plus 8 in 8-byte units
// rounded up; that is the highest bit of 2u - 1, which is never 0.
inline int heap_small_class(std::uint32_t size) { return 31 - std::countl_zero(((size + 15) >> 3) * 2 - 1); }

// The statistics of a block of `bytes` (its class's block size) just handed out with a payload of
// size bytes; its payload. A block taken from a free list or cut from a chunk already cut lies
// above the lowest payload.
[[gnu::always_inline]] inline std::uint32_t heap_block_counted_(std::uint32_t block, std::uint32_t bytes, std::uint32_t size)
{
    HeapState&    g = vyn_heap_state;
    std::uint32_t payload = block + 8;
    std::uint32_t in_use = g.stats.in_use + bytes;
    g.stats.in_use = in_use;
    if (in_use > g.stats.peak) g.stats.peak = in_use;
    std::uint32_t end = payload + size + (size == 0);
    if (end > g.stats.high) g.stats.high = end;
    return payload;
}

// A block just taken for a block of a pool above 0, on its tracking list or its plain list: its
// header, the pool's list and count, the statistics; its payload.
template <bool tracked>
[[gnu::always_inline]] inline std::uint32_t heap_block_listed_(std::uint32_t block, int cls, int pool, PoolRecord& record,
                                                               std::uint32_t size)
{
    auto*          words = reinterpret_cast<std::uint32_t*>(block);
    std::uint32_t& head = tracked ? record.tracked[(block >> 6) & 7] : record.plain[(block >> 5) & 15];
    words[0] = head;
    words[1] = BLOCK_LIVE | std::uint32_t(cls) << 8 | std::uint32_t(pool) << 16;   // marker, class, pool
    head = block;
    ++(tracked ? record.tracked_count : record.plain_count);
    return heap_block_counted_(block, vyn_heap_state.classes[cls].block, size);
}

}  // namespace vyn

extern "C" {
// Moves on whenever a block may stop being a live block of the pool it was in (freed, adopted by
// another pool, its pool forgotten, the names pool set, the heap stopped): a block found live
// under one stamp is live still while the stamp stands.
extern std::uint32_t vyn_heap_stamp;
}
