// Camera matrices: projections, look-at views and the corners of a view volume.
#pragma once

#include <array>

#include "foundation/math/matrix.h"

namespace orvel::math {

// Left-handed perspective projection; fov is the vertical field of view in radians.
void perspective_matrix(Matrix4x4F& m, float near, float far, float fov, float aspect);
void orthographic_matrix(Matrix4x4F& m, float near, float far, float width, float height);

// A unit vector perpendicular to v; (0, 0, 0) for the zero vector.
Vector3<float> perpendicular(const Vector3<float>& v);

// View matrix of an eye looking along direction (z); an up vector parallel to the direction is
// replaced by a perpendicular one.
Matrix4x4F look_at_view(const Vector3<float>& eye, const Vector3<float>& direction,
                        const Vector3<float>& up);
Matrix4x4F look_at_view_target(const Vector3<float>& eye, const Vector3<float>& target,
                               const Vector3<float>& up);
// World matrix of an object at position whose z axis faces the target.
Matrix4x4F look_at_orientation(const Vector3<float>& position, const Vector3<float>& target,
                               const Vector3<float>& up);

// The eight world-space corners of the view volume: the near plane (z 0) first, in the order
// (1, -1), (1, 1), (-1, -1), (-1, 1), then the same on the far plane (z 1).
std::array<Vector3<float>, 8> frustum_corners(const Matrix4x4F& view, const Matrix4x4F& projection);

}  // namespace orvel::math
