/*
 * Checks the float matrix types and their free functions against results worked out by hand, by
 * plain loops or from a formula. Vectors are rows multiplied from the left, so a matrix carries
 * its translation in the fourth row. Two constant matrices feed several tests, which copy them
 * before any in-place operation. Exact comparison serves small whole numbers and repeated
 * identical arithmetic, while expect_near absorbs rounding from inverses and trigonometry.
 */
#include "foundation/math/matrix.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace orvel::math {
namespace {

void expect_near(const Matrix4x4F& got, const Matrix4x4F& want, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << "index " << i;
}

void expect_near(const Vector3<float>& got, const Vector3<float>& want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Quarter turn about y with translation (1, 2, 3).
const Matrix4x4F quarter_turn_y(0, 0, -1, 0,
                                0, 1, 0, 0,
                                1, 0, 0, 0,
                                1, 2, 3, 1);

// The fourth column (3, 1, 0, 4) is deliberately not (0, 0, 0, 1), so code that ignores or
// rebuilds that column gives a visibly different result.
const Matrix4x4F general(2, 1, 0, 3,
                         0, -1, 4, 1,
                         5, 0, 1, 0,
                         1, 2, 3, 4);

TEST(Matrix4x4F, MultiplyIsRowTimesColumnAndMayAlias) {
    // The sums below accumulate into this matrix, so they rely on the default constructor zeroing
    // it.
    Matrix4x4F expected;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) expected(r, c) += general(r, k) * quarter_turn_y(k, c);

    Matrix4x4F r;
    multiply_matrix4x4f(r, general, quarter_turn_y);
    EXPECT_EQ(r, expected);

    // The destination is first the left operand, then the right. Writing elements before all their
    // inputs are read would spoil later sums.
    Matrix4x4F a = general;
    multiply_matrix4x4f(a, a, quarter_turn_y);
    EXPECT_EQ(a, expected);
    Matrix4x4F b = quarter_turn_y;
    multiply_matrix4x4f(b, general, b);
    EXPECT_EQ(b, expected);
}

TEST(Matrix4x4F, AffineInverseOfQuarterTurn) {
    Matrix4x4F inv = matrix_inverse_affine(quarter_turn_y);
    // The 3x3 part is transposed, and each new translation element is minus the old translation
    // dotted with a row: for row (0, 0, -1), -(1*0 + 2*0 + 3*-1) = 3.
    EXPECT_EQ(inv, Matrix4x4F(0, 0, 1, 0,
                              0, 1, 0, 0,
                              -1, 0, 0, 0,
                              3, -2, -1, 1));
    expect_near(matrix_translation_of_inverse(quarter_turn_y), {3, -2, -1});

    Matrix4x4F product;
    multiply_matrix4x4f(product, quarter_turn_y, inv);
    expect_near(product, Matrix4x4F::identity());
}

TEST(Matrix4x4F, AffineInverseIsNotTheInverseOfAScaledMatrix) {
    // Transposing inverts a pure rotation only; with a scale of 2 it would leave 2 * 2 = 4 on the
    // diagonal.
    Matrix4x4F scaled(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1);
    Matrix4x4F product;
    multiply_matrix4x4f(product, scaled, matrix_inverse_affine(scaled));
    EXPECT_NE(product(0, 0), 1.0f);
}

TEST(Matrix4x4F, GeneralInverse) {
    Matrix4x4F inv;
    invert_matrix4x4f(inv, Matrix4x4F::identity());
    EXPECT_EQ(inv, Matrix4x4F::identity());

    // Matrices needing row exchanges (a zero leading element) and plain ones.
    const Matrix4x4F cases[] = {general, quarter_turn_y,
                                Matrix4x4F(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 3, 0)};
    for (const Matrix4x4F& m : cases) {
        invert_matrix4x4f(inv, m);
        Matrix4x4F product;
        multiply_matrix4x4f(product, m, inv);
        expect_near(product, Matrix4x4F::identity());
        Matrix4x4F self = m;
        invert_matrix4x4f(self, self);
        EXPECT_EQ(self, inv);
    }
}

TEST(Matrix4x4F, SingularInverseGivesHugeOrNonFiniteValuesWithoutError) {
    // The second row is twice the first, so the determinant is 0.
    Matrix4x4F singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 0, 1);
    Matrix4x4F inv;
    invert_matrix4x4f(inv, singular);
    bool wild = false;
    // A NaN compares false with any limit, so the finiteness check is needed beside the size
    // check.
    for (float v : inv.m) wild |= !std::isfinite(v) || std::fabs(v) > 1e6f;
    EXPECT_TRUE(wild);
}

