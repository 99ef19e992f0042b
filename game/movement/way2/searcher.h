// The way search: best-first from the destination back to the requester over 16 directions.
#pragma once

#include <cstdint>
#include <vector>

#include "game/movement/way2/algorithm.h"
#include "game/movement/way2/board_costs.h"

namespace orvel::ek::way2 {

class Way;

// Serves one request at a time. The search runs backwards: it is seeded from the cells around
// the destination (the seed point) and ends when the goal node, which stands for the requester
// (the target point), comes out of the open set; the chain of parents then lists the way in
// travel order. Node k < W x H is board cell k; node W x H is the goal. Keys are cost so far
// plus the straight distance to the target in cells. A cell expands only into the cone of
// directions around the one it was reached by, and cells within 2.25 of the target try to
// finish straight to it.
class Searcher {
public:
    Searcher() = default;
    virtual ~Searcher() = default;
    Searcher(const Searcher&) = delete;
    Searcher& operator=(const Searcher&) = delete;

    // Searches the request with the budget (starting it when it is not the current one) and
    // returns the budget left; the request is finished unless the budget ran out first.
    int32_t serve(Way& request, int32_t budget);
    void    cancel();  // drops the search in progress

    Way*    current_request() const { return current_; }
    int64_t expansions() const { return expansions_; }  // cells expanded so far, all searches

    // Called by the node store.
    void expand_(int32_t node);
    void rebuild_(int32_t goal);

private:
    struct CellRecord {
        float   g;          // cost from the seed
        float   h;          // distance to the target in cells
        int32_t direction;  // incoming; for the goal node, the cell it was finished from
    };

    void start_(Way& request);
    void finish_();
    void attach_obstacles_();
    void release_obstacles_();
    bool emit_(int32_t node);
    Vec2 clamp_to_board_(Vec2 cells) const;
    float distance_to_target_(int32_t i, int32_t j) const;

    waylib::Algorithm<Searcher> store_;
    std::vector<CellRecord>     records_;
    Vector3                     seed_point_, target_point_;
    Vec2                        seed_, target_;  // in cell coordinates, on the board
    int32_t                     width_ = 0, height_ = 0;
    BoardCosts                  costs_;
    Map*                        board_ = nullptr;
    Way*                        current_ = nullptr;
    float                       limit_distance_ = 20.0f, limit_radius_squared_ = 400.0f;
    bool                        limit_active_ = false;
    Vec2                        limit_centre_;
    bool                        emission_started_ = false;
    bool                        emission_inside_ = false;  // still inside an impassable start
    bool                        obstacles_attached_ = false;
    bool                        invalid_ = false;  // no cells or an end that is no number
    int64_t                     expansions_ = 0;
};

}  // namespace orvel::ek::way2
