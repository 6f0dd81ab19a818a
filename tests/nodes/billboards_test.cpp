// Billboard vertices without a device: corners one half size from the centre along the
// orientation's axes, the colour bytes from the powers, upright against tilting quads,
// the technique choice, and no buffer for a node without billboards.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "node_data_fixture.h"
#include "nodes/billboards.h"

namespace kelvo::scene {
namespace {

using testing::NodeText;
using testing::Value;

std::string Board(float x, float y, float z, float size, float power) {
  return "<BillBoard>" + Value("x", std::to_string(x)) + Value("y", std::to_string(y)) +
         Value("z", std::to_string(z)) + Value("size", std::to_string(size)) +
         Value("power", std::to_string(power)) + "</BillBoard>";
}

math::Vec3 Row(const math::Matrix& m, int row) {
  return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

void ExpectNear(math::Vec3 got, math::Vec3 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5) << what;
}

// A camera 45 degrees above the node, looking down at it along +z.
const math::Matrix kPitchedView = math::MatrixLookAtLH({0, 10, -10}, {0, 0, 0}, {0, 1, 0});

class BillBoardsTest : public testing::NodeDataTest {
 protected:
  TNode_BillBoards* LoadBoards(const std::string& props) {
    Load(NodeText("lamps", "BillBoards", Value("x", "10") + Value("y", "1") + props));
    return Find<TNode_BillBoards>("lamps");
  }
};

// Size 2 with the full camera orientation: the corners lie one unit from the centre along
// the inverse view's x and y rows; the centre is the billboard's offset plus the node's
// position.
TEST_F(BillBoardsTest, CornersLieOneHalfSizeAlongTheOrientationAxes) {
  TNode_BillBoards* lamps = LoadBoards(Value("bLockYAxis", "1") + Board(1, 2, 3, 2, 1));
  ASSERT_NE(lamps, nullptr);
  math::Matrix inverse;
  ASSERT_TRUE(math::MatrixInverse(kPitchedView, &inverse));
  const math::Matrix o = lamps->Orientation(inverse, 90);
  std::vector<TNode_BillBoards::TVertex> out(6);
  lamps->WriteVertices(out.data(), o);
  const math::Vec3 c{11, 3, 3};
  const math::Vec3 x = Row(inverse, 0), y = Row(inverse, 1);
  const float corner[6][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1},
                              {1, 1, 1, 0},   {1, -1, 1, 1}, {-1, 1, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    ExpectNear(out[i].position, c + corner[i][0] * x + corner[i][1] * y, "corner");
    ExpectNear(out[i].normal, Row(inverse, 2), "normal");
    EXPECT_EQ(out[i].u, corner[i][2]);
    EXPECT_EQ(out[i].v, corner[i][3]);
  }
}

// Without bLockYAxis only the yaw counts: under a pitched camera the quad keeps its edges
// vertical and its x axis level, turned to face along the yaw.
TEST_F(BillBoardsTest, UnlockedBillboardsStayUpright) {
  TNode_BillBoards* lamps = LoadBoards(Board(0, 0, 0, 2, 1));
  math::Matrix inverse;
  ASSERT_TRUE(math::MatrixInverse(kPitchedView, &inverse));
  for (float yaw : {90.0f, 30.0f, -120.0f}) {
    SCOPED_TRACE(yaw);
    const math::Matrix o = lamps->Orientation(inverse, yaw);
    ExpectNear(Row(o, 1), {0, 1, 0}, "up");
    const float a = yaw * 0.017453292f;
    ExpectNear(Row(o, 2), {std::cos(a), 0, std::sin(a)}, "facing");
    EXPECT_NEAR(o.m[0][1], 0, 1e-6);
    std::vector<TNode_BillBoards::TVertex> out(6);
    lamps->WriteVertices(out.data(), o);
    EXPECT_NEAR(out[0].position.y, 0, 1e-5);  // (-1, -1)
    EXPECT_NEAR(out[1].position.y, 2, 1e-5);  // (-1, 1)
    EXPECT_NEAR(out[0].position.x, out[1].position.x, 1e-5);
    EXPECT_NEAR(out[0].position.z, out[1].position.z, 1e-5);
  }
  // Locked, the same camera tilts the quad: its top leans away from the eye.
  lamps->bLockYAxis = true;
  std::vector<TNode_BillBoards::TVertex> out(6);
  lamps->WriteVertices(out.data(), lamps->Orientation(inverse, 90));
  EXPECT_NEAR(out[1].position.z - out[0].position.z, 2 * std::sqrt(0.5f), 1e-5);
}

// k = the low byte of truncate(power x overall x 255) in all four channels.
TEST_F(BillBoardsTest, ColourBytesFollowBothPowers) {
  struct Case {
    float power, overall;
    uint32_t k;
  };
  const Case cases[] = {{0.5f, 1, 127}, {1, 0, 0}, {1, 1, 255}, {0.3f, 0.5f, 38}, {2, 1, 254}};
  TNode_BillBoards* lamps = LoadBoards(Board(0, 0, 0, 1, 1));
  for (const Case& c : cases) {
    lamps->billboards[0].power = c.power;
    lamps->overallPower = c.overall;
    std::vector<TNode_BillBoards::TVertex> out(6);
    lamps->WriteVertices(out.data(), math::MatrixIdentity());
    EXPECT_EQ(out[0].colour, c.k << 24 | c.k << 16 | c.k << 8 | c.k)
        << c.power << " x " << c.overall << ": " << std::hex << out[0].colour;
  }
}

TEST_F(BillBoardsTest, TechniqueAndBuffer) {
  TNode_BillBoards* lamps = LoadBoards("");
  EXPECT_EQ(lamps->vertexBuffer, -1);  // nothing to draw, no vertices
  const char* names[2][2] = {{"BillBoardBlend", "BillBoardAlpha"},
                             {"BillBoardFoggedBlend", "BillBoardFoggedAlpha"}};
  for (int fog = 0; fog < 2; ++fog) {
    for (int alpha = 0; alpha < 2; ++alpha) {
      lamps->bUseFog = fog != 0;
      lamps->bUseAlpha = alpha != 0;
      EXPECT_STREQ(lamps->Technique(), names[fog][alpha]);
    }
  }
}

}  // namespace
}  // namespace kelvo::scene
