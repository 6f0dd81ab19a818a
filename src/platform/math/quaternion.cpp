/*
 * Composes, normalizes, inverts and interpolates rotation quaternions, and converts them to and
 * from axis-angle form and from matrices. Input without a usable length or axis falls back to the
 * identity, so callers get a valid rotation without checking first. The matrix conversion takes
 * its signs from the row-vector layout of matrix.h and would yield the inverse rotation for a
 * transposed matrix.
 */
#include "platform/math/quaternion.h"

#include <algorithm>
#include <cmath>

#include "platform/math/matrix.h"

namespace kelvo::math {

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b) {
  // The Hamilton product b * a: rotating by a first puts a on the right.
  return {
      b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
      b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

Quaternion QuaternionNormalize(const Quaternion& q) {
  const float len = std::sqrt(Dot(q, q));
  // The negated test also catches a NaN length; an infinite one would scale finite components to
  // zero.
  if (!(len > 0) || !std::isfinite(len)) return QuaternionIdentity();
  const float inv = 1 / len;
  return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

Quaternion QuaternionInverse(const Quaternion& q) {
  const float len_sq = Dot(q, q);
  if (!(len_sq > 0) || !std::isfinite(len_sq)) return QuaternionIdentity();
  const float inv = 1 / len_sq;
  return {-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv};
}

Quaternion QuaternionRotationAxis(Vec3 axis, float angle) {
  const Vec3 n = Normalize(axis);
  if (LengthSq(n) == 0) return QuaternionIdentity();
  // Half the angle, because a quaternion is applied on both sides of a vector: a quarter turn
  // about z gives z = w = about 0.7071.
  const float s = std::sin(angle * 0.5f);
  return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}

Quaternion QuaternionRotationMatrix(const Matrix& mat) {
  const auto& m = mat.m;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  Quaternion q;
  // Divide by the largest of the four components so that none of them loses precision.
  if (trace > 0) {
    // For a pure rotation 1 + trace equals 4 * w * w, so this root is 4w. The identity has trace
    // 3, which makes w4 4 and w 1.
    const float w4 = 2 * std::sqrt(1 + trace);
    q = {(m[1][2] - m[2][1]) / w4, (m[2][0] - m[0][2]) / w4, (m[0][1] - m[1][0]) / w4, w4 / 4};
  } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
    // This is 4x, and max keeps rounding from putting a negative number under the root. A half
    // turn about x has the diagonal 1, -1, -1, so x4 is 4 and x is 1.
    const float x4 = 2 * std::sqrt(std::max(0.0f, 1 + m[0][0] - m[1][1] - m[2][2]));
    if (x4 == 0) return QuaternionIdentity();
    q = {x4 / 4, (m[0][1] + m[1][0]) / x4, (m[0][2] + m[2][0]) / x4, (m[1][2] - m[2][1]) / x4};
  } else if (m[1][1] >= m[2][2]) {
    const float y4 = 2 * std::sqrt(std::max(0.0f, 1 - m[0][0] + m[1][1] - m[2][2]));
    if (y4 == 0) return QuaternionIdentity();
    q = {(m[0][1] + m[1][0]) / y4, y4 / 4, (m[1][2] + m[2][1]) / y4, (m[2][0] - m[0][2]) / y4};
  } else {
    const float z4 = 2 * std::sqrt(std::max(0.0f, 1 - m[0][0] - m[1][1] + m[2][2]));
    if (z4 == 0) return QuaternionIdentity();
    q = {(m[0][2] + m[2][0]) / z4, (m[1][2] + m[2][1]) / z4, z4 / 4, (m[0][1] - m[1][0]) / z4};
  }
  return q;
}

Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b_in, float t) {
  Quaternion b = b_in;
  float cos_theta = Dot(a, b);
  if (cos_theta < 0) {
    // q and -q are the same rotation, so the flip changes the path taken but not the orientation
    // reached.
    b = {-b.x, -b.y, -b.z, -b.w};
    cos_theta = -cos_theta;
  }
  float wa = 1 - t, wb = t;
  // Nearly parallel: sin(theta) vanishes, and the straight line is as good as the arc.
  if (cos_theta < 0.9999f) {
    const float theta = std::acos(std::min(cos_theta, 1.0f));
    const float inv_sin = 1 / std::sin(theta);
    // Sine weights keep the turning speed even: with theta pi/4 and t 0.5 both weights are about
    // 0.541.
    wa = std::sin((1 - t) * theta) * inv_sin;
    wb = std::sin(t * theta) * inv_sin;
  }
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

void QuaternionToAxisAngle(const Quaternion& q_in, Vec3* axis, float* angle) {
  const Quaternion q = QuaternionNormalize(q_in);
  const Vec3 v = Normalize(Vec3{q.x, q.y, q.z});
  const bool no_axis = LengthSq(v) == 0;
  if (axis) *axis = no_axis ? Vec3{1, 0, 0} : v;
  if (angle) *angle = no_axis ? 0.0f : 2 * std::acos(std::clamp(q.w, -1.0f, 1.0f));
}

}  // namespace kelvo::math
