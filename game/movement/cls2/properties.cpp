// What a game attaches to collision primitives; the collision code only carries it.
#include "game/movement/cls2/properties.h"

#include "foundation/io/object_stream.h"

namespace orvel::cls2 {

// ---- Properties::save ----
void Properties::save(io::OStream& stream)
{
    stream.write_int8(0);
}

// ---- Properties::load ----
void Properties::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
}

}  // namespace orvel::cls2
