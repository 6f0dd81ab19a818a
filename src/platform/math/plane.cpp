/*
 * Builds, rescales, intersects and transforms planes, turning degenerate input into the zero plane
 * or a false return instead of dividing by zero.
 */
#include "platform/math/plane.h"

#include "platform/math/matrix.h"

namespace kelvo::math {

Plane PlaneFromPoints(Vec3 p1, Vec3 p2, Vec3 p3) {
  const Vec3 n = Normalize(Cross(p2 - p1, p3 - p1));
  if (LengthSq(n) == 0) return Plane{};
  return PlaneFromPointNormal(p1, n);
}

Plane PlaneNormalize(const Plane& p) {
  const float len = Length(PlaneNormal(p));
  if (!(len > 0)) return Plane{};
  const float inv = 1 / len;
  return {p.a * inv, p.b * inv, p.c * inv, p.d * inv};
}

bool PlaneIntersectLine(const Plane& p, Vec3 v1, Vec3 v2, Vec3* out) {
  const Vec3 dir = v2 - v1;
  const float denom = PlaneDotNormal(p, dir);
  if (denom == 0) return false;
  // Solves for t in v1 + dir * t: with plane (0, 0, 1, -2), v1 at z 0 and v2 at z 4, t is 2 / 4 =
  // 0.5.
  if (out) *out = v1 + dir * (-PlaneDotCoord(p, v1) / denom);
  return true;
}

Plane PlaneTransform(const Plane& p, const Matrix& m) {
  const Vec4 r = Vec4Transform({p.a, p.b, p.c, p.d}, m);
  return {r.x, r.y, r.z, r.w};
}

}  // namespace kelvo::math
