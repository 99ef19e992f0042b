// World collision queries.
#include "game/movement/dyn/queries.h"

#include <algorithm>
#include <cmath>

#include "foundation/time/profiler.h"
#include "game/movement/dyn/colliders.h"
#include "game/movement/dyn/world.h"

namespace orvel::ek::dyn {

namespace {

// Runs the query shape against every level; true at the first geometry it hits.
bool visit_levels(World& world, GeometryCls2Layer& query, int32_t group)
{
    // The primitives were added after the root box was made as a bare point, so the bounds must be
    // rebuilt before they are read.
    query.update_bounds(false);
    Bounds qb = query.bounds();
    // False here means that nothing could be tested, not that the space is free.
    if (!qb.finite() || !world.geometry_dispatcher()) return false;
    Rect rect{qb.min_x(), qb.min_y(), qb.max_x(), qb.max_y()};
    GeometryDispatcher& dispatcher = *world.geometry_dispatcher();
    for (const auto& [size, level] : world.levels()) {
        bool hit = level.query(rect, [&](const Ranger::Entry& entry) {
            Geometry* g = entry.body->geometry();
            if (!g || !world.can_collide(entry.body->collide_group(), group)) return false;
            Bounds gb = g->bounds();
            // The level is searched by plan rectangle only, so heights are compared here, touching
            // ends included.
            if (!(gb.max_z() >= qb.min_z() && gb.min_z() <= qb.max_z())) return false;
            if (GeometryCollider* c = dispatcher.lookup(query.kind(), g->kind()))
                return c->intersects(query, *g);
            // A collider may be registered for one order of the two kinds only, so the swapped
            // pair is tried with swapped arguments. A pair with neither counts as no hit.
            if (GeometryCollider* c = dispatcher.lookup(g->kind(), query.kind()))
                return c->intersects(*g, query);
            return false;
        });
        if (hit) return true;
    }
    return false;
}

}  // namespace

bool check_segment(World& world, float from_x, float from_y, float from_z, float to_x, float to_y,
                   float to_z, float width, int32_t group)
{
    ProfileBlock      block("check_segment()");
    GeometryCls2Layer query;
    auto*             top = query.add_box(cls2::Box({0, 0}, {0, 0}));
    // In these queries y is the height and x, z the ground plane, unlike the bodies, whose height
    // is z.
    Vec2              a{from_x, from_z}, b{to_x, to_z};
    if (width > 0) {
        query.add_tube(top, cls2::Tube::from_ends(a, b, width / 2));
        query.add_circle(top, cls2::Circle{a.x, a.y, width / 2});
        query.add_circle(top, cls2::Circle{b.x, b.y, width / 2});
    } else {
        query.add_segment(top, cls2::Segment::from_ends(a, b));
        query.add_point(top, cls2::Point2{a.x, a.y});
        query.add_point(top, cls2::Point2{b.x, b.y});
    }
    // The shape is an upright slab, not a slanted one: its entire length covers the full height
    // range. From y = 1 to 3 with width 0.5, it reaches from 0.75 to 3.25.
    query.set_height(std::fabs(to_y - from_y) + width);
    query.set_pose({0, 0}, std::min(from_y, to_y) - width / 2, 0, 0);
    return visit_levels(world, query, group);
}

bool check_sphere(World& world, float x, float y, float z, float radius, int32_t group)
{
    ProfileBlock      block("check_sphere()");
    GeometryCls2Layer query;
    auto*             top = query.add_box(cls2::Box({0, 0}, {0, 0}));
    query.add_circle(top, cls2::Circle{x, z, radius});
    // The sphere is tested as an upright cylinder that starts at y: y = 1 with radius 0.5 covers
    // heights 1 to 2.
    query.set_height(2 * radius);
    query.set_pose({0, 0}, y, 0, 0);
    return visit_levels(world, query, group);
}

}  // namespace orvel::ek::dyn
