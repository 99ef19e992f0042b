// A board obstacle with a fixed pattern that its owner sets.
#pragma once

#include "game/movement/way2/obstacle.h"

namespace orvel::ek::way2 {

// The pattern is placed so that its cells fall on the board cells nearest to their centres
// around the obstacle's position; every change of pose takes it off and puts it on again.
class ConstantBoardObstacle : public BoardObstacle {
protected:
    void prepare() override;
};

}  // namespace orvel::ek::way2
