/*
 * Builds indexed triangle meshes from formulas and turns them into EMD objects. AddSheet lays out
 * a grid of vertices computed by a callback and joins them without regard to winding;
 * OrientToNormals then turns each triangle to match its vertex normals and drops the flat ones. A
 * builder therefore has to get its normals right and run OrientToNormals after adding its last raw
 * triangles. Cylinder reuses Lathe for its side, while Loft places a 2D profile in a frame
 * computed at each path point.
 */
#include "procedural.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kelvo::meshio {

namespace {

using math::Vec2;
using math::Vec3;

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;

// A rows × columns sheet of vertices from fn(row, column).
void AddSheet(ProcMesh& mesh, int rows, int columns,
              const std::function<ProcVertex(int, int)>& fn) {
  const auto base = static_cast<uint32_t>(mesh.vertices.size());
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) mesh.vertices.push_back(fn(r, c));
  }
  // Must match the row-by-row order of the pushes above. A 2 × 2 sheet in an empty mesh gives {0,
  // 2, 3} and {0, 3, 1}, split along the diagonal 0-3.
  const auto at = [&](int r, int c) { return base + static_cast<uint32_t>(r * columns + c); };
  for (int r = 0; r + 1 < rows; ++r) {
    for (int c = 0; c + 1 < columns; ++c) {
      mesh.triangles.push_back({at(r, c), at(r + 1, c), at(r + 1, c + 1)});
      mesh.triangles.push_back({at(r, c), at(r + 1, c + 1), at(r, c + 1)});
    }
  }
}

// Winding follows the normals: each triangle turns clockwise seen from the side its
// vertices' normals face. Triangles without area (at poles and cone tips) go.
void OrientToNormals(ProcMesh& mesh) {
  std::vector<ProcTriangle> kept;
  kept.reserve(mesh.triangles.size());
  for (ProcTriangle t : mesh.triangles) {
    const ProcVertex& a = mesh.vertices[t[0]];
    const ProcVertex& b = mesh.vertices[t[1]];
    const ProcVertex& c = mesh.vertices[t[2]];
    const Vec3 face = Cross(b.position - a.position, c.position - a.position);
    const float edge =
        std::max(LengthSq(b.position - a.position), LengthSq(c.position - a.position));
    // edge is already a squared length and the squared cross product grows with the fourth power
    // of size, so edge * edge makes the test independent of scale. Perpendicular sides of 0.001
    // give 1e-12 against a limit of 1e-24 and stay; coincident corners give 0 against 0 and go.
    if (LengthSq(face) <= 1e-12f * edge * edge) continue;
    // Swapping two corners reverses the turn without moving the surface; a triangle that already
    // agrees is left alone.
    if (Dot(face, a.normal + b.normal + c.normal) < 0) std::swap(t[1], t[2]);
    kept.push_back(t);
  }
  mesh.triangles = std::move(kept);
}

float Fraction(int i, int n) {
  return n > 0 ? static_cast<float>(i) / static_cast<float>(n) : 0.0f;
}

// Running length along points, scaled to 0..1 (all 0 for no length).
template <class V>
std::vector<float> RunningLength(const std::vector<V>& points) {
  // Points at distances 0, 1 and 4 from the start come out as 0, 0.25 and 1.
  std::vector<float> out(points.size(), 0.0f);
  for (size_t i = 1; i < points.size(); ++i)
    out[i] = out[i - 1] + Length(points[i] - points[i - 1]);
  const float total = out.empty() ? 0.0f : out.back();
  for (float& v : out) v = total > 0 ? v / total : 0.0f;
  return out;
}

// The right-hand normal of a 2D direction.
Vec2 RightOf(Vec2 d) {
  return Normalize(Vec2{d.y, -d.x});
}

// Per point: the mean of the right-hand normals of the segments meeting there.
std::vector<Vec2> ProfileNormals(const std::vector<Vec2>& profile, bool closed) {
  const size_t n = profile.size();
  std::vector<Vec2> out(n);
  for (size_t i = 0; i < n; ++i) {
    Vec2 sum;
    // The ends of an open profile have one segment each; a closed one wraps round. Adding n before
    // subtracting 1 keeps the unsigned index from underflowing at i = 0.
    if (i + 1 < n || closed) sum = sum + RightOf(profile[(i + 1) % n] - profile[i]);
    if (i > 0 || closed) sum = sum + RightOf(profile[i] - profile[(i + n - 1) % n]);
    out[i] = Normalize(sum);
  }
  return out;
}

float SignedArea(const std::vector<Vec2>& profile) {
  float area = 0;
  for (size_t i = 0; i < profile.size(); ++i) {
    const Vec2 a = profile[i];
    const Vec2 b = profile[(i + 1) % profile.size()];
    // Shoelace sum, positive for a counter-clockwise profile with x right and y up: the unit
    // square (0,0), (1,0), (1,1), (0,1) returns 1.
    area += a.x * b.y - b.x * a.y;
  }
  return area / 2;
}

