/*
 * Runs way searches on small boards and checks step and segment costs, the points found and the
 * queue's bookkeeping. A test loads a board, raises the cost of chosen cells and gives a way its
 * start with set_from; set_to then puts it in a Queue, and run works on it within a budget. The
 * helper search does all of that for one way and returns its points. Tests on budgets, priorities,
 * obstacles and limits drive the queue themselves, because they look at a search before it has
 * finished.
 */
#include "game/movement/way2/searcher.h"

#include <climits>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/movement/way2/constant_board_obstacle.h"
#include "game/movement/way2/queue.h"
#include "game/movement/way2/way.h"
#include "tests/game/movement/fixtures.h"

namespace orvel::ek::way2 {
namespace {

using test::load_board;
using test::plain_board;

// Length of a knight step, two cells one way and one the other: sqrt(4 + 1).
const float sqrt5 = std::sqrt(5.0f);

// Writes straight into the row-major cell array, i being the column and j the row. There is no
// range check, so both must lie on the board.
void set_cost(Map& map, int32_t i, int32_t j, float cost)
{
    map.cells()[size_t(j * map.width() + i)].cost = cost;
}

// Searches one way to its end and returns its points.
std::vector<Vector3> search(Map& map, Vector3 from, Vector3 to, float threshold = INFINITY)
{
    // The order matters: threshold and start are in place before set_to queues the request.
    // INT_MAX lets a single run finish the search, and the 1 that run returns counts finished
    // requests.
    Queue queue;
    Way   way;
    way.set_threshold(threshold);
    way.set_from(&map, from);
    EXPECT_TRUE(way.set_to(to, &queue, 0));
    EXPECT_EQ(queue.run(INT_MAX), 1);
    EXPECT_FALSE(way.queued());
    EXPECT_EQ(way.finished_searches(), 1);
    return way.points();
}

TEST(WaySearch, StepAndSegmentCosts)
{
    Map map;
    load_board(map, plain_board(5, 5));
    BoardCosts costs(map);
    // Cell (2, 2) of the 5 x 5 board. It is the one cell from which knight steps in all
    // directions, two cells out, stay on the board.
    const int32_t centre = 2 * 5 + 2;
    for (int32_t d = 0; d < 16; ++d) {
        // Odd directions are knight steps, 2, 6, 10 and 14 are diagonals, and multiples of 4 run
        // straight. On cells of cost 1 a step costs its length.
        float expected = d % 2 ? sqrt5 : (d % 4 == 2 ? std::sqrt(2.0f) : 1.0f);
        EXPECT_FLOAT_EQ(costs.step_cost(centre, d), expected) << d;
        EXPECT_FLOAT_EQ(way_directions()[size_t(d)].length, expected) << d;
    }
    set_cost(map, 1, 0, 101);
    // The step crosses x = 1 at y = 0.5, halfway between costs 101 and 1, so 51 there. Both halves
    // average (1 + 51) / 2 = 26, times the length sqrt(5).
    EXPECT_FLOAT_EQ(costs.step_cost(0, 1), 26 * sqrt5);  // the knight step (2, 1)

    // Costs between cells are interpolated: (1 + 101) / 2 = 51 here, and 0.75 * 101 + 0.25 * 1 =
    // 76 a quarter of the way down column 1.
    EXPECT_FLOAT_EQ(costs.cost_at(0.5f, 0), 51);
    EXPECT_FLOAT_EQ(costs.cost_at(1, 0.25f), 76);
    EXPECT_FLOAT_EQ(costs.segment_cost({0, 1}, {1, 1}), 1);
    EXPECT_FLOAT_EQ(costs.segment_cost({0, 0}, {1, 0}), 51);
    EXPECT_FLOAT_EQ(costs.segment_cost({0, 0}, {2, 1}), 26 * sqrt5);  // cut at x = 1
    EXPECT_EQ(costs.segment_cost({3, 3}, {3, 3}), 0.0f);
    EXPECT_EQ(costs.segment_cost({0, 2}, {2, 2}), INFINITY);  // a 2 x 0 span is not covered
    EXPECT_EQ(costs.segment_cost({0, 2}, {3, 3}), INFINITY);
}

TEST(WaySearch, GoesRoundAWall)
{
    // The wall fills column 10 from row 0 to row 15, so the gap is rows 16 to 19. Both ends lie at
    // row 5, which makes the detour long but still cheaper than a cell of cost 100.
    Map map;
    load_board(map, plain_board(20, 20));
    for (int32_t y = 0; y <= 15; ++y) set_cost(map, 10, y, 100);
    std::vector<Vector3> points = search(map, {2, 5, 0}, {17, 5, 0});
    ASSERT_FALSE(points.empty());
    bool above = false;
    for (const Vector3& p : points) {
        above = above || p.y >= 16;
        EXPECT_FALSE(p.x == 10 && p.y <= 15) << p.x << ", " << p.y;
    }
    EXPECT_TRUE(above);
    EXPECT_EQ(points.back(), Vector3(17, 5, 0));
    // The start is not listed as a point, so the first point may be one step away. The longest
    // step, a knight's, moves 2 + 1 = 3 in summed distance.
    EXPECT_LE(std::fabs(points.front().x - 2) + std::fabs(points.front().y - 5), 3.0f);
}

TEST(WaySearch, ANeighbouringDestinationIsTheSeedAlone)
{
    Map map;
    load_board(map, plain_board(20, 20));
    EXPECT_EQ(search(map, {5, 5, 0}, {6, 5, 0}), std::vector<Vector3>({{6, 5, 0}}));
}

// Among ways of equal cost the search keeps the one whose cells entered the open set first:
// seeds by column, then row; neighbours in the order of the incoming direction's cone.
TEST(WaySearch, EqualCostWaysFollowTheEntryOrder)
{
    using Points = std::vector<Vector3>;
    // The first four boards are symmetric about the line from start to destination, so a mirrored
    // way costs exactly the same. Expecting row 1 rather than row 3 (or column 1 rather than
    // column 3) therefore pins the tie-break. A change in the order of seeds or neighbours shows
    // up here even if the costs stay right.
    struct Case {
        const char*                        name;
        int32_t                            width, height;
        std::vector<std::pair<int, int>>   blocked;
        Vector3                            from, to;
        Points                             expected;
    } cases[] = {
        {"round a block, along x", 5, 5, {{2, 2}}, {0, 2, 0}, {4, 2, 0},
         {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 2, 0}}},
        {"round a block, along -x", 5, 5, {{2, 2}}, {4, 2, 0}, {0, 2, 0},
         {{3, 1, 0}, {2, 1, 0}, {1, 1, 0}, {0, 2, 0}}},
        {"round a block, along y", 5, 5, {{2, 2}}, {2, 0, 0}, {2, 4, 0},
         {{1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {2, 4, 0}}},
        {"round a wall", 5, 5, {{2, 1}, {2, 2}, {2, 3}}, {0, 2, 0}, {4, 2, 0},
         {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {4, 2, 0}}},
        {"open diagonal", 5, 5, {}, {0, 0, 0}, {4, 4, 0},
         {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}}},
        {"knight then straight", 6, 4, {}, {0, 0, 0}, {5, 1, 0},
         {{2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}}},
    };
    for (const Case& k : cases) {
        std::vector<Map::Cell> cells(size_t(k.width * k.height), {0, 1, -1});
        // A blocked cell has a high but finite cost; the ways avoid it because going round is
        // cheaper.
        for (auto [i, j] : k.blocked) cells[size_t(j * k.width + i)].cost = 100;
        Map map;
        load_board(map, test::board_bytes(1, 0, 0, k.width, k.height, k.width * k.height, cells));
        EXPECT_EQ(search(map, k.from, k.to), k.expected) << k.name;
    }
}

TEST(WaySearch, ThresholdCutsTheWayBeforeAWall)
{
    // Here the wall spans all 20 rows, so there is no detour. Its cost of 100 exceeds the
    // threshold of 50, and the way must stop short of column 10 but within two columns of it.
    Map map;
    load_board(map, plain_board(20, 20));
    for (int32_t y = 0; y < 20; ++y) set_cost(map, 10, y, 100);
    std::vector<Vector3> points = search(map, {2, 5, 0}, {17, 5, 0}, 50);
    ASSERT_FALSE(points.empty());
    for (const Vector3& p : points) EXPECT_LT(p.x, 10.0f);
    EXPECT_GE(points.back().x, 8.0f);
}

TEST(WaySearch, ARequesterInsideItsOwnHighCostAreaWalksOut)
{
    // The start (4, 4) is the middle of a 3 x 3 block costing 200, four times the threshold.
    // Unlike a wall met on the way, costly cells around the start must not cut the way, which has
    // to reach its destination.
    Map map;
    load_board(map, plain_board(20, 20));
    for (int32_t x = 3; x <= 5; ++x)
        for (int32_t y = 3; y <= 5; ++y) set_cost(map, x, y, 200);
    std::vector<Vector3> points = search(map, {4, 4, 0}, {15, 4, 0}, 50);
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points.back(), Vector3(15, 4, 0));
    EXPECT_LE(points.front().x, 5.0f);  // the way starts among the costly cells
}

