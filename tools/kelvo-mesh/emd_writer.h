#pragma once
// EMD mesh files from an in-memory description: WriteEmd lays out every version the
// loader reads (0x0300, 0x0303, 0x0305, 0x0306) and, for tests, any other version number
// by the same rules. MeshToEmd turns a plain indexed triangle mesh into a one-object,
// one-material description, storing each distinct position once.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace kelvo::meshio {

struct EmdInfluence {
  int32_t bone = 0;
  float weight = 0;
};

struct EmdMaterial {
  std::array<float, 10> legacy{};  // written before 0x0305 only; readers skip them
  int32_t tile_u = 1;
  int32_t tile_v = 1;
  // Before 0x0305 exactly two are written (missing ones empty, extra ones dropped).
  std::vector<std::string> textures;
};

struct EmdBone {
  std::string name;
  int32_t parent = -1;
  math::Quaternion rotation;  // written from 0x0303 on
  math::Vec3 position;
};

struct EmdLocator {
  std::string name;
  int32_t bone = -1;
  math::Quaternion rotation;
  math::Vec3 position;
};

struct EmdNormal {
  math::Vec3 normal;
  // The file repeats the vertex's influence count per normal: an empty list writes the
  // vertex's own influences, a list of another length is cut or padded with zeros.
  std::vector<EmdInfluence> influences;
};

struct EmdUv {
  float u = 0;
  float v = 0;
};

struct EmdVertex {
  math::Vec3 position;
  std::vector<EmdInfluence> influences;
  std::vector<EmdNormal> normals;
  std::vector<std::vector<EmdUv>> uv_channels;
};

using EmdTriple = std::array<int32_t, 3>;

struct EmdTriangle {
  EmdTriple vertex{};
  EmdTriple normal{};
  std::vector<EmdTriple> uv;  // one triple per UV set
};

struct EmdSubset {
  int32_t material = -1;
  // The subset's UV set count is the longest uv list of its triangles; shorter lists are
  // padded with zero indices.
  std::vector<EmdTriangle> triangles;
};

struct EmdObject {
  std::string name;
  std::vector<EmdVertex> vertices;
  std::vector<EmdSubset> subsets;
};

struct EmdMesh {
  uint16_t version = 0x0306;
  std::vector<EmdMaterial> materials;
  std::vector<EmdBone> bones;
  std::vector<EmdLocator> locators;  // written in 0x0306 only
  std::vector<EmdObject> objects;
};

std::vector<uint8_t> WriteEmd(const EmdMesh& mesh);

// Corners of an indexed triangle list: normals and uvs run parallel to positions (uvs
// may be empty); indices hold three per triangle.
struct IndexedMesh {
  std::vector<math::Vec3> positions;
  std::vector<math::Vec3> normals;
  std::vector<math::Vec2> uvs;
  std::vector<uint32_t> indices;
};

// One object of that name and one material with that texture (none when empty). Corners
// with bit-equal positions share one vertex; equal normals and uvs of a vertex are stored
// once. Indices outside the corner lists are dropped with their triangle.
EmdMesh MeshToEmd(const IndexedMesh& mesh, const std::string& object_name,
                  const std::string& texture, uint16_t version = 0x0306);

}  // namespace kelvo::meshio
