// Word-loop benchmark: the loop
//     for (i = 0; i < n; i++) s += (i * 3) ^ (i >> 2);
// compiled from word text by the emitter, beside the same loop in C, in one process; under the
// default pragmas, "optimize off" and "inline off"; each the best of five runs.
// Run: build/run-i386 build/bench/word_loop [n [list]]   ("list" prints the compiled loops)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyn/compiler/code_listing.h"
#include "vyn/compiler/emitter.h"
#include "vyn/compiler/peephole.h"
#include "vyn/compiler/primitive_index.h"
#include "vyn/compiler/word_interpreter.h"
#include "vyn/compiler/word_text.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/word_maker.h"

using namespace vyn;

extern "C" PrimitiveDescriptor bench_add_desc, bench_mul_desc, bench_xor_desc, bench_sar_desc, bench_less_desc,
    bench_fetch_desc, bench_store_desc;

namespace {

// The loop's locals, in a data page of their own (never beside running code).
struct Locals {
    std::uint32_t i, s, n;
};
alignas(4096) Locals g_page[4096 / sizeof(Locals)];
Locals* const g_locals = g_page;

// The slot of a local, -1 for another name.
int slot_of_(const std::string& name)
{
    return name == "i" ? 0 : name == "s" ? 1 : name == "n" ? 2 : -1;
}

// "x" fetches local x, "x!" stores the top into it: ESI is loaded with the local's address unless
// it holds it already ("loc"), then the fetch or store word.
int local_hook_(const char* name, int length)
{
    std::string s(name, std::size_t(length));
    bool store = s.size() > 1 && s.back() == '!';
    if (store) s.pop_back();
    int slot = slot_of_(s);
    if (slot < 0) return 0;
    if (!(back_end_pragmas().optimize & OPT_LOC) || emission().local_cache != slot) {
        code_reserve(5);
        code_emit_byte(0xBE);   // mov esi, cell
        code_emit_u32(reinterpret_cast<std::uint32_t>(&g_locals->i + slot));
    }
    compile_primitive(store ? &bench_store_desc : &bench_fetch_desc, 0);
    emission().local_cache = slot;
    return 1;
}

void word_add_(const char* name, PrimitiveDescriptor* d)
{
    primitive_index_add(d);
    code_reserve(64);
    WordRecord* w = word_make_at_here(name, WORD_RAW_CODE, false);
    w->code = d->code;
    w->action = reinterpret_cast<std::uint32_t>(d);
    d->word = reinterpret_cast<std::uint32_t>(w);
}

// The loop as one word; its entry.
std::uint32_t compile_loop_()
{
    std::uint32_t entry = here();
    vyn_compile_state = 1;
    emission() = EmissionState{};
    word_text_run("0 i! 0 s!");
    std::uint32_t loop = here();
    code_label();
    word_text_run("s i 3 * i 2 >> ^ + s! i 1 + i! i n <");
    compile_pop();
    compile_acc_test();
    emit_jne(loop);
    code_reserve(1);
    code_emit_byte(0xC3);
    vyn_compile_state = 0;
    CodeRange range{entry, here()};
    function_jumps_thread(&range, 1, false);
    return entry;
}

// The C loop reads n through a volatile cell, so that no run can be folded into another.
volatile std::uint32_t g_c_n = 0;

__attribute__((noinline)) std::uint32_t c_loop_()
{
    std::uint32_t n = g_c_n;
    std::uint32_t s = 0;
    for (std::uint32_t i = 0; i < n; i++) s += (i * 3) ^ std::uint32_t(std::int32_t(i) >> 2);
    return s;
}

double seconds_since_(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Run {
    const char*   name;
    std::uint32_t sum;
    double        time;
    std::uint32_t bytes;
};

bool g_list = false;
constexpr int kRepeats = 5;   // the best of these runs counts

Run run_compiled_(const char* name, std::uint32_t n)
{
    std::uint32_t entry = compile_loop_();
    std::uint32_t bytes = here() - entry;
    if (g_list) {
        CodeRange range{entry, here()};
        list_function(name, &range, 1);
    }
    g_locals->n = n;
    double best = 1e30;
    for (int r = 0; r < kRepeats; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        int result = run_word(entry);
        best = std::min(best, seconds_since_(t0));
        if (result) std::fprintf(stderr, "%s: the loop failed with %d\n", name, result);
    }
    return {name, g_locals->s, best, bytes};
}

}  // namespace

int main(int argc, char** argv)
{
    std::uint32_t n = argc > 1 ? std::uint32_t(std::strtoul(argv[1], nullptr, 10)) : 20000000u;
    g_list = argc > 2 && std::strcmp(argv[2], "list") == 0;
    if (!machine_start()) return 1;
    std::vector<std::uint32_t> stack_block(1024);
    static Task task{};
    task.stack_block = reinterpret_cast<std::uint32_t>(stack_block.data());
    task.dp_top = task.stack_block + 4096;
    vyn_current_task = reinterpret_cast<std::uint32_t>(&task);
    vyn_saved_dp = task.dp_top;

    dict_init();
    code_space_init(0x10000);
    word_add_("+", &bench_add_desc);
    word_add_("*", &bench_mul_desc);
    word_add_("^", &bench_xor_desc);
    word_add_(">>", &bench_sar_desc);
    word_add_("<", &bench_less_desc);
    primitive_index_add(&bench_fetch_desc);
    primitive_index_add(&bench_store_desc);
    set_local_word_hook(&local_hook_);
    pragmas_reset();

    double c_time = 1e30;
    std::uint32_t c_sum = 0;
    for (int r = 0; r < kRepeats; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        g_c_n = n;
        c_sum = c_loop_();
        c_time = std::min(c_time, seconds_since_(t0));
    }

    Run runs[3];
    runs[0] = run_compiled_("default", n);
    back_end_pragmas().optimize = 0;
    runs[1] = run_compiled_("optimize off", n);
    pragmas_reset();
    back_end_pragmas().inline_ = 0;
    runs[2] = run_compiled_("inline off", n);
    pragmas_reset();

    std::printf("word_loop: n = %u\n", n);
    std::printf("%-14s sum %10u  %8.3f s\n", "C -O2", c_sum, c_time);
    bool equal = true;
    for (const Run& r : runs) {
        std::printf("%-14s sum %10u  %8.3f s  %6.2fx C  %6.2fx default  (%u code bytes)\n", r.name, r.sum, r.time,
                    r.time / c_time, r.time / runs[0].time, r.bytes);
        equal = equal && r.sum == c_sum;
    }
    std::printf("sums %s\n", equal ? "equal" : "DIFFER");
    return equal ? 0 : 2;
}