TEST(WaySearch, EqualPrioritiesAreServedInOrder)
{
    Map map;
    load_board(map, plain_board(20, 20));
    Queue            queue;
    // The queue hands back pointers to these ways, so the vector gets its full size first and must
    // not grow while they are queued.
    std::vector<Way> ways(5);
    const float      priorities[5] = {10, 0, 10, 0, 10};
    for (int i = 0; i < 5; ++i) {
        ways[size_t(i)].set_from(&map, {float(i), 2, 0});
        ways[size_t(i)].set_to({float(i) + 8, 12, 0}, &queue, priorities[i]);
    }
    // Lower numbers are served first: way 1 leads although way 0 was queued before it.
    EXPECT_EQ(queue.first(), &ways[1]);
    std::vector<int> order;
    while (!queue.empty()) {
        // The small budget spreads the searches over many runs. Ways finishing within one run
        // would be recorded by index and not by finishing order, so a large budget would hide a
        // wrong order.
        queue.run(7);
        for (int i = 0; i < 5; ++i)
            if (ways[size_t(i)].finished_searches() == 1 &&
                std::find(order.begin(), order.end(), i) == order.end())
                order.push_back(i);
    }
    EXPECT_EQ(order, std::vector<int>({1, 3, 0, 2, 4}));
}

