/*
 * Builds, inverts and decomposes 4x4 matrices laid out for row vectors: translation sits in the
 * last row, and in a product the left factor acts first. Determinant and inverse share one route,
 * from 2x2 minors to the determinant and on to the adjugate, worked in double and narrowed to
 * float at the end. Builders given degenerate input, such as a zero axis or an empty depth range,
 * return a default Matrix, while the inverse and the decomposition report failure by returning
 * false.
 */
#include "platform/math/matrix.h"

#include <cmath>

namespace kelvo::math {
namespace {

Matrix Rows(Vec4 r0, Vec4 r1, Vec4 r2, Vec4 r3) {
  return Matrix{{{r0.x, r0.y, r0.z, r0.w},
                 {r1.x, r1.y, r1.z, r1.w},
                 {r2.x, r2.y, r2.z, r2.w},
                 {r3.x, r3.y, r3.z, r3.w}}};
}

// 2x2 minors of the top two and bottom two rows; the determinant and the adjugate are
// built from them (Laplace expansion along row pairs). Doubles keep near-singular input sane.
struct Minors {
  // Both arrays run over the column pairs 01, 02, 03, 12, 13, 23; s is taken from rows 0 and 1, c
  // from rows 2 and 3.
  double s[6];
  double c[6];
};

Minors ComputeMinors(const Matrix& a) {
  const auto& m = a.m;
  auto minor = [&](int r0, int r1, int c0, int c1) {
    // Widening the first factor makes the whole product a double, which holds the product of two
    // floats without rounding.
    return double(m[r0][c0]) * m[r1][c1] - double(m[r1][c0]) * m[r0][c1];
  };
  return {{minor(0, 1, 0, 1), minor(0, 1, 0, 2), minor(0, 1, 0, 3), minor(0, 1, 1, 2),
           minor(0, 1, 1, 3), minor(0, 1, 2, 3)},
          {minor(2, 3, 0, 1), minor(2, 3, 0, 2), minor(2, 3, 0, 3), minor(2, 3, 1, 2),
           minor(2, 3, 1, 3), minor(2, 3, 2, 3)}};
}

double Determinant(const Minors& n) {
  const double* s = n.s;
  const double* c = n.c;
  // Entries i and 5 - i belong to complementary column pairs, such as 01 and 23, so each top minor
  // meets the bottom minor of the two remaining columns.
  return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
}

}  // namespace

Matrix MatrixTranspose(const Matrix& m) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  }
  return r;
}

float MatrixDeterminant(const Matrix& m) {
  return float(Determinant(ComputeMinors(m)));
}

bool MatrixInverse(const Matrix& in, Matrix* out, float* determinant) {
  const Minors n = ComputeMinors(in);
  const double det = Determinant(n);
  if (determinant) *determinant = std::isfinite(det) ? float(det) : 0.0f;
  // A tiny determinant can be non-zero and still have an infinite reciprocal, so 1 / det is tested
  // too. A refused matrix reports determinant 0, whatever was computed.
  if (det == 0 || !std::isfinite(det) || !std::isfinite(1.0 / det)) {
    if (determinant) *determinant = 0;
    if (out) *out = Matrix{};
    return false;
  }
  if (!out) return true;
  const auto& a = in.m;
  const double* s = n.s;
  const double* c = n.c;
  // The adjugate is finished in b before out is written, so in and out may be the same matrix.
  const double b[4][4] = {
      {a[1][1] * c[5] - a[1][2] * c[4] + a[1][3] * c[3],
       -a[0][1] * c[5] + a[0][2] * c[4] - a[0][3] * c[3],
       a[3][1] * s[5] - a[3][2] * s[4] + a[3][3] * s[3],
       -a[2][1] * s[5] + a[2][2] * s[4] - a[2][3] * s[3]},
      {-a[1][0] * c[5] + a[1][2] * c[2] - a[1][3] * c[1],
       a[0][0] * c[5] - a[0][2] * c[2] + a[0][3] * c[1],
       -a[3][0] * s[5] + a[3][2] * s[2] - a[3][3] * s[1],
       a[2][0] * s[5] - a[2][2] * s[2] + a[2][3] * s[1]},
      {a[1][0] * c[4] - a[1][1] * c[2] + a[1][3] * c[0],
       -a[0][0] * c[4] + a[0][1] * c[2] - a[0][3] * c[0],
       a[3][0] * s[4] - a[3][1] * s[2] + a[3][3] * s[0],
       -a[2][0] * s[4] + a[2][1] * s[2] - a[2][3] * s[0]},
      {-a[1][0] * c[3] + a[1][1] * c[1] - a[1][2] * c[0],
       a[0][0] * c[3] - a[0][1] * c[1] + a[0][2] * c[0],
       -a[3][0] * s[3] + a[3][1] * s[1] - a[3][2] * s[0],
       a[2][0] * s[3] - a[2][1] * s[1] + a[2][2] * s[0]},
  };
  const double inv_det = 1.0 / det;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out->m[i][j] = float(b[i][j] * inv_det);
  }
  return true;
}

Matrix MatrixTranslation(float x, float y, float z) {
  // Only the last row is written, so the result relies on a default Matrix being the identity.
  Matrix r;
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Matrix MatrixScaling(float x, float y, float z) {
  Matrix r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

Matrix MatrixRotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  // Angles are in radians, and a positive one turns y towards z: at a quarter turn (0, 1, 0)
  // becomes (0, 0, 1).
  return Rows({1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1});
}

Matrix MatrixRotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Rows({c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1});
}

