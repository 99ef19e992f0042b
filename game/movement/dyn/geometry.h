// Collision shapes of physics bodies: the layered 2D shape, the landscape and the arrow.
#pragma once

#include <cstdint>
#include <vector>

#include "game/movement/cls2/collidable.h"

namespace orvel::ek::dyn {

using Vec2 = cls2::Vec2;

// A world box: min x, min y, min height, max x, max y, max height.
struct Bounds {
    float v[6] = {};
    float min_x() const { return v[0]; }
    float min_y() const { return v[1]; }
    float min_z() const { return v[2]; }
    float max_x() const { return v[3]; }
    float max_y() const { return v[4]; }
    float max_z() const { return v[5]; }
    bool  finite() const;
};
// Overlap on all three axes, ends included.
bool bounds_overlap(const Bounds& a, const Bounds& b);

enum GeometryKind : int32_t { geometry_circle = 0, geometry_layer = 1, geometry_arrow = 2, geometry_landscape = 3 };

class Geometry {
public:
    virtual int32_t kind() const = 0;
    virtual ~Geometry() = default;
    // Places the shape; called by the body whenever its position or angles change.
    virtual void    set_pose(Vec2 point, float base_height, float heading, float pitch) = 0;
    virtual Bounds  bounds() const = 0;
    // The surface height at a ground point, minus infinity where there is none.
    virtual float   height_at(Vec2 point) const;
    virtual cls2::Collidable* collidable() { return nullptr; }
};

// A collidable extruded vertically from its base height over its height.
class GeometryCls2Layer : public Geometry, public cls2::Collidable {
public:
    int32_t kind() const override { return geometry_layer; }
    void    set_pose(Vec2 point, float base_height, float heading, float pitch) override;
    Bounds  bounds() const override { return world_bounds_; }
    cls2::Collidable* collidable() override { return this; }

    // Rebuilds the bounding primitives (with the flag), then both bounds, keeping the height.
    void  update_bounds(bool keep_circles);
    float base_height() const { return base_height_; }
    float height() const { return height_; }
    void  set_height(float height) { height_ = height; }

private:
    void update_world_bounds_();

    float  base_height_ = 0;
    float  height_ = 1.0f;
    Bounds local_bounds_;
    Bounds world_bounds_;
};

// A height field over a grid of cells; vertex (j, i) is row j, column i.
class GeometryLandscape : public Geometry {
public:
    struct Vertex {
        float height = 0;
        bool  valid = true;
    };

    GeometryLandscape();
    int32_t kind() const override { return geometry_landscape; }
    void    set_pose(Vec2 point, float base_height, float heading, float pitch) override;
    Bounds  bounds() const override { return world_bounds_; }
    float   height_at(Vec2 point) const override;

    void    resize(int32_t columns, int32_t rows, float width, float depth, float offset_x,
                   float offset_y, Vertex fill);
    Vertex& vertex(int32_t column, int32_t row) { return grid_[size_t(row) * (columns_ + 1) + column]; }
    void    update_bounds();
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }

private:
    const Vertex& at_(int32_t column, int32_t row) const { return grid_[size_t(row) * (columns_ + 1) + column]; }

    std::vector<Vertex> grid_;  // (rows + 1) x (columns + 1), row-major
    int32_t             columns_ = 1, rows_ = 1;
    float               width_ = 1, depth_ = 1;
    float               offset_x_ = 0, offset_y_ = 0;
    Vec2                origin_;
    float               base_height_ = 0;
    Vec2                pose_;
    Bounds              local_bounds_;
    Bounds              world_bounds_;
};

// A flying missile: an axis segment from tail to tip with its end points, under a box. The
// primitives are kept in world coordinates; the collidable itself never moves.
class GeometryArrow : public Geometry, public cls2::Collidable {
public:
    explicit GeometryArrow(float length);
    int32_t kind() const override { return geometry_arrow; }
    void    set_pose(Vec2 point, float height, float heading, float pitch) override;
    Bounds  bounds() const override { return bounds_; }

    struct Point3 {
        float x = 0, y = 0, z = 0;
    };
    const Point3& tail() const { return tail_; }
    const Point3& tip() const { return tip_; }
    float         length() const { return length_; }

private:
    cls2::SegmentPrimitive* axis_;
    cls2::PointPrimitive*   tail_point_;
    cls2::PointPrimitive*   tip_point_;
    cls2::BoxPrimitive*     box_;
    float                   length_;
    Point3                  tail_, tip_;
    Bounds                  bounds_;
};

}  // namespace orvel::ek::dyn
