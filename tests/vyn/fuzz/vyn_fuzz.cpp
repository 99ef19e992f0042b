// vyn_fuzz [-n COUNT] [-s SEED] [-f FIRST] [-b BATCH] [-t SECONDS] [-o FOLDER] [SEEDS...]
// vyn_fuzz -r [-R] [-v] [-x] FILES...
// Feeds COUNT (default 100000) mutated project scripts to the compiler, BATCH texts per child
// process (default 100), and prints the figures: results, errors, interruptions, fixed-program
// checks and faults. With -f the texts before FIRST are made but not run: from the first text
// of a child, a run's batches are replayed as they ran. SEEDS are script files or folders ("*.vyn" whole, the literals of "*.cpp"
// and "*.h"); by default the project's tests/vyn and bench/scripts. Each fault's text is written
// to FOLDER/fault_N.vyn (default: the current folder), and for a fault that needs the texts before
// it, those its child process ran to FOLDER/fault_N_before/. Exit status 0 when no text faulted.
// With -r the files themselves run in one process, in order, each followed by the fixed program;
// -R restarts the script system after each (else only where it must); -v shows their output; -x
// runs no fixed program.
// Under AddressSanitizer run with ASAN_OPTIONS=detect_leaks=0 (a report ends the child: a fault).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/vyn/fuzz/fuzz_runner.h"
#include "tests/vyn/fuzz/seed_texts.h"
#include "tests/vyn/fuzz/text_mutations.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: vyn_fuzz [-n COUNT] [-s SEED] [-f FIRST] [-b BATCH] [-t SECONDS] [-o FOLDER] [SEEDS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    long count = 100000;
    std::uint32_t seed = 1;
    std::string folder = ".";
    orvel::fuzz::FuzzOptions options;
    options.progress = true;
    std::vector<std::string> paths;
    bool replay = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool value = i + 1 < argc;
        if (a == "-n" && value) count = std::atol(argv[++i]);
        else if (a == "-s" && value) seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (a == "-b" && value) options.batch = std::atoi(argv[++i]);
        else if (a == "-t" && value) options.script_seconds = std::atof(argv[++i]);
        else if (a == "-o" && value) folder = argv[++i];
        else if (a == "-f" && value) options.first = std::size_t(std::atol(argv[++i]));
        else if (a == "-r") replay = true;
        else if (a == "-R") options.restart = orvel::fuzz::RESTART_ALWAYS;
        else if (a == "-v") options.echo = true;
        else if (a == "-x") options.fixed = false;
        else if (!a.empty() && a[0] == '-') return usage();
        else paths.push_back(a);
    }
    std::vector<std::string> texts;
    if (replay) {
        if (options.restart != orvel::fuzz::RESTART_ALWAYS) options.restart = orvel::fuzz::RESTART_NEEDED;
        options.check_successes = 1;
        for (const std::string& p : paths) {
            std::ifstream in(p, std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    } else {
        if (paths.empty()) paths = {ORVEL_SOURCE_DIR "/tests/vyn", ORVEL_SOURCE_DIR "/bench/scripts"};
        std::vector<std::string> seeds = orvel::fuzz::seed_texts(paths);
        std::fprintf(stderr, "%zu seed texts\n", seeds.size());
        orvel::fuzz::TextMutator mutator(seeds, seed);
        texts.reserve(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i) texts.push_back(mutator.next());
    }

    orvel::fuzz::FuzzReport r = orvel::fuzz::fuzz_texts(texts, options, seed);
    std::printf("texts %ld, errors %ld, succeeded %ld, interrupted %ld, abandoned loops %ld, restarts %ld, "
                "fixed programs right %ld, faults %zu\n",
                r.texts, r.errors, r.texts - r.errors, r.interrupted, r.endless, r.reinits, r.fixed_checks,
                r.faults.size());
    std::printf("results:");
    for (const auto& [code, n] : r.results) std::printf(" %d:%ld", code, n);
    std::printf("\n");
    int n = 0;
    for (const orvel::fuzz::FuzzFault& f : r.faults) {
        std::string file = folder + "/fault_" + std::to_string(++n) + ".vyn";
        std::ofstream(file, std::ios::binary) << texts[f.index];
        // A fault that needs the texts before it: those its child ran, for a replay with -r.
        if (!f.alone && !replay) {
            std::string before = folder + "/fault_" + std::to_string(n) + "_before";
            std::filesystem::create_directories(before);
            for (std::size_t i = f.first; i < f.index; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "/%06zu.vyn", i);
                std::ofstream(before + name, std::ios::binary) << texts[i];
            }
        }
        std::printf("fault %d: text %zu (%s), %s%s\n%s\n", n, f.index, file.c_str(), f.kind.c_str(),
                    f.alone ? "" : " (not alone)", f.detail.c_str());
    }
    return r.clean() ? 0 : 1;
}
