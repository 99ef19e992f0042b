// Factories of the recording classes; nothing refers to this file.
#include "foundation/io/factory.h"
#include "tests/game/logic/recording.h"

namespace orvel::ek::test {
namespace {

Factory<RecordingObj>     recording_obj_factory;
Factory<RecordingMission> recording_mission_factory;
Factory<TestLevel>        test_level_factory;
Factory<TestLevelData>    test_level_data_factory;

}  // namespace
}  // namespace orvel::ek::test
