// Two- and three-component float vectors (ground plane x/z, y up).
#pragma once

#include <cmath>

namespace orvel::math {

template <typename T>
struct Vector2 {
    T x{}, y{};

    Vector2() = default;
    Vector2(T x_, T y_) : x(x_), y(y_) {}

    T       length_squared() const { return x * x + y * y; }
    T       length() const { return std::sqrt(x * x + y * y); }
    T       dot(const Vector2& b) const { return x * b.x + y * b.y; }
    Vector2 scaled(T s) const { return {s * x, s * y}; }
    // Scales to the length L (a negative L also reverses). A vector whose x^2 + y^2 already
    // equals L^2 is left bit for bit as it is; the zero vector stays zero.
    Vector2& set_length(T length) {
        T squared = x * x + y * y;
        if (squared == length * length || squared == T(0)) return *this;
        T factor = length / std::sqrt(squared);
        x *= factor;
        y *= factor;
        return *this;
    }
    // Turns by the angle (radians), from +x towards +y.
    Vector2& rotate(T angle) {
        T c = std::cos(angle), s = std::sin(angle);
        T turned_x = x * c - y * s;
        y = x * s + y * c;
        x = turned_x;
        return *this;
    }
    static Vector2 difference(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }

    friend Vector2 operator+(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
    friend Vector2 operator-(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }
    bool operator==(const Vector2&) const = default;
};

// Layout: x, y, z packed (12 bytes for float); streams and vertex buffers rely on it.
template <typename T>
struct Vector3 {
    T x{}, y{}, z{};

    Vector3() = default;
    Vector3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    T       length_squared() const { return x * x + y * y + z * z; }
    T       length() const { return std::sqrt(length_squared()); }
    T       dot(const Vector3& b) const { return x * b.x + y * b.y + z * b.z; }
    Vector3 add(const Vector3& b) const { return *this + b; }
    Vector3 scaled(T s) const { return {s * x, s * y, s * z}; }
    Vector3 cross(const Vector3& b) const {
        return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
    }
    // No test for the zero vector: its components become non-finite.
    Vector3& normalize() {
        T inv = T(1) / std::sqrt(x * x + y * y + z * z);
        x *= inv; y *= inv; z *= inv;
        return *this;
    }
    Vector3 normalized() const { Vector3 v = *this; return v.normalize(); }
    void    assign(const Vector3& v) { x = v.x; y = v.y; z = v.z; }

    friend Vector3 operator+(const Vector3& a, const Vector3& b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend Vector3 operator-(const Vector3& a, const Vector3& b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    bool operator==(const Vector3&) const = default;
};

inline Vector3<float> scale_vector3(float s, const Vector3<float>& v) { return v.scaled(s); }

// Each difference is rounded to float before it is squared; the stores through volatile force
// that rounding on the x87 unit, which otherwise keeps extended precision in registers.
inline float distance_squared_2d(const Vector2<float>& p, const Vector2<float>& q) {
    volatile float dx = p.x - q.x;
    volatile float dy = p.y - q.y;
    return dx * dx + dy * dy;
}

}  // namespace orvel::math

namespace orvel {
using Vector3 = math::Vector3<float>;
}
