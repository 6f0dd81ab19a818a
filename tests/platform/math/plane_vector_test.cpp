/*
 * Checks vector and plane functions against results small enough to work out by hand, then checks
 * plane transforms with randomly built matrices. A plane holds the coefficients of a*x + b*y + c*z
 * + d, so a point lies on it when PlaneDotCoord gives 0. Planes are turned into four-component
 * vectors by AsVec4 so that they can share the vector comparison helper.
 */
#include <gtest/gtest.h>

#include "platform/math/math_test_util.h"
#include "platform/math/matrix.h"
#include "platform/math/plane.h"
#include "platform/math/vector.h"

namespace kelvo::math {
namespace {

using test::ExpectVecNear;
using test::kPi;

Vec4 AsVec4(const Plane& p) {
  return {p.a, p.b, p.c, p.d};
}

TEST(VectorTest, ArithmeticMatchesHandComputedValues) {
  const Vec3 a{1, 2, 3}, b{4, 5, 6};
  ExpectVecNear(a + b, Vec3{5, 7, 9});
  ExpectVecNear(a - b, Vec3{-3, -3, -3});
  ExpectVecNear(2 * a, Vec3{2, 4, 6});
  EXPECT_FLOAT_EQ(Dot(a, b), 32);
  ExpectVecNear(Cross(a, b), Vec3{-3, 6, -3});
  ExpectVecNear(Cross({1, 0, 0}, {0, 1, 0}), Vec3{0, 0, 1});
  EXPECT_FLOAT_EQ(Length(Vec3{3, 0, 4}), 5);
  ExpectVecNear(Normalize(Vec3{3, 0, 4}), Vec3{0.6f, 0, 0.8f});
  // The zero vector has no direction, so the result must be zero itself and not the product of a
  // division by 0.
  ExpectVecNear(Normalize(Vec3{0, 0, 0}), Vec3{0, 0, 0}, 0);
  ExpectVecNear(Lerp(a, b, 0.25f), Vec3{1.75f, 2.75f, 3.75f});
  EXPECT_FLOAT_EQ(Dot(Vec4{1, 2, 3, 4}, Vec4{1, 1, 1, 2}), 14);
  ExpectVecNear(Normalize(Vec4{0, 0, 0, 2}), Vec4{0, 0, 0, 1});
  const Vec2 n2 = Normalize(Vec2{3, 4});
  EXPECT_FLOAT_EQ(n2.x, 0.6f);
  EXPECT_FLOAT_EQ(n2.y, 0.8f);
  EXPECT_FLOAT_EQ(Lerp(Vec2{0, 2}, Vec2{4, 6}, 0.5f).y, 4);
}

TEST(PlaneTest, ConstructionAndDotsMatchHandComputedValues) {
  ExpectVecNear(AsVec4(PlaneFromPointNormal({0, 0, 5}, {0, 0, 1})), Vec4{0, 0, 1, -5});
  // Counter-clockwise seen from +z gives the +z normal; the other winding flips it.
  ExpectVecNear(AsVec4(PlaneFromPoints({0, 0, 1}, {2, 0, 1}, {0, 3, 1})), Vec4{0, 0, 1, -1});
  ExpectVecNear(AsVec4(PlaneFromPoints({0, 0, 1}, {0, 3, 1}, {2, 0, 1})), Vec4{0, 0, -1, 1});
  // Points on one line span no plane: their edges are parallel, the cross product is zero, and all
  // four coefficients must come out as exactly 0.
  ExpectVecNear(AsVec4(PlaneFromPoints({1, 1, 1}, {2, 2, 2}, {3, 3, 3})), Vec4{0, 0, 0, 0}, 0);
  // The normal (0, 3, 4) has length 5, and d is divided along with it: 10 / 5 = 2.
  ExpectVecNear(AsVec4(PlaneNormalize({0, 3, 4, 10})), Vec4{0, 0.6f, 0.8f, 2});
  // With a zero normal even d is cleared, so the 10 must not survive.
  ExpectVecNear(AsVec4(PlaneNormalize({0, 0, 0, 10})), Vec4{0, 0, 0, 0}, 0);

  const Plane p{1, 2, 3, 4};
  // The three dots differ in how they weigh d = 4: a point counts it once (6 + 4), a normal leaves
  // it out (6), and a Vec4 multiplies it by w (6 + 4 * 2).
  EXPECT_FLOAT_EQ(PlaneDotCoord(p, {1, 1, 1}), 10);
  EXPECT_FLOAT_EQ(PlaneDotNormal(p, {1, 1, 1}), 6);
  EXPECT_FLOAT_EQ(PlaneDot(p, {1, 1, 1, 2}), 14);
}

TEST(PlaneTest, IntersectLineUsesTheWholeLineAndRejectsParallels) {
  const Plane y1{0, 1, 0, -1};
  Vec3 hit;
  ASSERT_TRUE(PlaneIntersectLine(y1, {0, 0, 0}, {1, 2, 0}, &hit));
  ExpectVecNear(hit, Vec3{0.5f, 1, 0});
  // The line reaches y = 1 at twice the distance of the second argument, so a hit beyond that
  // point still counts.
  ASSERT_TRUE(PlaneIntersectLine(y1, {0, 0, 0}, {1, 0.5f, 0}, &hit));
  ExpectVecNear(hit, Vec3{2, 1, 0});
  // A marker value shows that a rejected line leaves the output as it was.
  hit = {7, 7, 7};
  EXPECT_FALSE(PlaneIntersectLine(y1, {0, 0, 0}, {1, 0, 1}, &hit));
  ExpectVecNear(hit, Vec3{7, 7, 7}, 0);
}

TEST(PlaneTest, TransformTakesTheInverseTranspose) {
  // PlaneTransform expects a matrix that is already inverted and transposed, so this helper
  // prepares it from the matrix that moves points. It uses EXPECT_TRUE because ASSERT_TRUE cannot
  // be used in a function that returns a value.
  const auto moved = [](const Plane& p, const Matrix& m) {
    Matrix inv;
    EXPECT_TRUE(MatrixInverse(m, &inv));
    return PlaneTransform(p, MatrixTranspose(inv));
  };
  // Raising y = 1 by 2 gives y = 3, hence d = -3.
  ExpectVecNear(AsVec4(moved({0, 1, 0, -1}, MatrixTranslation(0, 2, 0))), Vec4{0, 1, 0, -3});
  ExpectVecNear(AsVec4(moved({1, 0, 0, -1}, MatrixRotationZ(kPi / 2))), Vec4{0, 1, 0, -1});
  // Non-uniform scale: x = 1 scaled by 4 along x is x = 4, i.e. (0.25, 0, 0, -1).
  ExpectVecNear(AsVec4(moved({1, 0, 0, -1}, MatrixScaling(4, 1, 1))), Vec4{0.25f, 0, 0, -1});

  // Points on a plane stay on the moved plane under random affine matrices.
  test::Random rnd(5);
  for (int n = 0; n < 50; ++n) {
    const Plane p = PlaneFromPointNormal(rnd.InBox(10), Normalize(rnd.InBox(1)));
    const Matrix m = MatrixScaling(rnd.Uniform(0.5f, 2), rnd.Uniform(0.5f, 2), 1) *
                     MatrixRotationYawPitchRoll(rnd.Uniform(-3, 3), rnd.Uniform(-3, 3), 0) *
                     MatrixTranslation(rnd.Uniform(-5, 5), 0, rnd.Uniform(-5, 5));
    // Scaling changes the length of the normal. Normalizing again makes the dot below a distance,
    // so the tolerance has the same meaning in each round.
    const Plane q = PlaneNormalize(moved(p, m));
    const Vec3 on_p = rnd.InBox(10);
    // Subtracting the normal times the signed distance drops the point onto the plane. This works
    // only because p was built with a unit normal.
    const Vec3 projected = on_p - PlaneNormal(p) * PlaneDotCoord(p, on_p);
    EXPECT_NEAR(PlaneDotCoord(q, Vec3TransformCoord(projected, m)), 0, 1e-3f);
  }
}

TEST(PlaneTest, ReflectionMirrorsPointsAcrossThePlane) {
  // The plane is z = 2, so z = 5, which is 3 above it, lands 3 below at -1.
  const Matrix r = MatrixReflect(PlaneFromPointNormal({0, 0, 2}, {0, 0, 1}));
  ExpectVecNear(Vec3TransformCoord({1, 2, 5}, r), Vec3{1, 2, -1});
  ExpectVecNear(Vec3TransformCoord({1, 2, 2}, r), Vec3{1, 2, 2});
  // This normal has length sqrt(2), so the reflection is right only if MatrixReflect allows for
  // normals that are not unit length. Mirroring twice must give the identity.
  const Matrix oblique = MatrixReflect({1, 1, 0, -2});
  test::ExpectMatrixNear(oblique * oblique, MatrixIdentity());
  // x + y = 2 mirrors the origin to (2, 2, 0).
  ExpectVecNear(Vec3TransformCoord({0, 0, 0}, oblique), Vec3{2, 2, 0});
}

}  // namespace
}  // namespace kelvo::math
