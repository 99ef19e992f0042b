// Movement fuzz: damaged outline and board files. Each case mutates a fixture (bit flips, byte
// runs, truncations, grown counts, random flags bytes), loads it the way the game does, bounds
// it, walks it against an intact outline (the pair table's throws are answers), rasterises it
// onto a 64 x 64 board and searches ways across that board (or across the damaged board
// itself). Damaged boards also become way maps in a game (ground, fences, posts, regions),
// queried and stepped 100 times with bodies dropped on them; damaged saved games holding a way
// map and a way queue are loaded and ticked. It must never crash or hang; obstacles must leave
// the board as they found it.
// Run: build/run-i386 build/tests/game/movement/movement_fuzz [cases] [seed] [first] [objects]
// (objects 0: only outlines and boards, the cases of the tool's first form).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/movement/cls2/collider.h"
#include "game/movement/cls2/region.h"
#include "game/movement/dyn/arrow.h"
#include "game/movement/dyn/queries.h"
#include "game/movement/dyn/subject.h"
#include "game/movement/dyn/world.h"
#include "game/movement/objects/way_map.h"
#include "game/movement/objects/way_que.h"
#include "foundation/io/data_path.h"
#include "game/logic/game.h"
#include "game/movement/way2/collidable_board_obstacle.h"
#include "game/movement/way2/constant_board_obstacle.h"
#include "game/movement/way2/queue.h"
#include "game/movement/way2/way.h"
#include "tests/game/movement/fixtures.h"

using namespace orvel;
using namespace orvel::cls2;
using namespace orvel::ek::way2;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t header_size = 21;  // "orvel::io::Stream" and the flags word

// Every kind, four levels deep, properties shared between primitives, a primitive met twice.
std::string outline_every_kind()
{
    SharedPtr<Properties> shared(new Properties), other(new Properties);
    test::OutlineWriter   w;
    w.node(1, Box({0, 0}, {4, 4}), shared);
    w.node(3, Circle(1, 1, 1.5f), shared);
    auto tube = w.node(3, Tube::from_ends({0, 0}, {2, 1}, 0.5f), other);
    w.node(3, Point2(0.5f, 0.5f));
    w.node(1, Face({0, 0}, {1, 0}, {0, 1}), shared);
    w.node(5, Segment::from_ends({-1, -1}, {1, 2}));
    w.node(5, Circle(-2, 1, 0.75f), other);
    w.node(3, Point2(-2, 1.5f));
    w.node(5, Box({3, -3}, {0.5f, 0.25f}));
    w.again(1, tube);
    w.flags(128);
    return w.finish(1.5f, -2, 0.3f, 3);
}

// Boxes and points side by side: contacts that throw and the flags bytes 2 and 6.
std::string outline_boxes()
{
    test::OutlineWriter w;
    w.node(1, Circle(0, 0, 3));
    w.node(3, Box({-1, 0}, {1, 1}));
    w.flags(2);
    w.node(1, Box({1, 0}, {1, 1}));
    w.node(3, Point2(1, 0.5f));
    w.flags(6);
    w.node(1, Segment::from_ends({-3, -3}, {3, 3}));
    w.flags(128);
    return w.finish(-4, 4, -1.0f, 0);
}

std::string board_varied()
{
    std::vector<Map::Cell> cells(16 * 12);
    for (size_t k = 0; k < cells.size(); ++k)
        cells[k] = {float(k % 7) * 0.25f,
                    k % 11 == 3 ? 100.0f : (k % 5 == 1 ? 250.0f : 1.0f + float(k % 3)), int32_t(k)};
    return test::board_bytes(1, -3, 2, 16, 12, 16 * 12, cells);
}

std::string board_fine()
{
    std::vector<Map::Cell> cells(5 * 4, Map::Cell{0.5f, 1.0f, -1});
    cells[7].cost = 120;
    return test::board_bytes(0.5f, 0, 0, 5, 4, 20, cells);
}

