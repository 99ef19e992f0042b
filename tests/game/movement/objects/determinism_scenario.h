// A level's worth of moving bodies: subjects steering round a way map's posts, falling barrels
// and arrows, stepped 2,000 times; the digest covers every position and velocity bit.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/io/data_path.h"
#include "game/logic/game.h"
#include "game/movement/dyn/arrow.h"
#include "game/movement/dyn/event.h"
#include "game/movement/dyn/subject.h"
#include "game/movement/dyn/world.h"
#include "game/movement/objects/way_map.h"
#include "tests/game/movement/fixtures.h"

namespace orvel::test {

// A 48 x 48 board, cell size 1, with two walls along y that get posts.
inline std::string determinism_board()
{
    // Cells start free at height 0, in rows of x: cell (i, j) sits at j * 48 + i.
    std::vector<ek::way2::Map::Cell> cells(48 * 48, {0, 1.0f, -1});
    for (int32_t j = 0; j < 48; ++j)
        for (int32_t i = 0; i < 48; ++i) {
            auto& cell = cells[size_t(j) * 48 + i];
            // Heights run from 0 to 0.4 and differ between neighbours along both axes: cell (0, 0)
            // gets 0, (1, 0) gets 7 % 5 = 2, so 0.2, and (0, 1) gets 0.3. The ground is thus
            // uneven everywhere.
            cell.height = float((i * 7 + j * 3) % 5) * 0.1f;
            // Cost 100 marks a blocked cell. The two walls are staggered and stop short of the
            // board's edges, which leaves a way round both ends of each.
            if ((i == 16 && j >= 8 && j <= 30) || (i == 32 && j >= 18 && j <= 40)) cell.cost = 100;
        }
    return board_bytes(1, 0, 0, 48, 48, 48 * 48, cells);
}

// The constructor writes the board to a folder of its own, loads it into a game and adds the
// bodies; run() then steps the world and digest() sums up the result. Every random number comes
// from a generator with a fixed seed, so two scenarios given the same run() calls start from equal
// input.
class DeterminismScenario {
public:
    DeterminismScenario()
    {
        char pattern[] = "/tmp/orvel_determinism_XXXXXX";
        // mkdtemp fills in the X's with a unique name, so scenarios in one or several processes do
        // not share a board file.
        folder_ = ::mkdtemp(pattern);
        // The temporary stream closes at the end of this statement, so the whole board is on disk
        // before it is loaded.
        std::ofstream(folder_ + "/board", std::ios::binary) << determinism_board();
        io::set_data_path(folder_);
        // The map joins the game before build_bodies_(), so the landscape and the posts are
        // already in the world when the first body arrives.
        game_.add_object(SharedPtr<ek::Obj>(ek::load_way_map("board")));
        io::set_data_path("");
        build_bodies_();
    }
    ~DeterminismScenario() { std::filesystem::remove_all(folder_); }

    ek::dyn::World& world() { return game_.world(); }

    void run(int steps)
    {
        // Seeded anew on each call: run(100) twice gives out the same targets twice and is not the
        // same as run(200).
        std::mt19937 random(99);
        for (int step = 0; step < steps; ++step) {
            // New targets come at steps 0, 200, 400 and so on, every 3.2 s of simulated time;
            // 2,000 steps give ten rounds.
            if (step % 200 == 0)
                for (auto* subject : subjects_) subject->set_target_point(random_point_(random), true);
            world().step(0.016f);
            for (const auto& event : world().events())
                stuck_arrows_ += event->kind() == ek::dyn::event_stick_in;
        }
    }

    // Bodies whose position or velocity is no finite number.
    int broken_bodies() const
    {
        int broken = 0;
        for (const ek::dyn::DynamicObject* body : bodies_)
            for (float v : {body->x(), body->y(), body->z(), body->velocity_x(), body->velocity_y(), body->velocity_z()})
                if (!std::isfinite(v)) {
                    // Leaving the inner loop here counts a body once, however many of its values
                    // are broken.
                    ++broken;
                    break;
                }
        return broken;
    }
    // The subjects within 1.5 of their targets.
    int arrived_subjects() const
    {
        int arrived = 0;
        for (const ek::dyn::Subject* s : subjects_) {
            ek::dyn::Vec2 d = s->target_point() - s->position();
            // Compares squares, 2.25 being 1.5 squared, and ignores height. An offset of (1, 1)
            // gives 2 and counts; (1.5, 0) gives exactly 2.25 and does not.
            arrived += d.x * d.x + d.y * d.y < 2.25f;
        }
        return arrived;
    }
    size_t stuck_arrows() const { return stuck_arrows_; }

