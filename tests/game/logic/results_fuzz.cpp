// Mutated results files read by the results manager: every damage must end in the manager's
// own catch, keeping whole map entries only, never a crash.
//
//   results_fuzz [cases [seed]]      (default 2000 cases, seed 1)
//
// Prints the counts of files that kept every map entry, some, or none; exits non-zero when the
// undamaged sample does not read back.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/io/object_record.h"
#include "foundation/io/object_stream_file.h"
#include "game/logic/results_manager.h"
#include "tests/game/logic/fuzz_mutation.h"

using namespace orvel;
using namespace orvel::ek;
using namespace orvel::ek::test;

namespace {

const size_t kMaps = 4;

std::string sample(const std::string& path)
{
    std::vector<SharedPtr<LevelResultI>> kept;   // distinct identities while the stream writes
    {
        io::OFStream out(path.c_str());
        out.write_int32(1);
        out.write_int32(int32_t(kMaps));
        for (size_t map = 0; map < kMaps; ++map) {
            out.write_string("Mission" + std::to_string(map + 1));
            out.write_int32(int32_t(map + 1));
            for (size_t k = 0; k <= map; ++k) {
                out.write_int32(0);
                io::write_string_vector(out, {"player", std::to_string(k)});
                auto* result = new LevelResultSimple;
                result->set_kills(int32_t(k));
                result->set_score(int32_t(100 * map + k));
                kept.emplace_back(result);
                io::write_shared(out, kept.back());
            }
        }
        out.close();
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The scores read, so that every loaded result is touched.
size_t read_back(const std::string& folder, long& sum)
{
    ResultsManager manager(folder);
    for (const auto& [key, entries] : manager.results()) {
        for (const ResultEntry& entry : entries) {
            sum += long(key.size() + entry.texts.size());
            if (auto* simple = dynamic_cast<LevelResultSimple*>(entry.result.get())) sum += simple->score();
        }
    }
    return manager.results().size();
}

}  // namespace

int main(int argc, char** argv)
{
    long     cases = argc > 1 ? std::atol(argv[1]) : 2000;
    uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 0)) : 1u;

    char pattern[] = "/tmp/results_fuzz_XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    std::string folder = pattern;
    std::string path = folder + "/results.mfd";
    std::string original = sample(path);
    long        sum = 0;
    if (read_back(folder, sum) != kMaps) {
        std::fprintf(stderr, "the undamaged sample does not read back\n");
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::mt19937 random(seed);
    long         all = 0, some = 0, none = 0;
    auto         start = std::chrono::steady_clock::now();
    for (long i = 0; i < cases; ++i) {
        std::string bytes = mutated(original, random);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        size_t maps = read_back(folder, sum);
        (maps == kMaps ? all : maps ? some : none) += 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld cases (seed %u, sample %zu bytes): %ld kept every map, %ld some, %ld none, %.1f s\n", cases,
                seed, original.size(), all, some, none, seconds);
    std::filesystem::remove_all(folder);
    return 0;
}
