// The physics world: cell levels of its spatial index, stepped twice per game tick.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace orvel::ek::dyn {

// One level of the spatial index: bodies no larger than its cell size are entered in it.
class Ranger {
public:
    explicit Ranger(float cell_size) : cell_size_(cell_size) {}
    float cell_size() const { return cell_size_; }

private:
    float cell_size_;
};

// Levels are kept in ascending cell size; the level of cell size +infinity exists from
// construction, so every body fits some level. A cleared world is only destroyed, never
// stepped again.
class World {
public:
    World();
    virtual ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Adds an empty level; a size already present is ignored.
    void add_level(float cell_size);
    // Builds a new, empty cell map for the size (replacing one that was there).
    void reset_cell_map(float cell_size);
    // The cell sizes of the levels, ascending.
    std::vector<float> level_sizes() const;

    void    step(float seconds);
    int32_t step_count() const { return step_count_; }
    // Takes every body out and empties the levels.
    void    clear();

private:
    std::map<float, Ranger> levels_;
    int32_t                 step_count_ = 0;
};

}  // namespace orvel::ek::dyn
