// Movement gives bit-identical results in two worlds, under both x87 precisions and in a
// second process.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "tests/foundation/probe_runner.h"
#include "tests/game/movement/objects/determinism_scenario.h"

namespace orvel::test {
namespace {

uint16_t control_word()
{
    uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void set_control_word(uint16_t word)
{
    asm volatile("fldcw %0" : : "m"(word));
}

uint64_t run_scenario()
{
    DeterminismScenario scenario;
    scenario.run(2000);
    return scenario.digest();
}

TEST(MovementDeterminism, SameBitsInTwoWorldsUnderBothPrecisionsAndInASecondProcess)
{
    const uint16_t saved = control_word();
    std::vector<uint64_t> digests;
    for (uint16_t word : {uint16_t(0x027F), uint16_t(0x037F)}) {
        set_control_word(word);
        digests.push_back(run_scenario());
        digests.push_back(run_scenario());
        set_control_word(saved);
    }
    for (uint64_t digest : digests) EXPECT_EQ(digest, digests[0]);

    ProbeFolder probe(ORVEL_TEST_BIN "/tests/game/movement/objects/movement_determinism_probe");
    auto result = probe.run({});
    ASSERT_TRUE(result.exited(0)) << result.err;
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64 "\n", digests[0]);
    EXPECT_EQ(result.out, text);
}

// The bodies really moved, were paired and met the posts and the ground.
TEST(MovementDeterminism, ScenarioExercisesTheWorld)
{
    DeterminismScenario scenario;
    uint64_t            start = scenario.digest();
    scenario.run(190);  // about 3 s: a few subjects have walked the 3 m/s to their targets
    EXPECT_NE(scenario.digest(), start);
    EXPECT_GT(scenario.world().pair_count(), 1000);
    EXPECT_EQ(scenario.broken_bodies(), 0);
    EXPECT_GE(scenario.arrived_subjects(), 4);
    EXPECT_GT(scenario.stuck_arrows(), 0u);
}

}  // namespace
}  // namespace orvel::test
