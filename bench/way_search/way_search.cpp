// Way search benchmark: 200 requests over 150 cells long on a 512 x 512 board (cost 1, a quarter
// in blocks of cost 100 and walls with gaps; fixed seed), served through way2::Queue::run in one
// unlimited call and at 1024 expansions per call, against a plain A* in the same run (8
// neighbours, step length x mean cost, octile heuristic, binary heap).
// Run: build/run-i386 build/bench/way_search [requests]
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <random>
#include <sstream>
#include <vector>

#include "foundation/io/object_stream.h"
#include "game/movement/way2/queue.h"
#include "game/movement/way2/way.h"

using namespace orvel;
using namespace orvel::ek::way2;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int32_t side = 512;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The board's costs: blocks of 100 until a quarter is covered with the walls, the walls every
// 64 cells in both directions with a gap of 6 cells every 48.
std::vector<float> make_costs()
{
    std::vector<float> cost(size_t(side) * side, 1.0f);
    auto               at = [&](int32_t i, int32_t j) -> float& {
        return cost[size_t(j) * side + size_t(i)];
    };
    for (int32_t line = 32; line < side; line += 64)
        for (int32_t k = 0; k < side; ++k)
            if (k % 48 >= 6) at(line, k) = at(k, line) = 100;
    std::mt19937 random(1234);
    size_t       blocked = size_t(std::count(cost.begin(), cost.end(), 100.0f));
    // The walls count towards the quarter, 65536 cells. The test runs between blocks, so the last
    // block, at most 11 x 11, may go slightly past it.
    while (blocked < cost.size() / 4) {
        int32_t x = int32_t(random() % side), y = int32_t(random() % side);
        int32_t w = 2 + int32_t(random() % 10), h = 2 + int32_t(random() % 10);
        // Blocks are clipped at the board's edge, and only cells not yet at 100 are counted, so
        // overlaps do not count twice.
        for (int32_t j = y; j < std::min(y + h, side); ++j)
            for (int32_t i = x; i < std::min(x + w, side); ++i)
                if (at(i, j) != 100) {
                    at(i, j) = 100;
                    ++blocked;
                }
    }
    return cost;
}

// Writes the board into a memory stream and has the map load it from there. The order and width of
// the fields are the format that map.load reads, so they must change together with it.
void load_map(Map& map, const std::vector<float>& cost)
{
    std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
    io::OStream    out(&buffer);
    out.write_header_();
    for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}) out.write_float(v);
    for (int32_t v : {side, side, side * side}) out.write_int32(v);
    for (float c : cost) {
        out.write_float(0);
        out.write_float(c);
        out.write_int32(-1);
    }
    io::IStream in(&buffer);
    in.read_header_();
    map.load(in);
}

struct Request {
    int32_t x0, y0, x1, y1;
};

// Draws random pairs until count of them pass the tests; the fixed seed gives the same requests
// for the same board on each run.
std::vector<Request> make_requests(const std::vector<float>& cost, int count)
{
    std::mt19937         random(99);
    std::vector<Request> requests;
    while (int(requests.size()) < count) {
        // Braces fix the evaluation order from left to right, so the four draws always land in the
        // same fields; function arguments would not guarantee that.
        Request r{int32_t(random() % side), int32_t(random() % side), int32_t(random() % side),
                  int32_t(random() % side)};
        float dx = float(r.x1 - r.x0), dy = float(r.y1 - r.y0);
        if (std::sqrt(dx * dx + dy * dy) <= 150) continue;
        // Both ends must lie on cost 1, outside the walls and blocks.
        if (cost[size_t(r.y0) * side + size_t(r.x0)] != 1) continue;
        if (cost[size_t(r.y1) * side + size_t(r.x1)] != 1) continue;
        requests.push_back(r);
    }
    return requests;
}

// ---- the reference: plain A* ----
struct Reference {
    // Keeps a reference to the costs, so that vector must outlive this object. The work arrays are
    // sized once and reused by every search.
    explicit Reference(const std::vector<float>& c)
        : cost(c), g(c.size()), parent(c.size()), stamp(c.size(), 0) {}

