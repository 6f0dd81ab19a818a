// The node tree and animation sampling.
#include "kelvo-mesh/gltf/gltf_scene.h"

#include <algorithm>
#include <cmath>

#include "kelvo-mesh/gltf/gltf_data.h"

namespace kelvo::meshio::gltf {
namespace {

std::string NodeName(const tinygltf::Model& model, int node) {
  const std::string& name = model.nodes[static_cast<size_t>(node)].name;
  return "node " + std::to_string(node) + (name.empty() ? "" : " (" + name + ")");
}

bool AllFinite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

Trs RestOf(const tinygltf::Model& model, int index) {
  const tinygltf::Node& node = model.nodes[static_cast<size_t>(index)];
  Trs trs;
  if (!node.matrix.empty()) {
    if (node.matrix.size() != 16 || !AllFinite(node.matrix)) {
      throw BadInput(NodeName(model, index) + ": its matrix is not 16 finite numbers");
    }
    M4 m;
    for (size_t i = 0; i < 16; ++i) m.m[i] = node.matrix[i];
    Rigid parts;
    if (!Decompose(m, &parts)) {
      throw BadInput(NodeName(model, index) + ": its matrix cannot be split into translation, "
                     "rotation and scale");
    }
    return {parts.translation, parts.rotation, parts.scale};
  }
  auto vec = [&](const std::vector<double>& v, size_t n, const char* what) {
    if (v.empty()) return false;
    if (v.size() != n || !AllFinite(v)) {
      throw BadInput(NodeName(model, index) + ": its " + what + " is not " + std::to_string(n) +
                     " finite numbers");
    }
    return true;
  };
  if (vec(node.translation, 3, "translation")) {
    trs.translation = {node.translation[0], node.translation[1], node.translation[2]};
  }
  if (vec(node.rotation, 4, "rotation")) {
    trs.rotation = Normalized({node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]});
  }
  if (vec(node.scale, 3, "scale")) trs.scale = {node.scale[0], node.scale[1], node.scale[2]};
  return trs;
}

size_t TargetCount(const tinygltf::Model& model, int node) {
  const int mesh = model.nodes[static_cast<size_t>(node)].mesh;
  if (mesh < 0 || static_cast<size_t>(mesh) >= model.meshes.size()) return 0;
  const auto& primitives = model.meshes[static_cast<size_t>(mesh)].primitives;
  return primitives.empty() ? 0 : primitives.front().targets.size();
}

std::vector<double> Sample(const Channel& c, double t) {
  const size_t n = c.times.size();
  const bool cubic = c.interpolation == 2;
  const size_t stride = cubic ? 3 * c.width : c.width;
  auto value = [&](size_t k, size_t part) {
    const float* p = c.values.data() + k * stride + (cubic ? part * c.width : 0);
    return std::vector<double>(p, p + c.width);
  };
  std::vector<double> out;
  if (n == 1 || t <= c.times.front()) {
    out = value(0, 1);
  } else if (t >= c.times.back()) {
    out = value(n - 1, 1);
  } else {
    const size_t k = static_cast<size_t>(std::upper_bound(c.times.begin(), c.times.end(), t) -
                                         c.times.begin()) - 1;
    const double td = c.times[k + 1] - c.times[k];
    const double s = td > 0 ? (t - c.times[k]) / td : 1;
    if (c.interpolation == 1) {
      out = value(k, 1);
    } else if (!cubic && c.path == Channel::kRotation) {
      const auto a = value(k, 1), b = value(k + 1, 1);
      const Q q = Slerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, s);
      out = {q.x, q.y, q.z, q.w};
    } else if (!cubic) {
      const auto a = value(k, 1), b = value(k + 1, 1);
      out.resize(c.width);
      for (size_t i = 0; i < c.width; ++i) out[i] = a[i] + (b[i] - a[i]) * s;
    } else {
      const auto p0 = value(k, 1), m0 = value(k, 2), p1 = value(k + 1, 1), m1 = value(k + 1, 0);
      const double s2 = s * s, s3 = s2 * s;
      out.resize(c.width);
      for (size_t i = 0; i < c.width; ++i) {
        out[i] = (2 * s3 - 3 * s2 + 1) * p0[i] + (s3 - 2 * s2 + s) * td * m0[i] +
                 (-2 * s3 + 3 * s2) * p1[i] + (s3 - s2) * td * m1[i];
      }
    }
  }
  if (c.path == Channel::kRotation) {
    const Q q = Normalized({out[0], out[1], out[2], out[3]});
    out = {q.x, q.y, q.z, q.w};
  }
  return out;
}

