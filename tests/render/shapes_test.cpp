// The marker shapes' vertex data: tessellation, shading, winding and the circle's colours.
#include <gtest/gtest.h>

#include <cmath>

#include "render/render_device_shapes.h"

namespace kelvo::render {
namespace {

// Drops the colour, so the tests can use the math helpers on bare positions.
math::Vec3 Pos(const ShapeVertex& v) {
  return {v.x, v.y, v.z};
}

TEST(MarkerShapesTest, SphereIsUnitRadiusShadedAndWindsOutward) {
  const std::vector<ShapeVertex> sphere = BuildSphereTriangles(-90, 90);
  // 540 vertices are 180 triangles. The partial sphere below spends 60 vertices on each 20-degree
  // band, and nine such bands span -90 to 90.
  ASSERT_EQ(sphere.size(), 540u);
  int facing = 0;
  for (size_t t = 0; t < sphere.size(); t += 3) {
    const math::Vec3 a = Pos(sphere[t]), b = Pos(sphere[t + 1]), c = Pos(sphere[t + 2]);
    for (const math::Vec3& p : {a, b, c}) {
      ASSERT_NEAR(math::Length(p), 1.0f, 1e-5f);
    }
    // The sphere is centred on the origin, so a + b + c points outward through the middle of the
    // triangle. A positive dot product with the normal therefore proves the winding without
    // knowing the tessellation.
    const math::Vec3 normal = math::Cross(b - a, c - a);
    if (math::LengthSq(normal) < 1e-10f) continue;  // the cells at the poles
    // Clockwise seen from outside in a left-handed system: the cross product points out.
    EXPECT_GT(math::Dot(normal, a + b + c), 0.0f) << "triangle " << t / 3;
    ++facing;
  }
  // Guards the skip above: at most 20 of the 180 triangles may be degenerate, otherwise the
  // winding check could pass by testing almost nothing.
  EXPECT_GE(facing, 160);

  const struct {
    math::Vec3 p;
    uint32_t level;
  } shades[] = {
      {{0, -1, 0}, 125},                               // lit side faces away: (0 + 1) / 2 x 250
      {{1, 0, 0}, 187},                                // (0.5 + 1) / 2 x 250 = 187.5
      {{0.57735027f, 0.57735027f, 0.57735027f}, 233},  // (0.866 + 1) / 2 x 250
  };
  for (const auto& s : shades) {
    // The shade is a grey: one level repeated in the red, green and blue bytes, with the top byte
    // zero. Fractions are cut off, so 187.5 gives 187 and 233.25 gives 233.
    EXPECT_EQ(SphereShade(s.p), s.level << 16 | s.level << 8 | s.level);
  }
}

TEST(MarkerShapesTest, PartialSphereKeepsTheLatitudeRange) {
  const std::vector<ShapeVertex> band = BuildSphereTriangles(-10, 30);
  ASSERT_EQ(band.size(), 2u * 60);  // bands -10..10 and 10..30
  for (const ShapeVertex& v : band) {
    EXPECT_GE(v.y, std::sin(-10 * 0.017453292f) - 1e-5f);
    EXPECT_LE(v.y, std::sin(30 * 0.017453292f) + 1e-5f);
  }
  // Latitudes beyond the poles give the same vertex count as the full sphere, and a reversed range
  // gives no vertices.
  EXPECT_EQ(BuildSphereTriangles(-200, 200).size(), 540u);
  EXPECT_TRUE(BuildSphereTriangles(40, 20).empty());
}

TEST(MarkerShapesTest, CircleColoursSegmentsByDistanceToTheEye) {
  const uint32_t kNear = 0xFF00FF00, kFar = 0xFFFF0000;
  const math::Vec3 centre{1, 2, 3};
  const std::vector<ShapeVertex> lines =
      BuildCircleLines(centre, 2.0f, 2, {1, -20, 3}, kNear, kFar, true);
  ASSERT_EQ(lines.size(), 72u);
  ASSERT_LE(lines.size() * sizeof(ShapeVertex), kCircleBytes);
  int near_count = 0;
  for (size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_EQ(lines[i].colour, lines[i + 1].colour);
    EXPECT_FLOAT_EQ(lines[i].z, 3.0f);  // plane 2: across the z axis
    EXPECT_NEAR(math::Length(Pos(lines[i]) - centre), 2.0f, 1e-5f);
    const float middle_y = (lines[i].y + lines[i + 1].y) / 2;
    // The eye lies far below the centre along y, so a segment is near when its midpoint has y
    // below 2. That is half of the 36 segments, hence the 18 counted here.
    EXPECT_EQ(lines[i].colour, middle_y < centre.y ? kNear : kFar);
    near_count += lines[i].colour == kNear;
  }
  EXPECT_EQ(near_count, 18);

  // With the last argument false the distance to the eye no longer matters and the near colour is
  // used throughout.
  for (const ShapeVertex& v : BuildCircleLines(centre, 2.0f, 0, {1, -20, 3}, kNear, kFar, false)) {
    EXPECT_EQ(v.colour, kNear);
    EXPECT_FLOAT_EQ(v.x, 1.0f);  // plane 0: across the x axis
  }
}

}  // namespace
}  // namespace kelvo::render
