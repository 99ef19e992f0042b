#include "vyn/runtime/data_space.h"

#include <cstring>

#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

// A chunk is a heap block {next, previous, cells...}; small allocations are cut from shared chunks
// of chunk_bytes_, a large one gets a chunk of its own. Each allocation is preceded by one word:
// its cell count, with large_mark_ for a chunk of its own. A freed small allocation waits on the
// free list of its cell count, linked through its first cell.
struct Chunk {
    Chunk* next;
    Chunk* previous;
};

constexpr std::uint32_t chunk_bytes_ = 4096;
constexpr std::uint32_t small_cells_ = 32;
constexpr std::uint32_t large_mark_ = 0x80000000u;

struct DataSpace {
    Chunk*        chunks = nullptr;
    std::uint32_t cursor = 0;   // next free word of the newest shared chunk
    std::uint32_t end = 0;
    std::uint32_t free[small_cells_ + 1] = {};
    std::uint32_t generation = 0;   // of the heap the chunks come from
} g_space;

std::uint32_t* words_(std::uint32_t at) { return reinterpret_cast<std::uint32_t*>(at); }
std::uint32_t  address_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }

// The chunks of an older heap went back with it.
void check_generation_()
{
    if (g_space.chunks && g_space.generation != heap_generation()) g_space = DataSpace{};
}

Chunk* chunk_new_(std::uint32_t bytes)
{
    Chunk* c = static_cast<Chunk*>(mem_alloc_zero(sizeof(Chunk) + bytes));
    c->previous = nullptr;
    c->next = g_space.chunks;
    if (c->next) c->next->previous = c;
    g_space.chunks = c;
    g_space.generation = heap_generation();
    return c;
}

// The chunk that holds an allocation starting at cell, or none.
Chunk* chunk_of_(std::uint32_t cell)
{
    for (Chunk* c = g_space.chunks; c; c = c->next) {
        std::uint32_t low = address_(c + 1) + 4;
        if (cell >= low && cell < address_(c) + block_payload_size(address_(c))) return c;
    }
    return nullptr;
}

void chunk_unlink_(Chunk* c)
{
    if (c->previous) c->previous->next = c->next;
    else g_space.chunks = c->next;
    if (c->next) c->next->previous = c->previous;
}

}  // namespace

std::uint32_t data_cells_alloc(std::uint32_t bytes)
{
    check_generation_();
    std::uint32_t cells = bytes ? (bytes + 3) / 4 : 1;
    if (cells > small_cells_) {
        Chunk* c = chunk_new_(4 + cells * 4);
        std::uint32_t at = address_(c + 1);
        *words_(at) = cells | large_mark_;
        return at + 4;
    }
    if (std::uint32_t cell = g_space.free[cells]) {
        g_space.free[cells] = *words_(cell);
        std::memset(words_(cell), 0, cells * 4);
        return cell;
    }
    if (g_space.cursor + 4 + cells * 4 > g_space.end) {
        Chunk* c = chunk_new_(chunk_bytes_);
        g_space.cursor = address_(c + 1);
        g_space.end = g_space.cursor + chunk_bytes_;
    }
    std::uint32_t at = g_space.cursor;
    g_space.cursor += 4 + cells * 4;
    *words_(at) = cells;
    return at + 4;
}

void data_cells_free(std::uint32_t cell)
{
    check_generation_();
    if (!cell || cell % 4 || !chunk_of_(cell)) return;
    std::uint32_t count = words_(cell)[-1];
    if (count & large_mark_) {
        Chunk* c = reinterpret_cast<Chunk*>(cell - 4) - 1;
        chunk_unlink_(c);
        mem_free(c);
        return;
    }
    if (count == 0 || count > small_cells_) return;
    *words_(cell) = g_space.free[count];
    g_space.free[count] = cell;
}

std::uint32_t data_cells_size(std::uint32_t cell)
{
    return cell ? (words_(cell)[-1] & ~large_mark_) * 4 : 0;
}

void data_space_free()
{
    check_generation_();
    for (Chunk* c = g_space.chunks; c;) {
        Chunk* next = c->next;
        mem_free(c);
        c = next;
    }
    g_space = DataSpace{};
}

void data_space_blocks(void (*visit)(std::uint32_t low, std::uint32_t high, void* context), void* context)
{
    check_generation_();
    for (Chunk* c = g_space.chunks; c; c = c->next)
        visit(address_(c), address_(c) + block_payload_size(address_(c)), context);
}

}  // namespace vyn
