// Float matrices in Direct3D layout (row vectors, v' = v x M) and their operations.
#pragma once

#include "foundation/math/vector.h"

namespace orvel::math {

struct Matrix4x3F;

// 16 floats row by row: element (r, c) at index 4r + c. Rows 0 to 2 hold the linear part,
// row 3 the translation (indices 12, 13, 14); index 15 is 1 for affine transforms.
struct Matrix4x4F {
    float m[16] = {};

    Matrix4x4F() = default;
    Matrix4x4F(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
               float m13, float m20, float m21, float m22, float m23, float m30, float m31,
               float m32, float m33);

    static Matrix4x4F identity();
    static Matrix4x4F from_matrix4x3(const Matrix4x3F& m);  // fourth column 0, 0, 0, 1

    float&       operator()(int r, int c) { return m[4 * r + c]; }
    const float& operator()(int r, int c) const { return m[4 * r + c]; }
    void         assign(const Matrix4x4F& other);
    Matrix4x4F&  scale(float factor);  // every element times the factor
    bool operator==(const Matrix4x4F&) const = default;
};

// 12 floats, four rows of three: the linear part in rows 0 to 2, the translation in row 3.
struct Matrix4x3F {
    float m[12] = {};

    static Matrix4x3F from_matrix4x4(const Matrix4x4F& m);  // drops the fourth column

    float&       operator()(int r, int c) { return m[3 * r + c]; }
    const float& operator()(int r, int c) const { return m[3 * r + c]; }
    bool operator==(const Matrix4x3F&) const = default;
};

// 9 floats, three rows of three (a rotation).
struct Matrix3x3F {
    float m[9] = {};

    static Matrix3x3F identity();
    // Rotation by angle (radians) about the axis, normalised here; a zero axis gives the identity.
    static Matrix3x3F from_axis_angle(const Vector3<float>& axis, float angle);

    float&       operator()(int r, int c) { return m[3 * r + c]; }
    const float& operator()(int r, int c) const { return m[3 * r + c]; }
    bool operator==(const Matrix3x3F&) const = default;
};

// v times the upper 3 x 3 part of m; no translation.
Vector3<float> transform_normal(const Vector3<float>& v, const Matrix4x4F& m);
// v times the rotation, in place.
void           transform_direction(Vector3<float>& v, const Matrix3x3F& m);
void           transform_direction(Vector3<float>& v, const Matrix4x3F& m);  // its linear part

// r = a x b; r may be a or b.
void multiply_matrix4x4f(Matrix4x4F& r, const Matrix4x4F& a, const Matrix4x4F& b);
void matrix4x4f_from_rotation_translation(Matrix4x4F& r, const Matrix3x3F& rotation,
                                          const Vector3<float>& t);
void matrix4x4f_from_matrix4x3_offset(Matrix4x4F& r, const Matrix4x3F& m, const Vector3<float>& v);
// A translation by p followed by the turn about y whose cosine and sine are (cos_sin.x, cos_sin.y).
void matrix4x4f_from_position_yaw(Matrix4x4F& r, const Vector3<float>& p,
                                  const Vector2<float>& cos_sin);

// Translation row of the inverse, by cofactors and without division by the determinant: exact
// only when the linear part is a rotation.
Vector3<float> matrix_translation_of_inverse(const Matrix4x4F& m);
// Inverse of a rigid transform (rotation and translation); not the inverse of a scaled matrix.
Matrix4x4F     matrix_inverse_affine(const Matrix4x4F& m);
// General inverse by LU decomposition; a singular matrix gives huge or non-finite values.
void           invert_matrix4x4f(Matrix4x4F& r, const Matrix4x4F& m);

}  // namespace orvel::math

namespace orvel {
using math::Matrix3x3F;
using math::Matrix4x3F;
using math::Matrix4x4F;
}