    // Returns the way's length in cells, or -1 when there is none.
    float search(const Request& r)
    {
        // Each search owns two stamps: generation * 2 for an open cell and one more for a closed
        // cell. Older stamps mean untouched, which saves clearing the arrays: the third search
        // uses 6 and 7. Counting from 1 keeps the initial 0 out of use.
        ++generation;
        using Entry = std::pair<float, int32_t>;
        // std::greater puts the smallest key on top; priority_queue alone would give the largest.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        const int32_t start = r.y0 * side + r.x0, goal = r.y1 * side + r.x1;
        // Distance over straight and diagonal steps: 10 across and 4 down gives 10 + 0.414 * 4,
        // about 11.66. As no cell costs less than 1, this does not exceed the true remaining cost,
        // apart from rounding.
        auto          octile = [&](int32_t k) {
            float dx = std::fabs(float(k % side - r.x1)), dy = std::fabs(float(k / side - r.y1));
            return std::max(dx, dy) + (std::sqrt(2.0f) - 1) * std::min(dx, dy);
        };
        g[size_t(start)] = 0;
        parent[size_t(start)] = -1;
        stamp[size_t(start)] = generation * 2;
        open.push({octile(start), start});
        static const int32_t dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        static const int32_t dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
        static const float   len[8] = {1, 1.4142135f, 1, 1.4142135f, 1, 1.4142135f, 1, 1.4142135f};
        while (!open.empty()) {
            // auto copies the entry, which has to happen before pop destroys it.
            auto [key, k] = open.top();
            open.pop();
            // A cell is pushed again whenever a cheaper route to it turns up, and its older
            // entries stay in the heap; they are dropped here once the cell is closed.
            if (stamp[size_t(k)] != generation * 2) continue;  // closed or stale
            // Drops an entry whose key is above the cell's current estimate by more than the
            // rounding margin. One inside the margin does no harm, as the expansion reads g and
            // not the key.
            if (key > g[size_t(k)] + octile(k) + 1e-3f) continue;
            stamp[size_t(k)] = generation * 2 + 1;
            ++expansions;
            // The goal is tested when it is taken from the heap, not when pushed, because a
            // cheaper route to it may still turn up until then.
            if (k == goal) {
                float length = 0;
                // Walks back from the goal to the start, whose parent is -1, adding up geometric
                // step lengths and not costs. A search whose start is its goal returns 0.
                for (int32_t n = k; parent[size_t(n)] >= 0; n = parent[size_t(n)]) {
                    int32_t p = parent[size_t(n)];
                    float   ex = float(n % side - p % side), ey = float(n / side - p / side);
                    length += std::sqrt(ex * ex + ey * ey);
                }
                return length;
            }
            int32_t x = k % side, y = k / side;
            for (int d = 0; d < 8; ++d) {
                int32_t nx = x + dx[d], ny = y + dy[d];
                if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
                int32_t n = ny * side + nx;
                // Closed cells are not reopened; this relies on the heuristic never dropping by
                // more than the cost of a step.
                if (stamp[size_t(n)] == generation * 2 + 1) continue;
                // A diagonal step from cost 1 to cost 100 costs 1.414 * 101 / 2, about 71.4. Walls
                // and blocks are therefore expensive, not impassable.
                float step = len[d] * (cost[size_t(k)] + cost[size_t(n)]) * 0.5f;
                float cand = g[size_t(k)] + step;
                // The stamp is tested first because g may still hold a value from an earlier
                // search, which must not be compared.
                if (stamp[size_t(n)] != generation * 2 || cand < g[size_t(n)]) {
                    stamp[size_t(n)] = generation * 2;
                    g[size_t(n)] = cand;
                    parent[size_t(n)] = k;
                    open.push({cand + octile(n), n});
                }
            }
        }
        return -1;
    }

    const std::vector<float>& cost;
    // g and parent mean something only for cells whose stamp belongs to the current search.
    std::vector<float>        g;
    std::vector<int32_t>      parent;
    std::vector<uint32_t>     stamp;
    uint32_t                  generation = 0;
    // Runs on across searches and includes the goal's own expansion; callers take differences.
    int64_t                   expansions = 0;
};

// Totals over all requests of one run; length is a sum, which report divides by found.
struct Result {
    double  seconds = 0;
    int64_t expansions = 0;
    int     found = 0;
    double  length = 0;
};

