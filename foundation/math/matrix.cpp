// Float matrices in Direct3D layout (row vectors, v' = v x M) and their operations.
#include "foundation/math/matrix.h"

#include <cmath>
#include <utility>

namespace orvel::math {

// ---- Matrix4x4F ----

Matrix4x4F::Matrix4x4F(float m00, float m01, float m02, float m03, float m10, float m11,
                       float m12, float m13, float m20, float m21, float m22, float m23,
                       float m30, float m31, float m32, float m33)
    : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33} {}

Matrix4x4F Matrix4x4F::identity() {
    return Matrix4x4F(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

Matrix4x4F Matrix4x4F::from_matrix4x3(const Matrix4x3F& s) {
    Matrix4x4F r;
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 3; ++c) r(row, c) = s(row, c);
        // The fourth column makes the result affine: 0 for the linear rows, 1 for the translation
        // row.
        r(row, 3) = row == 3 ? 1.0f : 0.0f;
    }
    return r;
}

void Matrix4x4F::assign(const Matrix4x4F& other) {
    for (int i = 0; i < 16; ++i) m[i] = other.m[i];
}

// Index 15 is multiplied too, so this is a plain product with a number and not a geometric scale:
// the identity scaled by 2 has a 2 there as well.
Matrix4x4F& Matrix4x4F::scale(float factor) {
    for (float& element : m) element *= factor;
    return *this;
}

// ---- Matrix4x3F, Matrix3x3F ----

Matrix4x3F Matrix4x3F::from_matrix4x4(const Matrix4x4F& s) {
    Matrix4x3F r;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c) r(row, c) = s(row, c);
    return r;
}

Matrix3x3F Matrix3x3F::identity() {
    Matrix3x3F r;
    r.m[0] = r.m[4] = r.m[8] = 1.0f;
    return r;
}

// Builds the rotation from cosine, sine and the unit axis. For the axis (0, 0, 1) and a quarter
// turn, c = 0, s = 1 and k = 1 give the rows (0, 1, 0), (-1, 0, 0), (0, 0, 1), so (1, 0, 0) turns
// into (0, 1, 0).
Matrix3x3F Matrix3x3F::from_axis_angle(const Vector3<float>& axis, float angle) {
    float len = axis.length();
    // A zero axis has no direction, and dividing by its length would fill the matrix with NaN.
    if (len == 0.0f) return identity();
    float x = axis.x / len, y = axis.y / len, z = axis.z / len;
    float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    Matrix3x3F r;
    r.m[0] = c + k * x * x;     r.m[1] = k * x * y + s * z; r.m[2] = k * x * z - s * y;
    r.m[3] = k * x * y - s * z; r.m[4] = c + k * y * y;     r.m[5] = k * y * z + s * x;
    r.m[6] = k * x * z + s * y; r.m[7] = k * y * z - s * x; r.m[8] = c + k * z * z;
    return r;
}

// ---- transforming vectors ----

namespace {

// v x L for a 3 x 3 linear part stored with the given row stride.
Vector3<float> times_linear_(const Vector3<float>& v, const float* l, int stride) {
    // l[stride] begins row 1 and l[2 * stride] row 2; a 4 x 4 matrix passes 4 to step over its
    // fourth column.
    return {v.x * l[0] + v.y * l[stride] + v.z * l[2 * stride],
            v.x * l[1] + v.y * l[stride + 1] + v.z * l[2 * stride + 1],
            v.x * l[2] + v.y * l[stride + 2] + v.z * l[2 * stride + 2]};
}

}  // namespace

Vector3<float> transform_normal(const Vector3<float>& v, const Matrix4x4F& m) {
    return times_linear_(v, m.m, 4);
}

void transform_direction(Vector3<float>& v, const Matrix3x3F& m) { v = times_linear_(v, m.m, 3); }

// Stride 3 fits both three-column types; the translation in row 3 is not read.
void transform_direction(Vector3<float>& v, const Matrix4x3F& m) { v = times_linear_(v, m.m, 3); }

// ---- building matrices ----

void multiply_matrix4x4f(Matrix4x4F& r, const Matrix4x4F& a, const Matrix4x4F& b) {
    // With row vectors the product applies a first and b second.
    Matrix4x4F t;  // all of a and b is read before r is written
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            t(row, c) = a(row, 0) * b(0, c) + a(row, 1) * b(1, c) + a(row, 2) * b(2, c) +
                        a(row, 3) * b(3, c);
    r = t;
}

void matrix4x4f_from_rotation_translation(Matrix4x4F& r, const Matrix3x3F& rotation,
                                          const Vector3<float>& t) {
    // Every element of r is written, so its former contents do not matter.
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) r(row, c) = rotation(row, c);
        r(row, 3) = 0.0f;
    }
    r(3, 0) = t.x; r(3, 1) = t.y; r(3, 2) = t.z; r(3, 3) = 1.0f;
}

void matrix4x4f_from_matrix4x3_offset(Matrix4x4F& r, const Matrix4x3F& m, const Vector3<float>& v) {
    r = Matrix4x4F::from_matrix4x3(m);
    // The offset is added after the linear part and is not turned by it: the translation (1, 2, 3)
    // with v = (10, 0, 0) becomes (11, 2, 3).
    r(3, 0) += v.x; r(3, 1) += v.y; r(3, 2) += v.z;
}

