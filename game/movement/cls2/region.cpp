// Regions: areas of the ground plane with a bounding rectangle and a point test.
#include "game/movement/cls2/region.h"

namespace orvel::cls2 {

// ---- RegionCircle ----
Rect RegionCircle::rect() const
{
    return {x - radius, y - radius, x + radius, y + radius};
}

bool RegionCircle::contains(Vec2 point) const
{
    float dx = point.x - x, dy = point.y - y;
    return radius * radius >= dx * dx + dy * dy;
}

// ---- RegionCls2 ----
RegionCls2::RegionCls2(const Collidable& collidable, float margin)
    : collidable_(&collidable), collider_(std::make_unique<DefaultCollider>()), margin_(margin)
{
}

// An empty collidable gives an empty rectangle (its minimum above its maximum).
Rect RegionCls2::rect() const
{
    const Collidable::Node* root = collidable_->root();
    if (!root) return {0, 0, -1, -1};
    Box box = root->primitive->bounds();
    return {box.min_x() - margin_, box.min_y() - margin_, box.max_x() + margin_,
            box.max_y() + margin_};
}

bool RegionCls2::contains(Vec2 point) const
{
    CirclePrimitive probe({point.x, point.y, margin_}, nullptr, nullptr);
    return collider_->intersecting_walk(probe, *collidable_);
}

}  // namespace orvel::cls2
