// The physics world.
#include "game/movement/dyn/world.h"

#include <limits>

namespace orvel::ek::dyn {

World::World()
{
    add_level(std::numeric_limits<float>::infinity());
}

World::~World() = default;

void World::add_level(float cell_size)
{
    levels_.try_emplace(cell_size, cell_size);
}

void World::reset_cell_map(float cell_size)
{
    levels_.insert_or_assign(cell_size, Ranger(cell_size));
}

std::vector<float> World::level_sizes() const
{
    std::vector<float> sizes;
    for (const auto& [size, level] : levels_) sizes.push_back(size);
    return sizes;
}

void World::step(float)
{
    ++step_count_;
}

void World::clear()
{
    levels_.clear();
}

}  // namespace orvel::ek::dyn
