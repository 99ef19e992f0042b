/*
 * Posts packets to the game by comparing game time with a noted time on each update, one packet
 * per update at most. on_add sets the noted time for a new object, while load raises loaded_ so
 * that the next on_add keeps the saved one. Each load reads its fields in the exact order its save
 * wrote them.
 */
#include "game/logic/activators.h"

#include "foundation/io/object_stream.h"
#include "game/logic/game.h"
#include "game/logic/logic_packets.h"

namespace orvel::ek {

// ---- ActivatorUpdater ----
void ActivatorUpdater::save(io::OStream& stream)
{
    stream.write_int8(0);
    Obj::save(stream);
    stream.write_float(period_);
    stream.write_float(last_time_);
}

void ActivatorUpdater::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    Obj::load(stream);
    stream.read_float(period_);
    stream.read_float(last_time_);
    loaded_ = true;
}

void ActivatorUpdater::on_add()
{
    if (!loaded_) last_time_ = game_time();
    // The flag serves one on_add only; adding the object again later starts from the current time.
    loaded_ = false;
}

void ActivatorUpdater::on_update()
{
    const float elapsed = game_time() - last_time_;
    if (elapsed < period_) return;
    // Stepping by the period keeps the phase. With period 2, noted time 10 and game time 15, this
    // posts 5 and notes 12; the next tick posts about 3 and notes 14, and then it waits for 16.
    last_time_ += period_;
    post_game_packet(game(), make_update_packet(elapsed));
}

// ---- ActivatorTimer ----
ActivatorTimer::ActivatorTimer(const char* name, float period, bool repeat)
    : period_(period), repeat_(repeat), name_(name ? name : "")
{
}

void ActivatorTimer::save(io::OStream& stream)
{
    stream.write_int8(0);
    Obj::save(stream);
    stream.write_float(period_);
    stream.write_float(next_time_);
    stream.write_bool(repeat_);
    stream.write_string(name_);
    stream.write_bool(armed_);
}

void ActivatorTimer::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    Obj::load(stream);
    stream.read_float(period_);
    stream.read_float(next_time_);
    stream.read_bool(repeat_);
    stream.read_string(name_);
    stream.read_bool(armed_);
    loaded_ = true;
}

void ActivatorTimer::on_add()
{
    if (!loaded_) {
        armed_ = true;
        next_time_ = game_time() + period_;
    }
    loaded_ = false;
}

// The name is copied for the post: a handler may remove the timer while it is delivered.
void ActivatorTimer::on_update()
{
    // Exactly at the next time nothing is posted yet.
    if (!armed_ || !(game_time() > next_time_)) return;
    next_time_ += period_;
    // Both time and armed flag are settled before the post, since the object may be gone
    // afterwards.
    armed_ = repeat_;
    const std::string name = name_;
    post_game_packet(game(), make_timer_packet(name.c_str()));
}

// ---- script functions ----
void add_activator_updater(Game* game, float period)
{
    if (game) game->add_object(SharedPtr<Obj>(new ActivatorUpdater(period)));
}

void add_activator_timer(Game* game, const char* name, float period, uint32_t repeat)
{
    if (game) game->add_object(SharedPtr<Obj>(new ActivatorTimer(name, period, repeat != 0)));
}

}  // namespace orvel::ek
