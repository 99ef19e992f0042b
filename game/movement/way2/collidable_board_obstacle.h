// A board obstacle that rasterises a 2D outline into its pattern.
#pragma once

#include <memory>
#include <string>

#include "game/movement/cls2/collidable.h"
#include "game/movement/way2/obstacle.h"

namespace orvel::ek::way2 {

// Pattern cells whose circle of radius 0.6 cell meets a primitive of the outline get the
// weight. The pattern is rasterised at one angle and sub-cell offset and then only moved,
// turned by its origin offset, until the angle drifts beyond the tolerance 1 / (2R) (R: the
// pattern's reach in cells) or the half-cell offset changes, so that no pattern cell moves by
// more than half a cell. A pattern partly off the board is clipped like any other; one of
// more cells than both its board and least_pattern_cap is refused (empty, one warning per
// obstacle), since only a damaged outline reaches that far.
class CollidableBoardObstacle : public BoardObstacle {
public:
    static constexpr int64_t least_pattern_cap = 256 * 256;

    // Reads the outline from an object-stream file (folder tree first, then archives); a file
    // that cannot be read raises the stream failure.
    CollidableBoardObstacle(const std::string& path, float weight);
    // Reads the outline from a stream; a failed read keeps what was read, as the outline does.
    CollidableBoardObstacle(io::IStream& stream, float weight);
    ~CollidableBoardObstacle() override;

    const cls2::Collidable& shape() const { return *shape_; }
    float                   weight() const { return weight_; }
    float                   angle_tolerance() const { return angle_tolerance_; }
    Vec2                    sub_cell_offset() const { return sub_cell_; }
    Vec2                    origin_offset() const { return origin_offset_; }
    bool                    rasterised() const { return rasterised_; }

protected:
    void prepare() override;

private:
    void rasterise_(Vec2 sub_cell);

    std::unique_ptr<cls2::Collidable> shape_;
    float                             weight_;
    float                             angle_tolerance_ = 0;
    Vec2                              sub_cell_;
    Vec2                              origin_offset_;
    bool                              rasterised_ = false;
    bool                              warned_ = false;
};

}  // namespace orvel::ek::way2
