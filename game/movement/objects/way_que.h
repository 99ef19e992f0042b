// The level object that serves a level's way requests, 1024 cell expansions a tick.
#pragma once

#include <cstdint>
#include <string>

#include "game/logic/obj.h"
#include "game/logic/obj_renderer_i.h"
#include "game/movement/way2/queue.h"

namespace orvel::ek {

// Joins a game as the named object "way_que". Keeps moving averages (100 parts old, 1 part
// new) of the requests finished per tick and of the share of the tick spent searching.
//
// Stored form: byte 0 (version), then the Obj part; the queue and the statistics are not
// saved. A copy is a new, empty queue with zero statistics.
class WayQue : public Obj, public way2::Queue, public ObjRendererI {
    ORVEL_STORED_TYPE("class orvel::ek::WayQue")

public:
    static constexpr int32_t budget = 1024;

    WayQue() = default;
    WayQue(const WayQue& other) : Obj(other), way2::Queue(), ObjRendererI() {}

    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;
    void on_add() override;
    void on_remove() override;
    void on_update() override;
    void on_render_2d() override { draw_statistics(); }
    void draw_statistics();

    float ways_per_tick() const { return ways_per_tick_; }
    float time_usage() const { return time_usage_; }
    // The text draw_statistics shows.
    std::string statistics_text() const;

private:
    float ways_per_tick_ = 0;
    float time_usage_ = 0;
};

WayQue* find_way_que(Game& game);
// The script function "create_way_que".
WayQue* create_way_que();

}  // namespace orvel::ek