// ---- mutations ----
std::string mutate(std::string bytes, std::mt19937& random, bool board)
{
    auto pick = [&](size_t n) { return n ? size_t(random() % n) : size_t(0); };
    int  rounds = 1 + int(random() % 3);
    for (int round = 0; round < rounds && bytes.size() > header_size; ++round) {
        size_t body = bytes.size() - header_size;
        size_t at = header_size + pick(body);
        switch (random() % 6) {
        case 0:  // bit flips, now and then in the header too
            for (int i = 1 + int(random() % 4); i > 0; --i) {
                size_t p = random() % 16 ? at : pick(bytes.size());
                bytes[p] = char(bytes[p] ^ (1 << (random() % 8)));
                at = header_size + pick(body);
            }
            break;
        case 1: {  // a run of one byte value
            size_t length = std::min<size_t>(1 + random() % 12, bytes.size() - at);
            char   value = "\x00\xff\x80\x7f"[random() % 4];
            if (random() % 2) value = char(random());
            std::memset(&bytes[at], value, length);
            break;
        }
        case 2:  // truncation
            bytes.resize(at);
            break;
        case 3: {  // a grown count or length
            if (board && random() % 2) at = header_size + 28 + 4 * pick(3);
            if (at + 4 > bytes.size()) break;
            int32_t value;
            std::memcpy(&value, &bytes[at], 4);
            const int32_t grown[] = {value + 1, value * 2, value * 16 + 3, INT32_MAX, -1, -2,
                                     4096, 1 << 20, 4097 * 4096};
            value = grown[random() % 9];
            std::memcpy(&bytes[at], &value, 4);
            if (board && random() % 4 == 0) {  // a consistent, larger header
                int32_t w = 1 + int32_t(random() % 96), h = 1 + int32_t(random() % 96), n = w * h;
                std::memcpy(&bytes[header_size + 28], &w, 4);
                std::memcpy(&bytes[header_size + 32], &h, 4);
                std::memcpy(&bytes[header_size + 36], &n, 4);
            }
            break;
        }
        case 4: {  // a flags byte
            const uint8_t flags[] = {0, 1, 2, 3, 4, 5, 6, 7, 128, 129, 130, 132, 133, 255};
            bytes[at] = char(flags[random() % sizeof flags]);
            break;
        }
        default: {  // a stretch repeated
            size_t length = std::min<size_t>(1 + random() % 40, bytes.size() - at);
            bytes.insert(header_size + pick(body), bytes.substr(at, length));
            break;
        }
        }
    }
    return bytes;
}

// ---- one case ----
struct Counts {
    int64_t cases = 0, failures = 0, answers_thrown = 0, stream_failures = 0, loaded = 0;
    int64_t searches = 0, ways = 0, over_a_second = 0, problems = 0;
    double  longest = 0;
};

// Walks of the damaged outline against the intact one, in both orders, and pair questions on
// its leaves; the table's throws are answers.
void walk(Collidable& damaged, const Collidable& intact, Counts& counts)
{
    DefaultCollider collider;
    auto            answer = [&](auto&& question) {
        try {
            question();
        } catch (const Exception&) {
            ++counts.answers_thrown;
        }
    };
    answer([&] { collider.intersecting_walk(damaged, intact); });
    answer([&] { collider.intersecting_walk(intact, damaged); });
    answer([&] { collider.contacts_walk(damaged, intact); });
    answer([&] { collider.contacts_walk(intact, damaged); });
    int leaves = 0;
    for (Collidable::Node* node = damaged.root(); node && leaves < 64;
         node = Collidable::next(node)) {
        Primitive& p = *node->primitive;
        answer([&] { collider.intersecting_walk(p, intact); });
        for (Collidable::Node* other = intact.root(); other; other = Collidable::next(other)) {
            answer([&] { collider.check_inside(p, *other->primitive); });
            answer([&] { collider.find_contacts(*other->primitive, p); });
        }
        p.max_distance({1, 1});
        p.max_distance_local({-1, 0});
        p.bounds_local();
        ++leaves;
    }
    RegionCls2 region(damaged, 0.5f);
    region.rect();
    answer([&] { region.contains({0, 0}); });
    answer([&] { region.contains({1.5f, -2}); });
}

