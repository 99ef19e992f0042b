// The level object that carries a level's way board: its ground, fences and regions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/logic/obj.h"
#include "game/logic/obj_renderer_i.h"
#include "game/movement/dyn/geometry.h"
#include "game/movement/way2/map.h"

namespace orvel::ek {

using Vec2 = way2::Vec2;

namespace dyn {
class StaticObject;
}

// Region ids of the board's cells (0: blocked; passable cells 1 to count - 1), row-major.
class ZonesMap {
public:
    virtual ~ZonesMap() = default;

    std::vector<int32_t> ids;  // empty before the first build
    int32_t              width = 0, height = 0;
    int32_t              count = 0;  // ids in use, 0 included
};

// Joins a game as the named object "way_map": a landscape body following the cell heights,
// four fences along the border, posts along blocked columns, a blocked border ring two cells
// wide and regions of at most 15 steps, linked where they touch or share a neighbour.
//
// Stored form: byte 0 (version), the Obj part, the board file name; a load reads the board from
// that file again. Copies are refused.
class WayMap : public Obj, public way2::Map, public ObjRendererI {
    ORVEL_STORED_TYPE("class orvel::ek::WayMap")

public:
    static constexpr float blocked_cost = 100.0f;

    WayMap();
    WayMap(const WayMap& other);  // throws "NOT IMPLEMENTED"
    ~WayMap() override;

    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;
    void on_add() override;
    void on_remove() override;
    virtual Vector3 surface_point(float x, float y) const;
    void on_render_2d() override { draw_debug(); }

    // Reads the board file (relative to the data folder); a file that cannot be opened, or a
    // header cut short, throws the stream failure.
    void load_board(const std::string& name);
    const std::string& board_name() const { return board_name_; }

    bool is_passable(int32_t i, int32_t j) const;
    bool is_blocked(int32_t i, int32_t j) const { return !is_passable(i, j); }
    void block_rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void rebuild_regions();
    void link_regions();
    // False only when both points lie in passable regions that differ and are not linked.
    bool may_connect(Vec2 a, Vec2 b) const;
    void draw_debug();

    const ZonesMap&                 regions() const;
    bool                            linked(int32_t a, int32_t b) const;
    const dyn::GeometryLandscape&   landscape() const;
    dyn::StaticObject&              landscape_body() const;
    size_t                          fence_count() const;

    static uint32_t region_colour(int32_t id);

private:
    struct Impl;
    void add_fence_segment(Vec2 start, Vec2 end, float height, float elasticity);
    void build_fence_posts();

    std::unique_ptr<Impl> impl_;
    std::string           board_name_;
};

// The way map registered in the game, or none.
WayMap* find_way_map(Game& game);
// The script function "load_way_map": a new way map holding the board.
WayMap* load_way_map(const std::string& name);

}  // namespace orvel::ek