Matrix MatrixRotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Rows({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
}

Matrix MatrixRotationAxis(Vec3 axis, float angle) {
  const Vec3 n = Normalize(axis);
  if (LengthSq(n) == 0) return Matrix{};
  const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const float x = n.x, y = n.y, z = n.z;
  return Rows({t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0},
              {t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0},
              {t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0}, {0, 0, 0, 1});
}

Matrix MatrixRotationQuaternion(const Quaternion& q_in) {
  // The formula below holds only for unit quaternions. For example, (0, 0, 0.7071, 0.7071) gives a
  // first row of about (0, 1, 0), a quarter turn from x to y.
  const Quaternion q = QuaternionNormalize(q_in);
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return Rows({1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0},
              {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0},
              {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0}, {0, 0, 0, 1});
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
  // With row vectors the leftmost factor acts first: roll, then pitch, then yaw. Another order
  // gives a different orientation.
  return MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw);
}

Matrix MatrixLookAtLH(Vec3 eye, Vec3 at, Vec3 up) {
  Vec3 z = Normalize(at - eye);
  // When eye and target coincide there is no direction to look in, so the view falls back to +z.
  if (LengthSq(z) == 0) z = {0, 0, 1};
  const Vec3 side = Cross(up, z);
  Vec3 x = Normalize(side - z * Dot(side, z));  // rounding leaves side off-perpendicular
  // The length of side shrinks with the sine of the angle between up and z, so this catches angles
  // below about a millionth of a radian, and a zero up vector too.
  if (LengthSq(side) <= 1e-12f * LengthSq(up) || LengthSq(x) == 0) {
    // Up runs along the view direction: any perpendicular will do, prefer world y as up.
    const Vec3 helper = std::fabs(z.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{0, 0, -1};
    x = Normalize(Cross(helper, z));
  }
  const Vec3 y = Cross(z, x);
  return Rows({x.x, y.x, z.x, 0}, {x.y, y.y, z.y, 0}, {x.z, y.z, z.z, 0},
              {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1});
}

Matrix MatrixPerspectiveFovLH(float fov_y, float aspect, float z_near, float z_far) {
  const float t = std::tan(fov_y * 0.5f);
  if (t == 0 || aspect == 0 || z_near == z_far || !std::isfinite(t)) return Matrix{};
  const float ys = 1 / t;
  // Depth runs from 0 at z_near to 1 at z_far after the divide by w, which holds the view z. With
  // 1 and 5, q is 1.25, and z = 5 gives (6.25 - 1.25) / 5 = 1.
  const float q = z_far / (z_far - z_near);
  return Rows({ys / aspect, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, q, 1}, {0, 0, -z_near * q, 0});
}

Matrix MatrixOrthoLH(float width, float height, float z_near, float z_far) {
  if (width == 0 || height == 0 || z_near == z_far) return Matrix{};
  // Depth is linear here and w stays 1: with planes at 1 and 5, q is 0.25 and z = 3 lands on 0.5.
  const float q = 1 / (z_far - z_near);
  return Rows({2 / width, 0, 0, 0}, {0, 2 / height, 0, 0}, {0, 0, q, 0}, {0, 0, -z_near * q, 1});
}

Matrix MatrixReflect(const Plane& plane) {
  const Plane p = PlaneNormalize(plane);
  if (p.a == 0 && p.b == 0 && p.c == 0) return Matrix{};
  const float n[3] = {p.a, p.b, p.c};
  Matrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] = (i == j ? 1.0f : 0.0f) - 2 * n[i] * n[j];
    // Moves the mirror off the origin. For the plane y = 2, stored as (0, 1, 0, -2), this entry is
    // 4, so y = 5 maps to -5 + 4 = -1.
    r.m[3][i] = -2 * p.d * n[i];
  }
  return r;
}

// Reads the matrix as scale, then rotation, then translation, so the row lengths are the scales.
// Each output may be null; scale and translation are filled in even when the result is false.
bool MatrixDecompose(const Matrix& m, Vec3* scale, Quaternion* rotation, Vec3* translation) {
  Vec3 rows[3];
  for (int i = 0; i < 3; ++i) rows[i] = {m.m[i][0], m.m[i][1], m.m[i][2]};
  Vec3 s{Length(rows[0]), Length(rows[1]), Length(rows[2])};
  // A negative determinant means a mirror, which no rotation can hold, so it is charged to x.
  // Scales of 2, -3, 4 come back as -2, 3, 4 with a half turn about z.
  if (Dot(Cross(rows[0], rows[1]), rows[2]) < 0) s.x = -s.x;
  if (translation) *translation = {m.m[3][0], m.m[3][1], m.m[3][2]};
  if (scale) *scale = s;
  const bool finite = std::isfinite(s.x * s.y * s.z);
  // A zero scale has no reciprocal for the division below. The product is what is tested for being
  // finite, so very large scales can be refused although each is finite by itself.
  if (s.x == 0 || s.y == 0 || s.z == 0 || !finite) {
    if (rotation) *rotation = QuaternionIdentity();
    return false;
  }
  if (rotation) {
    Matrix r;
    const float inv[3] = {1 / s.x, 1 / s.y, 1 / s.z};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[i][j] * inv[i];
    }
    *rotation = QuaternionRotationMatrix(r);
  }
  return true;
}

}  // namespace kelvo::math
