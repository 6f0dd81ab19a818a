// Bones and locators. Bones are the joints of the skins in use, plus every animated node
// that moves a rigid mesh or a locator without a joint in between; they are written in
// tree order, so every parent comes before its children. Locators are the empties that
// hold no mesh and no joint.
#include <algorithm>
#include <cmath>

#include "kelvo-mesh/gltf/import_model.h"

namespace kelvo::meshio::gltf {
namespace {

// Builds the bone and locator lists of the output mesh from the glTF scene graph. BuildSkeleton
// runs the steps in a fixed order over one shared Context: joints are marked, locator candidates
// are found from those marks, bones are chosen from both, and then bind poses are filled in. Later
// steps read what earlier ones left in is_joint, bone_of_node and bones, so they cannot be
// reordered. Locators are placed once the binds are final, and the engine's frame comes in only at
// the end. Input that cannot be used leaves by throwing BadInput.
bool IsLight(const tinygltf::Node& node) {
  return node.extensions.count("KHR_lights_punctual") != 0;
}

// A text the EMD can hold: no zero bytes, at most max bytes.
std::string FieldText(std::string text, size_t max) {
  std::replace(text.begin(), text.end(), '\0', '_');
  if (text.size() > max) text.resize(max);
  return text;
}

// Only skins used by a node that also has a mesh count; the joints of an unused skin stay
// unmarked. The index checks here are what lets BindPoses look up skins and joints without
// checking them again.
void MarkJoints(Context& c) {
  const size_t n = c.graph.node_count();
  c.is_joint.assign(n, false);
  for (int node : c.graph.order()) {
    const tinygltf::Node& nd = c.model.nodes[static_cast<size_t>(node)];
    if (nd.mesh < 0 || nd.skin < 0) continue;
    if (static_cast<size_t>(nd.skin) >= c.model.skins.size()) {
      throw BadInput(c.NodeLabel(node) + ": skin " + std::to_string(nd.skin) + " does not exist");
    }
    for (int joint : c.model.skins[static_cast<size_t>(nd.skin)].joints) {
      if (joint < 0 || static_cast<size_t>(joint) >= n || !c.graph.in_scene(joint)) {
        throw BadInput("skin " + std::to_string(nd.skin) + ": joint " + std::to_string(joint) +
                       " is not a node of the scene");
      }
      c.is_joint[static_cast<size_t>(joint)] = true;
    }
  }
}

// Empties that hold no mesh and no joint beneath them.
std::vector<bool> LocatorCandidates(const Context& c) {
  const size_t n = c.graph.node_count();
  std::vector<bool> holds(n, false);  // a mesh or a joint at or below the node
  const auto& order = c.graph.order();
  // Walking the order backwards meets children before their parents, so a single pass carries a
  // mesh or joint up through all its ancestors.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const int node = *it;
    const tinygltf::Node& nd = c.model.nodes[static_cast<size_t>(node)];
    if (nd.mesh >= 0 || c.is_joint[static_cast<size_t>(node)]) holds[static_cast<size_t>(node)] = true;
    const int p = c.graph.parent(node);
    if (p >= 0 && holds[static_cast<size_t>(node)]) holds[static_cast<size_t>(p)] = true;
  }
  std::vector<bool> candidate(n, false);
  for (int node : order) {
    const tinygltf::Node& nd = c.model.nodes[static_cast<size_t>(node)];
    // Cameras, lights and unnamed empties are turned away as well, so a locator starts from a node
    // name that is not empty.
    candidate[static_cast<size_t>(node)] = !holds[static_cast<size_t>(node)] && nd.camera < 0 &&
                                           !IsLight(nd) && !nd.name.empty();
  }
  return candidate;
}

// One matrix per joint, in the skin's joint order. A skin without the accessor gets identities,
// since M4 starts as one. Surplus matrices are ignored, too few throw.
std::vector<M4> InverseBindMatrices(const Context& c, int skin_index) {
  const tinygltf::Skin& skin = c.model.skins[static_cast<size_t>(skin_index)];
  std::vector<M4> out(skin.joints.size());
  if (skin.inverseBindMatrices < 0) return out;
  const std::string what = "skin " + std::to_string(skin_index) + " inverse bind matrices";
  const Floats m = ReadFloats(c.model, skin.inverseBindMatrices, {TINYGLTF_TYPE_MAT4}, what, 1 << 16);
  if (m.count() < skin.joints.size()) {
    throw BadInput(what + ": " + std::to_string(m.count()) + " matrices for " +
                   std::to_string(skin.joints.size()) + " joints");
  }
  for (size_t j = 0; j < out.size(); ++j) {
    // Both sides are column-major, so the 16 numbers copy straight across.
    for (size_t k = 0; k < 16; ++k) out[j].m[k] = m.at(j)[k];
  }
  return out;
}

// Compares each axis with 1 at a tolerance of 0.001: 1.0005 passes as unscaled, 1.01 does not. A
// mirroring matrix has a negative x scale and counts as scaled, as does a matrix that Decompose
// refuses.
bool Scaled(const M4& m) {
  Rigid parts;
  if (!Decompose(m, &parts)) return true;
  return std::fabs(parts.scale.x - 1) > 1e-3 || std::fabs(parts.scale.y - 1) > 1e-3 ||
         std::fabs(parts.scale.z - 1) > 1e-3;
}

void ChooseBones(Context& c, const std::vector<bool>& locator_candidate) {
  const size_t n = c.graph.node_count();
  std::vector<bool> animated(n, false);
  for (const Animation& a : c.animations) {
    for (const Channel& ch : a.channels) {
      // Morph weights change a mesh's shape and do not move its node, so they do not make it a
      // bone.
      if (ch.path != Channel::kWeights) animated[static_cast<size_t>(ch.node)] = true;
    }
  }
  std::vector<bool> bone = c.is_joint;
  for (int node : c.graph.order()) {
    const tinygltf::Node& nd = c.model.nodes[static_cast<size_t>(node)];
    const bool rigid_mesh = nd.mesh >= 0 && nd.skin < 0;
    if (!rigid_mesh && !locator_candidate[static_cast<size_t>(node)]) continue;
    // Climbs from the mesh or locator towards the root and stops at the first joint. In the chain
    // A (animated), B (joint), C (animated), mesh, C becomes a bone, while A does not on this
    // mesh's account.
    for (int at = node; at >= 0 && !c.is_joint[static_cast<size_t>(at)]; at = c.graph.parent(at)) {
      if (animated[static_cast<size_t>(at)]) bone[static_cast<size_t>(at)] = true;
    }
  }
  c.bone_of_node.assign(n, -1);
  for (int node : c.graph.order()) {
    if (!bone[static_cast<size_t>(node)]) continue;
    Bone b;
    b.node = node;
    const std::string& name = c.model.nodes[static_cast<size_t>(node)].name;
    // An unnamed node is named after its bone index, so the third bone becomes "bone2".
    b.name = FieldText(name.empty() ? "bone" + std::to_string(c.bones.size()) : name, kMaxBoneName);
    // The parent is the nearest ancestor that is a bone; nodes in between that are not bones are
    // skipped. Ancestors come earlier in the order, so their entries in bone_of_node are already
    // filled.
    for (int at = c.graph.parent(node); at >= 0; at = c.graph.parent(at)) {
      if (c.bone_of_node[static_cast<size_t>(at)] >= 0) {
        b.parent = c.bone_of_node[static_cast<size_t>(at)];
        break;
      }
    }
    // Has to come before the push_back: the size at this point is the index the new bone will get.
    c.bone_of_node[static_cast<size_t>(node)] = static_cast<int>(c.bones.size());
    c.bones.push_back(b);
  }
}

void BindPoses(Context& c) {
  std::vector<bool> bound(c.bones.size(), false);
  std::vector<int> skins;
  for (int node : c.graph.order()) {
    const tinygltf::Node& nd = c.model.nodes[static_cast<size_t>(node)];
    if (nd.mesh >= 0 && nd.skin >= 0 && std::find(skins.begin(), skins.end(), nd.skin) == skins.end()) {
      skins.push_back(nd.skin);
    }
  }
  // Sorting makes the result independent of node order: where two skins share a joint, the skin
  // with the lower index supplies the bind matrix.
  std::sort(skins.begin(), skins.end());
  for (int s : skins) {
    const std::vector<M4> ibm = InverseBindMatrices(c, s);
    const auto& joints = c.model.skins[static_cast<size_t>(s)].joints;
    for (size_t j = 0; j < joints.size(); ++j) {
      // Used as an index without a check. This relies on MarkJoints having marked the joints of
      // these same skins and on ChooseBones having made marked nodes into bones.
      const int b = c.bone_of_node[static_cast<size_t>(joints[j])];
      if (bound[static_cast<size_t>(b)]) continue;
      Bone& bone = c.bones[static_cast<size_t>(b)];
      bone.inverse_bind = ibm[j];
      if (!Inverse(ibm[j], &bone.bind)) {
        throw BadInput("skin " + std::to_string(s) + ": the inverse bind matrix of joint " +
                       bone.name + " cannot be inverted");
      }
      bound[static_cast<size_t>(b)] = true;
    }
  }
  for (size_t b = 0; b < c.bones.size(); ++b) {
    Bone& bone = c.bones[b];
    // Bones that no skin bound, such as animated nodes carrying rigid meshes, are bound where they
    // stand in the rest pose.
    if (!bound[b]) {
      bone.bind = c.graph.rest_globals()[static_cast<size_t>(bone.node)];
      if (!Inverse(bone.bind, &bone.inverse_bind)) {
        throw BadInput(c.NodeLabel(bone.node) + " is scaled to nothing at rest");
      }
    }
    if (Scaled(bone.bind)) {
      c.Warn("bone " + bone.name + " is scaled in its bind pose; the saver's bones carry rotation "
             "and position only, so the scale is left out (apply scale in Blender)");
    }
  }
}

// Gives rigid meshes with no bone at or above them one shared bone to hang on. A model without
// bones stays without, and the first such mesh settles the matter. It runs after BindPoses because
// the added bone has no node to take a rest pose from.
void AddStaticBone(Context& c) {
  if (c.bones.empty()) return;
  for (int node : c.graph.order()) {
    const tinygltf::Node& nd = c.model.nodes[static_cast<size_t>(node)];
    if (nd.mesh < 0 || nd.skin >= 0) continue;
    bool bound = false;
    for (int at = node; at >= 0 && !bound; at = c.graph.parent(at)) {
      bound = c.bone_of_node[static_cast<size_t>(at)] >= 0;
    }
    if (!bound) {
      c.static_bone = static_cast<int>(c.bones.size());
      Bone still;
      still.name = "static";
      c.bones.push_back(still);
      return;
    }
  }
}

void BuildLocators(Context& c, const std::vector<bool>& candidate) {
  for (int node : c.graph.order()) {
    if (!candidate[static_cast<size_t>(node)]) continue;
    Locator l;
    l.node = node;
    l.name = FieldText(c.model.nodes[static_cast<size_t>(node)].name, kMaxBoneName);
    const M4& rest = c.graph.rest_globals()[static_cast<size_t>(node)];
    l.matrix = rest;
    // The search starts at the locator's own node, since an animated locator is a bone itself.
    // Without a bone on the way up, the rest matrix set above stands.
    for (int at = node; at >= 0; at = c.graph.parent(at)) {
      const int b = c.bone_of_node[static_cast<size_t>(at)];
      if (b < 0) continue;
      l.bone = b;
      M4 rest_inverse;
      Inverse(c.graph.rest_globals()[static_cast<size_t>(at)], &rest_inverse);
      // Carries the locator's rest offset from its bone over to the bind pose, which for a skin
      // can differ from the rest pose. With a bone resting at x = 5 but bound at x = 2, a locator
      // resting at x = 6 lands at 2 - 5 + 6 = 3.
      l.matrix = c.bones[static_cast<size_t>(b)].bind * rest_inverse * rest;
      break;
    }
    c.locators.push_back(l);
  }
  // The stable sort keeps locators of equal name in graph order.
  std::stable_sort(c.locators.begin(), c.locators.end(),
                   [](const Locator& a, const Locator& b) { return a.name < b.name; });
}

}  // namespace

