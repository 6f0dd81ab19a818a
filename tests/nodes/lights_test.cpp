// What the light GFX read from the scene's lights, and the flare's camera-facing sprite.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "nodes/ambient_light.h"
#include "nodes/direction_light.h"
#include "nodes/gfx_ptl_flare.h"
#include "nodes/scene_text.h"

namespace kelvo::scene {
namespace {

using testing::Node;
using testing::Value;

class LightsTest : public testing::SceneTextTest {};

std::string Colour(float r, float g, float b) {
  return Value("R", std::to_string(r)) + Value("G", std::to_string(g)) +
         Value("B", std::to_string(b));
}

void ExpectVec4(math::Vec4 v, float x, float y, float z, float w) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
  EXPECT_NEAR(v.w, w, 1e-6f);
}

TEST_F(LightsTest, DirectionSetTakesTheFirstFourInGroupOrder) {
  // A quarter turn about x: the second row (0, 0, 1) makes the direction (0, 0, -1).
  const std::string turned =
      Value("m22", "0") + Value("m23", "1") + Value("m32", "-1") + Value("m33", "0");
  Load(Node("d0", "DirectionLight", Colour(0.5f, 0.25f, 0.125f)) +
       Node("d1", "DirectionLight", turned + Colour(0.1f, 0.2f, 0.3f)) +
       Node("d2", "DirectionLight", Colour(1, 0, 0)) + Node("d3", "DirectionLight", "") +
       Node("d4", "DirectionLight", Colour(0, 0, 0.9f)));
  const TDirectionLightSet set = GatherDirectionLights();
  ASSERT_EQ(set.count, 4);
  ExpectVec4(set.dir[0], 0, -1, 0, 0);  // identity rotation: straight down
  ExpectVec4(set.color[0], 0.5f, 0.25f, 0.125f, 0);
  ExpectVec4(set.dir[1], 0, 0, -1, 0);
  ExpectVec4(set.color[1], 0.1f, 0.2f, 0.3f, 0);
  ExpectVec4(set.color[2], 1, 0, 0, 0);
  ExpectVec4(set.color[3], 1, 1, 1, 0);  // defaults; d4's blue is left out
}

TEST_F(LightsTest, EmptySceneGivesZerosAndNoAmbient) {
  Load(Node("lamp", "PointLight", ""));
  const TDirectionLightSet set = GatherDirectionLights();
  EXPECT_EQ(set.count, 0);
  for (int i = 0; i < kMaxLitDirections; ++i) {
    ExpectVec4(set.dir[i], 0, 0, 0, 0);
    ExpectVec4(set.color[i], 0, 0, 0, 0);
  }
  EXPECT_EQ(FirstAmbientLight(), nullptr);

  Load(Node("a0", "AmbientLight", Colour(0.1f, 0.2f, 0.3f)) +
       Node("a1", "AmbientLight", Colour(0.9f, 0.9f, 0.9f)));
  const TNode_AmbientLight* ambient = FirstAmbientLight();
  ASSERT_NE(ambient, nullptr);
  EXPECT_STREQ(ambient->GetName(), "a0");
}

// A camera at (5, 2, -7) looking at the light at (1, 1, 3), up tilted: every sprite corner
// lies at the light's view depth, size / 2 across in view x and y, and the normal points
// along the view's z.
TEST(FlareSpriteTest, FacesTheCameraAtItsSize) {
  const math::Vec3 light{1, 1, 3};
  const math::Matrix view = math::MatrixLookAtLH({5, 2, -7}, light, {0.3f, 1, 0});
  render::TLitVertex sprite[kFlareVertexCount];
  ASSERT_TRUE(BuildFlareSprite(view, light, 4.0f, 1.0f, sprite));
  const math::Vec3 centre = math::Vec3TransformCoord(light, view);
  const float corners[kFlareVertexCount][2] = {{-1, -1}, {-1, 1}, {1, -1},
                                               {1, 1},   {1, -1}, {-1, 1}};
  for (int i = 0; i < kFlareVertexCount; ++i) {
    SCOPED_TRACE(i);
    const render::TLitVertex& v = sprite[i];
    const math::Vec3 p = math::Vec3TransformCoord({v.x, v.y, v.z}, view);
    EXPECT_NEAR(p.x - centre.x, 2 * corners[i][0], 1e-4f);
    EXPECT_NEAR(p.y - centre.y, 2 * corners[i][1], 1e-4f);
    EXPECT_NEAR(p.z, centre.z, 1e-4f);
    const math::Vec3 n = math::Vec3TransformNormal({v.nx, v.ny, v.nz}, view);
    EXPECT_NEAR(n.z, 1.0f, 1e-5f);
    EXPECT_EQ(v.colour, 0xFFFFFFFFu);
  }
  EXPECT_FLOAT_EQ(sprite[0].u, 0);
  EXPECT_FLOAT_EQ(sprite[0].v, 1);
  EXPECT_FLOAT_EQ(sprite[3].u, 1);
  EXPECT_FLOAT_EQ(sprite[3].v, 0);
}

TEST(FlareSpriteTest, ColourBytesFollowVisibilityAndDepthZeroDrawsNothing) {
  const math::Matrix view = math::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  struct Case {
    float k;
    uint32_t colour;
  };
  // truncate(k * 255) in alpha, red, green and blue alike.
  for (const Case& c : {Case{0, 0}, Case{0.5f, 0x7F7F7F7F}, Case{1, 0xFFFFFFFF}}) {
    render::TLitVertex sprite[kFlareVertexCount];
    ASSERT_TRUE(BuildFlareSprite(view, {0, 0, 0}, 3, c.k, sprite));
    EXPECT_EQ(sprite[5].colour, c.colour) << c.k;
  }
  render::TLitVertex untouched[kFlareVertexCount];
  untouched[0].x = 42;
  EXPECT_FALSE(BuildFlareSprite(view, {3, 1, -10}, 3, 1, untouched));
  EXPECT_FLOAT_EQ(untouched[0].x, 42);
}

}  // namespace
}  // namespace kelvo::scene
