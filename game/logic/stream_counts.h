// Counts of stored sequences, refused when the bytes left cannot hold them.
#pragma once

#include <cstdint>

#include "foundation/io/object_stream.h"

namespace orvel::ek {

// Reads an int32 count (in the long form, -2 is followed by the real count); true when it is not
// negative and the bytes left hold that many records of at least `least` bytes (any count when
// the stream cannot tell). Otherwise the stream fails and the count is 0.
inline bool read_count(io::IStream& stream, int32_t& count, int64_t least, bool long_form = true)
{
    count = 0;
    int32_t value = 0;
    stream.read_int32(value);
    if (!stream.fail() && long_form && value == -2) stream.read_int32(value);
    if (stream.fail()) return false;
    int64_t left = stream.remaining_();
    if (value < 0 || (left >= 0 && value > left / (least > 0 ? least : 1))) {
        stream.add_failure_(io::state_fail);
        return false;
    }
    count = value;
    return true;
}

}  // namespace orvel::ek
