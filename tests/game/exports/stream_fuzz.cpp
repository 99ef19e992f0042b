// Mutated script fields read back: a stream of every kind of script field (numbers, a text, a
// truth value, two object records: one of this tool's own and an activator's, a pointer), damaged
// by random edits, is read by a script routine through the stream exports. Each read must end
// whole or as the stream's failure thrown to this native caller (or, on a stream that does not
// throw, as a quiet failure), never a crash, and the script machine must serve the next read.
//
//   stream_fuzz [cases [seed]]      (default 100,000 cases, seed 1)
//
// Prints the counts of reads that failed, that read whole and of unexpected errors; exits
// non-zero when there was any unexpected error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/core/exception.h"
#include "foundation/io/object_stream.h"
#include "game/exports/streams_exporter.h"
#ifndef ORVEL_STREAM_FUZZ_STREAMS_ONLY
#include "game/logic/activators.h"
#endif
#include "foundation/io/factory.h"
#include "foundation/io/object.h"
#include "tests/game/logic/fuzz_mutation.h"
#include "vyn/binding/context.h"
#include "vyn/binding/program.h"

using namespace orvel;
using namespace orvel::ek;

namespace {

// A script object's record: a version, a text, a number and an inner record (or none). Records
// refer to each other freely (a damaged stream may make one its own inner record): every record
// lives in one list until the case ends.
class FuzzRecord;
std::vector<FuzzRecord*>& live_records()
{
    static std::vector<FuzzRecord*> records;
    return records;
}

class FuzzRecord : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::FuzzRecord")

    FuzzRecord() { live_records().push_back(this); }
    ~FuzzRecord() override
    {
        auto& all = live_records();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    void save(io::OStream& stream) override
    {
        stream.write_int32(1);
        stream.write_string(text);
        stream.write_float(value);
        stream.write_object(inner, inner ? inner->stored_type() : stored_type_name);
    }
    void load(io::IStream& stream) override
    {
        int32_t version = 0;
        stream.read_int32(version);
        stream.read_string(text);
        stream.read_float(value);
        inner = dynamic_cast<FuzzRecord*>(stream.read_object());
    }

    std::string text;
    float       value = 0;
    FuzzRecord* inner = nullptr;
};

void forget_records()
{
    while (!live_records().empty()) delete live_records().back();
}

Factory<FuzzRecord> fuzz_record_factory;

const char* const routine =
    "Int g_int = 0; Double g_float = 0.0; String g_text = \"\"; UInt g_bool = 0; Ptr g_ptr = NULL;\n"
    "orvel::io::Object fuzz_load(orvel::io::IStream s)\n"
    "{\n"
    "    g_int = load_int(s);\n"
    "    g_float = load_float(s);\n"
    "    g_text = load_string(s);\n"
    "    g_bool = load_bool(s);\n"
    "    orvel::io::Object o = load_object(s);\n"
    "    orvel::io::Object u = load_object(s);\n"
    "    g_ptr = load_ptr(s);\n"
    "    return u;\n"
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
    FuzzRecord outer;
    outer.text = "kill";
    outer.value = 2.5f;
    outer.inner = new FuzzRecord;
    outer.inner->text = "inner";
    stream_exports::save_object(&out, &outer);
#ifndef ORVEL_STREAM_FUZZ_STREAMS_ONLY
    ActivatorUpdater second(2.5f);
#else
    // The sanitizer build links no game core: a second record of this tool's own stands in.
    FuzzRecord second;
    second.text = "second";
#endif
    stream_exports::save_object(&out, &second);
    stream_exports::save_ptr(&out, &buffer);
    delete outer.inner;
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
        // The second object read, if any: a record of the list, or another level object (the
        // updater, or whatever class a damaged type name named), which is this case's alone.
        auto* second = static_cast<io::Object*>(vyn::from_word<void*>(vyn::pop()));
        if (second && !dynamic_cast<FuzzRecord*>(second)) delete second;
        ++(in.fail() ? counts.failed : counts.whole);   // a quiet failure on a stream that does not throw
    } catch (const Exception& e) {
        // The stream's own failure, with its detail as the script error's text; an error that
        // left the stream good came from elsewhere.
        if (in.fail()) {
            ++counts.failed;
        } else if (++counts.unexpected <= 5) {
            std::fprintf(stderr, "unexpected error: %s\n", e.what());
        }
    }
    forget_records();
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
