// String growth benchmark: a String built one character at a time with string_append, for n and
// for 4n characters in one run (each the best of three); the ratio of the two times stays near 4
// when the buffer grows geometrically (a growth of a few bytes per step makes it about 16).
// Run: build/run-i386 build/bench/string_append [n]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/value_routines.h"

using namespace vyn;

namespace {

struct Services final : BootCompilerServices {
    std::uint32_t string_type() override { return reinterpret_cast<std::uint32_t>(&string); }
    TypeRecord string{};
};

double build_(std::uint32_t n, std::uint32_t one)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::uint32_t s = 0;
        for (std::uint32_t i = 0; i < n; ++i) string_append(&s, one);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    std::uint32_t n = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
    heap_start();
    names_init();
    Services services;
    services.string.flags = std::uint32_t(KIND_STRING) | TYPE_OBJECT | TYPE_OWNS_BUFFER;
    services.string.size = 16;
    set_compiler_services(&services);
    std::uint32_t one = reinterpret_cast<std::uint32_t>(name_intern("z"));
    double small = build_(n, one);
    double large = build_(4 * n, one);
    std::printf("string_append: %u chars %.4f s, %u chars %.4f s, ratio %.2f (geometric growth: about 4, at most 5)\n",
                n, small, 4 * n, large, large / small);
    set_compiler_services(nullptr);
    names_free();
    heap_stop();
    return 0;
}