// The one queue of the run, as a game has one: its records and open set keep their storage
// from case to case.
Queue& queue()
{
    static Queue queue;
    return queue;
}

// Searches requests across the board to their end, 1024 expansions a call, moving the
// obstacle while a search is paused.
void search(Map& board, Obstacle* obstacle, std::mt19937& random, Counts& counts)
{
    Queue&      queue = ::queue();
    Way         ways[3];
    const float w = float(board.width()), h = float(board.height()), size = board.cell_size();
    const Vec2  o = board.origin();
    for (Way& way : ways) {
        way.set_from(&board, {o.x + float(random() % 1000) / 1000 * w * size,
                              o.y + float(random() % 1000) / 1000 * h * size, 0});
        if (random() % 4 == 0) way.set_threshold(50);
        if (random() % 4 == 0) way.set_limits(8, 12);
        if (obstacle && random() % 2) way.add_local_obstacle(obstacle);
        way.set_to({o.x + float(random() % 1200) / 1000 * w * size - 2,
                    o.y + float(random() % 1200) / 1000 * h * size - 2, 0},
                   &queue, float(random() % 3));
    }
    for (int calls = 0; !queue.empty() && calls < 64; ++calls) {
        queue.run(1024);
        if (obstacle && obstacle->board() == &board && calls % 2)
            obstacle->set_pose(float(random() % 64), float(random() % 64), float(random() % 7));
    }
    counts.searches += 3;
    for (Way& way : ways) counts.ways += !way.points().empty();
}

bool board_is(const Map& board, float cost)
{
    for (const Map::Cell& cell : board.cells())
        if (cell.cost != cost) return false;
    return true;
}

void outline_case(const std::string& bytes, const Collidable& intact, std::mt19937& random,
                  Counts& counts)
{
    const uint32_t mask = random() % 2 ? io::state_bad | io::state_fail : 0;
    Collidable     damaged;
    try {
        test::MemoryInput m(bytes, mask);
        damaged.load(m.in);
        if (m.in.fail()) ++counts.stream_failures; else ++counts.loaded;
    } catch (const io::Failure&) {
        ++counts.stream_failures;
    }
    damaged.update_bounds(random() % 2);
    walk(damaged, intact, counts);

    Map board;
    test::load_board(board, test::plain_board(64, 64));
    std::unique_ptr<CollidableBoardObstacle> obstacle;
    try {
        test::MemoryInput m(bytes, mask);
        obstacle = std::make_unique<CollidableBoardObstacle>(m.in, 50.0f);
    } catch (const io::Failure&) {
        test::MemoryInput m(bytes, 0);
        obstacle = std::make_unique<CollidableBoardObstacle>(m.in, 50.0f);
    }
    obstacle->set_pose(float(random() % 64), float(random() % 64), float(random() % 1000) / 100);
    obstacle->attach(&board);
    obstacle->set_pose(float(random() % 64) + 0.5f, float(random() % 64), 0.01f);
    search(board, obstacle.get(), random, counts);
    obstacle->detach();
    if (!board_is(board, 1.0f)) {
        ++counts.problems;
        std::printf("case %lld: the obstacle left costs on the board\n", (long long)counts.cases);
    }
}

