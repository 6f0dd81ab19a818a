// The terrain's geometry without a device: the alternating cell diagonals, the material
// parts and their cross-fade alphas, sample normals, heights between samples, and what
// the decal, grass and shadow GFX build on top of the grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "node_data_fixture.h"
#include "nodes/gfx_decals.h"
#include "nodes/gfx_global_shadow.h"
#include "nodes/gfx_grass.h"
#include "nodes/terrain.h"

namespace kelvo::scene {
namespace {

using testing::NodeText;
using testing::Value;
using Point = TNode_Terra::TGridPoint;

class TerrainTest : public testing::NodeDataTest {
 protected:
  // A terrain of numX x numZ samples over sizeX x sizeZ with the given materials, heights
  // and texture indices in row order.
  TNode_Terra* Make(int numX, int numZ, float sizeX, float sizeZ, int materialCount,
                    const std::vector<int>& index, const std::vector<float>& height) {
    std::string props;
    for (int m = 1; m <= materialCount; ++m) {
      props += "<Material>" + Value("TexName", "m" + std::to_string(m) + ".bmp") + "</Material>";
    }
    props += Value("sizeX", std::to_string(sizeX)) + Value("sizeZ", std::to_string(sizeZ)) +
             Value("NumX", std::to_string(numX)) + Value("NumZ", std::to_string(numZ));
    for (size_t i = 0; i < index.size(); ++i) {
      props += "<LandCell>" + Value("TextIndex", std::to_string(index[i])) +
               Value("Height", std::to_string(i < height.size() ? height[i] : 0.0f)) +
               "</LandCell>";
    }
    Scene().Clear();
    Scene().Build();
    Load(NodeText("land", "Terrain", props));
    return Find<TNode_Terra>("land");
  }
};

bool Same(Point a, Point b) { return a.column == b.column && a.row == b.row; }

TEST_F(TerrainTest, CellsAlternateTheirDiagonalLikeACheckerboard) {
  struct Case {
    int column, row;
    Point from, to;
  };
  for (const Case& c : {Case{0, 0, {0, 0}, {1, 1}}, Case{1, 0, {1, 1}, {2, 0}},
                        Case{0, 1, {0, 2}, {1, 1}}, Case{1, 1, {1, 1}, {2, 2}}}) {
    SCOPED_TRACE("cell " + std::to_string(c.column) + "," + std::to_string(c.row));
    Point t[2][3];
    TNode_Terra::CellTriangles(c.column, c.row, t);
    // Both triangles hold both ends of the diagonal.
    for (const auto& triangle : t) {
      int ends = 0;
      for (const Point& p : triangle) ends += Same(p, c.from) || Same(p, c.to);
      EXPECT_EQ(ends, 2);
    }
    // Clockwise seen from above (x right, z up): the signed area in (x, -row) is negative.
    for (const auto& triangle : t) {
      const float ax = triangle[1].column - triangle[0].column;
      const float az = -(triangle[1].row - triangle[0].row);
      const float bx = triangle[2].column - triangle[0].column;
      const float bz = -(triangle[2].row - triangle[0].row);
      EXPECT_LT(ax * bz - az * bx, 0);
    }
  }
}

TEST_F(TerrainTest, MaterialsSplitIntoSolidAndCrossFadingParts) {
  // 3 x 2 samples: column 0 material 1, columns 1 and 2 material 2, one sample Black.bmp
  // (index 0) and one naming a material the terrain lacks.
  TNode_Terra* land = Make(3, 3, 20, 20, 2, {1, 2, 2, 1, 2, 2, 0, 2, 9}, {});
  ASSERT_NE(land, nullptr);
  ASSERT_EQ(land->materials.size(), 3u);
  EXPECT_STREQ(land->materials[0].name, "Black.bmp");
  EXPECT_EQ(land->MaterialOf(*land->SampleAt(2, 2)), 0);
  const TNode_Terra::TMesh mesh = land->BuildMesh();
  ASSERT_EQ(mesh.materials.size(), 3u);
  EXPECT_EQ(mesh.full.size(), 4u * 6u);
  for (const render::TLitVertex& v : mesh.full) EXPECT_EQ(v.colour >> 24, 255u);
  // Cell (1, 0) is all material 2; every other cell touches two or three materials.
  EXPECT_EQ(mesh.materials[2].solid.size(), 6u);
  EXPECT_TRUE(mesh.materials[1].solid.empty());
  EXPECT_TRUE(mesh.materials[0].solid.empty());
  // Over all blend parts each vertex of a mixed triangle gets 255 from exactly the
  // material of its sample: the shares of one corner add up to one.
  std::map<std::tuple<float, float, size_t>, unsigned> sum;
  size_t mixedTriangles = 0;
  for (size_t m = 0; m < 3; ++m) {
    const auto& blend = mesh.materials[m].blend;
    ASSERT_EQ(blend.size() % 3, 0u);
    for (size_t k = 0; k < blend.size(); ++k) {
      const render::TLitVertex& v = blend[k];
      const unsigned alpha = v.colour >> 24;
      EXPECT_TRUE(alpha == 0 || alpha == 255);
      EXPECT_EQ(v.colour & 0xFFFFFFu, 0xFFFFFFu);  // shade 255
      const float fx = (v.x + 10) / 10, fz = (10 - v.z) / 10;
      const int material =
          land->MaterialOf(*land->SampleAt(static_cast<int>(std::lround(fx)),
                                           static_cast<int>(std::lround(fz))));
      EXPECT_EQ(alpha == 255, material == static_cast<int>(m)) << "part " << m;
    }
    mixedTriangles += blend.size() / 3;
  }
  // Mixed triangles: 6 of the 8; one has three materials, so it appears three times.
  EXPECT_GT(mixedTriangles, 6u);
  // Texture coordinates run half a unit per step; row 0 is at +z.
  const render::TLitVertex corner = land->GridVertex({2, 1}, 255);
  EXPECT_FLOAT_EQ(corner.u, 1.0f);
  EXPECT_FLOAT_EQ(corner.v, -0.5f);
  EXPECT_FLOAT_EQ(corner.x, 10.0f);
  EXPECT_FLOAT_EQ(corner.z, 0.0f);
}

TEST_F(TerrainTest, NormalsAndHeightsFollowTheSurface) {
  // A ramp rising 0.5 per unit along x, flat along z: heights 0, 5, 10 on a 10-unit step.
  TNode_Terra* land = Make(3, 3, 20, 20, 1, std::vector<int>(9, 1), {0, 5, 10, 0, 5, 10, 0, 5, 10});
  ASSERT_NE(land, nullptr);
  // The box holds the ramp's top, beyond the 5 units it keeps at least.
  EXPECT_FLOAT_EQ(land->bounds[2], 10.0f);
  EXPECT_FLOAT_EQ(land->bounds[3], -5.0f);
  const float k = 1 / std::sqrt(1.25f);
  for (int column = 0; column < 3; ++column) {
    const math::Vec3 n = land->SampleNormal(column, 1);
    EXPECT_NEAR(n.x, -0.5f * k, 1e-5f);
    EXPECT_NEAR(n.y, k, 1e-5f);
    EXPECT_NEAR(n.z, 0, 1e-5f);
  }
  for (const auto& [x, z] : {std::pair{-10.0f, 10.0f}, {-3.0f, 4.0f}, {2.5f, -7.5f},
                             {9.0f, 0.5f}, {30.0f, 0.0f}, {-30.0f, -30.0f}}) {
    const float want = 0.5f * (std::clamp(x, -10.0f, 10.0f) + 10);
    EXPECT_NEAR(land->HeightAt(x, z), want, 1e-4f) << x << "," << z;
  }
  // A single raised sample: along each cell's diagonal the height is linear.
  land = Make(3, 3, 20, 20, 1, std::vector<int>(9, 1), {0, 0, 0, 0, 8, 0, 0, 0, 0});
  EXPECT_NEAR(land->HeightAt(0, 0), 8, 1e-5f);
  // Cell (0, 0) is cut from (-10, 10) to (0, 0): halfway along it the height is 4.
  EXPECT_NEAR(land->HeightAt(-5, 5), 4, 1e-5f);
  // Cell (1, 0) is cut from (0, 0) to (10, 10): off the diagonal it falls towards the
  // flat corner (10, 0).
  EXPECT_NEAR(land->HeightAt(7.5f, 2.5f), 2, 1e-5f);
}

TEST_F(TerrainTest, DecalsMapTheirTurnedRectangleOntoTheGround) {
  TNode_Terra* land = Make(11, 11, 100, 100, 1, {}, {});
  ASSERT_NE(land, nullptr);
  TNode_GFX_TerraDecal::TDecal decal;
  decal.x = 12;
  decal.z = -7;
  decal.dx = 8;
  decal.dz = 4;
  decal.alpha = 0.5f;
  // The decal's texture coordinates as a function of a ground point.
  const auto uv = [&](const render::TLitVertex& v, float angle) {
    const float a = angle * 0.017453292f;
    return std::pair{(decal.dx / 2 + std::cos(a) * (decal.x - v.x) - std::sin(a) * (v.z - decal.z)) / decal.dx,
                     (decal.dz / 2 + std::sin(a) * (decal.x - v.x) + std::cos(a) * (v.z - decal.z)) / decal.dz};
  };
  for (float angle : {0.0f, 90.0f, 33.0f}) {
    SCOPED_TRACE(angle);
    decal.angle = angle;
    const auto vertices = TNode_GFX_TerraDecal::BuildVertices(*land, decal);
    ASSERT_FALSE(vertices.empty());
    ASSERT_EQ(vertices.size() % 6, 0u);
    for (const render::TLitVertex& v : vertices) {
      EXPECT_EQ(v.colour, 0x7FFFFFFFu);
      const auto [u, w] = uv(v, angle);
      EXPECT_NEAR(v.u, u, 1e-5f);
      EXPECT_NEAR(v.v, w, 1e-5f);
    }
    // The covered cells hold the whole rectangle: its corners are inside their span.
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const render::TLitVertex& v : vertices) {
      minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
      minZ = std::min(minZ, v.z), maxZ = std::max(maxZ, v.z);
    }
    EXPECT_LE(minX, 12 - 4.0f * (angle == 90 ? 0.5f : 1.0f));
    EXPECT_GE(maxX, 12 + 4.0f * (angle == 90 ? 0.5f : 1.0f));
    EXPECT_LE(minZ, -9.0f);
    EXPECT_GE(maxZ, -5.0f);
  }
  // No size, not a number or wholly off the ground: nothing.
  TNode_GFX_TerraDecal::TDecal empty = decal;
  empty.dx = 0;
  EXPECT_TRUE(TNode_GFX_TerraDecal::BuildVertices(*land, empty).empty());
  empty = decal;
  empty.z = NAN;
  EXPECT_TRUE(TNode_GFX_TerraDecal::BuildVertices(*land, empty).empty());
  empty = decal;
  empty.x = 500;
  EXPECT_TRUE(TNode_GFX_TerraDecal::BuildVertices(*land, empty).empty());
  // Half over the edge: only the cells on the ground.
  empty = decal;
  empty.x = 50;
  EXPECT_FALSE(TNode_GFX_TerraDecal::BuildVertices(*land, empty).empty());
}

int Sequence() {
  static int next = 0;
  next = (next + 7919) % 32768;
  return next;
}

TEST_F(TerrainTest, GrassBladesStandOnTheGroundAroundTheirSamples) {
  TNode_Terra* land = Make(3, 3, 20, 20, 1, std::vector<int>(9, 1), {0, 5, 10, 0, 5, 10, 0, 5, 10});
  ASSERT_NE(land, nullptr);
  TNode_GFX_TerraGrass::TLayer layer;
  layer.minHgt = 1;
  layer.maxHgt = 3;
  layer.minWd = 0.5f;
  layer.maxWd = 1.5f;
  layer.intencity = {0, 0, 0, 0, 4, -3, 2};  // the rest count 0; negatives too
  const auto vertices = TNode_GFX_TerraGrass::BuildBlades(*land, layer, &Sequence);
  ASSERT_EQ(vertices.size(), 6u * 12u);
  for (size_t blade = 0; blade < 6; ++blade) {
    const render::TLitVertex* v = &vertices[blade * 12];
    // Sample 4 is (0, 0), sample 6 is (-10, -10); roots lie within half a step.
    const float cx = blade < 4 ? 0 : -10, cz = blade < 4 ? 0 : -10;
    EXPECT_LE(std::fabs(v->nx - cx), 5.0f);
    EXPECT_LE(std::fabs(v->nz - cz), 5.0f);
    EXPECT_NEAR(v->ny, land->HeightAt(v->nx, v->nz), 1e-5f);
    float top = 0, halfWidth = 0;
    for (int k = 0; k < 12; ++k) {
      EXPECT_EQ(v[k].nx, v->nx);
      EXPECT_EQ(v[k].colour, 0xFFFFFFFFu);
      top = std::max(top, v[k].y);
      halfWidth = std::max(halfWidth, std::fabs(v[k].x) + std::fabs(v[k].z));
      // The first quad lies in x-y, the second in z-y; u is 0 on the + side, v 1 at the root.
      EXPECT_EQ(k < 6 ? v[k].z : v[k].x, 0.0f);
      EXPECT_EQ(v[k].u, (k < 6 ? v[k].x : v[k].z) > 0 ? 0.0f : 1.0f);
      EXPECT_EQ(v[k].v, v[k].y == 0 ? 1.0f : 0.0f);
    }
    EXPECT_GE(top, 1.0f);
    EXPECT_LE(top, 3.0f);
    EXPECT_GE(halfWidth, 0.25f);
    EXPECT_LE(halfWidth, 0.75f);
  }
  // A layer asking for more than the cap gets the cap.
  layer.intencity = {TNode_GFX_TerraGrass::kMaxBladesPerLayer, 50};
  EXPECT_EQ(TNode_GFX_TerraGrass::BuildBlades(*land, layer, &Sequence).size(),
            12u * TNode_GFX_TerraGrass::kMaxBladesPerLayer);
}

TEST_F(TerrainTest, GlobalShadowSpansTheGridInFractionsOfItsSize) {
  TNode_Terra* land = Make(5, 3, 40, 20, 1, {}, {});
  ASSERT_NE(land, nullptr);
  const auto vertices = TNode_GFX_GlobalTerraShadow::BuildVertices(*land);
  ASSERT_EQ(vertices.size(), 4u * 2u * 6u);
  for (const render::TLitVertex& v : vertices) {
    const float column = (v.x + 20) / 10, row = (10 - v.z) / 10;
    EXPECT_NEAR(v.u, column / 5, 1e-6f);
    EXPECT_NEAR(v.v, row / 3, 1e-6f);
  }
}

}  // namespace
}  // namespace kelvo::scene
