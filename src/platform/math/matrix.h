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
Matrix operator*(const Matrix& a, const Matrix& b);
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
// m = scaling * rotation * translation. False when a scale is zero: then *rotation is the
// identity while *scale and *translation still hold what was found. A mirroring matrix
// comes out with a negative x scale.
bool MatrixDecompose(const Matrix& m, Vec3* scale, Quaternion* rotation, Vec3* translation);

// (v, 1) * m.
Vec4 Vec3Transform(Vec3 v, const Matrix& m);
// (v, 1) * m divided by its w; a w of zero leaves x, y, z undivided.
Vec3 Vec3TransformCoord(Vec3 v, const Matrix& m);
// (v, 0) * m: directions ignore the translation.
Vec3 Vec3TransformNormal(Vec3 v, const Matrix& m);
Vec4 Vec4Transform(Vec4 v, const Matrix& m);

}  // namespace kelvo::math