void matrix4x4f_from_position_yaw(Matrix4x4F& r, const Vector3<float>& p,
                                  const Vector2<float>& cos_sin) {
    float c = cos_sin.x, s = cos_sin.y;
    // Row 3 is p already turned, since the translation comes first. With p = (1, 0, 0), cosine 0
    // and sine 1 it is (0, 0, -1), the same as row 0 of the turn.
    r = Matrix4x4F(c, 0, -s, 0,
                   0, 1, 0, 0,
                   s, 0, c, 0,
                   p.x * c + p.z * s, p.y, p.z * c - p.x * s, 1);
}

// ---- inverses ----

Vector3<float> matrix_translation_of_inverse(const Matrix4x4F& m) {
    // Cofactors C(i, j) of the linear part L(i, j) = m(i, j).
    auto cof = [&m](int i, int j) {
        // Taking the other two rows and columns in cyclic order gives each cofactor its sign
        // without a separate factor: cof(0, 1) comes out as m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2).
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        return m(i1, j1) * m(i2, j2) - m(i1, j2) * m(i2, j1);
    };
    float tx = m(3, 0), ty = m(3, 1), tz = m(3, 2);
    // The inverse linear part is the transposed cofactor matrix over the determinant, which is 1
    // for a rotation. Each component is therefore minus the translation times one row of
    // cofactors.
    return {-(tx * cof(0, 0) + ty * cof(0, 1) + tz * cof(0, 2)),
            -(tx * cof(1, 0) + ty * cof(1, 1) + tz * cof(1, 2)),
            -(tx * cof(2, 0) + ty * cof(2, 1) + tz * cof(2, 2))};
}

Matrix4x4F matrix_inverse_affine(const Matrix4x4F& m) {
    Vector3<float> t = matrix_translation_of_inverse(m);
    // The inverse of a rotation is its transpose, so rows and columns change places. The fourth
    // column of m is ignored and written as 0, 0, 0, 1.
    return Matrix4x4F(m(0, 0), m(1, 0), m(2, 0), 0,
                      m(0, 1), m(1, 1), m(2, 1), 0,
                      m(0, 2), m(1, 2), m(2, 2), 0,
                      t.x, t.y, t.z, 1);
}

// Crout's LU decomposition with partial pivoting and implicit scaling, then one forward and
// back substitution per column of the result.
void invert_matrix4x4f(Matrix4x4F& r, const Matrix4x4F& m) {
    // Works on a copy, so r may be m itself.
    float a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = m(i, j);

    float scale[4];
    for (int i = 0; i < 4; ++i) {
        float big = 0.0f;
        for (int j = 0; j < 4; ++j) big = std::fmax(big, std::fabs(a[i][j]));
        // Pivots are compared relative to the largest element of their row. An entry of 2 in a row
        // reaching 100 weighs 0.02 and loses to a 1 in a row reaching 1.
        scale[i] = 1.0f / big;  // a zero row gives an infinite scale: no singularity test
    }

    int pivot[4];
    for (int j = 0; j < 4; ++j) {
        // The entries above the diagonal belong to the upper factor. They go from the top down,
        // since each one uses those above it in the same column.
        for (int i = 0; i < j; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        float big = 0.0f;
        int   imax = j;
        // From the diagonal down, the same reduction also looks for the best pivot. On equal merit
        // the later row wins.
        for (int i = j; i < 4; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            float merit = scale[i] * std::fabs(sum);
            if (merit >= big) {
                big = merit;
                imax = i;
            }
        }
        if (imax != j) {
            // Whole rows are exchanged, including the multipliers already stored to the left, so
            // that both factors stay consistent.
            for (int k = 0; k < 4; ++k) std::swap(a[imax][k], a[j][k]);
            // Row j's scale moves with it; the scale of the chosen row is not needed again.
            scale[imax] = scale[j];
        }
        pivot[j] = imax;
        // Keeps the divisions below and in the back substitution from dividing by an exact zero.
        if (a[j][j] == 0.0f) a[j][j] = 1e-20f;
        if (j < 3) {
            float inv = 1.0f / a[j][j];
            // Dividing by the pivot leaves the lower factor with an implied diagonal of 1; the
            // diagonal stored in a is the upper factor's.
            for (int i = j + 1; i < 4; ++i) a[i][j] *= inv;
        }
    }

    // Column c of the inverse is the solution x of m x = e, where e has a 1 in row c and zeros
    // elsewhere.
    for (int c = 0; c < 4; ++c) {
        float b[4] = {0, 0, 0, 0};
        b[c] = 1.0f;
        int first = -1;  // first non-zero entry of the right-hand side
        for (int i = 0; i < 4; ++i) {
            // Repeats the row exchanges of the decomposition on the right-hand side, in the same
            // order and interleaved with the forward substitution.
            int   p = pivot[i];
            float sum = b[p];
            b[p] = b[i];
            // Leading zeros contribute nothing to the sums. With c = 2 and no exchanges, first
            // becomes 2 and only row 3 has a product to subtract.
            if (first >= 0) {
                for (int k = first; k < i; ++k) sum -= a[i][k] * b[k];
            } else if (sum != 0.0f) {
                first = i;
            }
            b[i] = sum;
        }
        // The back substitution starts at the last row, because each unknown needs those after it.
        // It divides by the diagonal, unlike the forward pass, whose diagonal is 1.
        for (int i = 3; i >= 0; --i) {
            float sum = b[i];
            for (int k = i + 1; k < 4; ++k) sum -= a[i][k] * b[k];
            b[i] = sum / a[i][i];
        }
        for (int i = 0; i < 4; ++i) r(i, c) = b[i];
    }
}

}  // namespace orvel::math
