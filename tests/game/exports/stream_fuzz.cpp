// Mutated script fields read back: a stream of every kind of script field (numbers, a text, a
// truth value, an object record, a pointer), damaged by random edits, is read by a script routine
// through the stream exports. Each read must end whole or as the stream's failure thrown to this
// native caller (or, on a stream that does not throw, as a quiet failure), never a crash, and the
// script machine must serve the next read.
//
//   stream_fuzz [cases [seed]]      (default 100,000 cases, seed 1)
//
// Prints the counts of reads that failed, that read whole and of unexpected errors; exits
// non-zero when there was any unexpected error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "foundation/core/exception.h"
#include "foundation/io/object_stream.h"
#include "game/exports/streams_exporter.h"
#include "game/logic/objective.h"
#include "tests/game/logic/fuzz_mutation.h"
#include "vyn/binding/context.h"
#include "vyn/binding/program.h"

using namespace orvel;
using namespace orvel::ek;

namespace {

const char* const routine =
    "Int g_int = 0; Double g_float = 0.0; String g_text = \"\"; UInt g_bool = 0; Ptr g_ptr = NULL;\n"
    "orvel::io::Object fuzz_load(orvel::io::IStream s)\n"
    "{\n"
    "    g_int = load_int(s);\n"
    "    g_float = load_float(s);\n"
    "    g_text = load_string(s);\n"
    "    g_bool = load_bool(s);\n"
    "    orvel::io::Object o = load_object(s);\n"
    "    g_ptr = load_ptr(s);\n"
    "    return o;\n"
    "}\n";

std::string sample()
{
    std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
    io::OStream    out(&buffer);
    out.write_header_();
    stream_exports::save_int(&out, -2);
    stream_exports::save_float(&out, 1.5f);
    stream_exports::save_string(&out, "ab");
    stream_exports::save_bool(&out, true);
    ObjectiveSimple objective("kill", ot_primary, "Kill");
    stream_exports::save_object(&out, &objective);
    stream_exports::save_ptr(&out, &buffer);
    return buffer.str();
}

struct Counts {
    long failed = 0;
    long whole = 0;
    long unexpected = 0;
};

void run_case(vyn::Program& load, const std::string& bytes, bool raising, Counts& counts)
{
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    io::IStream    in(&buffer);
    if (!raising) in.exceptions(0);
    try {
        in.read_header_();
        std::uint32_t stream = vyn::to_word(&in);
        load.exec(nullptr, &stream, 1);
        io::Object* object = vyn::from_word<io::Object*>(vyn::pop());
        if (!in.fail()) {
            delete object;
            ++counts.whole;
        } else {
            ++counts.failed;   // a quiet failure: what was read stays with the stream's registry
        }
    } catch (const Exception& e) {
        // The stream's own failure, with its detail as the script error's text; an error that
        // left the stream good came from elsewhere.
        if (in.fail()) {
            ++counts.failed;
        } else if (++counts.unexpected <= 5) {
            std::fprintf(stderr, "unexpected error: %s\n", e.what());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    long     cases = argc > 1 ? std::atol(argv[1]) : 100000;
    uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 0)) : 1u;
    try {
        vyn::context_ensure();
        StreamsVynExporter exporter;
        exporter.declare_types();
        exporter.declare_functions();
        vyn::execute_string(routine);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stream_fuzz: %s\n", e.what());
        return 1;
    }
    const char*  types[2] = {"class orvel::io::IStream *", "class orvel::io::Object *"};
    vyn::Program load;
    load.init("fuzz_load", nullptr, types, 1, 1);

    std::string  original = sample();
    std::mt19937 random(seed);
    Counts       counts;
    auto         start = std::chrono::steady_clock::now();
    run_case(load, original, true, counts);
    if (counts.whole != 1) {
        std::fprintf(stderr, "the undamaged sample does not read back\n");
        return 1;
    }
    for (long i = 0; i < cases; ++i) run_case(load, test::mutated(original, random), i % 2 == 0, counts);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld cases (seed %u, sample %zu bytes): %ld failed, %ld read whole, %ld unexpected errors, %.1f s\n",
                cases, seed, original.size(), counts.failed, counts.whole - 1, counts.unexpected, seconds);
    return counts.unexpected == 0 ? 0 : 1;
}