// The fan has the same corner order whichever way normal_y points, so the caller must run
// OrientToNormals afterwards. The rim stores slices + 1 vertices, the last repeating the first
// position, so ring + 1 exists for the last triangle.
void AddDisc(ProcMesh& mesh, float radius, float y, float normal_y, int slices) {
  const auto centre = static_cast<uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back({{0, y, 0}, {0, normal_y, 0}, {0.5f, 0.5f}});
  for (int j = 0; j <= slices; ++j) {
    const float angle = kTwoPi * Fraction(j, slices);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    mesh.vertices.push_back(
        {{radius * c, y, radius * s}, {0, normal_y, 0}, {0.5f + 0.5f * c, 0.5f - 0.5f * s}});
  }
  for (int j = 0; j < slices; ++j) {
    const auto ring = centre + 1 + static_cast<uint32_t>(j);
    mesh.triangles.push_back({centre, ring, ring + 1});
  }
}

// Side and up axes across a path at point i.
void PathFrame(const std::vector<Vec3>& path, size_t i, Vec3* side, Vec3* up) {
  const size_t prev = i > 0 ? i - 1 : i;
  const size_t next = i + 1 < path.size() ? i + 1 : i;
  Vec3 tangent = Normalize(path[next] - path[prev]);
  if (LengthSq(tangent) == 0) tangent = {0, 0, 1};
  // The y reference is nearly parallel to a steep tangent and their cross product would vanish, so
  // x takes over. A path along +z gives side +x and up +y.
  const Vec3 reference = std::fabs(tangent.y) > 0.99f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  *side = Normalize(Cross(reference, tangent));
  *up = Cross(tangent, *side);
}

}  // namespace

void ProcMesh::Append(const ProcMesh& other, const math::Matrix& transform) {
  const auto base = static_cast<uint32_t>(vertices.size());
  for (ProcVertex v : other.vertices) {
    v.position = math::Vec3TransformCoord(v.position, transform);
    v.normal = Normalize(math::Vec3TransformNormal(v.normal, transform));
    vertices.push_back(v);
  }
  for (const ProcTriangle& t : other.triangles)
    triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
}

void ProcMesh::Bounds(Vec3* min, Vec3* max) const {
  *min = {};
  *max = {};
  // The first vertex replaces the zeros set above; otherwise a mesh spanning x = 2 to 3 would
  // report a minimum of 0.
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Vec3 p = vertices[i].position;
    *min = i == 0 ? p : Vec3{std::min(min->x, p.x), std::min(min->y, p.y), std::min(min->z, p.z)};
    *max = i == 0 ? p : Vec3{std::max(max->x, p.x), std::max(max->y, p.y), std::max(max->z, p.z)};
  }
}

ProcMesh Box(Vec3 size) {
  struct Face {
    Vec3 normal, u, v;
  };
  static constexpr Face kFaces[6] = {
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}};
  const Vec3 h = size * 0.5f;
  const auto scaled = [&](Vec3 a) { return Vec3{a.x * h.x, a.y * h.y, a.z * h.z}; };
  ProcMesh mesh;
  for (const Face& f : kFaces) {
    AddSheet(mesh, 2, 2, [&](int r, int c) {
      // For size (2, 4, 6) the first corner of the +x face is (1, 1, -1), scaled by the half size
      // to (1, 2, -3).
      const float su = c == 0 ? -1.0f : 1.0f;
      const float sv = r == 0 ? 1.0f : -1.0f;
      return ProcVertex{scaled(f.normal + f.u * su + f.v * sv),
                        f.normal,
                        {static_cast<float>(c), static_cast<float>(r)}};
    });
  }
  OrientToNormals(mesh);
  return mesh;
}

ProcMesh Sphere(float radius, int slices, int stacks) {
  slices = std::max(slices, 3);
  stacks = std::max(stacks, 2);
  ProcMesh mesh;
  // The extra column repeats the first one's positions with u = 1 instead of 0, so the texture
  // does not run backwards across the seam.
  AddSheet(mesh, stacks + 1, slices + 1, [&](int r, int c) {
    // Each pole row collapses to one point. With 3 slices and 2 stacks, 6 of the 12 triangles are
    // flat and get dropped.
    const float phi = kPi * Fraction(r, stacks);
    const float theta = kTwoPi * Fraction(c, slices);
    const Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
    return ProcVertex{n * radius, n, {Fraction(c, slices), Fraction(r, stacks)}};
  });
  OrientToNormals(mesh);
  return mesh;
}

