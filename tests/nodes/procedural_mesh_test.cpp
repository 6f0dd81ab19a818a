// Procedural meshes: indices in range, unit normals, clockwise fronts seen from the side
// the normals face, closed solids enclosing the volume they should, UVs inside 0..1.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "kelvo-mesh/procedural.h"

namespace kelvo::meshio {
namespace {

using math::Vec2;
using math::Vec3;

// Generated meshes are judged by their geometry instead of by stored vertex lists.
// ExpectWellFormed checks what holds for any usable mesh, open or closed, and EnclosedVolume adds
// a check that makes sense only for closed ones. The shape table runs both over each generator and
// compares the bounds; the later tests cover normals, appending and degenerate arguments.
constexpr float kPi = 3.14159265f;

// Signed volume by the divergence theorem; positive when every face's clockwise front
// (Cross(b - a, c - a) in this left-handed frame) points outward.
float EnclosedVolume(const ProcMesh& mesh) {
  float volume = 0;
  for (const ProcTriangle& t : mesh.triangles) {
    const Vec3 a = mesh.vertices[t[0]].position;
    const Vec3 b = mesh.vertices[t[1]].position;
    const Vec3 c = mesh.vertices[t[2]].position;
    // Each triangle and the origin span a tetrahedron of this signed volume. On a closed mesh the
    // parts outside cancel, so the origin may lie anywhere, even outside the solid.
    volume += Dot(a, Cross(b - a, c - a)) / 6;
  }
  return volume;
}

void ExpectWellFormed(const ProcMesh& mesh) {
  ASSERT_FALSE(mesh.triangles.empty());
  for (const ProcVertex& v : mesh.vertices) {
    EXPECT_NEAR(Length(v.normal), 1.0f, 1e-4f);
    EXPECT_GE(v.uv.x, 0.0f);
    EXPECT_LE(v.uv.x, 1.0f);
    EXPECT_GE(v.uv.y, 0.0f);
    EXPECT_LE(v.uv.y, 1.0f);
  }
  int backwards = 0;
  for (const ProcTriangle& t : mesh.triangles) {
    // Indices are checked before they are used below. A failed ASSERT leaves only this helper, and
    // the calling test goes on.
    for (uint32_t i : t) ASSERT_LT(i, mesh.vertices.size());
    const ProcVertex& a = mesh.vertices[t[0]];
    const ProcVertex& b = mesh.vertices[t[1]];
    const ProcVertex& c = mesh.vertices[t[2]];
    const Vec3 face = Cross(b.position - a.position, c.position - a.position);
    // Adds one for each triangle that disagrees with any of its three vertex normals. A triangle
    // without area has a zero face vector and counts as backwards too.
    backwards += Dot(face, a.normal) <= 0 || Dot(face, b.normal) <= 0 || Dot(face, c.normal) <= 0;
  }
  EXPECT_EQ(backwards, 0);
}

struct ShapeCase {
  std::string name;
  std::function<ProcMesh()> make;
  float volume;     // expected enclosed volume; < 0 for open surfaces
  // Round shapes are faceted and hold slightly less than the ideal volume: a 64-sided prism
  // inscribed in a cylinder loses about 0.16 percent, within the 0.005 allowed.
  float tolerance;  // relative
  Vec3 min, max;
};

TEST(ProceduralMesh, ShapesAreClosedOutwardAndSized) {
  const float r = 2;
  const std::vector<ShapeCase> cases = {
      {"box",
       [] {
         // The arguments are full edge lengths, so the corners lie at half of them and the volume
         // is 2 * 4 * 6 = 48.
         return Box({2, 4, 6});
       },
       48,
       1e-5f,
       {-1, -2, -3},
       {1, 2, 3}},
      {"sphere",
       [&] { return Sphere(r, 48, 24); },
       4 * kPi * r * r * r / 3,
       0.01f,
       {-2, -2, -2},
       {2, 2, 2}},
      {"cylinder",
       [] { return Cylinder(1, 1, 3, 64, true); },
       kPi * 3,
       0.005f,
       {-1, 0, -1},
       {1, 3, 1}},
      {"cone", [] { return Cylinder(1, 0, 3, 64, true); }, kPi, 0.005f, {-1, 0, -1}, {1, 3, 1}},
      {"closed lathe",
       [] {
         // Profile points are radius and height. Starting and ending at radius 0 closes the solid
         // without separate caps.
         return Lathe({{0, 0}, {1, 0}, {1, 2}, {0, 2}}, 64);
       },
       kPi * 2,
       0.005f,
       {-1, 0, -1},
       {1, 2, 1}},
      // Open surfaces: no volume to check.
      {"loft",
       [] {
         // A square of side 2 carried four units along z, with its ends left open.
         return Loft({{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}, {{0, 0, 0}, {0, 0, 4}}, true);
       },
       -1,
       0,
       {-1, -1, 0},
       {1, 1, 4}},
      {"grid", [] { return Grid(4, 2, 4, 2); }, -1, 0, {-2, 0, -1}, {2, 0, 1}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcMesh mesh = c.make();
    ExpectWellFormed(mesh);
    if (c.volume > 0) {
      EXPECT_NEAR(EnclosedVolume(mesh), c.volume, c.volume * c.tolerance);
    }
    Vec3 lo, hi;
    mesh.Bounds(&lo, &hi);
    EXPECT_NEAR(lo.x, c.min.x, 1e-4f);
    EXPECT_NEAR(lo.y, c.min.y, 1e-4f);
    EXPECT_NEAR(lo.z, c.min.z, 1e-4f);
    EXPECT_NEAR(hi.x, c.max.x, 1e-4f);
    EXPECT_NEAR(hi.y, c.max.y, 1e-4f);
    EXPECT_NEAR(hi.z, c.max.z, 1e-4f);
  }
}

TEST(ProceduralMesh, NormalsPointWhereTheSurfaceFaces) {
  // A loft's closed profile faces outward whichever way it winds.
  for (bool clockwise : {true, false}) {
    std::vector<Vec2> square = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    if (!clockwise) std::reverse(square.begin(), square.end());
    const ProcMesh loft = Loft(square, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, true);
    for (const ProcVertex& v : loft.vertices) {
      // The path runs along the z axis, so the position without its z points straight outward from
      // it.
      EXPECT_GT(Dot(v.normal, Vec3{v.position.x, v.position.y, 0}), 0) << clockwise;
    }
  }
  for (const ProcVertex& v : Grid(1, 1, 3, 3).vertices) EXPECT_EQ(v.normal.y, 1.0f);
  // A cone's side leans upward by its slope: radius 1, height 1 → 45 degrees.
  const ProcMesh cone = Cylinder(1, 0, 1, 8, false);
  // The cone is made without a cap, whose normals would not follow the slope, so every vertex can
  // be checked, those at the tip included.
  for (const ProcVertex& v : cone.vertices) EXPECT_NEAR(v.normal.y, std::sqrt(0.5f), 1e-4f);
  const ProcMesh sphere = Sphere(3, 8, 6);
  for (const ProcVertex& v : sphere.vertices) {
    // Dividing by the radius 3 makes the position a unit vector; a dot product of 1 then means the
    // normal is radial.
    EXPECT_NEAR(Dot(v.normal, v.position * (1.0f / 3)), 1.0f, 1e-4f);
  }
}

TEST(ProceduralMesh, AppendMovesAndReindexes) {
  ProcMesh mesh = Box({1, 1, 1});
  // Taken before Append, which grows this same mesh.
  const size_t vertices = mesh.vertices.size();
  const size_t triangles = mesh.triangles.size();
  // A rotation and a shift keep every front facing out.
  mesh.Append(Box({1, 1, 1}), math::MatrixRotationY(kPi / 2) * math::MatrixTranslation(5, 0, 0));
  ASSERT_EQ(mesh.vertices.size(), 2 * vertices);
  ASSERT_EQ(mesh.triangles.size(), 2 * triangles);
  // Appended triangles follow the old ones, with their indices shifted past the old vertices.
  EXPECT_EQ(mesh.triangles[triangles][0], mesh.triangles[0][0] + vertices);
  ExpectWellFormed(mesh);
  EXPECT_NEAR(EnclosedVolume(mesh), 2.0f, 1e-4f);
  Vec3 lo, hi;
  mesh.Bounds(&lo, &hi);
  // The second unit box is centred at x = 5, and a quarter turn leaves its half width at 0.5.
  EXPECT_NEAR(hi.x, 5.5f, 1e-5f);
}

TEST(ProceduralMesh, UnusableInputsGiveEmptyOrMinimalMeshes) {
  // One profile point, or one path point in the next line, leaves nothing to join into faces.
  EXPECT_TRUE(Lathe({{1, 0}}, 8).triangles.empty());
  EXPECT_TRUE(Loft({{0, 0}, {1, 0}}, {{0, 0, 0}}, false).triangles.empty());
  // Cell counts of 0 and -3 are both raised to 1, which gives a single cell of two triangles.
  EXPECT_EQ(Grid(1, 1, 0, -3).triangles.size(), 2u);
  EXPECT_EQ(Sphere(1, 0, 0).vertices.size(), 4u * 3u);  // 3 slices + seam, 2 stacks + 1
}

}  // namespace
}  // namespace kelvo::meshio
