// The way queue level object.
#include "game/movement/objects/way_que.h"

#include <cstdio>

#include "foundation/config/config_value.h"
#include "foundation/io/object_stream.h"
#include "foundation/time/clock.h"
#include "foundation/time/profiler.h"
#include "foundation/time/stopwatch.h"
#include "game/logic/game.h"

namespace orvel::ek {

namespace {
ConfigValueReadOnly<bool> print_way_info("debug/@print_way_info", false);
constexpr float           one_part = 0.00990099f;  // the float nearest to 1/101
}  // namespace

void WayQue::save(io::OStream& stream)
{
    stream.write_int8(0);
    Obj::save(stream);
}

void WayQue::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    Obj::load(stream);
}

void WayQue::on_add()
{
    game()->set_named_object("way_que", static_cast<WayQue*>(this));
}

void WayQue::on_remove()
{
    if (game()->named_object("way_que") == static_cast<WayQue*>(this))
        game()->set_named_object("way_que", nullptr);
}

// An update in a paused game is sampled with the game's tick length like any other. Only a
// game whose tick length is 0 gives no time sample: a share of no length has no value.
void WayQue::on_update()
{
    ProfileBlock block("WayQue::on_update");
    Stopwatch    watch;
    watch.restart();
    int32_t  finished = run(budget);
    uint64_t ms = watch.elapsed() * 1000 / timer_frequency();
    float    tick = game() ? game()->tick_length() : 0.0f;
    if (tick > 0) {
        float sample = float(ms) / (tick * 1000);
        time_usage_ = (time_usage_ * 100 + sample) * one_part;
    }
    ways_per_tick_ = (ways_per_tick_ * 100 + float(finished)) * one_part;
}

std::string WayQue::statistics_text() const
{
    char text[128];
    std::snprintf(text, sizeof text, "Ways per tick = %0.2f, time ussage = %.0f%%", double(ways_per_tick_),
                  double(time_usage_ * 100));
    return text;
}

void WayQue::draw_statistics()
{
    if (!print_way_info.get()) return;
    RendererI* r = renderer();
    if (!r) return;
    r->draw_string(r->default_font(), statistics_text(), {16, 32}, 0x80ffffffu, true, true, 0.8f);
}

WayQue* find_way_que(Game& game)
{
    return static_cast<WayQue*>(game.named_object("way_que"));
}

WayQue* create_way_que()
{
    return new WayQue;
}

}  // namespace orvel::ek
