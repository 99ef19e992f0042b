// Word-loop benchmark: the loop
//     for (i = 0; i < n; i++) s += (i * 3) ^ (i >> 2);
// compiled from word text by the emitter with the machine's own integer and local-variable words,
// beside the same loop in C, in one process; under the default pragmas, "optimize off" and
// "inline off"; each the best of five runs.
// Run: build/run-i386 build/bench/word_loop [n [list]]   ("list" prints the compiled loops)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyn/compiler/words/code_listing.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/words/word_interpreter.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/word_maker.h"

using namespace vyn;

namespace {

// The loop's locals: slots of its frame (EBP), in a data page of its own, never beside code.
alignas(4096) std::uint32_t g_frame[1024];
enum { SLOT_I = 0, SLOT_S = 1, SLOT_N = 2 };

int slot_of_(const std::string& name)
{
    return name == "i" ? SLOT_I : name == "s" ? SLOT_S : name == "n" ? SLOT_N : -1;
}

// "x" fetches local x, "x!" stores the top into it: the slot into ESI (unless it is there already,
// under "loc"), then the local-variable word.
int local_hook_(const char* name, int length)
{
    std::string s(name, std::size_t(length));
    bool store = s.size() > 1 && s.back() == '!';
    if (store) s.pop_back();
    int slot = slot_of_(s);
    if (slot < 0) return 0;
    static const PrimitiveDescriptor* fetch = primitive_find("_vynRtLoc32Val");
    static const PrimitiveDescriptor* to = primitive_find("_vyRt_I_TO");
    emit_esi_slot(slot);
    compile_primitive(store ? to : fetch, 0);
    return 1;
}

// The loop as one word; its entry. The integer words take their left operand on top: "b a op"
// computes a op b.
std::uint32_t compile_loop_()
{
    std::uint32_t entry = here();
    vyn_compile_state = 1;
    emission() = EmissionState{};
    word_text_run("0 i! 0 s!");
    std::uint32_t loop = here();
    code_label();
    word_text_run("3 i *I_ 2 i $Is>> $I_BXOR s +I_ s! 1 i +I_ i! n i $IsLT");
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
    g_frame[SLOT_N] = n;
    double best = 1e30;
    for (int r = 0; r < kRepeats; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        int result = run_word(entry);
        best = std::min(best, seconds_since_(t0));
        if (result) std::fprintf(stderr, "%s: the loop failed with %d\n", name, result);
    }
    return {name, g_frame[SLOT_S], best, bytes};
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
    vyn_saved_fp = reinterpret_cast<std::uint32_t>(g_frame);

    code_space_init(0x10000);
    if (primitive_words_start()) return 1;
    set_compiler_services(&front_compiler_services());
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
