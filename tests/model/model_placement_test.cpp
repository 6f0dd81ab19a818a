// Placement of a model without a device: scale and size, the world matrix about the box
// centre, half extents, locator matrices, the bone palette and controller binding.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/emd_model.h"
#include "model/test_controller.h"

namespace kelvo::model {
namespace {

using testing::TestController;

// Places one TEMDModel by hand and compares the numbers that come out. The fixture builds the
// model over a vertex pool and a texture library; tests that depend on the box write it first,
// then call SetScale or SetSize, SetRotation and SetPosition, and read back matrices and extents.
// Matrices work on row vectors: rows 0 to 2 are the axes, row 3 is the translation, and the left
// factor of a product acts first. Tests with animation bind a TestController, whose Evaluate
// copies the given matrices into its bones and counts its calls.
constexpr float kHalfPi = 1.5707963f;

void ExpectVec(math::Vec3 got, math::Vec3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// The row and column digits are appended to the message, so a failure at m[3][0] of "bind" reads
// "bind30".
void ExpectMatrix(const math::Matrix& got, const math::Matrix& want, const std::string& what) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-4f) << what << r << c;
  }
}

math::Vec3 Row(const math::Matrix& m, int r) {
  return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

math::Matrix WithTranslation(math::Matrix m, math::Vec3 t) {
  m.m[3][0] = t.x;
  m.m[3][1] = t.y;
  m.m[3][2] = t.z;
  return m;
}

class ModelPlacementTest : public ::testing::Test {
 protected:
  // Writes the two fields directly, so values the model derives from the box follow only with a
  // later call such as SetScale or SetSize.
  void SetBox(math::Vec3 min, math::Vec3 max) {
    model_.box_min = min;
    model_.box_max = max;
  }

  // The order of these members matters: the pool and the library take the device, and the model
  // takes both. Members are built in this order and destroyed in reverse, so the model goes before
  // what it refers to.
  render::TRenderDevice device_;
  render::TVertexBufferPool pool_{&device_};
  render::TTextureLibrary textures_{device_};
  TEMDModel model_{pool_, textures_};
};

TEST_F(ModelPlacementTest, SizeAndScaleFactors) {
  struct Case {
    const char* what;
    float box_height;
    float size;  // SetSize when not negative, else SetScale(sx, sy, sz)
    math::Vec3 factors;
    math::Vec3 want;
  };
  // With height 4, size 200 gives 200 / 4 = 50 on all three axes. With height 0 the expected
  // factor 0.19996 is 10 / 50.01, a finite value instead of a division by zero.
  const Case cases[] = {
      {"a size gives the height", 4, 200, {}, {50, 50, 50}},
      {"a flat box", 0, 10, {}, {0.19996002f, 0.19996002f, 0.19996002f}},
      {"size 0 gives factors 0, which count as 1", 4, 0, {}, {1, 1, 1}},
      {"zero factors count as 1", 4, -1, {0, 2, 0}, {1, 2, 1}},
      {"negative factors stay", 4, -1, {-1, 3, 0.5f}, {-1, 3, 0.5f}},
  };
  for (const Case& c : cases) {
    // The base lies at y = 1, so the height has to be max minus min; taking max.y alone would give
    // 200 / 5 = 40 in the first case.
    SetBox({-1, 1, 0}, {1, 1 + c.box_height, 2});
    if (c.size >= 0) {
      model_.SetSize(c.size);
    } else {
      model_.SetScale(c.factors.x, c.factors.y, c.factors.z);
    }
    ExpectVec(model_.scale, c.want, c.what);
  }
}

TEST_F(ModelPlacementTest, WorldMatrixCentresTheBoxScalesRotatesAndMoves) {
  SetBox({1, 2, 3}, {3, 6, 7});  // centre (2, 4, 5), extent (2, 4, 4)
  // Position and rotation first: SetScale rebuilds the world matrix with them.
  model_.SetPosition(10, 20, 30);
  // The 9s are a translation that SetRotation must drop. If they stayed in row 3, they would shift
  // the model on top of its position.
  model_.SetRotation(WithTranslation(math::MatrixRotationY(kHalfPi), {9, 9, 9}));
  model_.SetScale(2, 3, 0.5f);

  EXPECT_EQ(model_.rotation.m[3][0], 0.0f);
  EXPECT_EQ(model_.rotation.m[3][1], 0.0f);
  EXPECT_EQ(model_.rotation.m[3][2], 0.0f);
  // Half of the extent (2, 4, 4) is (1, 2, 2); times the factors (2, 3, 0.5) that makes (2, 6, 1).
  ExpectVec(model_.half_max, {2, 6, 1}, "half max");
  ExpectVec(model_.half_min, {-2, -6, -1}, "half min");
  // Half diagonal sqrt(1 + 4 + 4) = 3 becomes sqrt(4 + 36 + 1).
  EXPECT_NEAR(model_.radius_ratio, std::sqrt(41.0f) / 3.0f, 1e-5f);

  // Rotating a quarter turn about y takes (x, y, z) to (z, y, -x).
  for (const math::Vec3 p : {math::Vec3{2, 4, 5}, math::Vec3{1, 2, 3}, math::Vec3{3, 6, 7}}) {
    // For the corner (1, 2, 3), q is (-2, -6, -1); the turn makes it (-1, -6, 2) and the position
    // moves it to (9, 14, 32).
    const math::Vec3 q{(p.x - 2) * 2, (p.y - 4) * 3, (p.z - 5) * 0.5f};
    ExpectVec(math::Vec3TransformCoord(p, model_.world), {q.z + 10, q.y + 20, -q.x + 30},
              "model point");
  }

  // No SetScale follows, so these two calls must bring the world matrix up to date themselves. The
  // old factors still apply, but scaling about the centre leaves the centre where it is.
  model_.SetPosition(0, 0, 0);
  model_.SetRotation(math::MatrixIdentity());
  ExpectVec(math::Vec3TransformCoord({2, 4, 5}, model_.world), {0, 0, 0}, "centre at origin");
}

TEST_F(ModelPlacementTest, FlatBoxKeepsAFiniteRadiusRatio) {
  SetBox({0, 0, 0}, {0, 0, 0});
  // Both the plain and the scaled half diagonal are 0 here, so a bare quotient would be 0 / 0,
  // which is not finite.
  model_.SetScale(3, 3, 3);
  EXPECT_TRUE(std::isfinite(model_.radius_ratio));
}

TEST_F(ModelPlacementTest, LocatorMatrixScalesOnlyThePositionAboutTheBoxCentre) {
  SetBox({0, 0, 0}, {2, 2, 2});  // centre (1, 1, 1)
  TEMDLocator locator;
  locator.a = WithTranslation(math::MatrixRotationZ(0.5f), {3, 4, 5});
  model_.locators.push_back(locator);
  model_.SetScale(2, 2, 2);

  math::Matrix m;
  model_.LocatorMatrix(0, &m);
  // Scaling the whole matrix would make these axes 2 long, and whatever is attached to the locator
  // would grow with the model.
  for (int r = 0; r < 3; ++r) ExpectVec(Row(m, r), Row(locator.a, r), "axes keep unit length");
  // From the centre (1, 1, 1) the locator is (2, 3, 4) away; doubled and added back to the centre,
  // that is (4, 6, 8).
  ExpectVec(Row(m, 3), {4, 6, 8}, "twice as far from the centre");

  // Then the model's rotation and position.
  model_.SetRotation(math::MatrixRotationY(kHalfPi));
  model_.SetPosition(1, 2, 3);
  model_.LocatorMatrix(0, &m);
  // The rotation stands on the right, so it turns the locator's axes and its scaled position
  // together; the model's position is added afterwards and is not turned.
  math::Matrix want = WithTranslation(locator.a, {4, 6, 8}) * math::MatrixRotationY(kHalfPi);
  want.m[3][0] += 1;
  want.m[3][1] += 2;
  want.m[3][2] += 3;
  ExpectMatrix(m, want, "rotated and moved");
}

TEST_F(ModelPlacementTest, LocatorMatrixIgnoresIndicesOutsideTheLocators) {
  // One locator makes 0 the sole valid index, so 1 tests the first index past the end.
  model_.locators.resize(1);
  const math::Matrix sentinel = math::MatrixTranslation(7, 7, 7);
  for (int index : {-1, 1, 100}) {
    math::Matrix m = sentinel;
    model_.LocatorMatrix(index, &m);
    ExpectMatrix(m, sentinel, "untouched");
  }
  // The index is valid here, so it is the null output alone that must make the call return without
  // writing.
  model_.LocatorMatrix(0, nullptr);
}

TEST_F(ModelPlacementTest, LocatorOnABoneFollowsTheBoundController) {
  SetBox({-1, -1, -1}, {1, 1, 1});
  model_.bones.resize(2);
  TEMDLocator on_bone;
  on_bone.index = 1;
  on_bone.a = math::MatrixTranslation(1, 0, 0);
  model_.locators.push_back(on_bone);
  // The box is centred on the origin and the scale is 1, so just the locator's own matrix and the
  // bone can move the result.
  model_.SetScale(1, 1, 1);

  math::Matrix m;
  model_.LocatorMatrix(0, &m);
  ExpectVec(Row(m, 3), {1, 0, 0}, "no controller: the bone plays no part");

  TestController controller(2);
  controller.currents = {math::MatrixIdentity(),
                         math::MatrixRotationZ(kHalfPi) * math::MatrixTranslation(0, 10, 0)};
  model_.BindAnimation(&controller);
  model_.LocatorMatrix(0, &m);
  // (1, 0, 0) turned a quarter about z is (0, 1, 0); then up by 10.
  ExpectVec(Row(m, 3), {0, 11, 0}, "placed by the bone");
  ExpectVec(Row(m, 0), {0, 1, 0}, "turned by the bone");
  // The controller's bones receive their matrices only in Evaluate, so the placement above needs
  // one evaluation, and binding plus one query must not cause a second.
  EXPECT_EQ(controller.evaluations, 1);
}

TEST_F(ModelPlacementTest, BindingCopiesBindMatricesOfTheSharedBones) {
  model_.bones.resize(3);
  for (int i = 0; i < 3; ++i) {
    model_.bones[i].a = math::MatrixTranslation(static_cast<float>(i), 0, 0);
    model_.bones[i].b = math::MatrixTranslation(-static_cast<float>(i), 0, 0);
  }
  // The controller has two bones more than the model, so the copy must stop at the smaller count.
  TestController controller(5);
  const math::Matrix untouched = math::MatrixScaling(9, 9, 9);
  // A value no model bone holds, so that a write past the third bone shows up below.
  for (TAnimBone& b : controller.bones) b.bind = b.inverse_bind = untouched;

  model_.BindAnimation(&controller);
  EXPECT_EQ(model_.controller, &controller);
  for (int i = 0; i < 3; ++i) {
    ExpectMatrix(controller.bones[i].bind, model_.bones[i].a, "bind");
    ExpectMatrix(controller.bones[i].inverse_bind, model_.bones[i].b, "inverse");
  }
  for (int i = 3; i < 5; ++i) ExpectMatrix(controller.bones[i].bind, untouched, "beyond");

  model_.BindAnimation(nullptr);
  EXPECT_EQ(model_.controller, nullptr);
}

TEST_F(ModelPlacementTest, PaletteTakesTheControllerBonesAndIdentityBeyond) {
  model_.bones.resize(30);
  TestController controller(28);
  controller.suffix = "_Anim";
  for (int i = 0; i < 28; ++i) {
    // Starting at 1 keeps each bone different from its neighbours and from the identity that fills
    // the rest of the palette.
    controller.currents.push_back(math::MatrixTranslation(static_cast<float>(i + 1), 0, 0));
  }
  std::string technique = "RenderEMD";
  model_.Animate(technique, nullptr);
  EXPECT_EQ(technique, "RenderEMD") << "nothing bound: nothing happens";
  EXPECT_TRUE(model_.palette.empty());

  model_.BindAnimation(&controller);
  model_.Animate(technique, nullptr);
  EXPECT_EQ(technique, "RenderEMD_Anim");
  EXPECT_EQ(controller.evaluations, 1);
  // The palette has the model's bone count, not the controller's 28. The check is fatal because
  // the lines below index up to 29.
  ASSERT_EQ(model_.palette.size(), 30u);
  for (int i = 0; i < 28; ++i) ExpectMatrix(model_.palette[i], controller.currents[i], "bone");
  ExpectMatrix(model_.palette[28], math::MatrixIdentity(), "28");
  ExpectMatrix(model_.palette[29], math::MatrixIdentity(), "29");
}

}  // namespace
}  // namespace kelvo::model