    // FNV-1a over the bits of every body's position, angles and velocities.
    uint64_t digest() const
    {
        uint64_t hash = 1469598103934665603ull;
        // Hashes the raw bits, so even 0.0 and -0.0 differ, which a comparison of floats would
        // miss. Shifting takes the lowest byte first whatever the machine's byte order.
        auto     add = [&](float value) {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            for (int k = 0; k < 4; ++k) hash = (hash ^ ((bits >> (8 * k)) & 0xFF)) * 1099511628211ull;
        };
        // The hash depends on order: bodies go in as they were created, subjects, then barrels,
        // then arrows.
        for (const ek::dyn::DynamicObject* body : bodies_) {
            for (float v : {body->x(), body->y(), body->z(), body->heading(), body->pitch(), body->velocity_x(),
                            body->velocity_y(), body->velocity_z(), body->yaw_velocity()})
                add(v);
        }
        return hash;
    }

private:
    static ek::dyn::GeometryCls2Layer* circle_(float radius, float height)
    {
        auto* shape = new ek::dyn::GeometryCls2Layer;
        shape->add_circle(cls2::Circle{0, 0, radius});
        shape->set_height(height);
        shape->update_bounds(false);
        return shape;
    }
    static ek::dyn::Vec2 random_point_(std::mt19937& random)
    {
        // Each coordinate lies from 3 to 44.99, inside the blocked border of the board; a draw of
        // 1234 gives 15.34. Braces evaluate left to right, so x is always drawn before y, and
        // plain % avoids the standard distributions, whose results vary between libraries.
        return {3 + float(random() % 4200) / 100.0f, 3 + float(random() % 4200) / 100.0f};
    }

    void build_bodies_()
    {
        // All three loops draw from this one generator, so adding a body or a draw moves each body
        // placed after it and changes the digest.
        std::mt19937 random(5);
        for (int k = 0; k < 64; ++k) {
            auto* s = new ek::dyn::Subject;
            s->set_geometry(circle_(0.4f, 1.8f));
            s->set_elasticity(0.5f);
            s->mass = 80;
            s->yaw_inertia = 4;
            s->yaw_damping = 2;
            s->vertical_acceleration = -9.8f;
            s->max_speed = 3;
            s->acceleration = 6;
            s->turn_speed = 10;
            s->turn_acceleration = 20;
            s->ground_damping = 2;
            s->set_position(random_point_(random), 0, float(k) * 0.1f, 0);
            world().add(*s);
            subjects_.push_back(s);
            bodies_.push_back(s);
        }
        for (int k = 0; k < 16; ++k) {
            auto* barrel = new ek::dyn::DynamicObject;
            barrel->set_geometry(circle_(0.3f, 0.8f));
            barrel->vertical_acceleration = -9.8f;
            barrel->on_ground = false;
            // Drop heights cycle through 5, 6, 7 and 8, so the barrels do not all land at once.
            barrel->set_position(random_point_(random), 5 + float(k % 4), 0, 0);
            world().add(*barrel);
            bodies_.push_back(barrel);
        }
        for (int k = 0; k < 8; ++k) {
            auto* arrow = new ek::dyn::ArrowObject;
            arrow->setup(1, 0.1f, 0.1f, -9.8f);
            arrow->on_ground = false;
            // 0.785 is about an eighth of a turn, so the eight arrows fan out in all directions.
            // The same heading and pitch go to launch() and set_position(), so each arrow points
            // the way it flies.
            float heading = float(k) * 0.785f;
            arrow->launch(20, heading, 0.1f);
            arrow->set_position(random_point_(random), 1, heading, 0.1f);
            world().add(*arrow);
            bodies_.push_back(arrow);
        }
    }

    std::string                                folder_;
    ek::Game                                   game_;
    // Each of these is in bodies_ too; this list exists for what only subjects have, their
    // targets.
    std::vector<ek::dyn::Subject*>             subjects_;
    std::vector<ek::dyn::DynamicObject*>       bodies_;  // owned by the world
    size_t                                     stuck_arrows_ = 0;
};

}  // namespace orvel::test
