/*
 * Checks the matrix functions against tables worked out by hand, then against properties that must
 * hold for random inputs. The tables pin down the conventions: points are row vectors, translation
 * sits in the fourth row, A * B applies A first, and projections are left-handed with depth from 0
 * to 1. The random tests go there and back, as with inverses and decomposition, or map points
 * whose image is known. Their seeds are constants, so a failure repeats.
 */
#include "platform/math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/math_test_util.h"

namespace kelvo::math {
namespace {

using test::ExpectMatrixNear;
using test::ExpectVecNear;
using test::kHalfSqrt2;
using test::kPi;

// The matrix is built when the table is, and the name tells which row failed.
struct BuilderCase {
  const char* name;
  Matrix got;
  float want[4][4];
};

// Besides the ordinary layouts, the rows fix what odd input does. Axes, quaternions and plane
// normals of any length act like unit ones, while a zero axis, quaternion or normal, equal near
// and far planes and a zero width give the identity.
TEST(MatrixTest, BuildersMatchHandComputedLayouts) {
  const float third = 2 * kPi / 3;
  // The projection rows can be checked by hand. With a 90 degree field of view the y scale is 1 /
  // tan(45) = 1, and aspect 2 halves it for x. Depth uses 3 / (3 - 1) = 1.5 and the offset -1 *
  // 1.5. For the orthographic one, 2 / 4 = 0.5, 2 / 2 = 1 and 1 / (3 - 1) = 0.5. The reflection
  // maps y to 2 - y.
  const BuilderCase cases[] = {
      {"translation",
       MatrixTranslation(1, 2, 3),
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}},
      {"scaling", MatrixScaling(2, 3, 4), {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}},
      {"rot x 90",
       MatrixRotationX(kPi / 2),
       {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}},
      {"rot y 90",
       MatrixRotationY(kPi / 2),
       {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}},
      {"rot z 90",
       MatrixRotationZ(kPi / 2),
       {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"axis z, unnormalized",
       MatrixRotationAxis({0, 0, 2}, kPi / 2),
       {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      // 120 degrees about the diagonal cycles x -> y -> z -> x.
      {"axis diagonal",
       MatrixRotationAxis({1, 1, 1}, third),
       {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}},
      {"axis zero",
       MatrixRotationAxis({0, 0, 0}, 1),
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"quaternion z 90",
       MatrixRotationQuaternion({0, 0, kHalfSqrt2, kHalfSqrt2}),
       {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"quaternion unnormalized",
       MatrixRotationQuaternion({0, 0, 2, 2}),
       {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"quaternion zero",
       MatrixRotationQuaternion({0, 0, 0, 0}),
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"yaw only",
       MatrixRotationYawPitchRoll(kPi / 2, 0, 0),
       {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}},
      {"roll only",
       MatrixRotationYawPitchRoll(0, 0, kPi / 2),
       {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      // Pitch is applied before yaw: RotationX(90) * RotationY(90).
      {"pitch then yaw",
       MatrixRotationYawPitchRoll(kPi / 2, kPi / 2, 0),
       {{0, 0, -1, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}},
      {"translate then scale",
       MatrixTranslation(1, 2, 3) * MatrixScaling(2, 2, 2),
       {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {2, 4, 6, 1}}},
      {"scale then translate",
       MatrixScaling(2, 2, 2) * MatrixTranslation(1, 2, 3),
       {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}}},
      {"transpose",
       MatrixTranspose(MatrixTranslation(1, 2, 3)),
       {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}}},
      {"perspective",
       MatrixPerspectiveFovLH(kPi / 2, 2, 1, 3),
       {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.5f, 1}, {0, 0, -1.5f, 0}}},
      {"perspective, near = far",
       MatrixPerspectiveFovLH(kPi / 2, 2, 1, 1),
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"ortho",
       MatrixOrthoLH(4, 2, 1, 3),
       {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, -0.5f, 1}}},
      {"ortho, zero width",
       MatrixOrthoLH(0, 2, 1, 3),
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      // The plane y = 1 given with an unnormalized normal.
      {"reflect y = 1",
       MatrixReflect({0, 2, 0, -2}),
       {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 2, 0, 1}}},
      {"reflect zero normal",
       MatrixReflect({0, 0, 0, 1}),
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"look along +z",
       MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0}),
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}},
      {"look along -x",
       MatrixLookAtLH({1, 0, 0}, {0, 0, 0}, {0, 1, 0}),
       {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMatrixNear(c.got, c.want);
  }
}

TEST(MatrixTest, TransformsPointsDirectionsAndHomogeneousCoordinates) {
  // For the point (1, 1, 2) this gives x = 0.5, y = 1, z = 2 * 1.5 - 1.5 = 1.5 and w = 2.
  // Vec3Transform returns these as they are, and Vec3TransformCoord divides by w.
  const Matrix proj = MatrixPerspectiveFovLH(kPi / 2, 2, 1, 3);
  ExpectVecNear(Vec3Transform({1, 1, 2}, proj), Vec4{0.5f, 1, 1.5f, 2});
  ExpectVecNear(Vec3TransformCoord({1, 1, 2}, proj), Vec3{0.25f, 0.5f, 0.75f});
  // w = 0 at the eye: the coordinates come back undivided instead of infinite.
  ExpectVecNear(Vec3TransformCoord({0, 0, 0}, proj), Vec3{0, 0, -1.5f});
  // With w = 0 the fourth row adds nothing, so z is 2 * 1.5 = 3 without the -1.5.
  ExpectVecNear(Vec4Transform({1, 1, 2, 0}, proj), Vec4{0.5f, 1, 3, 2});

  // The rotation takes (1, 0, 0) to (0, 1, 0), and the translation then moves it to (5, 7, 7).
  // Vec3TransformNormal leaves out the translation and stops at (0, 1, 0).
  const Matrix moved = MatrixRotationZ(kPi / 2) * MatrixTranslation(5, 6, 7);
  ExpectVecNear(Vec3TransformCoord({1, 0, 0}, moved), Vec3{5, 7, 7});
  ExpectVecNear(Vec3TransformNormal({1, 0, 0}, moved), Vec3{0, 1, 0});
}

// The inverse is written out as a table, so an error cannot cancel out as it might when
// multiplying back.
struct InverseCase {
  const char* name;
  Matrix m;
  float det;
  float inverse[4][4];
};

TEST(MatrixTest, InverseAndDeterminantMatchHandComputedValues) {
  // Determinants by hand: 2 * 4 * 8 = 64, then 1 * 4 - 2 * 3 = -2, then 2 * 3 * (4 * 0 - 1 * 5) =
  // -30. The last matrix has a fourth column like a projection's, so an inverse that assumed 0, 0,
  // 0, 1 there would fail.
  const InverseCase cases[] = {
      {"scale after translate",
       MatrixTranslation(1, 2, 3) * MatrixScaling(2, 4, 8),
       64,
       {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}, {-1, -2, -3, 1}}},
      {"2x2 block",
       Matrix{{{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
       -2,
       {{-2, 1, 0, 0}, {1.5f, -0.5f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"projective column",
       Matrix{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 1}, {0, 0, 5, 0}}},
       -30,
       {{0.5f, 0, 0, 0}, {0, 1.0f / 3, 0, 0}, {0, 0, 0, 0.2f}, {0, 0, 1, -0.8f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix inv;
    float det = 0;
    ASSERT_TRUE(MatrixInverse(c.m, &inv, &det));
    EXPECT_NEAR(det, c.det, 1e-4f);
    EXPECT_NEAR(MatrixDeterminant(c.m), c.det, 1e-4f);
    ExpectMatrixNear(inv, c.inverse);
  }
}

TEST(MatrixTest, SingularMatricesFailWithIdentityAndZeroDeterminant) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Four ways to have no inverse: a second row that is twice the first, a zero scale, all zeros,
  // and a NaN. The NaN matters because it compares unequal to zero, so a plain test for a zero
  // determinant would let it through.
  const Matrix singular[] = {
      Matrix{{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      MatrixScaling(1, 0, 1),
      Matrix{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      Matrix{{{nan, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
  };
  for (const auto& m : singular) {
    // Both outputs start with other values, so the checks prove that a failed call writes them.
    // The tolerance of 0 demands an exact identity.
    Matrix out = MatrixTranslation(9, 9, 9);
    float det = 7;
    EXPECT_FALSE(MatrixInverse(m, &out, &det));
    EXPECT_EQ(det, 0);
    ExpectMatrixNear(out, MatrixIdentity(), 0);
  }
  // A null output matrix must be accepted here, and the determinant argument may be left out.
  EXPECT_FALSE(MatrixInverse(singular[0], nullptr));
}

TEST(MatrixTest, RandomWellConditionedMatricesTimesInverseGiveIdentity) {
  test::Random rnd(1234);
  for (int n = 0; n < 200; ++n) {
    Matrix m;
    for (int i = 0; i < 4; ++i) {
      // Adding 4 puts the diagonal between 3 and 5, while the other three elements of a row add up
      // to at most 3 in size. That keeps the matrices well away from singular, so the tight
      // tolerance below can hold.
      for (int j = 0; j < 4; ++j) m.m[i][j] = rnd.Uniform(-1, 1) + (i == j ? 4.0f : 0.0f);
    }
    Matrix inv;
    float det = 0;
    ASSERT_TRUE(MatrixInverse(m, &inv, &det));
    EXPECT_NE(det, 0);
    // Both orders are checked, so rounding errors that show up on one side only are caught too.
    ExpectMatrixNear(m * inv, MatrixIdentity(), 1e-5f);
    ExpectMatrixNear(inv * m, MatrixIdentity(), 1e-5f);
  }
}

TEST(MatrixTest, DecomposeFindsScaleRotationAndTranslation) {
  // Scale, rotation, translation is the order the decomposition assumes, and multiplying in
  // another order would give other parts.
  const Matrix m = MatrixScaling(2, 3, 4) * MatrixRotationZ(kPi / 2) * MatrixTranslation(5, 6, 7);
  Vec3 scale, translation;
  Quaternion rotation;
  ASSERT_TRUE(MatrixDecompose(m, &scale, &rotation, &translation));
  ExpectVecNear(scale, Vec3{2, 3, 4});
  test::ExpectSameRotation(rotation, {0, 0, kHalfSqrt2, kHalfSqrt2});
  ExpectVecNear(translation, Vec3{5, 6, 7});
}

TEST(MatrixTest, DecomposeRecomposesRandomAndMirroredMatrices) {
  test::Random rnd(99);
  for (int n = 0; n < 100; ++n) {
    // Every fourth matrix has a negative x scale and so turns a right-handed frame into a
    // left-handed one. A rotation cannot express that, so the sign has to come back in the scale,
    // and the check below expects it on x.
    const bool mirror = n % 4 == 0;
    const Vec3 s{rnd.Uniform(0.2f, 5) * (mirror ? -1 : 1), rnd.Uniform(0.2f, 5),
                 rnd.Uniform(0.2f, 5)};
    const Vec3 t = rnd.InBox(100);
    const Matrix m = MatrixScaling(s.x, s.y, s.z) * MatrixRotationQuaternion(rnd.UnitQuaternion()) *
                     MatrixTranslation(t.x, t.y, t.z);
    Vec3 scale, translation;
    Quaternion rotation;
    ASSERT_TRUE(MatrixDecompose(m, &scale, &rotation, &translation));
    EXPECT_EQ(scale.x < 0, mirror);
    // Rebuilds the matrix from its parts. This compares the rotation without caring about the
    // quaternion's sign, as q and -q give the same matrix.
    const Matrix back = MatrixScaling(scale.x, scale.y, scale.z) *
                        MatrixRotationQuaternion(rotation) *
                        MatrixTranslation(translation.x, translation.y, translation.z);
    ExpectMatrixNear(back, m, 1e-4f);
  }
}

TEST(MatrixTest, DecomposeFailsOnZeroOrNonFiniteScale) {
  Vec3 scale, translation;
  // Preset to something other than the identity, so the check after the failure shows that it was
  // overwritten.
  Quaternion rotation{1, 2, 3, 4};
  // A y scale of 0 leaves a row with no direction, so no rotation can be found. The scale and
  // translation can still be read from the matrix and must be filled in.
  const Matrix m = MatrixScaling(2, 0, 1) * MatrixTranslation(1, 2, 3);
  EXPECT_FALSE(MatrixDecompose(m, &scale, &rotation, &translation));
  test::ExpectSameRotation(rotation, QuaternionIdentity(), 0);
  ExpectVecNear(translation, Vec3{1, 2, 3});
  EXPECT_EQ(scale.y, 0);

  Matrix inf = MatrixTranslation(1, 2, 3);
  inf.m[1][1] = std::numeric_limits<float>::infinity();
  // Set again, because the first failure has already left the identity here.
  rotation = {1, 2, 3, 4};
  EXPECT_FALSE(MatrixDecompose(inf, &scale, &rotation, &translation));
  test::ExpectSameRotation(rotation, QuaternionIdentity(), 0);
}

// Whatever the eye and target, the view must move the eye to the origin and keep the target at its
// true distance on +z.
TEST(MatrixTest, LookAtPutsTheEyeAtTheOriginAndTheTargetOnPlusZ) {
  test::Random rnd(7);
  for (int n = 0; n < 100; ++n) {
    const Vec3 eye = rnd.InBox(50);
    const Vec3 at = eye + rnd.InBox(20);
    // Every fourth case has up along the view direction, which has no unique answer.
    const Vec3 up = n % 4 == 0 ? at - eye : rnd.InBox(1);
    const Matrix view = MatrixLookAtLH(eye, at, up);
    ExpectVecNear(Vec3TransformCoord(eye, view), Vec3{0, 0, 0}, 1e-4f);
    ExpectVecNear(Vec3TransformCoord(at, view), Vec3{0, 0, Length(at - eye)}, 1e-4f);
    // Up along the view direction leaves no sideways part to test, so those cases check only the
    // eye, the target and the determinant.
    if (n % 4 != 0) {
      // Up stays in the upper half of the y-z plane.
      const Vec3 up_view = Vec3TransformNormal(up, view);
      EXPECT_NEAR(up_view.x, 0, 1e-4f);
      EXPECT_GE(up_view.y, 0);
    }
    // A determinant of 1 means a pure rotation and translation with no mirroring or scaling, also
    // in the cases where up gives no direction.
    EXPECT_NEAR(MatrixDeterminant(view), 1, 1e-4f);
  }
}

TEST(MatrixTest, PerspectiveMapsNearToZeroAndFarToOne) {
  test::Random rnd(3);
  for (int n = 0; n < 100; ++n) {
    // The far plane lies at least 1 beyond the near one, which stays clear of the case of equal
    // planes.
    const float z_near = rnd.Uniform(0.01f, 2), z_far = z_near + rnd.Uniform(1, 500);
    const float fov = rnd.Uniform(0.3f, 2.5f), aspect = rnd.Uniform(0.5f, 2.5f);
    const Matrix proj = MatrixPerspectiveFovLH(fov, aspect, z_near, z_far);
    // Half the height of the view at distance 1. It grows in step with z, so the corner below
    // multiplies it by z, and by the aspect for the width.
    const float half_h = std::tan(fov / 2);
    // Corners of the frustum at both planes land on the clip box corners.
    for (float z : {z_near, z_far}) {
      // Right and down are chosen with different signs, so a flipped or swapped axis shows in the
      // expected (1, -1).
      const Vec3 corner{half_h * aspect * z, -half_h * z, z};
      const Vec3 clip = Vec3TransformCoord(corner, proj);
      // The exact comparison works because z is a copy of z_near or z_far.
      ExpectVecNear(clip, Vec3{1, -1, z == z_near ? 0.0f : 1.0f}, 1e-4f);
    }
    // Depth is not linear in z, so halfway between the planes is only required to land strictly
    // between 0 and 1.
    const float mid = Vec3TransformCoord({0, 0, (z_near + z_far) / 2}, proj).z;
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 1);
  }
}

}  // namespace
}  // namespace kelvo::math
