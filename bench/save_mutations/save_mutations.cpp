// Mutates a real save of three tasks and loads each copy into a run of the same script, running
// what loads to its end: no mutation may crash or hang the loader or a resumed task. Run by hand
// (under AddressSanitizer for the full check), from a folder holding a save made by `vyn`:
//   cd WORK && vyn DATA/save.vyn            # writes three.sav and objects.bin
//   save_mutations DATA/tasks.vyn [count [seed]]
// Prints the number of mutations, how many loaded every task, how many of those ran to their end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/declarations/runtime_startup.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace {

std::string read_all(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const char* path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One damage of the kinds a file meets: a cut, flipped bits, random bytes, a telling word.
void mutate(std::string& bytes, std::mt19937& random)
{
    switch (random() % 4) {
    case 0: bytes.resize(random() % bytes.size()); break;
    case 1: bytes[random() % bytes.size()] ^= char(1 << (random() % 8)); break;
    case 2:
        for (int n = 1 + int(random() % 8); n > 0; --n) bytes[random() % bytes.size()] = char(random());
        break;
    default: {
        const uint32_t values[] = {0, 1, 4, 0xFFFFFFFF, 0x7FFFFFFF, uint32_t(bytes.size()), 0x100000, 0x1000};
        uint32_t v = values[random() % 8];
        std::size_t at = (random() % (bytes.size() - 4)) & ~std::size_t(3);
        std::memcpy(&bytes[at], &v, 4);
    }
    }
}

// The loader's text: the objects the save callback recorded, then the three tasks, each run to
// its end and deleted. A load that fails stops the text before "loaded".
const char kObjects[] =
    "BinFile o = fopen(\"objects.bin\", \"rb\"); Int32 n = 0; o >> n;"
    "for (Int32 i = 0; i < n; i++) { Int32 k = 0; String t = \"\"; Int32 x = 0; Int32 y = 0; String s = \"\";"
    " o >> k >> t >> x >> y >> s; keys.push_back(k); kinds.push_back(t); xs.push_back(x); ys.push_back(y);"
    " texts.push_back(s); made.push_back(0); } fclose(o);"
    "Int32 loaded = 0; Int32 ended = 0;";
const char kLoad[] =
    "void try_once() { Task t1; Task t2; Task t3; SysFile f = fopen(\"m.sav\", \"rbs\"); f >> t1 >> t2 >> t3; fclose(f);"
    " if (t1 == NULL || t2 == NULL || t3 == NULL) { return; } loaded++;"
    " for (Int32 i = 0; i < 4; i++) { exec t1; exec t2; exec t3; }"
    " if (t1.is_terminated() && t2.is_terminated() && t3.is_terminated()) { ended++; }"
    " delete t1; delete t2; delete t3; }";

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_mutations TASKS.vyn [count [seed]]  (in the folder of three.sav)\n");
        return 2;
    }
    long count = argc > 2 ? std::atol(argv[2]) : 100000;
    unsigned seed = argc > 3 ? unsigned(std::atol(argv[3])) : 20261215u;
    const std::string real = read_all("three.sav");
    if (real.size() < 64) {
        std::fprintf(stderr, "no save: run `vyn save.vyn` here first\n");
        return 2;
    }
    std::fflush(stdout);
    int out = dup(1);
    if (out < 0 || !std::freopen("/dev/null", "w", stdout)) return 2;   // the tasks' own lines
    vyn::runtime_startup_install();
    if (vyn::vynInit() != 0 || vyn::vynInclude(argv[1]) != 0 || vyn::vynExecStr(kObjects) != 0 ||
        vyn::vynExecStr(kLoad) != 0) {
        std::fprintf(stderr, "the script does not start\n");
        return 1;
    }
    std::mt19937 random(seed);
    long failed = 0;
    for (long round = 0; round < count; ++round) {
        std::string bytes = real;
        mutate(bytes, random);
        write_all("m.sav", bytes);
        if (vyn::vynExecStr("try_once();") != 0) ++failed;
        if ((round + 1) % 10000 == 0) std::fprintf(stderr, "%ld mutations\n", round + 1);
    }
    // The script's counters, printed by the script itself with standard output back.
    std::fflush(stdout);
    if (dup2(out, 1) < 0) return 1;
    std::printf("%ld mutations (seed %u): ", count, seed);
    std::fflush(stdout);
    vyn::vynExecStr("printf(\"%d loaded every task, %d of them ran to their end\\n\", loaded, ended);");
    std::fflush(stdout);
    std::printf("%ld runs ended with an error (reported, not a crash)\n", failed);
    std::fflush(stdout);
    vyn::vynDone();
    return 0;
}