TEST(WaySearch, BudgetsOfZeroOrLessStartNothing)
{
    Map map;
    load_board(map, plain_board(20, 20));
    Queue queue;
    Way   way;
    way.set_from(&map, {2, 2, 0});
    way.set_to({12, 12, 0}, &queue, 0);
    // The request must remain queued with no search begun, so a caller with no budget left can
    // still call run.
    EXPECT_EQ(queue.run(0), 0);
    EXPECT_EQ(queue.run(-5), 0);
    EXPECT_EQ(queue.searcher().current_request(), nullptr);
    EXPECT_EQ(queue.searcher().expansions(), 0);
    EXPECT_TRUE(way.queued());
}

// No cells, or an end that is no finite point: finished at once without a way.
TEST(WaySearch, UnsearchableRequestsFinishAtOnce)
{
    // One map is left without cells. The cases spoil one part of a request at a time, down to the
    // start's height.
    Map empty, map;
    load_board(map, plain_board(8, 8));
    struct Case {
        const char* name;
        Map*        board;
        Vector3     from, to;
    } cases[] = {
        {"no cells", &empty, {1, 1, 0}, {2, 2, 0}},
        {"destination no number", &map, {1, 1, 0}, {NAN, 2, 0}},
        {"infinite start", &map, {INFINITY, 1, 0}, {2, 2, 0}},
        {"height no number", &map, {1, 1, NAN}, {2, 2, 0}},
        {"no board", nullptr, {1, 1, 0}, {2, 2, 0}},
    };
    for (const Case& k : cases) {
        Queue queue;
        Way   way;
        way.set_from(k.board, k.from);
        // set_to still accepts such a request; run then finishes it, on a budget of 1 and without
        // a single expansion.
        EXPECT_TRUE(way.set_to(k.to, &queue, 0)) << k.name;
        EXPECT_EQ(queue.run(1), 1) << k.name;
        EXPECT_TRUE(way.no_way()) << k.name;
        EXPECT_TRUE(way.points().empty()) << k.name;
        EXPECT_EQ(queue.searcher().expansions(), 0) << k.name;
    }
}