void board_case(const std::string& bytes, std::mt19937& random, Counts& counts)
{
    Map board;
    try {
        test::MemoryInput m(bytes, random() % 2 ? io::state_bad | io::state_fail : 0);
        board.load(m.in);
        if (m.in.fail()) {
            ++counts.stream_failures;
            return;
        }
        ++counts.loaded;
    } catch (const io::Failure&) {
        ++counts.stream_failures;
        return;
    }
    std::vector<float> before;
    for (const Map::Cell& cell : board.cells()) before.push_back(cell.cost);
    ConstantBoardObstacle obstacle;
    obstacle.edit_pattern().reset(-1, -1, 1, 1, 2, 2, 20.0f);
    obstacle.set_pose(board.origin().x + 2, board.origin().y + 2, 0);
    obstacle.attach(&board);
    search(board, &obstacle, random, counts);
    obstacle.detach();
    // A cost far from the obstacle's 20 in size cannot come back exactly from x + 20 - 20.
    for (size_t k = 0; k < before.size(); ++k) {
        volatile float added = before[k] + 20.0f;
        float          round_trip = added - 20.0f;
        float          after = board.cells()[k].cost;
        if (after == before[k] || after == round_trip || std::isnan(before[k] + 20.0f)) continue;
        ++counts.problems;
        std::printf("case %lld: the obstacle left costs on the board\n", (long long)counts.cases);
        break;
    }
}

// ---- way maps and saved games ----
// A data folder of the run's own for the board files the way maps read.
struct DataFolder {
    DataFolder()
    {
        char pattern[] = "/tmp/orvel_movement_fuzz_XXXXXX";
        path = ::mkdtemp(pattern);
        io::set_data_path(path);
    }
    ~DataFolder() { std::filesystem::remove_all(path); }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
    }
    std::string path;
};

ek::dyn::GeometryCls2Layer* circle_shape(float radius, float height)
{
    auto* shape = new ek::dyn::GeometryCls2Layer;
    shape->add_circle(Circle(0, 0, radius));
    shape->set_height(height);
    shape->update_bounds(false);
    return shape;
}

// Bodies dropped on the way map's ground: a steering subject, a barrel, an arrow.
void drop_bodies(ek::Game& game, const ek::WayMap& map, std::mt19937& random)
{
    auto point = [&] {
        float c = map.cell_size();
        Vec2  o = map.origin();
        return Vec2(o.x + c * float(random() % uint32_t(map.width() + 2)) - c,
                    o.y + c * float(random() % uint32_t(map.height() + 2)) - c);
    };
    for (int k = 0; k < 3; ++k) {
        auto* subject = new ek::dyn::Subject;
        subject->set_geometry(circle_shape(0.4f, 1.8f));
        subject->acceleration = 6;
        subject->turn_acceleration = 20;
        subject->ground_damping = 2;
        subject->vertical_acceleration = -9.8f;
        subject->set_position(point(), 2, 0, 0);
        subject->set_target_point(point(), random() % 2 == 0);
        game.world().add(*subject);
        auto* barrel = new ek::dyn::DynamicObject;
        barrel->set_geometry(circle_shape(0.3f, 0.8f));
        barrel->on_ground = false;
        barrel->vertical_acceleration = -9.8f;
        barrel->set_position(point(), 5, 0, 0);
        game.world().add(*barrel);
        auto* arrow = new ek::dyn::ArrowObject;
        arrow->setup(1, 0.1f, 0.1f, -9.8f);
        arrow->on_ground = false;
        arrow->launch(20, float(random() % 628) / 100, 0.1f);
        arrow->set_position(point(), 1, arrow->heading(), 0.1f);
        game.world().add(*arrow);
    }
}

void way_map_case(const std::string& bytes, const DataFolder& data, std::mt19937& random, Counts& counts)
{
    data.write("board", bytes);
    SharedPtr<ek::WayMap> map;
    try {
        map = SharedPtr<ek::WayMap>(ek::load_way_map("board"));
        ++counts.loaded;
    } catch (const io::Failure&) {
        ++counts.stream_failures;
        return;
    }
    // Boards of millions of cells are valid but take minutes per case under the emulator.
    if (int64_t(map->width()) * map->height() > 256 * 256) return;
    ek::Game game;
    game.add_object(map);
    drop_bodies(game, *map, random);
    for (int step = 0; step < 100; ++step) {
        game.world().step(0.016f);
        Vec2  a(float(int(random() % 200) - 100), float(int(random() % 200) - 100));
        Vec2  b(float(int(random() % 200) - 100), float(int(random() % 200) - 100));
        (void)map->may_connect(a, b);
        (void)map->surface_point(a.x, a.y);
        (void)ek::dyn::check_sphere(game.world(), a.x, 0, a.y, 0.5f, 1);
        (void)ek::dyn::check_segment(game.world(), a.x, 1, a.y, b.x, 1, b.y, float(step % 3) * 0.25f, 1);
    }
}

