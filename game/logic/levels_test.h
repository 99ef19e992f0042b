// The built-in tests the program runs at start-up when its configuration asks for them.
#pragma once

#include <cstdint>

namespace orvel::ek {

// Runs every built-in test ("levels_loading"), logging each on "Ek.UnitTests"; the total number
// of failures. An exception of a test counts as one failure.
int32_t run_unit_tests();

// Starts each of "../vyn/Mission1" to "../vyn/Mission10" once in the level host, logging on
// "Ek.UnitTest.LevelsLoading"; the number of levels that failed.
int32_t levels_loading_test();

}  // namespace orvel::ek
