/*
 * Checks quaternion arithmetic, slerp, and conversion to and from matrices and axis-angle pairs.
 * Besides fixed inputs with known answers, random unit quaternions are taken along two routes to
 * the same rotation, and the results are compared. Since q and -q describe one rotation,
 * ExpectSameRotation serves where the sign may differ, while ExpectQuatNear compares each
 * component, sign included.
 */
#include "platform/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/math_test_util.h"
#include "platform/math/matrix.h"

namespace kelvo::math {
namespace {

using test::ExpectSameRotation;
using test::ExpectVecNear;
using test::kHalfSqrt2;
using test::kPi;

void ExpectQuatNear(const Quaternion& got, const Quaternion& want, float tol = 1e-5f) {
  ExpectVecNear(Vec4{got.x, got.y, got.z, got.w}, Vec4{want.x, want.y, want.z, want.w}, tol);
}

// q v q* with the Hamilton product, written out here independently of the library.
Vec3 RotateByHamilton(const Quaternion& q, Vec3 v) {
  // With u as the vector part and t = 2 (u x v), the product reduces to v + w t + u x t. The short
  // form holds only for unit quaternions.
  const Vec3 u{q.x, q.y, q.z};
  const Vec3 t = 2 * Cross(u, v);
  return v + q.w * t + Cross(u, t);
}

TEST(QuaternionTest, BasicOperationsMatchHandComputedValues) {
  const float h = kHalfSqrt2;
  // The axis has length 3 and must be normalized first. Half of 90 degrees is 45, whose sine and
  // cosine are both h.
  ExpectQuatNear(QuaternionRotationAxis({0, 0, 3}, kPi / 2), {0, 0, h, h});
  ExpectQuatNear(QuaternionRotationAxis({0, 0, 0}, 1), QuaternionIdentity());
  ExpectQuatNear(QuaternionNormalize({0, 0, 3, 4}), {0, 0, 0.6f, 0.8f});
  ExpectQuatNear(QuaternionNormalize({0, 0, 0, 0}), QuaternionIdentity());
  ExpectQuatNear(QuaternionConjugate({1, 2, 3, 4}), {-1, -2, -3, 4});
  // The inverse is the conjugate divided by the squared length, 1 + 4 + 9 + 16 = 30.
  ExpectQuatNear(QuaternionInverse({1, 2, 3, 4}), {-1 / 30.f, -2 / 30.f, -3 / 30.f, 4 / 30.f});
  ExpectQuatNear(QuaternionInverse({0, 0, 0, 0}), QuaternionIdentity());
  // 90 degrees about x, then 90 about y.
  ExpectQuatNear(QuaternionMultiply({h, 0, 0, h}, {0, h, 0, h}), {0.5f, 0.5f, -0.5f, 0.5f});
  // The input is not a unit quaternion, so the conjugate alone would give w = 30 here instead of
  // 1.
  ExpectQuatNear(QuaternionMultiply({1, 2, 3, 4}, QuaternionInverse({1, 2, 3, 4})),
                 QuaternionIdentity());
}

TEST(QuaternionTest, FromMatrixCoversEveryDominantComponent) {
  const float h = kHalfSqrt2;
  // The half turns have w = 0, so a conversion that divides by w cannot handle them and has to
  // work from x, y or z. One case for each axis makes that component the largest, and the last one
  // ties x with y.
  const struct {
    Matrix m;
    Quaternion want;
  } cases[] = {
      {MatrixIdentity(), {0, 0, 0, 1}},     {MatrixRotationZ(kPi / 2), {0, 0, h, h}},
      {MatrixRotationX(kPi), {1, 0, 0, 0}}, {MatrixRotationY(kPi), {0, 1, 0, 0}},
      {MatrixRotationZ(kPi), {0, 0, 1, 0}}, {MatrixRotationAxis({1, 1, 0}, kPi), {h, h, 0, 0}},
  };
  for (const auto& c : cases) ExpectSameRotation(QuaternionRotationMatrix(c.m), c.want);

  test::Random rnd(11);
  for (int n = 0; n < 200; ++n) {
    const Quaternion q = rnd.UnitQuaternion();
    // A matrix is the same for q and -q, so the round trip may return either sign.
    ExpectSameRotation(QuaternionRotationMatrix(MatrixRotationQuaternion(q)), q, 1e-4f);
  }
}

TEST(QuaternionTest, RotationAgreesWithItsMatrixAndProductsCompose) {
  test::Random rnd(21);
  for (int n = 0; n < 100; ++n) {
    const Quaternion a = rnd.UnitQuaternion(), b = rnd.UnitQuaternion();
    const Vec3 v = rnd.InBox(10);
    ExpectVecNear(Vec3TransformNormal(v, MatrixRotationQuaternion(a)), RotateByHamilton(a, v),
                  1e-4f);
    // Both products apply a first and then b, so quaternions and matrices can be composed in the
    // same written order.
    test::ExpectMatrixNear(MatrixRotationQuaternion(QuaternionMultiply(a, b)),
                           MatrixRotationQuaternion(a) * MatrixRotationQuaternion(b));
    const Vec3 axis = rnd.InBox(1);
    const float angle = rnd.Uniform(-6, 6);
    // The axis is not normalized, so both functions must treat its length alike. Angles run past
    // half a turn in either direction.
    test::ExpectMatrixNear(MatrixRotationQuaternion(QuaternionRotationAxis(axis, angle)),
                           MatrixRotationAxis(axis, angle));
  }
}

TEST(QuaternionTest, SlerpHitsEndpointsAndTakesTheShorterArc) {
  const Quaternion id = QuaternionIdentity();
  const Quaternion z90 = QuaternionRotationAxis({0, 0, 1}, kPi / 2);
  // A quaternion stores half the angle, so 45 degrees appears as pi / 8.
  const Quaternion z45{0, 0, std::sin(kPi / 8), std::cos(kPi / 8)};
  ExpectQuatNear(QuaternionSlerp(id, z90, 0.5f), z45);
  // -z90 is the same rotation; the halfway point must still be 45 degrees, not 135.
  ExpectQuatNear(QuaternionSlerp(id, {-z90.x, -z90.y, -z90.z, -z90.w}, 0.5f), z45);
  // Equal inputs take the linear path without dividing by sin(0).
  ExpectQuatNear(QuaternionSlerp(z90, z90, 0.3f), z90);

  test::Random rnd(31);
  for (int n = 0; n < 100; ++n) {
    const Quaternion a = rnd.UnitQuaternion(), b = rnd.UnitQuaternion();
    // At 0 the result keeps the sign of a. At 1 it may be -b, because b counts as negated when
    // that gives the shorter arc, so only the rotation is compared.
    ExpectQuatNear(QuaternionSlerp(a, b, 0), a, 1e-4f);
    ExpectSameRotation(QuaternionSlerp(a, b, 1), b, 1e-4f);
    // The midpoint is a unit quaternion at equal angles from both ends, on the near side.
    const Quaternion mid = QuaternionSlerp(a, b, 0.5f);
    EXPECT_NEAR(Dot(mid, mid), 1, 1e-4f);
    EXPECT_NEAR(std::fabs(Dot(mid, a)), std::fabs(Dot(mid, b)), 1e-4f);
    // If t is the angle from a to the nearer of b and -b, Dot(mid, a) is cos(t / 2), which is at
    // least cos(t) = |Dot(a, b)|.
    EXPECT_GE(Dot(mid, a), std::fabs(Dot(a, b)) - 1e-4f);
  }
}

TEST(QuaternionTest, ToAxisAngle) {
  Vec3 axis;
  float angle = -1;
  QuaternionToAxisAngle(QuaternionRotationAxis({0, 2, 0}, 1), &axis, &angle);
  ExpectVecNear(axis, Vec3{0, 1, 0});
  EXPECT_NEAR(angle, 1, 1e-5f);
  // Length 2 with w = 0 is a half turn about z once normalized.
  QuaternionToAxisAngle({0, 0, 2, 0}, &axis, &angle);
  ExpectVecNear(axis, Vec3{0, 0, 1});
  EXPECT_NEAR(angle, kPi, 1e-5f);
  // The identity has no axis of its own; the expected answer is the x axis with an angle of
  // exactly 0.
  QuaternionToAxisAngle(QuaternionIdentity(), &axis, &angle);
  ExpectVecNear(axis, Vec3{1, 0, 0}, 0);
  EXPECT_EQ(angle, 0);
}

}  // namespace
}  // namespace kelvo::math
