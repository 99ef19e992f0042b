// Mutated AI records read back: a subject record, then an AiVyn of three actions (each action's
// script object saved by the fixture as one Int). Damaged bytes must load as a clean stream
// failure or as whole actions, never a crash; every loaded AI is then updated and destroyed.
//
//   ai_load_fuzz [cases [seed]]      (default 2000 cases, seed 1)
//
// Prints the counts of reads that failed, that read whole, and of unexpected exceptions; exits
// non-zero when there was any unexpected exception, or when the script objects' reference counts
// differ from the sample's at the end.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "foundation/io/factory.h"
#include "tests/game/ai/ai_fixture.h"
#include "tests/game/logic/fuzz_mutation.h"

using namespace orvel;
using namespace orvel::ek;
using namespace orvel::ek::test;

namespace {

Factory<TestSubject> test_subject_factory;

// The fixture's script system, outside a test.
class Scripts : public AiFixture {
public:
    void TestBody() override {}
    void start() { SetUp(); }
    void stop() { TearDown(); }
    using AiFixture::make_action;
};

// The sample's action objects; every load takes and gives back references of them.
std::vector<uint32_t> g_objects;

uint32_t counts_()
{
    uint32_t sum = 0;
    for (uint32_t object : g_objects) sum += reinterpret_cast<const uint32_t*>(object)[-2] & 0xFFFF;
    return sum;
}

std::string sample()
{
    TestSubject subject;
    SharedPtr<Ai> held(new AiVyn);
    auto*         ai = static_cast<AiVyn*>(held.get());
    subject.set_ai(held);
    g_objects = {Scripts::make_action("bottom"), Scripts::make_action("middle"), Scripts::make_action("top", 0, 5)};
    ai->push_action(g_objects[0], false);
    ai->update();
    ai->push_action(g_objects[1], true);
    ai->push_action(g_objects[2], false);
    ai->update();
    ai->update();
    std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
    io::OStream    out(&buffer);
    out.write_object(&subject, subject.stored_type());
    ai->save(out);
    return buffer.str();
}

}  // namespace

int main(int argc, char** argv)
{
    const int      cases = argc > 1 ? std::atoi(argv[1]) : 2000;
    const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 1;
    Scripts        scripts;
    scripts.start();
    const std::string original = sample();
    const uint32_t    counts = counts_();
    std::mt19937      random(seed);
    int               failed = 0, whole = 0, unexpected = 0;
    for (int i = 0; i < cases; ++i) {
        const std::string bytes = mutated(original, random);
        std::stringbuf    buffer(bytes, std::ios_base::in | std::ios_base::binary);
        io::IStream       in(&buffer);
        const bool        raising = i % 2 == 0;
        if (!raising) in.exceptions(0);
        io::Object*            first = nullptr;
        std::unique_ptr<AiVyn> ai(new AiVyn);
        try {
            first = in.read_object();
            ai->load(in);
        } catch (const Exception&) {
            // the stream's failure
        } catch (...) {
            ++unexpected;
        }
        if (in.fail()) ++failed; else ++whole;
        try {
            ai->update();
            ai->update();
        } catch (const Exception&) {
            // a script error of a damaged action object, reported by the runtime
        }
        ai.reset();
        delete first;
    }
    const bool balanced = counts_() == counts;
    scripts.stop();
    std::printf("%d cases: %d failed reads, %d whole, %d unexpected exceptions; references %s\n", cases, failed,
                whole, unexpected, balanced ? "balanced" : "NOT balanced");
    return unexpected || !balanced ? 1 : 0;
}
