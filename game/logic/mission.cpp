// A level's mission.
#include "game/logic/mission.h"

#include "foundation/core/error_info.h"
#include "foundation/io/object_stream.h"

namespace orvel::ek {

// The objectives belong to the mission's full form; this one has none, so it writes a count of 0
// and refuses a stream that holds some.
void Mission::save(io::OStream& stream)
{
    stream.write_int8(0);
    stream.write_bool(stopped_);
    stream.write_int32(0);
    stream.write_bool(false);
}

void Mission::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    stream.read_bool(stopped_);
    int32_t count = 0;
    stream.read_int32(count);
    if (count == -2) stream.read_int32(count);
    if (stream.fail()) return;
    if (count > 0) {
        TextualErrorInfo detail("Mission objectives cannot be read.");
        stream.add_failure_(io::state_fail, &detail);
        return;
    }
    bool failed = false;
    stream.read_bool(failed);
}

}  // namespace orvel::ek
