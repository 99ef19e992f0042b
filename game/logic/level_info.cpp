/*
 * Writes and reads a level's description, with the strings in the same fixed order both ways.
 */
#include "game/logic/level_info.h"

#include "foundation/io/object_stream.h"

namespace orvel::ek {

void LevelInfo::save(io::OStream& stream)
{
    stream.write_int32(0);
    stream.write_string(name);
    stream.write_string(text);
    stream.write_string(third);
}

void LevelInfo::load(io::IStream& stream)
{
    int32_t version = 0;
    stream.read_int32(version);
    for (std::string* field : {&name, &text, &third}) {
        if (stream.fail()) return;
        // Read into a local so that a failed read leaves the field's old value: if the second
        // string fails, name is new while text and third are unchanged.
        std::string value;
        stream.read_string(value);
        if (stream.fail()) return;
        *field = std::move(value);
    }
}

}  // namespace orvel::ek
