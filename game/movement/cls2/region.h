// Regions: areas of the ground plane with a bounding rectangle and a point test.
#pragma once

#include <memory>

#include "game/movement/cls2/collider.h"

namespace orvel::cls2 {

struct Rect {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

class Region {
public:
    virtual ~Region() = default;
    virtual Rect rect() const = 0;
    virtual bool contains(Vec2 point) const = 0;  // a world point
};

// A circle; its rim belongs to it.
class RegionCircle : public Region, public Circle {
public:
    RegionCircle() = default;
    explicit RegionCircle(const Circle& circle) : Circle(circle) {}

    Rect rect() const override;
    bool contains(Vec2 point) const override;
};

// The area within a margin of a collidable's shapes, as the pair tests decide it. The
// collidable is not owned and must outlive the region.
class RegionCls2 : public Region {
public:
    RegionCls2(const Collidable& collidable, float margin);

    Rect rect() const override;  // the root's world box widened by the margin
    bool contains(Vec2 point) const override;

private:
    const Collidable*                collidable_;
    std::unique_ptr<DefaultCollider> collider_;
    float                            margin_;
};

}  // namespace orvel::cls2
