#pragma once
// Planes as (a, b, c, d): points with a*x + b*y + c*z + d = 0 lie on the plane, positive values
// are in front. Degenerate input (coincident points, a zero normal) gives the zero plane.

#include "platform/math/vector.h"

namespace kelvo::math {

struct Matrix;

struct Plane {
  float a = 0, b = 0, c = 0, d = 0;
};

inline Vec3 PlaneNormal(const Plane& p) {
  return {p.a, p.b, p.c};
}
inline float PlaneDot(const Plane& p, Vec4 v) {
  return p.a * v.x + p.b * v.y + p.c * v.z + p.d * v.w;
}
inline float PlaneDotCoord(const Plane& p, Vec3 v) {
  return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}
inline float PlaneDotNormal(const Plane& p, Vec3 v) {
  return p.a * v.x + p.b * v.y + p.c * v.z;
}

inline Plane PlaneFromPointNormal(Vec3 point, Vec3 normal) {
  return {normal.x, normal.y, normal.z, -Dot(point, normal)};
}
// Unit normal (p2 - p1) x (p3 - p1).
Plane PlaneFromPoints(Vec3 p1, Vec3 p2, Vec3 p3);
// Scales all four so the normal has unit length.
Plane PlaneNormalize(const Plane& p);
// Where the line through v1 and v2 (not only the segment) meets p; false when parallel, and
// *out is then left unchanged.
bool PlaneIntersectLine(const Plane& p, Vec3 v1, Vec3 v2, Vec3* out);
// (a, b, c, d) times m as a row vector. To move a plane by a matrix M, pass the transpose of
// M's inverse.
Plane PlaneTransform(const Plane& p, const Matrix& m);

}  // namespace kelvo::math