ProcMesh Lathe(const std::vector<Vec2>& profile, int slices) {
  if (profile.size() < 2) return {};
  slices = std::max(slices, 3);
  const std::vector<Vec2> normals = ProfileNormals(profile, false);
  const std::vector<float> along = RunningLength(profile);
  ProcMesh mesh;
  // Rows follow the profile, columns the angle; a profile point at x = 0 collapses its row like a
  // pole.
  AddSheet(mesh, static_cast<int>(profile.size()), slices + 1, [&](int r, int c) {
    const float theta = kTwoPi * Fraction(c, slices);
    const float cs = std::cos(theta);
    const float sn = std::sin(theta);
    const Vec2 p = profile[static_cast<size_t>(r)];
    const Vec2 n = normals[static_cast<size_t>(r)];
    return ProcVertex{{p.x * cs, p.y, p.x * sn},
                      Normalize(Vec3{n.x * cs, n.y, n.x * sn}),
                      {Fraction(c, slices), along[static_cast<size_t>(r)]}};
  });
  OrientToNormals(mesh);
  return mesh;
}

ProcMesh Cylinder(float bottom_radius, float top_radius, float height, int slices, bool caps) {
  // Clamped here too because AddDisc takes the count directly and the cap rims must match the
  // side.
  slices = std::max(slices, 3);
  ProcMesh mesh = Lathe({{bottom_radius, 0}, {top_radius, height}}, slices);
  if (caps) {
    if (bottom_radius > 0) AddDisc(mesh, bottom_radius, 0, -1, slices);
    if (top_radius > 0) AddDisc(mesh, top_radius, height, 1, slices);
    // Only the raw discs can change here; Lathe has already oriented the side.
    OrientToNormals(mesh);
  }
  return mesh;
}

ProcMesh Loft(const std::vector<Vec2>& profile, const std::vector<Vec3>& path,
              bool closed_profile) {
  if (profile.size() < 2 || path.size() < 2) return {};
  // Computed before the closing point is added, which would otherwise bring in a segment of no
  // length.
  std::vector<Vec2> normals = ProfileNormals(profile, closed_profile);
  // RightOf points outward for a counter-clockwise profile, so a clockwise one (negative area)
  // needs its normals flipped.
  if (closed_profile && SignedArea(profile) < 0) {
    for (Vec2& n : normals) n = Vec2{-n.x, -n.y};
  }
  std::vector<Vec2> ring = profile;
  if (closed_profile) {
    // The seam gets its own column so that u can reach 1: a unit square's ring has u = 0, 0.25,
    // 0.5, 0.75, 1. The normals grow with it because column c indexes both.
    ring.push_back(profile.front());
    normals.push_back(normals.front());
  }
  const std::vector<float> u = RunningLength(ring);
  const std::vector<float> v = RunningLength(path);
  ProcMesh mesh;
  AddSheet(mesh, static_cast<int>(path.size()), static_cast<int>(ring.size()), [&](int r, int c) {
    Vec3 side, up;
    PathFrame(path, static_cast<size_t>(r), &side, &up);
    const Vec2 p = ring[static_cast<size_t>(c)];
    const Vec2 n = normals[static_cast<size_t>(c)];
    return ProcVertex{path[static_cast<size_t>(r)] + side * p.x + up * p.y,
                      Normalize(side * n.x + up * n.y),
                      {u[static_cast<size_t>(c)], v[static_cast<size_t>(r)]}};
  });
  OrientToNormals(mesh);
  return mesh;
}

ProcMesh Grid(float width, float depth, int columns, int rows) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  ProcMesh mesh;
  AddSheet(mesh, rows + 1, columns + 1, [&](int r, int c) {
    const float u = Fraction(c, columns);
    const float v = Fraction(r, rows);
    // Row 0 is the edge at z = depth / 2. A width of 4 in 2 columns puts vertices at x = -2, 0 and
    // 2.
    return ProcVertex{{(u - 0.5f) * width, 0, (0.5f - v) * depth}, {0, 1, 0}, {u, v}};
  });
  OrientToNormals(mesh);
  return mesh;
}

EmdMesh ToEmd(const ProcMesh& mesh, const std::string& object_name, uint16_t version) {
  IndexedMesh indexed;
  // The three arrays are filled in step, so one index addresses the same vertex in each.
  for (const ProcVertex& v : mesh.vertices) {
    indexed.positions.push_back(v.position);
    indexed.normals.push_back(v.normal);
    indexed.uvs.push_back(v.uv);
  }
  for (const ProcTriangle& t : mesh.triangles) {
    indexed.indices.insert(indexed.indices.end(), t.begin(), t.end());
  }
  return MeshToEmd(indexed, object_name, "", version);
}

}  // namespace kelvo::meshio
