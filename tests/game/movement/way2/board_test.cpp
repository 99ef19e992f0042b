#include "game/movement/way2/map.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/movement/cls2/collider.h"
#include "game/movement/way2/collidable_board_obstacle.h"
#include "game/movement/way2/constant_board_obstacle.h"
#include "tests/game/movement/fixtures.h"

namespace orvel::ek::way2 {
namespace {

using Cell = Map::Cell;
using test::board_bytes;
using test::load_board;
using test::MemoryInput;
using test::OutlineWriter;
using test::plain_board;

float cost(const Map& map, int32_t i, int32_t j)
{
    return map.cells()[size_t(j * map.width() + i)].cost;
}

// Every cost of the board, row by row.
std::vector<float> costs(const Map& map)
{
    std::vector<float> all;
    for (const Cell& cell : map.cells()) all.push_back(cell.cost);
    return all;
}

// The character's stationary obstacle: (-1, -1)-(1, 1) in 2 x 2 cells of 20.0.
void make_stationary(ConstantBoardObstacle& obstacle)
{
    obstacle.edit_pattern().reset(-1, -1, 1, 1, 2, 2, 20.0f);
}

TEST(WayBoard, LoadsABoardFile)
{
    std::vector<Cell> cells(48);
    for (int k = 0; k < 48; ++k) cells[size_t(k)] = {float(k) / 8, 1.0f + float(k % 3), k};
    Map map;
    EXPECT_EQ(map.cell_size(), 1.0f);
    EXPECT_EQ(map.count(), 0);
    load_board(map, board_bytes(1, 0, 0, 8, 6, 48, cells));
    EXPECT_EQ(map.size(), math::Dimensions2<int32_t>(8, 6));
    EXPECT_EQ(map.count(), 48);
    ASSERT_EQ(map.cells().size(), 48u);
    EXPECT_EQ(map.cells()[47].cost, 3.0f);
    EXPECT_EQ(map.cells()[47].spare, 47);
    EXPECT_EQ(map.cell_point(13), Vector3(5, 1, 13.0f / 8));

    Map offset;
    load_board(offset, board_bytes(2, 10, -4, 3, 2, 6, std::vector<Cell>(6, Cell{1.5f, 1, -1})));
    EXPECT_EQ(offset.cell_point(4), Vector3(12, -2, 3));
    EXPECT_EQ(offset.cell_coordinates({13, -1}), Vec2(1.5f, 1.5f));
}

// A stream that skipped an object of unknown class before the board goes on reading: the cells
// are read, not refused as missing.
TEST(WayBoard, LoadsAfterAnObjectWasSkipped)
{
    std::vector<Cell> cells(6, Cell{0.5f, 7.0f, 3});
    MemoryInput       m(board_bytes(1, 0, 0, 3, 2, 6, cells), io::state_bad | io::state_fail);
    m.in.setstate(io::state_skipped);
    Map map;
    map.load(m.in);
    EXPECT_FALSE(m.in.fail());
    ASSERT_EQ(map.cells().size(), 6u);
    EXPECT_EQ(map.cells()[5].cost, 7.0f);
    EXPECT_EQ(map.cells()[5].spare, 3);
}

// Headers that would write outside the cells or allocate without bound are refused before any
// cell is made; the board keeps what it had.
TEST(WayBoard, RefusesBadHeaders)
{
    const float nan = NAN;
    struct Case {
        const char* name;
        float       cell_size;
        int32_t     width, height, count;
    } cases[] = {
        {"count not W x H", 1, 8, 6, 47},
        {"width 0", 1, 0, 6, 0},
        {"negative height", 1, 8, -6, -48},
        {"product overflowing int32", 1, 65536, 65536, 0},
        {"above the cap", 1, 4097, 4096, 4097 * 4096},
        {"cell size 0", 0, 2, 2, 4},
        {"negative cell size", -1, 2, 2, 4},
        {"cell size no number", nan, 2, 2, 4},
        {"infinite cell size", INFINITY, 2, 2, 4},
    };
    for (const Case& k : cases) {
        std::string bytes = board_bytes(k.cell_size, 0, 0, k.width, k.height, k.count, {});
        Map         map;
        load_board(map, plain_board(2, 1));
        MemoryInput quiet(bytes);
        map.load(quiet.in);
        EXPECT_TRUE(quiet.in.fail()) << k.name;
        EXPECT_EQ(map.count(), 2) << k.name;
        EXPECT_EQ(map.cells().size(), 2u) << k.name;

        MemoryInput raising(bytes, io::state_bad | io::state_fail);
        EXPECT_THROW(map.load(raising.in), io::Failure) << k.name;
    }
    // The cap itself is allowed.
    EXPECT_EQ(Map::max_cells, int64_t(4096) * 4096);
}

TEST(WayBoard, CellsWithoutNumbersFail)
{
    for (bool height : {true, false}) {
        std::vector<Cell> cells(4);
        (height ? cells[2].height : cells[2].cost) = NAN;
        Map         map;
        MemoryInput m(board_bytes(1, 0, 0, 2, 2, 4, cells));
        map.load(m.in);
        EXPECT_TRUE(m.in.fail());
    }
}

// Cut-short cell data fills the cells it covers; only a stream without any cell byte fails.
TEST(WayBoard, CutShortCellsKeepTheirInitialValues)
{
    std::vector<Cell> cells(6, Cell{2, 5, 7});
    std::string       bytes = board_bytes(1, 0, 0, 3, 2, 6, cells);
    Map               map;
    MemoryInput       cut(bytes.substr(0, bytes.size() - 2 * 12 - 8));  // 3 cells and a height
    map.load(cut.in);
    EXPECT_FALSE(cut.in.fail());
    EXPECT_TRUE(cut.in.eof());
    EXPECT_EQ(map.cells()[2].cost, 5.0f);
    EXPECT_EQ(map.cells()[3].height, 2.0f);
    EXPECT_EQ(map.cells()[3].cost, 1.0f);
    EXPECT_EQ(map.cells()[5].spare, -1);

    MemoryInput none(bytes.substr(0, bytes.size() - 6 * 12));
    map.load(none.in);
    EXPECT_TRUE(none.in.fail());
    EXPECT_EQ(map.cells()[0].cost, 1.0f);

    MemoryInput header(bytes.substr(0, 30));
    map.load(header.in);
    EXPECT_TRUE(header.in.fail());
}

TEST(WayBoard, ConstantObstaclesAddAndTakeOffTheirPatterns)
{
    Map map;
    load_board(map, plain_board(8, 6, 0));
    ConstantBoardObstacle obstacle;
    make_stationary(obstacle);
    obstacle.set_pose(-0.4f, -0.4f, 0);
    obstacle.attach(&map);
    std::vector<float> expected(48, 0.0f);
    expected[0] = 20.0f;
    EXPECT_EQ(costs(map), expected);  // only the part inside the board
    EXPECT_EQ(obstacle.placement_x(), -1);

    // Moving within the placement re-applies the same values; moving on moves them.
    obstacle.set_pose(-0.3f, -0.45f, 1);
    EXPECT_EQ(costs(map), expected);
    obstacle.set_pose(3.6f, 2.6f, 0);
    EXPECT_EQ(cost(map, 0, 0), 0.0f);
    EXPECT_EQ(cost(map, 3, 2), 20.0f);
    EXPECT_EQ(cost(map, 4, 3), 20.0f);
    EXPECT_EQ(cost(map, 5, 3), 0.0f);
    obstacle.detach();
    EXPECT_EQ(costs(map), std::vector<float>(48, 0.0f));

    // Far outside, and no number: nothing applied.
    obstacle.set_pose(1e30f, 5, 0);
    obstacle.attach(&map);
    obstacle.set_pose(NAN, 5, 0);
    obstacle.set_pose(-3e9f, -1e38f, 0);
    EXPECT_EQ(costs(map), std::vector<float>(48, 0.0f));
    obstacle.detach();
}

TEST(WayBoard, TwoObstaclesOnOneCellAddUp)
{
    Map map;
    load_board(map, plain_board(8, 6, 1.0f));
    ConstantBoardObstacle first, second;
    make_stationary(first);
    make_stationary(second);
    first.set_pose(4, 3, 0);
    second.set_pose(4.2f, 2.9f, 0);
    first.attach(&map);
    second.attach(&map);
    EXPECT_EQ(cost(map, 4, 3), 41.0f);
    second.detach();
    EXPECT_EQ(cost(map, 4, 3), 21.0f);
    first.detach();
    EXPECT_EQ(costs(map), std::vector<float>(48, 1.0f));
}

// Moving an obstacle to a board of another size places it anew there.
TEST(WayBoard, ObstaclesMoveBetweenBoards)
{
    Map large, small;
    load_board(large, plain_board(8, 6, 0));
    load_board(small, plain_board(2, 2, 0));
    ConstantBoardObstacle obstacle;
    make_stationary(obstacle);
    obstacle.set_pose(6, 5, 0);
    obstacle.attach(&large);
    EXPECT_EQ(cost(large, 6, 5), 20.0f);
    obstacle.attach(&small);
    EXPECT_EQ(costs(large), std::vector<float>(48, 0.0f));
    EXPECT_EQ(costs(small), std::vector<float>(4, 0.0f));
    obstacle.set_pose(1, 1, 0);
    EXPECT_EQ(costs(small), std::vector<float>({0, 0, 0, 20}));
    // A board reloaded under an applied obstacle is never written outside.
    load_board(small, plain_board(1, 1, 0));
    obstacle.detach();
    EXPECT_EQ(small.cells().size(), 1u);
}

// An outline: a segment from (-3, 0) to (3, 0) under a box.
std::string bar_outline()
{
    OutlineWriter w;
    w.node(1, cls2::Box({0, 0}, {0, 0}));
    w.node(3, cls2::Segment::from_ends({-3, 0}, {3, 0}));
    w.flags(128);
    return w.finish();
}

TEST(WayBoard, CollidableObstaclesRasteriseTheirOutline)
{
    Map map;
    load_board(map, plain_board(32, 32, 0));
    MemoryInput             m(bar_outline());
    CollidableBoardObstacle obstacle(m.in, 50.0f);
    EXPECT_FALSE(obstacle.rasterised());
    obstacle.set_pose(10, 10, 0);
    obstacle.attach(&map);
    ASSERT_TRUE(obstacle.rasterised());
    EXPECT_EQ(obstacle.sub_cell_offset(), Vec2(0, 0));
    // The bar covers the cells (7..13, 10); the zero box at the origin covers (10, 10) too.
    for (int32_t i = 0; i < 32; ++i)
        for (int32_t j = 0; j < 32; ++j)
            EXPECT_EQ(cost(map, i, j), j == 10 && i >= 7 && i <= 13 ? 50.0f : 0.0f)
                << i << ", " << j;

    // Turned by less than the tolerance: only the placement moves, the pattern stays.
    float tolerance = obstacle.angle_tolerance();
    EXPECT_GT(tolerance, 0.0f);
    EXPECT_LT(tolerance, 0.2f);
    obstacle.set_pose(12, 11, tolerance * 0.9f);
    EXPECT_EQ(obstacle.shape().angle(), 0.0f);
    EXPECT_EQ(cost(map, 9, 11), 50.0f);
    EXPECT_EQ(cost(map, 15, 11), 50.0f);
    EXPECT_EQ(cost(map, 8, 10), 0.0f);

    // Turned by more: rasterised again at the new angle.
    obstacle.set_pose(12, 11, 1.5707964f);
    EXPECT_EQ(obstacle.shape().angle(), 1.5707964f);
    EXPECT_EQ(cost(map, 12, 8), 50.0f);
    EXPECT_EQ(cost(map, 12, 14), 50.0f);
    EXPECT_EQ(cost(map, 9, 11), 0.0f);

    // A half-cell move rasterises again with the sub-cell offset.
    obstacle.set_pose(12.5f, 11, 1.5707964f);
    EXPECT_EQ(obstacle.sub_cell_offset(), Vec2(0.5f, 0));

    obstacle.detach();
    for (const Cell& cell : map.cells()) EXPECT_EQ(cell.cost, 0.0f);
}

// Rasterised outlines of every kind, at several cell sizes, sub-cell offsets and angles: a
// pattern cell holds the weight exactly when its circle of 0.6 cells meets a primitive whose
// box (in whole cells) reaches it, and the pattern runs half a cell past the outline's box.
TEST(WayBoard, RasterisedCellsAreThoseTheirCirclesMeet)
{
    std::mt19937 random(11);
    auto         any = [&](int span) { return float(int(random() % (16 * span)) - 8 * span) / 8; };
    for (int n = 0; n < 300; ++n) {
        OutlineWriter w;
        w.node(1, cls2::Box({0, 0}, {0, 0}));
        for (int k = 0, count = 1 + int(random() % 4); k < count; ++k) {
            uint8_t flags = k == 0 ? 3 : 1;
            Vec2    a(any(3), any(3)), b(any(3), any(3));
            switch (random() % 5) {
            case 0: w.node(flags, cls2::Circle(a.x, a.y, float(random() % 8) / 4)); break;
            case 1: w.node(flags, cls2::Segment::from_ends(a, b)); break;
            case 2: w.node(flags, cls2::Tube::from_ends(a, b, float(random() % 4) / 4)); break;
            case 3: w.node(flags, cls2::Point2(a.x, a.y)); break;
            default: w.node(flags, cls2::Face({a.x, a.y}, {b.x, b.y}, {any(3), any(3)})); break;
            }
        }
        w.flags(128);
        MemoryInput             m(w.finish());
        CollidableBoardObstacle obstacle(m.in, 7.0f);
        const float             size = n % 3 == 0 ? 0.5f : (n % 3 == 1 ? 1.0f : 2.0f);
        std::vector<Cell>       cells(64 * 64, {0, 0, -1});
        Map                     map;
        load_board(map, board_bytes(size, 0, 0, 64, 64, 64 * 64, cells));
        obstacle.set_pose(32 * size + any(2), 32 * size + any(2), any(4));
        obstacle.attach(&map);
        ASSERT_TRUE(obstacle.rasterised()) << n;

        const Pattern& pattern = obstacle.pattern();
        const float    x0 = obstacle.origin_offset().x + obstacle.sub_cell_offset().x;
        const float    y0 = obstacle.origin_offset().y + obstacle.sub_cell_offset().y;
        Vec2 low(INFINITY, INFINITY), high(-INFINITY, -INFINITY);
        for (auto* node = obstacle.shape().root(); node; node = cls2::Collidable::next(node)) {
            cls2::Box box = node->primitive->bounds();
            low = {std::min(low.x, box.min_x()), std::min(low.y, box.min_y())};
            high = {std::max(high.x, box.max_x()), std::max(high.y, box.max_y())};
        }
        EXPECT_EQ(x0, std::floor(low.x / size - 0.5f)) << n;
        EXPECT_EQ(y0, std::floor(low.y / size - 0.5f)) << n;
        EXPECT_EQ(x0 + float(pattern.nx - 1), std::ceil(high.x / size + 0.5f)) << n;
        EXPECT_EQ(y0 + float(pattern.ny - 1), std::ceil(high.y / size + 0.5f)) << n;

        cls2::DefaultCollider collider;
        float                 on_board = 0;
        for (const Cell& cell : map.cells()) on_board += cell.cost;
        float in_pattern = 0;
        for (int32_t j = 0; j < pattern.ny; ++j)
            for (int32_t i = 0; i < pattern.nx; ++i) {
                cls2::CirclePrimitive probe(
                    {(x0 + float(i)) * size, (y0 + float(j)) * size, 0.6f * size}, nullptr, nullptr);
                bool met = false;
                for (auto* node = obstacle.shape().root(); node; node = cls2::Collidable::next(node)) {
                    cls2::Box box = node->primitive->bounds();
                    bool      reached = std::floor((box.min_x() - x0 * size) / size) <= float(i) &&
                                   float(i) <= std::ceil((box.max_x() - x0 * size) / size) &&
                                   std::floor((box.min_y() - y0 * size) / size) <= float(j) &&
                                   float(j) <= std::ceil((box.max_y() - y0 * size) / size);
                    met = met || (reached && collider.intersecting(probe, *node->primitive));
                }
                float value = pattern.values[size_t(j * pattern.nx + i)];
                in_pattern += value;
                EXPECT_EQ(value, met ? 7.0f : 0.0f) << n << ": " << i << ", " << j;
            }
        EXPECT_EQ(on_board, in_pattern) << n;  // the whole pattern lies on the board
    }
}

// The pattern's range and origin offset come from the outline's extremes as they are: here the
// zero box at the shape's position, half a cell past the board cell, is the left edge, and a
// box of centre and half extents holding the union would put that edge an ulp further left.
TEST(WayBoard, PatternRangeStartsAtTheOutlinesExactEdge)
{
    OutlineWriter w;
    w.node(1, cls2::Box({0, 0}, {0, 0}));
    w.node(3, cls2::Circle(1.0f, 0, 0.1f));
    w.flags(128);
    MemoryInput m(w.finish());
    Map         map;
    load_board(map, plain_board(24, 24, 0));
    CollidableBoardObstacle obstacle(m.in, 50.0f);
    obstacle.set_pose(10.5f, 10, 0);
    obstacle.attach(&map);
    ASSERT_TRUE(obstacle.rasterised());
    EXPECT_EQ(obstacle.sub_cell_offset(), Vec2(0.5f, 0));
    // x from 0 to ceil(1.6 + 0.5) = 3, y from -1 to 1.
    EXPECT_EQ(obstacle.origin_offset(), Vec2(-0.5f, -1));
    EXPECT_EQ(obstacle.pattern().nx, 4);
    EXPECT_EQ(obstacle.pattern().ny, 3);
    EXPECT_EQ(obstacle.placement_x(), 10);
    EXPECT_EQ(obstacle.placement_y(), 9);
    EXPECT_FLOAT_EQ(obstacle.angle_tolerance(), 1 / (2 * std::sqrt(2.5f * 2.5f + 1)));
    for (int32_t i = 0; i < 24; ++i)
        EXPECT_EQ(cost(map, i, 10), i >= 10 && i <= 12 ? 50.0f : 0.0f) << i;
    obstacle.detach();
}

// An outline whose extent is no number, or larger than any board it could serve, blocks
// nothing; a primitive that is no number adds nothing to the others.
TEST(WayBoard, OversizedOutlinesGiveAnEmptyPattern)
{
    for (float radius : {1e30f, NAN, 1e4f}) {
        OutlineWriter w;
        w.node(1, cls2::Box({radius, 0}, {0, 0}));
        w.node(3, cls2::Circle(0, 0, radius));
        w.flags(128);
        MemoryInput m(w.finish());
        Map         map;
        load_board(map, plain_board(16, 16, 0));
        CollidableBoardObstacle obstacle(m.in, 50.0f);
        obstacle.set_pose(8, 8, 0);
        obstacle.attach(&map);
        EXPECT_FALSE(obstacle.rasterised()) << radius;
        EXPECT_EQ(obstacle.pattern().values.size(), 0u);
        for (const Cell& cell : map.cells()) EXPECT_EQ(cell.cost, 0.0f);
        obstacle.set_pose(7, 8, 1);
        obstacle.detach();
    }
}

// A pattern with more cells than its small board is clipped to the board like any pattern
// partly off it: the cells whose circle of 0.6 meets the outline's circle get the weight.
TEST(WayBoard, OutlinesWiderThanASmallBoardAreClipped)
{
    struct Case {
        int32_t size;  // cells a side
        float   radius;
        Vec2    at;
    } cases[] = {
        {4, 1, {2, 2}},     // 5 x 5 pattern on 16 cells
        {3, 1, {0, 0}},     // reaching off two sides
        {16, 40, {8, 8}},   // covering the whole board
        {2, 0.2f, {1, 0}},  // 3 x 3 pattern on 4 cells
    };
    for (const Case& k : cases) {
        OutlineWriter w;
        w.node(1, cls2::Box({0, 0}, {0, 0}));
        w.node(3, cls2::Circle(0, 0, k.radius));
        w.flags(128);
        MemoryInput m(w.finish());
        Map         map;
        load_board(map, plain_board(k.size, k.size, 0));
        CollidableBoardObstacle obstacle(m.in, 50.0f);
        obstacle.set_pose(k.at.x, k.at.y, 0);
        obstacle.attach(&map);
        EXPECT_TRUE(obstacle.rasterised()) << k.size << " " << k.radius;
        const float reach = (k.radius + 0.6f) * (k.radius + 0.6f);
        for (int32_t j = 0; j < k.size; ++j)
            for (int32_t i = 0; i < k.size; ++i) {
                Vec2 d(float(i) - k.at.x, float(j) - k.at.y);
                EXPECT_EQ(cost(map, i, j), d.dot(d) < reach ? 50.0f : 0.0f)
                    << k.size << " " << k.radius << ": " << i << ", " << j;
            }
        obstacle.detach();
        EXPECT_EQ(costs(map), std::vector<float>(size_t(k.size * k.size), 0.0f));
    }
}

TEST(WayBoard, MissingOutlineFileRaises)
{
    EXPECT_THROW(CollidableBoardObstacle("no/such/outline.cls", 20.0f), io::Failure);
}

TEST(WayBoard, PrimitivesWithoutNumbersAddNothing)
{
    OutlineWriter w;
    w.node(1, cls2::Box({0, 0}, {0, 0}));
    w.node(3, cls2::Circle(NAN, 0, 1));
    w.flags(128);
    MemoryInput m(w.finish());
    Map         map;
    load_board(map, plain_board(16, 16, 0));
    CollidableBoardObstacle obstacle(m.in, 50.0f);
    obstacle.set_pose(8, 8, 0);
    obstacle.attach(&map);
    EXPECT_TRUE(obstacle.rasterised());
    for (int32_t k = 0; k < 256; ++k)
        EXPECT_EQ(map.cells()[size_t(k)].cost, k == 8 * 16 + 8 ? 50.0f : 0.0f) << k;
    obstacle.detach();
}

}  // namespace
}  // namespace orvel::ek::way2