// A game with a way map of the varied board and a way queue serving a request.
std::string saved_game_with_way_map(const DataFolder& data, const std::string& board)
{
    data.write("saved_board", board);
    ek::Game game;
    game.add_object(SharedPtr<ek::Obj>(ek::load_way_map("saved_board")));
    game.add_object(SharedPtr<ek::Obj>(ek::create_way_que()));
    test::MemoryOutput m;
    ek::Game::save(m.out, game);
    return m.bytes();
}

void saved_game_case(const std::string& bytes, std::mt19937& random, Counts& counts)
{
    ek::Game game;
    try {
        test::MemoryInput m(bytes, random() % 2 ? io::state_bad | io::state_fail : 0);
        ek::Game::load(m.in, game);
        if (m.in.fail()) ++counts.stream_failures;
        else ++counts.loaded;
    } catch (const Exception&) {
        ++counts.stream_failures;
    }
    Way way;
    if (ek::WayMap* map = ek::find_way_map(game)) {
        way.set_from(map, {map->origin().x + 3, map->origin().y + 3, 0});
        if (ek::WayQue* que = ek::find_way_que(game))
            way.set_to({map->origin().x + 9, map->origin().y + 7, 0}, que, 0);
        drop_bodies(game, *map, random);
    }
    for (int tick = 0; tick < 5; ++tick) game.tick();
    ++counts.searches;
    counts.ways += !way.points().empty();
}

}  // namespace

int main(int argc, char** argv)
{
    const long     cases = argc > 1 ? std::atol(argv[1]) : 100000;
    const uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 0)) : 1;
    const long     first = argc > 3 ? std::atol(argv[3]) : 0;  // to repeat one case
    const bool     objects = argc <= 4 || std::atoi(argv[4]) != 0;
    DataFolder        data;
    const std::string fixtures[6] = {outline_every_kind(), outline_boxes(), board_varied(),
                                     board_fine(), board_varied(),
                                     saved_game_with_way_map(data, board_varied())};
    Collidable        intact;
    {
        test::MemoryInput m(fixtures[0], io::state_bad | io::state_fail);
        intact.load(m.in);
        intact.update_bounds(false);
    }

    Counts counts;
    for (long i = first; i < first + cases; ++i) {
        std::mt19937      random(seed * 1000003u + uint32_t(i));
        int               which = int(random() % (objects ? 6 : 4));
        std::string       bytes = mutate(fixtures[which], random, which >= 2 && which <= 4);
        Clock::time_point start = Clock::now();
        try {
            if (which < 2)
                outline_case(bytes, intact, random, counts);
            else if (which < 4)
                board_case(bytes, random, counts);
            else if (which == 4)
                way_map_case(bytes, data, random, counts);
            else
                saved_game_case(bytes, random, counts);
        } catch (const std::exception& e) {
            ++counts.problems;
            std::printf("case %ld: unexpected %s\n", i, e.what());
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        counts.longest = std::max(counts.longest, seconds);
        if (seconds > 1.0) {
            ++counts.over_a_second;
            std::printf("case %ld took %.2f s\n", i, seconds);
        }
        ++counts.cases;
    }
    std::printf("%lld cases: %lld loaded whole, %lld stream failures, %lld answers thrown, "
                "%lld ways found of %lld searched; longest case %.3f s, %lld over 1 s, "
                "%lld problems\n",
                (long long)counts.cases, (long long)counts.loaded,
                (long long)counts.stream_failures, (long long)counts.answers_thrown,
                (long long)counts.ways, (long long)counts.searches,
                counts.longest, (long long)counts.over_a_second, (long long)counts.problems);
    return counts.problems ? 1 : 0;
}
