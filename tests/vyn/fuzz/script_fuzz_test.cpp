// The script fuzzer's smoke: mutated project scripts each end in a result code, none crashes or
// hangs the compiler, and the fixed program compiled after every error gives its own output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/vyn/fuzz/fuzz_runner.h"
#include "tests/vyn/fuzz/seed_texts.h"
#include "tests/vyn/fuzz/text_mutations.h"

namespace orvel::fuzz {

namespace {

std::string faults_(const FuzzReport& r, const std::vector<std::string>& texts)
{
    std::string out;
    for (const FuzzFault& f : r.faults)
        out += f.kind + (f.alone ? "" : " (not alone)") + " at text " + std::to_string(f.index) + ":\n" +
               texts[f.index] + "\n--\n" + f.detail + "\n====\n";
    return out;
}

TEST(ScriptFuzz, MutatedProjectScriptsEndInResultCodes)
{
    std::vector<std::string> seeds = seed_texts({ORVEL_SOURCE_DIR "/tests/vyn", ORVEL_SOURCE_DIR "/bench/scripts"});
    ASSERT_GT(seeds.size(), 100u);
    const char* wanted = std::getenv("VYN_FUZZ_COUNT");
    long count = wanted ? std::atol(wanted) : 2000;
    TextMutator mutator(seeds, 58);
    std::vector<std::string> texts;
    for (long i = 0; i < count; ++i) texts.push_back(mutator.next());
    FuzzReport r = fuzz_texts(texts, FuzzOptions{}, 58);
    EXPECT_TRUE(r.clean()) << faults_(r, texts);
    EXPECT_EQ(r.texts + r.endless + long(r.faults.size()), count);
    EXPECT_GT(r.errors, count / 4);
    EXPECT_GE(r.fixed_checks, r.errors);
}

}  // namespace

}  // namespace orvel::fuzz
