// Rotation quaternion of four components, vector part first.
#pragma once

namespace orvel::math {

// Layout: x, y, z, w packed (16 bytes for float), as streams store it; identity (0, 0, 0, 1).
template <typename T>
struct Quaternion {
    T x{}, y{}, z{}, w{1};

    Quaternion() = default;
    Quaternion(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const Quaternion&) const = default;
};

}  // namespace orvel::math

namespace orvel {
using Quaternion = math::Quaternion<float>;
}
