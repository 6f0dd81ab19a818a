#pragma once
// The node tree of a glTF scene (checked to be a tree), its rest transforms, and its
// animations: channels read and checked once, sampled at any time into the local
// transforms of every node and the morph weights of the nodes they animate.

#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "kelvo-mesh/gltf/xform.h"

namespace kelvo::meshio::gltf {

struct Trs {
  V3 translation;
  Q rotation;
  V3 scale{1, 1, 1};
};

class SceneGraph {
 public:
  // Throws BadInput for bad node indices, a node with two parents, cycles and transforms
  // that are not finite.
  explicit SceneGraph(const tinygltf::Model& model);

  size_t node_count() const { return parent_.size(); }
  // The nodes of the scene, every parent before its children (depth-first, in file order).
  const std::vector<int>& order() const { return order_; }
  bool in_scene(int node) const { return in_scene_[static_cast<size_t>(node)]; }
  int parent(int node) const { return parent_[static_cast<size_t>(node)]; }
  const std::vector<Trs>& rest() const { return rest_; }
  const std::vector<M4>& rest_globals() const { return rest_globals_; }
  // Global (scene-space) matrices of the scene's nodes for these local transforms; with a
  // mask (which must hold every ancestor of what it holds), only of the nodes it holds.
  std::vector<M4> Globals(const std::vector<Trs>& locals, const std::vector<bool>* mask = nullptr) const;
  // Is ancestor an ancestor of node, or node itself?
  bool Under(int node, int ancestor) const;

 private:
  std::vector<int> parent_;
  std::vector<int> order_;
  std::vector<bool> in_scene_;
  std::vector<Trs> rest_;
  std::vector<M4> rest_globals_;
};

struct Channel {
  enum Path { kTranslation, kRotation, kScale, kWeights };
  int node = -1;
  Path path = kTranslation;
  int interpolation = 0;  // 0 linear, 1 step, 2 cubic spline
  size_t width = 0;       // floats per key value
  std::vector<double> times;
  std::vector<float> values;  // per key: width floats (cubic: in-tangent, value, out-tangent)
};

struct Animation {
  std::string name;
  std::vector<Channel> channels;
  double start = 0;  // first and last key time, seconds
  double end = 0;
  const tinygltf::Value* extras = nullptr;
  bool moves_nodes = false;
  bool moves_weights = false;
};

// The animations of the model whose channels target nodes of the scene. A channel whose
// target is outside the scene, or a path this import does not know, is left out with a
// warning; anything malformed throws BadInput. max_keys bounds every channel.
std::vector<Animation> ReadAnimations(const tinygltf::Model& model, const SceneGraph& graph,
                                      size_t max_keys, size_t max_weights,
                                      std::vector<std::string>* warnings);

// The local transforms of every node at time t (seconds, on the animation's own clock):
// the rest transforms with the animation's channels applied.
std::vector<Trs> Pose(const Animation& animation, const SceneGraph& graph, double t);
// The morph weights of node at time t, if the animation moves them.
bool Weights(const Animation& animation, int node, double t, std::vector<double>* weights);

// Morph target count of a node's mesh (0 without a mesh) and its default weights.
std::vector<double> DefaultWeights(const tinygltf::Model& model, int node);

}  // namespace kelvo::meshio::gltf
