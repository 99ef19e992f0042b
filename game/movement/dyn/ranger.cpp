// One level of the world's spatial index.
#include "game/movement/dyn/ranger.h"

#include <algorithm>
#include <cmath>

namespace orvel::ek::dyn {

// Truncation toward zero, saturated to the int32 range (rows of huge coordinates collapse).
int32_t Ranger::row_of_(float y) const
{
    float row = y / cell_size_;
    if (std::isnan(row)) return 0;
    if (row >= 2147483520.0f) return INT32_MAX;
    if (row <= -2147483520.0f) return INT32_MIN;
    return int32_t(row);
}

Ranger::Iterator Ranger::enter(Object* body, const Rect& rect)
{
    largest_width_ = std::max(largest_width_, rect.max_x - rect.min_x);
    largest_depth_ = std::max(largest_depth_, rect.max_y - rect.min_y);
    return entries_.emplace(Key(row_of_(rect.min_y), rect.min_x), Entry{body, rect});
}

}  // namespace orvel::ek::dyn
