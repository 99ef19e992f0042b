// Points, circles, sizes and axis-aligned boxes of the plane.
#pragma once

namespace orvel::math {

template <typename T>
struct Point2 {
    T x{}, y{};

    Point2() = default;
    Point2(T x_, T y_) : x(x_), y(y_) {}
    bool operator==(const Point2&) const = default;
};

// Layout: centre x, centre y, radius (12 bytes for float; streams store it raw).
template <typename T>
struct Circle {
    T x{}, y{}, radius{};

    Circle() = default;
    Circle(T x_, T y_, T radius_) : x(x_), y(y_), radius(radius_) {}
    bool operator==(const Circle&) const = default;
};

template <typename T>
struct Dimensions2 {
    T width{}, height{};

    Dimensions2() = default;
    Dimensions2(T width_, T height_) : width(width_), height(height_) {}
    bool operator==(const Dimensions2&) const = default;
};

// Layout: left, top, right, bottom; the right and bottom edges lie outside the box, so its size
// is (right - left, bottom - top).
template <typename T>
struct Box2 {
    T left{}, top{}, right{}, bottom{};

    Box2() = default;
    Box2(T left_, T top_, T right_, T bottom_) : left(left_), top(top_), right(right_), bottom(bottom_) {}
    T    width() const { return right - left; }
    T    height() const { return bottom - top; }
    bool operator==(const Box2&) const = default;
};

}  // namespace orvel::math
