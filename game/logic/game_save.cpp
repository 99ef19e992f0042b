// Saving and loading a game, and the level record stored beside it.
#include "foundation/core/error_info.h"
#include "foundation/io/object_record.h"
#include "game/logic/game.h"
#include "game/logic/game_impl.h"
#include "game/logic/mission.h"

namespace orvel::ek {

// ---- Game::save ----
// | int8 1 | int32 tick counter | mission (shared handle) | int32 n | n objects (shared handles) |
void Game::save(io::OStream& stream, Game& game)
{
    stream.write_int8(1);
    stream.write_int32(game.tick_counter_);
    io::write_shared(stream, game.mission_);
    int32_t count = 0;
    for (const SharedPtr<Obj>& handle : game.impl_->objects) {
        if (handle && handle->is_saved()) ++count;
    }
    stream.write_int32(count);
    for (const SharedPtr<Obj>& handle : game.impl_->objects) {
        if (handle && handle->is_saved()) io::write_shared(stream, handle);
    }
}

// ---- Game::load ----
// Objects are added one by one as they are read: a failure keeps those before it. An object
// that is already in a game (a damaged stream naming one object twice) fails the stream.
void Game::load(io::IStream& stream, Game& game)
{
    int8_t version = 0;
    stream.read_int8(version);
    stream.read_int32(game.tick_counter_);
    if (stream.fail()) return;
    SharedPtr<Mission> mission;
    io::read_shared(stream, mission);
    if (stream.fail()) return;
    game.mission_ = mission;
    if (mission) mission->set_game(&game);
    int32_t count = 0;
    stream.read_int32(count);
    for (int32_t i = 0; i < count && !stream.fail(); ++i) {
        SharedPtr<Obj> object;
        io::read_shared(stream, object);
        if (stream.fail() || !object) continue;
        if (object->game()) {
            TextualErrorInfo detail("Object already added to game.");
            stream.add_failure_(io::state_fail, &detail);
            return;
        }
        game.add_object(object);
    }
}

// ---- write_level_record ----
void write_level_record(io::OStream& stream, const LevelRecord& record)
{
    stream.write_int8(2);
    io::write_shared(stream, record.level);
    io::write_shared(stream, record.data);
}

// ---- read_level_record ----
// Both handles replace the record's only when both were read.
void read_level_record(io::IStream& stream, LevelRecord& record)
{
    uint8_t version = 0;
    stream.read_value(version);
    if (stream.fail() || version <= 1) return;
    LevelRecord read;
    io::read_shared(stream, read.level);
    if (stream.fail()) return;
    io::read_shared(stream, read.data);
    if (stream.fail()) return;
    record = std::move(read);
}

}  // namespace orvel::ek