// Time spent on requests without a way still counts in the time per found way. std::max avoids
// dividing by zero when none was found.
void report(const char* name, const Result& r)
{
    std::printf("%-22s %9.0f expansions/s  %8.3f ms per found way  mean length %6.1f  (%d found, "
                "%lld expansions, %.2f s)\n",
                name, double(r.expansions) / r.seconds, 1000 * r.seconds / std::max(r.found, 1),
                r.length / std::max(r.found, 1), r.found, (long long)r.expansions, r.seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    int                  count = argc > 1 ? std::atoi(argv[1]) : 200;
    std::vector<float>   cost = make_costs();
    std::vector<Request> requests = make_requests(cost, count);
    Map                  map;
    load_map(map, cost);
    Queue            queue;
    std::vector<Way> ways(requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        const Request& r = requests[i];
        ways[i].set_from(&map, {float(r.x0), float(r.y0), 0});
    }

    // The records for the board are made by the first search; that call is timed apart.
    Clock::time_point first = Clock::now();
    // Without this short search, the one-off setup would fall into the first request's time in
    // whole.
    Way               warm;
    warm.set_from(&map, {1, 1, 0});
    warm.set_to({2, 2, 0}, &queue, 0);
    queue.run(INT_MAX);
    double sizing = seconds_since(first);

    // Unlimited calls and the reference, request by request in turn, so that the machine's
    // load weighs on both alike.
    Reference reference(cost);
    Result    whole, plain;
    for (size_t i = 0; i < requests.size(); ++i) {
        const Request&    r = requests[i];
        // The searcher's count is cumulative, so each request's share is the difference around its
        // run.
        int64_t           before = queue.searcher().expansions();
        Clock::time_point start = Clock::now();
        ways[i].set_to({float(r.x1), float(r.y1), 0}, &queue, 0);
        queue.run(INT_MAX);
        whole.seconds += seconds_since(start);
        whole.expansions += queue.searcher().expansions() - before;
        // An empty point list is taken as no way found.
        if (!ways[i].points().empty()) {
            ++whole.found;
            whole.length += ways[i].way_length();
        }

        before = reference.expansions;
        start = Clock::now();
        float length = reference.search(r);
        plain.seconds += seconds_since(start);
        plain.expansions += reference.expansions - before;
        if (length >= 0) {
            ++plain.found;
            plain.length += length;
        }
    }

    // All requests again at 1024 expansions per call, as the way queue serves them per tick.
    std::vector<std::vector<Vector3>> unlimited_points;
    // The points are copied before the cancel and the new requests, since the check at the end
    // compares against them.
    for (Way& way : ways) {
        unlimited_points.push_back(way.points());
        way.cancel();
    }
    // All requests are queued before the first run, and queuing is left out of ticks.seconds,
    // while whole.seconds includes set_to.
    for (size_t i = 0; i < requests.size(); ++i)
        ways[i].set_to({float(requests[i].x1), float(requests[i].y1), 0}, &queue, 0);
    Result              ticks;
    std::vector<double> calls;
    int64_t             before = queue.searcher().expansions();
    while (!queue.empty()) {
        Clock::time_point call = Clock::now();
        queue.run(1024);
        calls.push_back(seconds_since(call));
        ticks.seconds += calls.back();
    }
    ticks.expansions = queue.searcher().expansions() - before;
    bool same = true;
    for (size_t i = 0; i < ways.size(); ++i) {
        if (!ways[i].points().empty()) {
            ++ticks.found;
            ticks.length += ways[i].way_length();
        }
        // The points must match exactly, without tolerance: splitting a search over several calls
        // is expected to leave its way unchanged.
        same = same && ways[i].points() == unlimited_points[i];
    }
    // Sorting makes back() the longest call and lets percentiles be read by index: with 300 calls,
    // 300 * 99 / 100 picks index 297.
    std::sort(calls.begin(), calls.end());

    std::printf("%d requests over 150 cells on a %d x %d board\n", count, side, side);
    report("way2 unlimited", whole);
    report("way2 1024 per call", ticks);
    report("plain A* (reference)", plain);
    std::printf("expansions/s vs reference: %.2f (target >= 0.5)\n",
                (double(whole.expansions) / whole.seconds) /
                    (double(plain.expansions) / plain.seconds));
    std::printf("time per found way vs reference: %.2f (target <= 3)\n",
                (whole.seconds / std::max(whole.found, 1)) /
                    (plain.seconds / std::max(plain.found, 1)));
    // Times are in seconds, so 0.032 is the 32 ms tick: a call of 0.004 s prints as 4 ms and
    // 12.5%.
    std::printf("1024-expansion calls: %zu, longest %.3f ms (%.1f%% of a 32 ms tick), 99th "
                "percentile %.3f ms (%.1f%%), median %.3f ms\n",
                calls.size(), 1000 * calls.back(), 100 * calls.back() / 0.032,
                1000 * calls[calls.size() * 99 / 100], 100 * calls[calls.size() * 99 / 100] / 0.032,
                1000 * calls[calls.size() / 2]);
    std::printf("first search on the board (sizes the records): %.3f ms\n", 1000 * sizing);
    std::printf("ways at 1024 per call %s those of unlimited calls\n",
                same ? "equal" : "DIFFER from");
    return 0;
}
