// Word-cell benchmark: compiled code increments a global made by the word maker n times, and the
// same count on a heap cell, in one run; each the best of five. A third loop increments a cell
// that lies in the code page right behind its stub (the layout made words no longer use), to show
// what sharing a page with running code costs here.
// Run: build/run-i386 build/bench/word_cells [n]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"

using namespace vyn;

namespace {

PrimitiveDescriptor g_address = {0, 0, 0, 0, 0};
const NamedPrimitive g_primitives[] = {{"_vynRtXtAddrP", &g_address}};

std::uint32_t address_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }

// A stub as the word maker writes one: mov edx, cell; jmp _vynRtXtAddrP.
std::uint32_t stub_(std::uint32_t cell)
{
    code_reserve(16);
    code_align(4);
    std::uint32_t at = here();
    code_emit_byte(0xBA);
    code_emit_u32(cell);
    code_emit_byte(0xE9);
    code_emit_u32(address_(reinterpret_cast<const void*>(&_vynRtXtAddrP)) - (here() + 4));
    return at;
}

// for (ecx = n; ecx; --ecx) ++*word();   the word pushes its cell's address
std::uint32_t loop_(std::uint32_t word, std::uint32_t n)
{
    code_reserve(32);
    std::uint32_t entry = here();
    code_emit_byte(0xB9);                                          // mov ecx, n
    code_emit_u32(n);
    std::uint32_t top = here();
    code_emit_byte(0xE8);                                          // call word
    code_emit_u32(word - (here() + 4));
    const std::uint8_t body[] = {0x8B, 0x03, 0x83, 0xC3, 0x04,     // mov eax, [ebx]; add ebx, 4
                                 0xFF, 0x00, 0x49};                // inc dword [eax]; dec ecx
    code_emit_bytes(body, sizeof body);
    code_emit_byte(0x75);                                          // jnz top
    code_emit_byte(std::uint8_t(top - (here() + 1)));
    code_emit_byte(0xC3);
    return entry;
}

// Best of five, in nanoseconds per increment.
double time_(std::uint32_t entry, std::uint32_t n, const std::uint32_t* cell)
{
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        std::uint32_t before = *cell;
        auto start = std::chrono::steady_clock::now();
        run_word(entry);
        auto stop = std::chrono::steady_clock::now();
        if (*cell != before + n) std::printf("wrong count\n");
        best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count() / n);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    std::uint32_t n = argc > 1 ? std::uint32_t(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    if (!machine_start()) return 1;
    dict_init();
    code_space_init(0x4000);
    if (!tasks_start()) return 1;
    g_address.code = address_(reinterpret_cast<const void*>(&_vynRtXtAddrP));
    primitives_register(g_primitives, 1);

    WordRecord* global = add_variable_word("counter", 3 | WORD_SELF_CELL, 0, 0, 4, 4);
    auto* global_cell = reinterpret_cast<std::uint32_t*>(word_data_cell(global));
    auto* heap_cell = static_cast<std::uint32_t*>(mem_alloc_zero(4));
    std::uint32_t heap_stub = stub_(address_(heap_cell));
    code_reserve(32);                                              // the old layout: cell behind its stub
    code_align(4);
    std::uint32_t old_stub = stub_(here() + 12);
    auto* code_cell = reinterpret_cast<std::uint32_t*>(old_stub + 12);
    here_set(old_stub + 16);
    *code_cell = 0;

    std::uint32_t global_loop = loop_(global->code, n);
    std::uint32_t heap_loop = loop_(heap_stub, n);
    std::uint32_t code_loop = loop_(old_stub, n);
    double global_ns = time_(global_loop, n, global_cell);
    double heap_ns = time_(heap_loop, n, heap_cell);
    double code_ns = time_(code_loop, n, code_cell);
    std::printf("%u increments, best of 5\n", n);
    std::printf("  made global   %8.2f ns\n", global_ns);
    std::printf("  heap cell     %8.2f ns\n", heap_ns);
    std::printf("  ratio         %8.2f   (global / heap; below 3 is the mark)\n", global_ns / heap_ns);
    std::printf("  cell on a code page %8.2f ns, %.1f x the heap cell\n", code_ns, code_ns / heap_ns);
    return 0;
}
