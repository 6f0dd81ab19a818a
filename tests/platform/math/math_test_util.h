/*
 * Compares matrices, vectors and rotations element by element within a tolerance, and draws
 * repeatable random inputs. The checks are EXPECTs, so one call can report several wrong elements
 * and the test carries on. Random advances its generator with every draw, so adding one to a test
 * changes all the later values.
 */
#pragma once
// Comparisons and seeded random inputs shared by the math tests.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/math/matrix.h"

namespace kelvo::math::test {

inline constexpr float kPi = 3.14159265358979f;
// Sine and cosine of 45 degrees, the parts of a quaternion that turns by 90.
inline constexpr float kHalfSqrt2 = 0.70710678f;

using Rows4 = float[4][4];

inline void ExpectMatrixNear(const Matrix& got, const Rows4& want, float tol = 1e-5f) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Elements are named from one, so m[3][0] is reported as _41.
      EXPECT_NEAR(got.m[i][j], want[i][j], tol) << "element _" << i + 1 << j + 1;
    }
  }
}

inline void ExpectMatrixNear(const Matrix& got, const Matrix& want, float tol = 1e-5f) {
  ExpectMatrixNear(got, want.m, tol);
}

inline void ExpectVecNear(Vec3 got, Vec3 want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

inline void ExpectVecNear(Vec4 got, Vec4 want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
  EXPECT_NEAR(got.w, want.w, tol);
}

// q and -q are the same rotation.
inline void ExpectSameRotation(const Quaternion& got, const Quaternion& want, float tol = 1e-5f) {
  // A negative dot product means the two have opposite signs, so got is flipped before comparing.
  const float sign = Dot(got, want) < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(got.x * sign, want.x, tol);
  EXPECT_NEAR(got.y * sign, want.y, tol);
  EXPECT_NEAR(got.z * sign, want.z, tol);
  EXPECT_NEAR(got.w * sign, want.w, tol);
}

class Random {
 public:
  explicit Random(unsigned seed) : gen_(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen_); }
  // Braces evaluate left to right, which fixes the order of the draws.
  Vec3 InBox(float r) { return {Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)}; }
  Quaternion UnitQuaternion() {
    for (;;) {
      const Quaternion q{Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
      const float len = std::sqrt(Dot(q, q));
      // Points outside the unit ball are drawn again, which keeps the directions even, and very
      // short ones too, since dividing by a tiny length would magnify rounding.
      if (len > 0.1f && len <= 1) return {q.x / len, q.y / len, q.z / len, q.w / len};
    }
  }

 private:
  std::mt19937 gen_;
};

}  // namespace kelvo::math::test