Channel ReadChannel(const tinygltf::Model& model, const tinygltf::Animation& a,
                    const tinygltf::AnimationChannel& ch, Channel::Path path,
                    const std::string& what, size_t max_keys, size_t max_weights) {
  if (ch.sampler < 0 || static_cast<size_t>(ch.sampler) >= a.samplers.size()) {
    throw BadInput(what + ": sampler " + std::to_string(ch.sampler) + " does not exist");
  }
  const tinygltf::AnimationSampler& sampler = a.samplers[static_cast<size_t>(ch.sampler)];
  Channel c;
  c.node = ch.target_node;
  c.path = path;
  if (sampler.interpolation.empty() || sampler.interpolation == "LINEAR") {
    c.interpolation = 0;
  } else if (sampler.interpolation == "STEP") {
    c.interpolation = 1;
  } else if (sampler.interpolation == "CUBICSPLINE") {
    c.interpolation = 2;
  } else {
    throw BadInput(what + ": unknown interpolation " + sampler.interpolation);
  }
  const Floats input = ReadFloats(model, sampler.input, {TINYGLTF_TYPE_SCALAR}, what + " times", max_keys);
  if (input.values.empty()) throw BadInput(what + ": no keys");
  c.times.assign(input.values.begin(), input.values.end());
  for (size_t i = 1; i < c.times.size(); ++i) {
    if (c.times[i] < c.times[i - 1]) throw BadInput(what + ": key times go backwards");
  }
  const size_t parts = c.interpolation == 2 ? 3 : 1;
  Floats output;
  if (path == Channel::kWeights) {
    c.width = TargetCount(model, c.node);
    if (c.width == 0) throw BadInput(what + ": morph weights for a node without morph targets");
    output = ReadFloats(model, sampler.output, {TINYGLTF_TYPE_SCALAR}, what + " values",
                        std::min(max_keys * parts * c.width, max_weights));
  } else {
    c.width = path == Channel::kRotation ? 4 : 3;
    output = ReadFloats(model, sampler.output,
                        {path == Channel::kRotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3},
                        what + " values", max_keys * parts);
  }
  if (output.values.size() != c.times.size() * parts * c.width) {
    throw BadInput(what + ": " + std::to_string(c.times.size()) + " key times but " +
                   std::to_string(output.values.size()) + " values");
  }
  c.values = std::move(output.values);
  return c;
}

}  // namespace

