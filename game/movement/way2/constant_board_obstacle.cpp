// A board obstacle with a fixed pattern that its owner sets.
#include "game/movement/way2/constant_board_obstacle.h"

namespace orvel::ek::way2 {

// ---- ConstantBoardObstacle::prepare ----
void ConstantBoardObstacle::prepare()
{
    Vec2 b = board_->cell_coordinates({x_, y_});
    remove();
    placement_dirty_ = true;
    place_(round_cell(double(pattern_.first_x / pattern_.cell_width + b.x)),
           round_cell(double(pattern_.first_y / pattern_.cell_height + b.y)));
}

}  // namespace orvel::ek::way2
