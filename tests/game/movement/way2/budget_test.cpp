// Searches spread over many calls under a budget give the same ways, bit for bit, as one
// unlimited call, whatever the x87 control word.
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/movement/way2/queue.h"
#include "game/movement/way2/way.h"
#include "tests/game/movement/fixtures.h"

namespace orvel::ek::way2 {
namespace {

uint16_t control_word()
{
    uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

// The loaded word governs x87 precision and rounding on this thread until another is loaded, so a
// caller must save the old one first.
void set_control_word(uint16_t word)
{
    asm volatile("fldcw %0" : : "m"(word));
}

// A 256 x 256 board of cost 1 with random blocks of cost 100.
void random_board(Map& map, uint32_t seed)
{
    test::load_board(map, test::plain_board(256, 256));
    std::mt19937 random(seed);
    // Corners are at most 249 and sides at most 6, so the largest index is 254 and each block
    // stays on the board.
    for (int block = 0; block < 400; ++block) {
        int32_t x = int32_t(random() % 250), y = int32_t(random() % 250);
        int32_t w = 1 + int32_t(random() % 6), h = 1 + int32_t(random() % 6);
        for (int32_t j = y; j < y + h; ++j)
            for (int32_t i = x; i < x + w; ++i) map.cells()[size_t(j * 256 + i)].cost = 100;
    }
}

using Ways = std::vector<std::vector<Vector3>>;

struct Served {
    Ways                              points;
    int64_t                           largest_call = 0;  // expansions
    int64_t                           expansions = 0;
    int                               calls = 0;
};

// 200 requests between random points at most 40 cells apart, run to their end with the
// budget per call (INT_MAX: one call).
Served run_requests(Map& map, int32_t budget)
{
    // The fixed seed gives every call the same 200 requests in the same order, so two runs can be
    // compared way by way.
    std::mt19937     random(7);
    Queue            queue;
    std::vector<Way> ways(200);
    for (Way& way : ways) {
        float x = float(20 + random() % 216), y = float(20 + random() % 216);
        way.set_from(&map, {x, y, 0});
        // The remainder becomes an int before 40 is taken off: unsigned 10 - 40 would wrap instead
        // of giving -30. Targets range from -20 to 275, so some can lie off the board.
        float tx = x + float(int(random() % 81) - 40), ty = y + float(int(random() % 81) - 40);
        way.set_to({tx, ty, 0}, &queue, float(random() % 3));
    }
    Served run;
    while (!queue.empty()) {
        // The counter is a running total, so one call's share is the difference around it.
        int64_t before = queue.searcher().expansions();
        queue.run(budget);
        int64_t used = queue.searcher().expansions() - before;
        run.largest_call = std::max(run.largest_call, used);
        ++run.calls;
        EXPECT_LE(used, budget);
        if (!queue.empty() && queue.searcher().current_request()) {
            // A paused request stays first.
            EXPECT_EQ(queue.first(), queue.searcher().current_request());
        }
    }
    run.expansions = queue.searcher().expansions();
    for (const Way& way : ways) {
        EXPECT_EQ(way.finished_searches(), 1);
        run.points.push_back(way.points());
    }
    return run;
}

// Sizes are compared first so that memcmp stays inside both arrays. Comparing bytes tells 0.0 from
// -0.0, which == would not.
bool same_bits(const Ways& a, const Ways& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size() ||
            std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(Vector3)) != 0)
            return false;
    return true;
}

TEST(WaySearch, BudgetPausesGiveTheWaysOfOneUnlimitedCall)
{
    Map map;
    random_board(map, 11);
    const uint16_t saved = control_word();
    Ways           reference;
    // The words differ only in precision control: x87 results are rounded to 53 bits under 0x027F
    // and to 64 bits under 0x037F.
    for (uint16_t word : {uint16_t(0x027F), uint16_t(0x037F)}) {
        set_control_word(word);
        Served whole = run_requests(map, INT_MAX);
        Served spread = run_requests(map, 1024);
        // Both runs are done, so the old word returns before the checks and whatever runs after
        // them.
        set_control_word(saved);
        EXPECT_EQ(whole.calls, 1);
        EXPECT_GT(spread.calls, 50) << "the budget never ran out";
        EXPECT_LE(spread.largest_call, 1024);
        EXPECT_EQ(spread.expansions, whole.expansions);  // paused searches go on, not again
        EXPECT_TRUE(same_bits(whole.points, spread.points)) << std::hex << word;
        // The first pass sets the reference, so the second one compares ways across control words.
        if (reference.empty()) reference = whole.points;
        EXPECT_TRUE(same_bits(reference, whole.points)) << std::hex << word;
        size_t found = 0;
        // Empty ways would match trivially, so more than 150 of the 200 must have points.
        for (const auto& points : whole.points) found += !points.empty();
        EXPECT_GT(found, 150u);
    }
}

}  // namespace
}  // namespace orvel::ek::way2
