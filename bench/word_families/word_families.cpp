// Word-family benchmark: for (i = 0; i < n; i++) s += (i ^ (i >> 3)) & 255, as a word of the
// local-variable and integer words the way the compiler emits it (literals through EAX, the slot
// in ESI, each word copied inline where its descriptor allows), against the same word with every
// word called, and against the C loop built like the project (-O2). Each the best of five, in one
// run.
// Run: build/run-i386 build/bench/word_families [n]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"

using namespace vyn;

namespace {

enum Slot { SLOT_I = 0, SLOT_S = 1, SLOT_N = 2 };
std::uint32_t g_frame[4];

// Copies the words inline where their descriptors allow, or calls every one of them.
struct Emitter final : BootCompilerServices {
    bool          calls_only = false;
    std::uint32_t word_compile(const PrimitiveDescriptor& d, std::uint32_t extra) override
    {
        if (!calls_only) return CompilerServicesI::word_compile(d, extra);
        code_reserve(5);
        code_emit_byte(0xE8);
        code_emit_u32(d.code - (here() + 4));
        if (!(d.flags & PRIM_KEEPS_ESI)) esi_record() = ESI_NONE;
        return d.flags;
    }
};
Emitter g_emitter;

void word_(const char* name) { g_emitter.word_compile(*primitive_find(name), 0); }
void literal_(std::uint32_t v) { literal_compile(v); }
void local_(Slot slot) { emit_esi_slot(slot); word_("_vynRtLoc32Val"); }
void update_(Slot slot, const char* word) { emit_esi_slot(slot); word_(word); }

// The loop as a word; i, s and n are locals of the frame.
std::uint32_t loop_word_(bool calls_only)
{
    g_emitter.calls_only = calls_only;
    code_reserve(512);
    std::uint32_t entry = here();
    g_emitter.esi_record() = ESI_NONE;
    std::uint32_t top = here();                                   // the loop's label
    literal_(255);                                                // ( 255 )
    literal_(3);                                                  // ( 255 3 )
    local_(SLOT_I);                                               // ( 255 3 i )
    word_("_vy_ISSHR");                                           // ( 255 i>>3 )
    local_(SLOT_I);                                               // ( 255 i>>3 i )
    word_("_vy_I_BXOR");                                          // ( 255 i^(i>>3) )
    word_("_vy_I_BAND");                                          // ( x )
    update_(SLOT_S, "_vyRt_I_ADDT");                              // s += x
    literal_(1);
    update_(SLOT_I, "_vyRt_I_ADDT");                              // i++
    local_(SLOT_N);                                               // ( n )
    update_(SLOT_I, "_vyRtCmpLoc32");                             // flags of i - n
    code_reserve(8);
    code_emit_bytes("\x0F\x8C", 2);                               // jl top
    code_emit_u32(top - (here() + 4));
    code_emit_byte(0xC3);
    return entry;
}

__attribute__((noipa)) std::uint32_t c_loop_(std::uint32_t n)
{
    std::uint32_t s = 0;
    for (std::uint32_t i = 0; i < n; i++) s += (i ^ (i >> 3)) & 255;
    return s;
}

template <class F> double best_ns_(F run, std::uint32_t n)
{
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        run();
        auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count() / n);
    }
    return best;
}

double word_ns_(std::uint32_t word, std::uint32_t n, std::uint32_t expected)
{
    return best_ns_(
        [&] {
            g_frame[SLOT_I] = 0;
            g_frame[SLOT_S] = 0;
            g_frame[SLOT_N] = n;
            vyn_saved_fp = std::uint32_t(reinterpret_cast<std::uintptr_t>(g_frame));
            if (run_word(word) != 0 || g_frame[SLOT_S] != expected) std::printf("wrong result\n");
        },
        n);
}

}  // namespace

int main(int argc, char** argv)
{
    std::uint32_t n = argc > 1 ? std::uint32_t(std::strtoul(argv[1], nullptr, 10)) : 10000000;
    if (n == 0 || !machine_start()) return 1;
    heap_start();
    code_space_init(0x10000);
    if (!tasks_start() || primitive_words_start() != 0) return 1;
    set_compiler_services(&g_emitter);
    vyn_compile_state = 1;
    std::uint32_t inline_word = loop_word_(false);
    if (argc > 2) {   // the inline word's code, for a disassembler
        std::FILE* f = std::fopen(argv[2], "wb");
        if (f) {
            std::fwrite(reinterpret_cast<const void*>(inline_word), 1, here() - inline_word, f);
            std::fclose(f);
        }
    }
    std::uint32_t call_word = loop_word_(true);
    vyn_compile_state = 0;

    volatile std::uint32_t sink = 0;
    std::uint32_t expected = c_loop_(n);
    double c_ns = best_ns_([&] { sink = c_loop_(n); }, n);
    double inline_ns = word_ns_(inline_word, n, expected);
    double call_ns = word_ns_(call_word, n, expected);
    std::printf("%u iterations, best of 5, ns per iteration\n", n);
    std::printf("  C loop (-O2)        %8.3f\n", c_ns);
    std::printf("  inline word         %8.3f   %6.2f x the C loop (at most 10 is the mark)\n", inline_ns, inline_ns / c_ns);
    std::printf("  all-CALL word       %8.3f   %6.2f x the C loop, %.2f x the inline word (at least 5)\n",
                call_ns, call_ns / c_ns, call_ns / inline_ns);
    (void)sink;
    return 0;
}
