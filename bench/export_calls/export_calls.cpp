// Cost of the export adapters: a Vyn loop calling "rotation_from_to" through its adapter against
// the same loop calling the same C function declared by a plain extern, in one run. The two
// loops alternate, each timed in processor time; the ratio of the medians is printed.
//
//   build/run-i386 build/bench/export_calls [calls [rounds]]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench/bench_timing.h"
#include "game/exports/adapters.h"
#include "game/exports/game_exporter.h"
#include "vyn/binding/context.h"
#include "vyn/binding/exporters.h"
#include "vyn/binding/program.h"

using namespace orvel;
using namespace orvel::ek;

namespace {

using bench::cpu_now;
using bench::median;

// The two bodies differ only in the function they call, so a difference in time comes from the
// call path. Returning the sum lets main compare what both paths computed.
const char* const loops =
    "Float loop_adapter(Int n) { Float s = 0.0; Int i = 0;"
    " while (i < n) { s = s + rotation_from_to(0.0, 1.0); i = i + 1; } return s; }\n"
    "Float loop_plain(Int n) { Float s = 0.0; Int i = 0;"
    " while (i < n) { s = s + rotation_plain(0.0, 1.0); i = i + 1; } return s; }\n";

}  // namespace

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    try {
        vyn::context_ensure();
        export_function<game_exports::rotation_from_to>("rotation_from_to");
        const vyn::ArgDescriptor number = {"Float", 0, 0, 0, 0, 0};
        // Three entries for two parameters: the extra one describes the Float result.
        const vyn::ArgDescriptor plain[3] = {number, number, number};
        // The address is passed as a 32-bit value, which holds a whole pointer on i386 but would
        // cut one short on a 64-bit build.
        vyn::export_function(std::uint32_t(reinterpret_cast<std::uintptr_t>(&game_exports::rotation_from_to)),
                             "rotation_plain", 2, plain);
        // The script text calls both names, so both exports are registered before it runs.
        vyn::execute_string(loops);

        // The parameter type comes first, then the result type, matching "Float loop_plain(Int
        // n)".
        const char* types[2] = {"Int", "Float"};
        vyn::Program adapter, direct;
        adapter.init("loop_adapter", nullptr, types, 1, 1);
        direct.init("loop_plain", nullptr, types, 1, 1);
        const std::uint32_t n = std::uint32_t(calls);
        std::vector<double> through, bare;
        float               a = 0, b = 0;
        for (int r = 0; r < rounds; ++r) {
            double start = cpu_now();
            adapter.exec(nullptr, &n, 1);
            // The result is popped before the other loop runs, so each pop takes its own loop's
            // sum. The pop is timed on both sides alike.
            a = vyn::from_word<float>(vyn::pop());
            double middle = cpu_now();
            direct.exec(nullptr, &n, 1);
            b = vyn::from_word<float>(vyn::pop());
            double end = cpu_now();
            through.push_back(middle - start);
            bare.push_back(end - middle);
        }
        std::printf("calls %d, rounds %d: adapter %.1f ms, plain extern %.1f ms, ratio %.3f (sums %g %g)\n", calls,
                    rounds, median(through) * 1e3, median(bare) * 1e3, median(through) / median(bare), double(a),
                    double(b));
        // Exact equality is meant: both loops add the same results in the same order, so differing
        // sums make the run fail.
        return a == b ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export_calls: %s\n", e.what());
        return 1;
    }
}
