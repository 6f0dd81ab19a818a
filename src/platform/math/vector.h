/*
 * Value types and inline operators on which the planes, quaternions and matrices are built.
 * Operands are taken by value and results returned as new vectors, except for the compound
 * assignments on Vec3, which write through their reference. Length rests on Dot and Normalize on
 * Length, so a change to Dot reaches them both.
 */
#pragma once
// Plain 2-, 3- and 4-component float vectors with the arithmetic the engine needs. Row
// vectors throughout: matrices multiply them from the right (see matrix.h). Normalizing a
// zero vector gives the zero vector rather than NaNs.

#include <cmath>

namespace kelvo::math {

struct Vec2 {
  float x = 0, y = 0;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// w starts at 0, which transforms as a direction; Vec3Transform in matrix.h sets it to 1 for a
// point.
struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, float s) {
  return {a.x * s, a.y * s};
}
inline Vec2 operator*(float s, Vec2 a) {
  return a * s;
}
inline float Dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
inline float Length(Vec2 a) {
  return std::sqrt(Dot(a, a));
}
inline Vec2 Normalize(Vec2 a) {
  const float len = Length(a);
  // A NaN length fails this test too and gives the zero vector.
  return len > 0 ? a * (1.0f / len) : Vec2{};
}
// t is not clamped: 0 gives a, 0.5 the midpoint, and values outside 0..1 run on along the line.
inline Vec2 Lerp(Vec2 a, Vec2 b, float t) {
  return a + (b - a) * t;
}

inline Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(Vec3 a) {
  return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(Vec3 a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(float s, Vec3 a) {
  return a * s;
}
inline Vec3& operator+=(Vec3& a, Vec3 b) {
  return a = a + b;
}
inline Vec3& operator-=(Vec3& a, Vec3 b) {
  return a = a - b;
}
inline Vec3& operator*=(Vec3& a, float s) {
  return a = a * s;
}
inline float Dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Swapping a and b flips the sign: (1, 0, 0) x (0, 1, 0) is (0, 0, 1). Parallel inputs give zero,
// by which PlaneFromPoints detects points on one line.
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Spares the square root where only a zero test is needed, as on the result of Normalize in
// plane.cpp.
inline float LengthSq(Vec3 a) {
  return Dot(a, a);
}
inline float Length(Vec3 a) {
  return std::sqrt(Dot(a, a));
}
inline Vec3 Normalize(Vec3 a) {
  const float len = Length(a);
  return len > 0 ? a * (1.0f / len) : Vec3{};
}
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) {
  return a + (b - a) * t;
}

inline Vec4 operator+(Vec4 a, Vec4 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Vec4 operator-(Vec4 a, Vec4 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline Vec4 operator*(Vec4 a, float s) {
  return {a.x * s, a.y * s, a.z * s, a.w * s};
}
inline Vec4 operator*(float s, Vec4 a) {
  return a * s;
}
inline float Dot(Vec4 a, Vec4 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float Length(Vec4 a) {
  return std::sqrt(Dot(a, a));
}
// w counts towards the length like the other three; this is not the division by w that
// Vec3TransformCoord does.
inline Vec4 Normalize(Vec4 a) {
  const float len = Length(a);
  return len > 0 ? a * (1.0f / len) : Vec4{};
}
inline Vec4 Lerp(Vec4 a, Vec4 b, float t) {
  return a + (b - a) * t;
}

}  // namespace kelvo::math