SceneGraph::SceneGraph(const tinygltf::Model& model) {
  const size_t n = model.nodes.size();
  parent_.assign(n, -1);
  in_scene_.assign(n, false);
  for (size_t i = 0; i < n; ++i) {
    for (int child : model.nodes[i].children) {
      if (child < 0 || static_cast<size_t>(child) >= n || static_cast<size_t>(child) == i) {
        throw BadInput(NodeName(model, static_cast<int>(i)) + ": child " + std::to_string(child) +
                       " does not exist");
      }
      if (parent_[static_cast<size_t>(child)] != -1) {
        throw BadInput(NodeName(model, child) + " has two parents");
      }
      parent_[static_cast<size_t>(child)] = static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    int at = static_cast<int>(i);
    for (size_t steps = 0; at != -1; ++steps) {
      if (steps > n) throw BadInput(NodeName(model, static_cast<int>(i)) + " is its own ancestor");
      at = parent_[static_cast<size_t>(at)];
    }
  }
  std::vector<int> roots;
  int scene = model.defaultScene;
  if (scene < 0 || static_cast<size_t>(scene) >= model.scenes.size()) scene = model.scenes.empty() ? -1 : 0;
  if (scene >= 0) {
    for (int root : model.scenes[static_cast<size_t>(scene)].nodes) {
      if (root < 0 || static_cast<size_t>(root) >= n) {
        throw BadInput("scene " + std::to_string(scene) + ": node " + std::to_string(root) +
                       " does not exist");
      }
      if (parent_[static_cast<size_t>(root)] != -1) {
        throw BadInput("scene " + std::to_string(scene) + ": " + NodeName(model, root) +
                       " is not a root node");
      }
      if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      if (parent_[i] == -1) roots.push_back(static_cast<int>(i));
    }
  }
  std::vector<int> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    const int node = stack.back();
    stack.pop_back();
    order_.push_back(node);
    in_scene_[static_cast<size_t>(node)] = true;
    const auto& children = model.nodes[static_cast<size_t>(node)].children;
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  rest_.resize(n);
  for (int node : order_) rest_[static_cast<size_t>(node)] = RestOf(model, node);
  rest_globals_ = Globals(rest_);
}

std::vector<M4> SceneGraph::Globals(const std::vector<Trs>& locals, const std::vector<bool>* mask) const {
  std::vector<M4> globals(parent_.size());
  for (int node : order_) {
    if (mask != nullptr && !(*mask)[static_cast<size_t>(node)]) continue;
    const Trs& l = locals[static_cast<size_t>(node)];
    const M4 local = Compose(l.translation, l.rotation, l.scale);
    const int p = parent_[static_cast<size_t>(node)];
    globals[static_cast<size_t>(node)] = p < 0 ? local : globals[static_cast<size_t>(p)] * local;
  }
  return globals;
}

bool SceneGraph::Under(int node, int ancestor) const {
  for (int at = node; at >= 0; at = parent_[static_cast<size_t>(at)]) {
    if (at == ancestor) return true;
  }
  return false;
}

std::vector<Animation> ReadAnimations(const tinygltf::Model& model, const SceneGraph& graph,
                                      size_t max_keys, size_t max_weights,
                                      std::vector<std::string>* warnings) {
  std::vector<Animation> out;
  for (size_t ai = 0; ai < model.animations.size(); ++ai) {
    const tinygltf::Animation& a = model.animations[ai];
    Animation anim;
    anim.name = a.name.empty() ? "anim" + std::to_string(ai) : a.name;
    anim.extras = &a.extras;
    for (size_t ci = 0; ci < a.channels.size(); ++ci) {
      const tinygltf::AnimationChannel& ch = a.channels[ci];
      const std::string what = "animation " + anim.name + " channel " + std::to_string(ci);
      Channel::Path path;
      if (ch.target_path == "translation") {
        path = Channel::kTranslation;
      } else if (ch.target_path == "rotation") {
        path = Channel::kRotation;
      } else if (ch.target_path == "scale") {
        path = Channel::kScale;
      } else if (ch.target_path == "weights") {
        path = Channel::kWeights;
      } else {
        warnings->push_back(what + ": the path \"" + ch.target_path + "\" is not imported");
        continue;
      }
      if (ch.target_node < 0 || static_cast<size_t>(ch.target_node) >= graph.node_count()) {
        throw BadInput(what + ": node " + std::to_string(ch.target_node) + " does not exist");
      }
      if (!graph.in_scene(ch.target_node)) {
        warnings->push_back(what + ": its node is not in the scene");
        continue;
      }
      anim.channels.push_back(ReadChannel(model, a, ch, path, what, max_keys, max_weights));
      (path == Channel::kWeights ? anim.moves_weights : anim.moves_nodes) = true;
    }
    if (anim.channels.empty()) {
      warnings->push_back("animation " + anim.name + " moves nothing in the scene; left out");
      continue;
    }
    anim.start = anim.channels.front().times.front();
    anim.end = anim.channels.front().times.back();
    for (const Channel& c : anim.channels) {
      anim.start = std::min(anim.start, c.times.front());
      anim.end = std::max(anim.end, c.times.back());
    }
    out.push_back(std::move(anim));
  }
  return out;
}

std::vector<Trs> Pose(const Animation& animation, const SceneGraph& graph, double t) {
  std::vector<Trs> locals = graph.rest();
  for (const Channel& c : animation.channels) {
    if (c.path == Channel::kWeights) continue;
    const std::vector<double> v = Sample(c, t);
    Trs& trs = locals[static_cast<size_t>(c.node)];
    if (c.path == Channel::kTranslation) trs.translation = {v[0], v[1], v[2]};
    if (c.path == Channel::kRotation) trs.rotation = {v[0], v[1], v[2], v[3]};
    if (c.path == Channel::kScale) trs.scale = {v[0], v[1], v[2]};
  }
  return locals;
}

bool Weights(const Animation& animation, int node, double t, std::vector<double>* weights) {
  for (const Channel& c : animation.channels) {
    if (c.path == Channel::kWeights && c.node == node) {
      *weights = Sample(c, t);
      return true;
    }
  }
  return false;
}

std::vector<double> DefaultWeights(const tinygltf::Model& model, int node) {
  const size_t count = TargetCount(model, node);
  const tinygltf::Node& n = model.nodes[static_cast<size_t>(node)];
  std::vector<double> w = n.weights;
  if (w.empty() && n.mesh >= 0) w = model.meshes[static_cast<size_t>(n.mesh)].weights;
  w.resize(count, 0.0);
  for (double& d : w) {
    if (!std::isfinite(d)) throw BadInput(NodeName(model, node) + ": a morph weight is not finite");
  }
  return w;
}

}  // namespace kelvo::meshio::gltf
