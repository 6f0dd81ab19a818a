#pragma once
// Rotation quaternions (x, y, z, w) with D3DX's conventions: QuaternionMultiply(a, b) rotates
// by a first and then by b, matching MatrixRotationQuaternion(a) * MatrixRotationQuaternion(b).

#include "platform/math/vector.h"

namespace kelvo::math {

struct Matrix;

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
};

inline Quaternion QuaternionIdentity() {
  return {0, 0, 0, 1};
}
inline float Dot(const Quaternion& a, const Quaternion& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline Quaternion QuaternionConjugate(const Quaternion& q) {
  return {-q.x, -q.y, -q.z, q.w};
}

// The rotation "a, then b".
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
// A zero quaternion normalizes to the identity.
Quaternion QuaternionNormalize(const Quaternion& q);
// Conjugate over squared length; a zero quaternion gives the identity.
Quaternion QuaternionInverse(const Quaternion& q);
// Angle in radians; the axis need not be unit length. A zero axis gives the identity.
Quaternion QuaternionRotationAxis(Vec3 axis, float angle);
// The rotation part of m (its upper 3x3 must be a pure rotation).
Quaternion QuaternionRotationMatrix(const Matrix& m);
// Interpolates along the shorter arc: b is negated when the two point into opposite halves.
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);
// Unit axis and angle in 0..2*pi of the normalized q; the identity gives axis (1, 0, 0), 0.
void QuaternionToAxisAngle(const Quaternion& q, Vec3* axis, float* angle);

}  // namespace kelvo::math
