// Physics world step cost as the number of subject bodies grows, against a plain all-pairs test
// of the same plan rectangles. Run by hand: physics_world [steps].
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "game/movement/dyn/event.h"
#include "game/movement/dyn/subject.h"
#include "game/movement/dyn/world.h"

using namespace orvel::ek::dyn;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a random field of moving bodies for each of four sizes, times the world's steps, then
// checks the world's spatial index against brute force. Field makes the ground, the obstacles and
// the subjects and adds them to the world; main gives the subjects targets and steps the world.
// Afterwards overlapping rectangles are collected twice, through the levels and by testing all
// pairs, into ordered sets that must be equal for the last column to say yes. The random generator
// is seeded from the body count, so each size starts from the same layout on every run.
double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The size is the edge of a box, with its corner at the origin, but the radius of a circle centred
// there. Bounds are updated last, once shape and height are set.
GeometryCls2Layer* layer(bool box, float size, float height)
{
    auto* shape = new GeometryCls2Layer;
    if (box) shape->add_box(orvel::cls2::Box({0, 0}, {size, size}));
    else shape->add_circle(orvel::cls2::Circle{0, 0, size});
    shape->set_height(height);
    shape->update_bounds(false);
    return shape;
}

struct Field {
    World                 world;
    std::vector<Subject*> subjects;
    std::vector<Object*>  bodies;  // every body with a geometry
    float                 side;

    Field(int n, std::mt19937& random)
    {
        // The levels are set up before the first body is added.
        for (float size : {1.0f, 2.0f, 4.0f, 9.0f, 33.0f}) world.add_level(size);
        // Constant density keeps crowding equal, so sizes compare fairly: 500 bodies give a side
        // of about 112, 4000 about 316. It must be set before the first call of point, which reads
        // it.
        side = 5 * std::sqrt(float(n));  // a body per 25 square units
        auto* land = new GeometryLandscape;
        land->resize(1, 1, side, side, 0, 0, {0, true});
        land->update_bounds();
        auto* ground = new StaticObject;
        ground->set_geometry(land);
        world.add(*ground);
        bodies.push_back(ground);
        for (int k = 0; k < n / 20; ++k) {  // 50 box obstacles per 1000 bodies
            auto* box = new StaticObject;
            box->set_geometry(layer(true, 1, 3));
            box->set_position(point(random), 0, 0, 0);
            world.add(*box);
            bodies.push_back(box);
        }
        for (int k = 0; k < n; ++k) {
            auto* s = new Subject;
            s->set_geometry(layer(false, 0.4f, 1.8f));
            s->set_elasticity(0.5f);
            s->mass = 80;
            s->yaw_inertia = 4;
            s->horizontal_threshold = s->vertical_threshold = 0.01f;
            s->yaw_threshold = s->pitch_threshold = 0.0031415927f;
            s->yaw_damping = 2;
            s->vertical_acceleration = -9.8f;
            s->max_speed = 3;
            s->acceleration = 6;
            s->turn_speed = 10;
            s->turn_acceleration = 20;
            s->ground_damping = 2;
            s->set_position(point(random), 0, 0, 0);
            world.add(*s);
            subjects.push_back(s);
            bodies.push_back(s);
        }
    }
    // The margin of 2 keeps circles of radius 0.4 and unit boxes inside the square. Braces fix the
    // order of the draws, x before y, which keeps layouts repeatable.
    orvel::cls2::Vec2 point(std::mt19937& random) const
    {
        std::uniform_real_distribution<float> u(2, side - 2);
        return {u(random), u(random)};
    }
};

using Pairs = std::set<std::pair<Object*, Object*>>;

// Storing the lower pointer first makes (a, b) and (b, a) one entry. The level queries can meet a
// pair from both of its bodies, and the set keeps it once.
void ordered(Object* a, Object* b, Pairs& pairs)
{
    if (b < a) std::swap(a, b);
    pairs.insert({a, b});

}

// Takes x and y only, so bodies at different heights can still overlap. The body must have a
// geometry.
Rect rect_of(Object* body)
{
    Bounds b = body->geometry()->bounds();
    return {b.min_x(), b.min_y(), b.max_x(), b.max_y()};
}

}  // namespace

int main(int argc, char** argv)
{
    int steps = argc > 1 ? std::atoi(argv[1]) : 200;
    // Unbuffered, so each row shows as soon as its size is done.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("%6s %12s %12s %14s %14s %12s %12s %6s\n", "N", "ms/step", "us/body", "pairs/s",
                "contacts/step", "grid ms", "all-pairs ms", "same");
    for (int n : {500, 1000, 2000, 4000}) {
        std::mt19937 random{uint32_t(n)};
        Field        field(n, random);
        for (Subject* s : field.subjects) s->set_target_point(field.point(random), true);
        // One step outside the clock keeps first-step work out of the timing.
        field.world.step(0.016f);
        // The counter keeps running, so the timed steps' share is a difference. It is taken before
        // the zero-length step below can add to it.
        int64_t pairs_before = field.world.pair_count();
        int64_t contacts = 0;
        auto    start = Clock::now();
        for (int step = 0; step < steps; ++step) {
            field.world.step(0.016f);
            for (const auto& event : field.world.events()) contacts += event->kind() == event_collide;
        }
        double elapsed = seconds_since(start);
        int64_t pair_tests = field.world.pair_count() - pairs_before;

        // The pairs of overlapping plan rectangles, through the levels and all against all, once
        // the bodies moved in the last step are indexed again (a step of no length moves none).
        field.world.step(0);
        auto  grid_start = Clock::now();
        Pairs grid;
        for (Object* body : field.bodies) {
            // Bodies that are not indexed are skipped in both searches, otherwise the sets could
            // not match.
            if (!body->indexed()) continue;
            Rect r = rect_of(body);
            // Every level is searched, because a body can overlap one that is kept on another
            // level.
            for (const auto& [size, level] : field.world.levels())
                level.query(r, [&](const Ranger::Entry& e) {
                    if (e.body != body) ordered(body, e.body, grid);
                    return false;
                });
        }
        double grid_ms = seconds_since(grid_start) * 1000;
        auto   all_start = Clock::now();
        Pairs  all;
        for (size_t i = 0; i < field.bodies.size(); ++i) {
            if (!field.bodies[i]->indexed()) continue;
            Rect a = rect_of(field.bodies[i]);
            // Starting after i tests each pair once: 500 subjects, 25 boxes and the ground are 526
            // bodies, at most 138075 tests.
            for (size_t j = i + 1; j < field.bodies.size(); ++j) {
                if (!field.bodies[j]->indexed()) continue;
                Rect b = rect_of(field.bodies[j]);
                // Strict comparisons: rectangles that only share an edge, such as 0 to 1 and 1 to
                // 2, do not count as overlapping.
                if (a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y)
                    ordered(field.bodies[i], field.bodies[j], all);
            }
        }
        double all_ms = seconds_since(all_start) * 1000;
        // With 2 s for 200 steps of 500 subjects this prints 10 ms per step and 20 us per body;
        // obstacles are not in the divisor.
        std::printf("%6d %12.3f %12.3f %14.0f %14.1f %12.3f %12.3f %6s\n", n, elapsed * 1000 / steps,
                    elapsed * 1e6 / steps / n, double(pair_tests) / elapsed, double(contacts) / steps,
                    grid_ms, all_ms, grid == all ? "yes" : "NO");
    }
    return 0;
}
