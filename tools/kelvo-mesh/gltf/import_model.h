#pragma once
// What the import's steps share: the model being read, its scene graph and animations,
// the skeleton and locators, the materials, and the objects with what their clips need.
// Every step throws BadInput for input it refuses.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "kelvo-mesh/clip_writer.h"
#include "kelvo-mesh/eap_writer.h"
#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/gltf/gltf_data.h"
#include "kelvo-mesh/gltf/gltf_import.h"
#include "kelvo-mesh/gltf/gltf_scene.h"

namespace kelvo::meshio::gltf {

inline constexpr size_t kMaxBones = 55;  // the effects' skinning palette
inline constexpr uint32_t kMaxGpuVertices = 65535;
inline constexpr size_t kMaxObjectName = 63;
inline constexpr size_t kMaxBoneName = 127;
inline constexpr size_t kMaxFileName = 127;

struct Bone {
  std::string name;
  int node = -1;    // -1 for the static bone that holds unbound vertices still
  int parent = -1;  // bone index
  M4 bind;          // scene space at bind
  M4 inverse_bind;
};

struct Locator {
  std::string name;
  int node = -1;
  int bone = -1;
  M4 matrix;  // scene space at bind
};

// One saver vertex source: what it is made of in glTF terms, kept for the EFA clips.
struct VertexSource {
  V3 position;              // scene space at bind, without morphs
  std::vector<V3> deltas;   // per morph target, scene space
  std::vector<EmdInfluence> influences;
  struct Normal {
    V3 normal;
    std::vector<V3> deltas;
    bool flipped = false;  // a back face of a double-sided material
  };
  std::vector<Normal> normals;  // parallel to the EMD vertex's normals
};

struct ObjectSource {
  int node = -1;  // the mesh node
  size_t emd_object = 0;
  std::vector<VertexSource> vertices;  // parallel to the EMD object's vertices
};

struct Context {
  Context(const tinygltf::Model& m, const ImportOptions& o, ImportResult* r)
      : model(m), options(o), result(r), graph(m) {}

  const tinygltf::Model& model;
  const ImportOptions& options;
  ImportResult* result;
  SceneGraph graph;
  std::vector<Animation> animations;
  std::vector<Bone> bones;
  std::vector<int> bone_of_node;  // node -> bone index or -1
  std::vector<bool> is_joint;     // node is a joint of a skin in use
  std::vector<Locator> locators;
  std::vector<ObjectSource> objects;
  std::map<int, int> emd_material;  // glTF material (-1: none) -> EMD material
  std::vector<bool> double_sided;    // per EMD material
  std::vector<std::string> file_names;    // every output file so far
  std::vector<std::string> object_names;  // every EMD object so far
  int static_bone = -1;

  void Warn(const std::string& text) { result->report.warnings.push_back(text); }
  std::string NodeLabel(int node) const;
};

// Scene space (glTF, metres) to the engine's frame: z mirrored, lengths scaled.
math::Vec3 ToEnginePoint(V3 p, double scale);
math::Vec3 ToEngineDirection(V3 d);
// A rigid scene-space transform as the engine's rotation and position; the scale, which
// the engine's records cannot hold, is dropped (*scaled tells whether there was any).
void ToEngineTransform(const M4& m, double scale, math::Quaternion* rotation,
                       math::Vec3* position, bool* scaled);
// Letters, digits, '_', '-' and '.' kept, anything else '_', cut to max bytes.
std::string SafeName(const std::string& name, size_t max);
// name, or name with "_2", "_3", ... so that no two in used compare equal ignoring case.
std::string UniqueName(const std::string& name, size_t max, std::vector<std::string>* used);

// The steps, in the order ImportModel runs them.
void BuildSkeleton(Context& c);
void BuildMaterials(Context& c);
void BuildObjects(Context& c);
void BuildClips(Context& c);

// A new output file; its name (made unique ignoring case) is returned.
std::string AddFile(Context& c, const std::string& name, std::vector<uint8_t> bytes);

// The linear morph of a source at these weights.
V3 Morphed(const VertexSource& v, const std::vector<double>& weights);

}  // namespace kelvo::meshio::gltf
