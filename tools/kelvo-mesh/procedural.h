#pragma once
// Procedural meshes for generated assets: indexed triangle lists with positions, unit
// normals and one UV channel. Every triangle is clockwise seen from the side its normals
// face (the device's default culls counter-clockwise, so that side is the front). Builders
// clamp their counts to sensible minimums and never fail; an unusable input (a profile
// with fewer than two points) gives an empty mesh.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "emd_writer.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

namespace kelvo::meshio {

struct ProcVertex {
  math::Vec3 position;
  math::Vec3 normal;
  math::Vec2 uv;
};

using ProcTriangle = std::array<uint32_t, 3>;

struct ProcMesh {
  std::vector<ProcVertex> vertices;
  std::vector<ProcTriangle> triangles;

  // Adds other's vertices and triangles, positions and normals moved by transform.
  void Append(const ProcMesh& other, const math::Matrix& transform = math::MatrixIdentity());
  // Lowest and highest position per axis; both zero for an empty mesh.
  void Bounds(math::Vec3* min, math::Vec3* max) const;
};

// An axis-aligned box centred on the origin: four vertices per face.
ProcMesh Box(math::Vec3 size);

// A UV sphere around the origin: slices around y (at least 3), stacks pole to pole (at
// least 2); u runs with the angle, v from the top pole (0) to the bottom (1).
ProcMesh Sphere(float radius, int slices, int stacks);

// From y = 0 to y = height around the y axis; a top radius of 0 makes a cone. Caps are
// flat discs with their own vertices so the rim stays sharp.
ProcMesh Cylinder(float bottom_radius, float top_radius, float height, int slices, bool caps);

// The profile's points (x: distance from the y axis, y: height) revolved around y. Normals
// are smoothed along the profile and face away from the axis for a profile that rises.
// u runs with the angle, v along the profile.
ProcMesh Lathe(const std::vector<math::Vec2>& profile, int slices);

// The profile (in the plane across the path: x sideways, y up) carried along the path's
// points. A closed profile joins its last point to its first; its normals face outward
// whatever its winding. An open profile's normals face its right as it runs (as a
// rising lathe profile's face away from the axis). u runs along
// the profile, v along the path.
ProcMesh Loft(const std::vector<math::Vec2>& profile, const std::vector<math::Vec3>& path,
              bool closed_profile);

// A plane at y = 0 facing +y, centred on the origin: width along x, depth along z, split
// into columns × rows cells (at least 1 each); UV 0..1 across it.
ProcMesh Grid(float width, float depth, int columns, int rows);

// One object of that name and one untextured material, in the given file version.
EmdMesh ToEmd(const ProcMesh& mesh, const std::string& object_name, uint16_t version = 0x0306);

}  // namespace kelvo::meshio
