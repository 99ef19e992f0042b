// One game tick's output, sent by the server to its clients, and its stream format.
#pragma once

#include <memory>
#include <vector>

#include "game/logic/game_action.h"

namespace orvel::io {
class OStream;
class IStream;
}  // namespace orvel::io

namespace orvel::ek {

// An empty record; a tick made by the server always has one.
struct TickHeader {};

struct Tick {
    std::unique_ptr<TickHeader> header;
    std::vector<GameAction>     actions;
};

// | int8 0 | int8 has header | [int8 0] | int32 n (-2: real n follows) | n entries |
// entry: | int8 low byte of the id | trigger (id 0): int8 0, int32 id, int8 type, custom data |
// Both sides stop at the first entry after which the stream has failed; the reader keeps the
// entries read whole before it. An entry whose id byte is not 0 reads as an invalid action.
void write_tick(io::OStream& stream, const Tick& tick);
void read_tick(io::IStream& stream, Tick& tick);

}  // namespace orvel::ek