TEST(Matrix3x3F, AxisAngleRotation) {
    const float quarter = std::numbers::pi_v<float> / 2;
    Vector3<float> v(1, 0, 0);
    transform_direction(v, Matrix3x3F::from_axis_angle({0, 0, 1}, quarter));
    expect_near(v, {0, 1, 0});  // about z, a quarter turn takes x to y

    v = {0, 0, 1};
    transform_direction(v, Matrix3x3F::from_axis_angle({0, 5, 0}, quarter));  // axis normalised
    expect_near(v, {1, 0, 0});

    // Rodrigues: v c + (axis x v) s + axis (axis . v) k.
    Vector3<float> axis = Vector3<float>(1, 2, 2).normalized(), w(0.3f, -1, 2);
    float angle = 0.7f, c = std::cos(angle), s = std::sin(angle);
    Vector3<float> want = w.scaled(c) + axis.cross(w).scaled(s) + axis.scaled(axis.dot(w) * (1 - c));
    Vector3<float> got = w;
    // Passes the axis with its length of 3, while the expected value uses the unit axis.
    transform_direction(got, Matrix3x3F::from_axis_angle({1, 2, 2}, angle));
    expect_near(got, want);

    // A zero axis has no direction to normalise; the result is the identity, whatever the angle.
    EXPECT_EQ(Matrix3x3F::from_axis_angle({0, 0, 0}, 1.0f), Matrix3x3F::identity());
}

TEST(Matrix4x4F, BuildingFromPartsAndTransformingVectors) {
    Matrix4x3F m43 = Matrix4x3F::from_matrix4x4(general);
    EXPECT_EQ(m43(3, 2), 3.0f);
    EXPECT_EQ(m43(1, 2), 4.0f);
    // The 4x3 form drops the fourth column, and the way back fills in (0, 0, 0, 1) instead of the
    // original values.
    Matrix4x4F back = Matrix4x4F::from_matrix4x3(m43);
    EXPECT_EQ(back, Matrix4x4F(2, 1, 0, 0, 0, -1, 4, 0, 5, 0, 1, 0, 1, 2, 3, 1));

    Matrix4x4F r;
    // The offset is added to the existing translation: 1 + 10 = 11 and 3 + 30 = 33.
    matrix4x4f_from_matrix4x3_offset(r, m43, {10, 20, 30});
    EXPECT_EQ(r(3, 0), 11.0f);
    EXPECT_EQ(r(3, 2), 33.0f);
    EXPECT_EQ(r(3, 3), 1.0f);

    Matrix3x3F rot = Matrix3x3F::from_axis_angle({0, 1, 0}, 0.5f);
    matrix4x4f_from_rotation_translation(r, rot, {7, 8, 9});
    EXPECT_EQ(r(1, 1), rot(1, 1));
    EXPECT_EQ(r(2, 3), 0.0f);
    EXPECT_EQ(r(3, 1), 8.0f);

    // Only the upper 3x3 part applies: x = 1*2 + 2*0 + 3*5 = 17, where adding the translation
    // would give 18.
    expect_near(transform_normal({1, 2, 3}, general), {17, -1, 11});
    Vector3<float> d(1, 2, 3);
    transform_direction(d, m43);
    expect_near(d, {17, -1, 11});
}

TEST(Matrix4x4F, PositionYawIsTranslationThenTurn) {
    const float angle = 0.6f;
    Vector3<float> p(1, 2, 3);
    Matrix4x4F r;
    // The yaw is passed as a (cosine, sine) pair, in that order.
    matrix4x4f_from_position_yaw(r, p, {std::cos(angle), std::sin(angle)});
    // The origin lands where p lands when turned about y.
    Matrix3x3F turn = Matrix3x3F::from_axis_angle({0, 1, 0}, angle);
    Vector3<float> turned = p;
    transform_direction(turned, turn);
    expect_near({r(3, 0), r(3, 1), r(3, 2)}, turned);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(r(row, c), turn(row, c), 1e-6f);
}

TEST(Matrix4x4F, ScaleMultipliesEveryElement) {
    Matrix4x4F m = general;
    // Scaling works in place and returns the same object; the fourth row and column are scaled
    // too, so the last element goes from 4 to -8.
    Matrix4x4F& same = m.scale(-2);
    EXPECT_EQ(&same, &m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], general.m[i] * -2);
}

}  // namespace
}  // namespace orvel::math