TEST(WaySearch, SetToTheSameDestination)
{
    Map map;
    load_board(map, plain_board(8, 8));
    Queue queue;
    Way   way;
    way.set_from(&map, {1, 1, 0});
    // set_to returns true while the request waits for its search, and false once the same
    // destination has been answered.
    EXPECT_TRUE(way.set_to({6, 6, 0}, &queue, 0));
    EXPECT_TRUE(way.set_to({6, 6, 0}, &queue, 0));  // still queued
    queue.run(INT_MAX);
    EXPECT_FALSE(way.set_to({6, 6, 0}, &queue, 0));
    EXPECT_FALSE(way.no_way());  // it has points
    way.clear_points();
    // Clearing the points does not bring a new search for the same destination. It does turn
    // no_way true, since that depends on there being no points.
    EXPECT_FALSE(way.set_to({6, 6, 0}, &queue, 0));
    EXPECT_TRUE(way.no_way());
    way.cancel();
    EXPECT_EQ(way.to().x, INFINITY);
}

// The request's own obstacles are off the board while it is searched, its blockers on; a
// paused search keeps them so, and dequeueing puts everything back.
TEST(WaySearch, RequestObstaclesAndCancelling)
{
    Map map;
    load_board(map, plain_board(30, 30));
    ConstantBoardObstacle own, blocker;
    own.edit_pattern().reset(-1, -1, 1, 1, 2, 2, 20);
    blocker.edit_pattern().reset(-1, -1, 1, 1, 2, 2, 30);
    own.set_pose(2, 2, 0);
    blocker.set_pose(20, 20, 0);
    // Attached before the costs are copied, so the snapshot includes own's cells but not
    // blocker's, which has a pose and no board yet.
    own.attach(&map);
    std::vector<float> before;
    for (const Map::Cell& cell : map.cells()) before.push_back(cell.cost);

    Queue queue;
    Way   way;
    EXPECT_TRUE(way.add_own_obstacle(&own));
    // Adding the same obstacle twice, or a null one, is refused.
    EXPECT_FALSE(way.add_own_obstacle(&own));
    EXPECT_FALSE(way.add_blocker(nullptr));
    EXPECT_TRUE(way.add_blocker(&blocker));
    way.set_from(&map, {2, 2, 0});
    way.set_to({27, 25, 0}, &queue, 0);
    // A budget of 5 leaves this long search unfinished. It stays the current request and keeps its
    // place at the head of the queue.
    EXPECT_EQ(queue.run(5), 0);
    EXPECT_EQ(queue.searcher().current_request(), &way);
    EXPECT_EQ(queue.first(), &way);
    EXPECT_EQ(own.board(), nullptr);
    EXPECT_EQ(blocker.board(), &map);
    way.dequeue();
    EXPECT_EQ(queue.searcher().current_request(), nullptr);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(own.board(), &map);
    EXPECT_EQ(blocker.board(), nullptr);
    std::vector<float> after;
    for (const Map::Cell& cell : map.cells()) after.push_back(cell.cost);
    // Compared as exact floats: taking obstacles off and putting them back must not leave rounding
    // residue in the costs.
    EXPECT_EQ(after, before);
    own.detach();
}

// Searches whose ends lie within the limit distance stay within the radius: a detour beyond
// it is never found.
TEST(WaySearch, RadiusLimitConfinesShortSearches)
{
    Map map;
    load_board(map, plain_board(40, 40));
    // Infinite cost closes column 20 down to row 30, so the way round begins at row 31, 21 rows
    // from both ends. The ends are 6 apart, less than either limit set below, while the gap is
    // farther than either.
    for (int32_t y = 0; y <= 30; ++y) set_cost(map, 20, y, INFINITY);
    Queue queue;
    Way   way;
    way.set_from(&map, {17, 10, 0});
    way.set_limits(10, 8);
    way.set_to({23, 10, 0}, &queue, 0);
    queue.run(INT_MAX);
    EXPECT_TRUE(way.no_way());
    way.set_limits(0, 0);
    // Zero limits lift the confinement. The destination moves down one row because set_to would
    // treat the old one as already answered and not search again.
    way.set_to({23, 11, 0}, &queue, 0);
    queue.run(INT_MAX);
    EXPECT_FALSE(way.no_way());
}

}  // namespace
}  // namespace orvel::ek::way2
