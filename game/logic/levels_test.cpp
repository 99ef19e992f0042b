/*
 * Runs a table of built-in tests and adds up their failures. The one test in it starts a series of
 * script levels through the level host hook and counts those that throw. Exceptions are caught per
 * level and again per test, so a failure is logged and counted while the remaining levels and
 * tests still run.
 */
#include "game/logic/levels_test.h"

#include <exception>
#include <string>

#include "foundation/core/log_channel.h"
#include "game/logic/campaign_level_data.h"
#include "game/logic/level_hooks.h"
#include "game/logic/level_vyn.h"

namespace orvel::ek {
namespace {

LogChannel& tests_log()
{
    // Allocated once on first use and never deleted, so the channel stays usable while other
    // static objects are being destroyed.
    static auto* channel = new LogChannel("Ek.UnitTests", log_message_bit);
    return *channel;
}

LogChannel& levels_log()
{
    static auto* channel = new LogChannel("Ek.UnitTest.LevelsLoading", log_message_bit);
    return *channel;
}

struct UnitTest {
    const char* name;
    int32_t (*run)();
};

// A test added here is run and logged with the rest; its function returns the number of failures,
// 0 for success.
const UnitTest unit_tests_[] = {{"levels_loading", levels_loading_test}};

}  // namespace

int32_t run_unit_tests()
{
    int32_t total = 0;
    for (const UnitTest& test : unit_tests_) {
        tests_log().entry() << test.name << " test begin" << std::endl;
        try {
            int32_t failures = test.run();
            tests_log().entry() << test.name << (failures == 0 ? " ...OK" : " ...FAILED") << std::endl;
            // Adds the test's own count: three failed levels add 3, whereas a test that throws
            // adds 1.
            total += failures;
        } catch (const std::exception& e) {
            tests_log().entry() << "...FAILED. " << e.what() << std::endl;
            ++total;
        } catch (...) {
            tests_log().entry() << "...FAILED. Unknown exception." << std::endl;
            ++total;
        }
    }
    return total;
}

int32_t levels_loading_test()
{
    int32_t failures = 0;
    for (int mission = 1; mission <= 10; ++mission) {
        std::string folder = "../vyn/Mission" + std::to_string(mission);
        levels_log().entry() << "Testing level " << folder << std::endl;
        try {
            // A level passes when the host returns without throwing; nothing else is examined.
            // Level and data are new each round, but with the default loader the script system
            // carries over, and the change of path makes it restart before the next level.
            host_level(SharedPtr<LevelI>(new LevelVyn(folder)),
                       SharedPtr<LevelDynamicDataI>(new CampaignLevelData));
            levels_log().entry() << "level " << folder << " ...OK" << std::endl;
        } catch (const std::exception& e) {
            ++failures;
            levels_log().entry() << "level " << folder << " ...FAILED. " << e.what() << std::endl;
        } catch (...) {
            // Catches what does not derive from std::exception, so that such a throw costs one
            // level and not the rest of the loop.
            ++failures;
            levels_log().entry() << "level " << folder << " ...FAILED. Unknown exception" << std::endl;
        }
    }
    return failures;
}

}  // namespace orvel::ek
