#pragma once
// 4x4 float matrices in the row-vector convention: a point transforms as v * M, the
// translation sits in the fourth row, and A * B applies A first, then B. Builders are
// left-handed with D3DX's layouts and signs; angles are in radians. Degenerate arguments
// (a zero axis, a zero-size frustum) give the identity rather than NaNs.

#include "platform/math/plane.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace kelvo::math {

struct Matrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  float& operator()(int row, int col) { return m[row][col]; }
  float operator()(int row, int col) const { return m[row][col]; }
  // Sixteen floats, row after row.
  const float* Data() const { return &m[0][0]; }
};

inline Matrix MatrixIdentity() {
  return Matrix{};
}
inline Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}
inline Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
  return a * b;
}
Matrix MatrixTranspose(const Matrix& m);
float MatrixDeterminant(const Matrix& m);
// False for a singular matrix: *out becomes the identity and *determinant (if given) 0.
bool MatrixInverse(const Matrix& m, Matrix* out, float* determinant = nullptr);

Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
Matrix MatrixRotationAxis(Vec3 axis, float angle);
// q is normalized first; a zero quaternion gives the identity.
Matrix MatrixRotationQuaternion(const Quaternion& q);
// Roll about z, then pitch about x, then yaw about y.
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
// View matrix: the eye goes to the origin, the target onto +z, up towards +y.
Matrix MatrixLookAtLH(Vec3 eye, Vec3 at, Vec3 up);
// Vertical field of view; depth maps z_near to 0 and z_far to 1.
Matrix MatrixPerspectiveFovLH(float fov_y, float aspect, float z_near, float z_far);
Matrix MatrixOrthoLH(float width, float height, float z_near, float z_far);
// Mirror through the plane (normalized first); a zero normal gives the identity.
Matrix MatrixReflect(const Plane& plane);
// m = scaling * rotation * translation. False when a scale is zero or not finite: then *rotation is
// the identity while *scale and *translation still hold what was found. A mirroring matrix comes
// out with a negative x scale.
bool MatrixDecompose(const Matrix& m, Vec3* scale, Quaternion* rotation, Vec3* translation);

inline Vec4 Vec4Transform(Vec4 v, const Matrix& m) {
  const auto& a = m.m;
  return {v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0] + v.w * a[3][0],
          v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1] + v.w * a[3][1],
          v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2] + v.w * a[3][2],
          v.x * a[0][3] + v.y * a[1][3] + v.z * a[2][3] + v.w * a[3][3]};
}

// (v, 1) * m.
inline Vec4 Vec3Transform(Vec3 v, const Matrix& m) {
  return Vec4Transform({v.x, v.y, v.z, 1}, m);
}

// (v, 1) * m divided by its w; a w of zero leaves x, y, z undivided.
inline Vec3 Vec3TransformCoord(Vec3 v, const Matrix& m) {
  const Vec4 r = Vec3Transform(v, m);
  if (r.w == 0) return {r.x, r.y, r.z};
  const float inv = 1 / r.w;
  return {r.x * inv, r.y * inv, r.z * inv};
}

// (v, 0) * m: directions ignore the translation.
inline Vec3 Vec3TransformNormal(Vec3 v, const Matrix& m) {
  const Vec4 r = Vec4Transform({v.x, v.y, v.z, 0}, m);
  return {r.x, r.y, r.z};
}

}  // namespace kelvo::math
