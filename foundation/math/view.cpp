// Camera matrices: projections, look-at views and the corners of a view volume.
#include "foundation/math/view.h"

#include <cfloat>
#include <cmath>

namespace orvel::math {

// Builds camera matrices for row vectors, so translation sits in row 3 and a view is multiplied
// before its projection. Both projections map the near plane to depth 0 and the far plane to 1.
// The look-at functions share one routine for the axes, written as columns for a view and as rows
// for a world matrix. The corners come from inverting view times projection.
void perspective_matrix(Matrix4x4F& m, float near, float far, float fov, float aspect) {
    m = Matrix4x4F();
    m(0, 0) = 1.0f / std::tan(fov * 0.5f);
    m(1, 1) = m(0, 0) * aspect;
    m(2, 2) = far / (far - near);
    // Copies z into w for the later divide. With near 1 and far 101, z = 101 gives 101 * 1.01 -
    // 1.01 = 101, and 101 / 101 is depth 1.
    m(2, 3) = 1.0f;
    m(3, 2) = -near * m(2, 2);
}

void orthographic_matrix(Matrix4x4F& m, float near, float far, float width, float height) {
    m = Matrix4x4F();
    m(0, 0) = 2.0f / width;
    m(1, 1) = 2.0f / height;
    m(2, 2) = 1.0f / (far - near);
    m(3, 2) = -near / (far - near);
    m(3, 3) = 1.0f;
}

Vector3<float> perpendicular(const Vector3<float>& v) {
    if (v.x != 0.0f || v.y != 0.0f) return Vector3<float>(v.y, -v.x, 0.0f).normalized();
    if (v.z == 0.0f) return {};
    // Only z is non-zero here: (0, 0, 2) gives (0, 1, 0).
    return v.cross(Vector3<float>(1, 0, 0)).normalized();
}

namespace {

struct Axes_ {
    Vector3<float> x, y, z;
};

Axes_ look_axes_(const Vector3<float>& direction, Vector3<float> up) {
    Axes_ a;
    a.z = direction.normalized();
    // With a unit up, a dot product of 1 or -1 means it is parallel to z; the cross product below
    // would then vanish and normalizing it would give non-finite axes.
    if (std::fabs(std::fabs(a.z.dot(up)) - 1.0f) <= FLT_EPSILON) up = perpendicular(up);
    a.x = up.cross(a.z).normalized();
    a.y = a.z.cross(a.x).normalized();
    return a;
}

}  // namespace

Matrix4x4F look_at_view(const Vector3<float>& eye, const Vector3<float>& direction,
                        const Vector3<float>& up) {
    Axes_ a = look_axes_(direction, up);
    // The axes are orthonormal, so the transpose inverts the rotation; the negated dot products
    // move the eye to the origin.
    return Matrix4x4F(a.x.x, a.y.x, a.z.x, 0,
                      a.x.y, a.y.y, a.z.y, 0,
                      a.x.z, a.y.z, a.z.z, 0,
                      -a.x.dot(eye), -a.y.dot(eye), -a.z.dot(eye), 1);
}

Matrix4x4F look_at_view_target(const Vector3<float>& eye, const Vector3<float>& target,
                               const Vector3<float>& up) {
    return look_at_view(eye, target - eye, up);
}

Matrix4x4F look_at_orientation(const Vector3<float>& position, const Vector3<float>& target,
                               const Vector3<float>& up) {
    Axes_ a = look_axes_(target - position, up);
    return Matrix4x4F(a.x.x, a.x.y, a.x.z, 0,
                      a.y.x, a.y.y, a.y.z, 0,
                      a.z.x, a.z.y, a.z.z, 0,
                      position.x, position.y, position.z, 1);
}

std::array<Vector3<float>, 8> frustum_corners(const Matrix4x4F& view, const Matrix4x4F& projection) {
    static const float ndc[8][3] = {{1, -1, 0}, {1, 1, 0}, {-1, -1, 0}, {-1, 1, 0},
                                    {1, -1, 1}, {1, 1, 1}, {-1, -1, 1}, {-1, 1, 1}};
    Matrix4x4F combined, inverse;
    multiply_matrix4x4f(combined, view, projection);
    invert_matrix4x4f(inverse, combined);
    std::array<Vector3<float>, 8> corners;
    for (int i = 0; i < 8; ++i) {
        float p[4];
        for (int c = 0; c < 4; ++c)
            p[c] = ndc[i][0] * inverse(0, c) + ndc[i][1] * inverse(1, c) +
                   ndc[i][2] * inverse(2, c) + inverse(3, c);
        // Dividing by the fourth component undoes the perspective.
        corners[i] = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
    }
    return corners;
}

}  // namespace orvel::math
