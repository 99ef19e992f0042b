#include <gtest/gtest.h>

#include "foundation/io/factory.h"

using namespace orvel;

// The game core's factories and the tests' own sit in files nothing refers to: they are present
// only because the libraries are linked whole.
TEST(GameRegistrations, UnreferencedFilesRegister)
{
    for (const char* name : {"class orvel::ek::Mission", "class orvel::ek::TriggerCustomData",
                             "class orvel::ek::ToClientGameStart", "class orvel::ek::ToClientGameTick",
                             "class orvel::ek::ToServerGameInited", "class orvel::ek::test::RecordingObj",
                             "class orvel::ek::test::RecordingMission", "class orvel::ek::test::TestLevel",
                             "class orvel::ek::test::TestLevelData"}) {
        EXPECT_NE(find_factory(name), nullptr) << name;
    }
}