void BuildSkeleton(Context& c) {
  MarkJoints(c);
  const std::vector<bool> candidate = LocatorCandidates(c);
  ChooseBones(c, candidate);
  BindPoses(c);
  AddStaticBone(c);
  // Checked after AddStaticBone so that the static bone counts towards the limit.
  if (c.bones.size() > kMaxBones) {
    throw BadInput("the model has " + std::to_string(c.bones.size()) + " bones; the saver's "
                   "skinning holds " + std::to_string(kMaxBones) +
                   " (export deform bones only, or split the model)");
  }
  BuildLocators(c, candidate);

  EmdMesh& mesh = c.result->mesh;
  bool scaled = false;
  for (const Bone& b : c.bones) {
    EmdBone out;
    out.name = b.name;
    out.parent = b.parent;
    ToEngineTransform(b.bind, c.options.scale, &out.rotation, &out.position, &scaled);
    mesh.bones.push_back(out);
  }
  for (const Locator& l : c.locators) {
    EmdLocator out;
    out.name = l.name;
    out.bone = l.bone;
    ToEngineTransform(l.matrix, c.options.scale, &out.rotation, &out.position, &scaled);
    mesh.locators.push_back(out);
    c.result->report.locators.push_back(l.name);
  }
  c.result->report.bones = c.bones.size();
}

}  // namespace kelvo::meshio::gltf
