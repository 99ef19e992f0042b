// Prints the digest of the determinism scenario, run in a process of its own.
#include <cinttypes>
#include <cstdio>

#include "tests/game/movement/objects/determinism_scenario.h"

int main()
{
    orvel::test::DeterminismScenario scenario;
    scenario.run(2000);
    std::printf("%016" PRIx64 "\n", scenario.digest());
    return 0;
}
