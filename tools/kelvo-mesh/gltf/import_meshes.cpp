// Mesh nodes to EMD objects. Each glTF vertex becomes a saver vertex (one per distinct
// position, morph deltas and influences), a normal of it and a UV of each channel; the
// triangles are rewound for the mirrored frame, double-sided materials get their back
// faces, and an object whose saver vertices would pass 65,535 is split into parts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "kelvo-mesh/gltf/import_model.h"

namespace kelvo::meshio::gltf {
namespace {

// The sum of a vertex's weights may miss 1 by this much either way: 0.985 is accepted and scaled
// up to 1, 0.97 is refused.
constexpr double kWeightTolerance = 0.02;

// One glTF vertex, resolved into the model's space.
struct Resolved {
  // Built from the raw glTF floats, before any transform, and from the final influences. The
  // comparison is bit for bit, with no tolerance, so 0.0 and -0.0 make two saver vertices.
  std::string key;  // what makes two glTF vertices one saver vertex
  V3 position;
  std::vector<V3> deltas;
  std::vector<EmdInfluence> influences;
  bool has_normal = false;
  V3 normal;
  std::vector<V3> normal_deltas;
  std::string normal_key;
  math::Vec2 uv[2];
};

// How a mesh node's vertices reach the model.
struct Instance {
  int node = -1;
  const tinygltf::Mesh* mesh = nullptr;
  bool skinned = false;
  std::vector<int> joint_bones;  // skin joint -> bone
  M4 to_model;                   // local space -> scene space at bind (unskinned)
  M4 normal_matrix;              // inverse transpose of its linear part
  // Set for an unskinned node whose transform turns space inside out. It decides the winding and
  // the sign of computed face normals.
  bool mirrored = false;
  int bone = -1;  // the bone an unskinned mesh rides on
  size_t targets = 0;
  std::vector<double> default_weights;
  size_t uv_channels = 0;
};

void AppendBits(std::string* key, const void* data, size_t size) {
  key->append(static_cast<const char*>(data), size);
}

void AppendFloats(std::string* key, const float* f, size_t n) { AppendBits(key, f, n * sizeof(float)); }

V3 FromFloats(const float* f) { return {f[0], f[1], f[2]}; }

V3 NormalizedOr(V3 v, V3 fallback) {
  const double len = Length(v);
  return len > 1e-20 ? v * (1 / len) : fallback;
}

// One primitive's streams, indexed by glTF vertex. An optional stream that the primitive lacks
// stays empty, and an empty values list is how Resolve recognises it. joints is flat, four entries
// per vertex, while the target lists hold one entry per morph target even when that target lacks
// the attribute.
struct Attributes {
  Floats positions, normals, uv[2];
  std::vector<std::vector<uint32_t>> joints;
  std::vector<Floats> weights;
  std::vector<Floats> target_positions, target_normals;
  std::vector<uint32_t> indices;
};

int Attribute(const tinygltf::Primitive& p, const std::string& name) {
  const auto it = p.attributes.find(name);
  return it == p.attributes.end() ? -1 : it->second;
}

// Reads everything and checks it here, so that later steps can index by vertex without further
// tests: each stream must have as many elements as POSITION, and each index must be below that
// count.
Attributes ReadAttributes(const Context& c, const Instance& inst, const tinygltf::Primitive& p,
                          const std::string& what) {
  const tinygltf::Model& m = c.model;
  const size_t limit = c.options.max_vertices;
  Attributes a;
  const int position = Attribute(p, "POSITION");
  if (position < 0) throw BadInput(what + ": no POSITION");
  a.positions = ReadFloats(m, position, {TINYGLTF_TYPE_VEC3}, what + " POSITION", limit);
  const size_t n = a.positions.count();
  auto same_count = [&](const Floats& f, const std::string& name) {
    if (f.count() != n) {
      throw BadInput(what + ": " + name + " has " + std::to_string(f.count()) + " elements for " +
                     std::to_string(n) + " positions");
    }
  };
  if (const int i = Attribute(p, "NORMAL"); i >= 0) {
    a.normals = ReadFloats(m, i, {TINYGLTF_TYPE_VEC3}, what + " NORMAL", limit);
    same_count(a.normals, "NORMAL");
  }
  for (int set = 0; set < 2; ++set) {
    const std::string name = "TEXCOORD_" + std::to_string(set);
    if (const int i = Attribute(p, name); i >= 0) {
      a.uv[set] = ReadFloats(m, i, {TINYGLTF_TYPE_VEC2}, what + " " + name, limit);
      same_count(a.uv[set], name);
    }
  }
  if (inst.skinned) {
    // Sets are read from 0 upwards until a number has neither attribute. A vertex can therefore
    // have more than four weights here; Influences cuts them down.
    for (int set = 0;; ++set) {
      const int j = Attribute(p, "JOINTS_" + std::to_string(set));
      const int w = Attribute(p, "WEIGHTS_" + std::to_string(set));
      if (j < 0 && w < 0) break;
      if (j < 0 || w < 0) throw BadInput(what + ": JOINTS_" + std::to_string(set) + " and WEIGHTS_" + std::to_string(set) + " do not come in a pair");
      a.joints.push_back(ReadUints(m, j, TINYGLTF_TYPE_VEC4, what + " JOINTS", limit));
      a.weights.push_back(ReadFloats(m, w, {TINYGLTF_TYPE_VEC4}, what + " WEIGHTS", limit));
      if (a.joints.back().size() != n * 4) throw BadInput(what + ": JOINTS_" + std::to_string(set) + " does not match POSITION");
      same_count(a.weights.back(), "WEIGHTS_" + std::to_string(set));
    }
    if (a.joints.empty()) throw BadInput(what + ": the mesh is skinned but has no JOINTS_0 and WEIGHTS_0");
  }
  // All primitives of a mesh node go into the same objects and share one list of default weights,
  // so their target counts must agree with the first primitive's, which MakeInstance recorded.
  if (p.targets.size() != inst.targets) {
    throw BadInput(what + ": its primitives have different numbers of morph targets");
  }
  // Checked before the targets are read, so an excessive count is refused before memory is spent
  // on it.
  if (p.targets.size() * n > c.options.max_morph_values) {
    throw BadInput(what + ": " + std::to_string(p.targets.size()) + " morph targets of " +
                   std::to_string(n) + " vertices are more than " +
                   std::to_string(c.options.max_morph_values) + " values");
  }
  for (size_t t = 0; t < p.targets.size(); ++t) {
    const std::string name = what + " morph target " + std::to_string(t);
    auto get = [&](const char* attr, Floats* out) {
      const auto it = p.targets[t].find(attr);
      if (it == p.targets[t].end()) return;
      *out = ReadFloats(m, it->second, {TINYGLTF_TYPE_VEC3}, name + " " + attr, limit);
      same_count(*out, name + " " + attr);
    };
    get("POSITION", &a.target_positions.emplace_back());
    get("NORMAL", &a.target_normals.emplace_back());
  }
  if (p.indices >= 0) {
    a.indices = ReadUints(m, p.indices, TINYGLTF_TYPE_SCALAR, what + " indices", 8 * limit);
    // BuildObject uses these values directly as subscripts into its resolved vertices, so a bad
    // one has to stop the import here.
    for (uint32_t i : a.indices) {
      if (i >= n) throw BadInput(what + ": index " + std::to_string(i) + " is out of range (" + std::to_string(n) + " vertices)");
    }
  } else {
    a.indices.resize(n);
    for (size_t i = 0; i < n; ++i) a.indices[i] = static_cast<uint32_t>(i);
  }
  return a;
}

// The triangles of a primitive as index triples in glTF's counter-clockwise order.
std::vector<std::array<uint32_t, 3>> Triangles(const std::vector<uint32_t>& ix, int mode) {
  std::vector<std::array<uint32_t, 3>> out;
  if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
    for (size_t i = 2; i < ix.size(); ++i) {
      // Every second triangle of a strip runs the other way round, so its first two corners are
      // swapped. The strip 0 1 2 3 gives (0, 1, 2) and (2, 1, 3).
      if (i % 2 == 0) out.push_back({ix[i - 2], ix[i - 1], ix[i]});
      else out.push_back({ix[i - 1], ix[i - 2], ix[i]});
    }
  } else if (mode == TINYGLTF_MODE_TRIANGLE_FAN) {
    for (size_t i = 2; i < ix.size(); ++i) out.push_back({ix[0], ix[i - 1], ix[i]});
  } else {
    // One or two indices left over at the end are dropped. Writing the test as i + 3 <= size
    // avoids the unsigned wrap that size - 3 would have on a short list.
    for (size_t i = 0; i + 3 <= ix.size(); i += 3) out.push_back({ix[i], ix[i + 1], ix[i + 2]});
  }
  return out;
}

struct WeightStats {
  size_t over_four = 0;
};

// Collects the weights of all sets per bone, checks their sum, keeps the four largest and scales
// those to 1. For five bones at 0.4, 0.3, 0.2, 0.06 and 0.04 the last is dropped, 0.96 is kept,
// and the first becomes about 0.417.
std::vector<EmdInfluence> Influences(const Instance& inst, const Attributes& a, size_t i,
                                     const std::string& what, WeightStats* stats) {
  std::vector<EmdInfluence> list;
  double sum = 0;
  for (size_t set = 0; set < a.joints.size(); ++set) {
    for (size_t k = 0; k < 4; ++k) {
      const float w = a.weights[set].at(i)[k];
      if (w < 0) throw BadInput(what + ": vertex " + std::to_string(i) + " has a negative weight");
      // Tested before the joint number is, so an unused slot may hold any joint without being
      // refused.
      if (w == 0) continue;
      const uint32_t joint = a.joints[set][i * 4 + k];
      if (joint >= inst.joint_bones.size()) {
        throw BadInput(what + ": vertex " + std::to_string(i) + " names joint " + std::to_string(joint) +
                       " of a skin with " + std::to_string(inst.joint_bones.size()));
      }
      sum += w;
      const int32_t bone = inst.joint_bones[joint];
      // Several joints can lead to the same bone. They are merged before the cut to four, or
      // duplicates would take places from other bones.
      auto it = std::find_if(list.begin(), list.end(), [&](const EmdInfluence& e) { return e.bone == bone; });
      if (it != list.end()) it->weight += w;
      else list.push_back({bone, w});
    }
  }
  if (std::fabs(sum - 1) > kWeightTolerance) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", sum);
    throw BadInput(what + ": the weights of vertex " + std::to_string(i) + " sum to " + text + ", not 1");
  }
  // The stable sort keeps equal weights in their file order, so which of them survive the cut does
  // not vary between runs.
  std::stable_sort(list.begin(), list.end(), [](const EmdInfluence& x, const EmdInfluence& y) { return x.weight > y.weight; });
  if (list.size() > 4) {
    ++stats->over_four;
    list.resize(4);
  }
  // The sum check has already refused a vertex without weights, so there is something to divide
  // by.
  float kept = 0;
  for (const EmdInfluence& e : list) kept += e.weight;
  for (EmdInfluence& e : list) e.weight /= kept;
  return list;
}

// Moves one glTF vertex into scene space and builds its two identity keys. Skinned vertices keep
// their coordinates, because glTF places a skinned mesh by its joints and ignores the transform of
// its node; others go through to_model.
Resolved Resolve(const Instance& inst, const Attributes& a, size_t i, const std::string& what,
                 WeightStats* stats) {
  Resolved r;
  const float* p = a.positions.at(i);
  AppendFloats(&r.key, p, 3);
  r.position = inst.skinned ? FromFloats(p) : TransformPoint(inst.to_model, FromFloats(p));
  for (const Floats& t : a.target_positions) {
    // A target without positions adds a zero delta, so that deltas[t] still belongs to target t
    // and to its default weight.
    const V3 d = t.values.empty() ? V3{} : FromFloats(t.at(i));
    if (!t.values.empty()) AppendFloats(&r.key, t.at(i), 3);
    r.deltas.push_back(inst.skinned ? d : TransformDirection(inst.to_model, d));
  }
  if (inst.skinned) {
    r.influences = Influences(inst, a, i, what, stats);
  } else if (inst.bone >= 0) {
    r.influences = {{inst.bone, 1.0f}};
  }
  // The influences go in after merging and scaling, so vertices whose joints differ but end on the
  // same bones with the same weights can still be one.
  for (const EmdInfluence& e : r.influences) {
    AppendBits(&r.key, &e.bone, sizeof e.bone);
    AppendBits(&r.key, &e.weight, sizeof e.weight);
  }
  if (!a.normals.values.empty()) {
    r.has_normal = true;
    const float* n = a.normals.at(i);
    AppendFloats(&r.normal_key, n, 3);
    // The length is left as it comes out. The deltas pass through the same matrix, so normal and
    // deltas keep their proportion, and Place normalizes only after adding them.
    r.normal = inst.skinned ? FromFloats(n) : TransformDirection(inst.normal_matrix, FromFloats(n));
    // Normal deltas only when some target has them; then one per target.
    const bool any = std::any_of(a.target_normals.begin(), a.target_normals.end(),
                                 [](const Floats& t) { return !t.values.empty(); });
    for (const Floats& t : a.target_normals) {
      if (!any) break;
      const V3 d = t.values.empty() ? V3{} : FromFloats(t.at(i));
      if (!t.values.empty()) AppendFloats(&r.normal_key, t.at(i), 3);
      r.normal_deltas.push_back(inst.skinned ? d : TransformDirection(inst.normal_matrix, d));
    }
  }
  for (int set = 0; set < 2; ++set) {
    if (!a.uv[set].values.empty()) r.uv[set] = {a.uv[set].at(i)[0], a.uv[set].at(i)[1]};
  }
  return r;
}

// A corner as the object builder takes it.
struct Corner {
  // Points into BuildObject's vertex list, which lives for one primitive. The builder copies what
  // it needs and keeps no Corner.
  const Resolved* vertex;
  V3 face_normal;  // used when the vertex has no normal
  bool flipped;
};

// Gathers one mesh node's triangles, over all its primitives, into one or more EMD objects. Each
// corner is reduced to a shared vertex plus indices into that vertex's own normals and UVs. Call
// AddTriangle for every triangle, then Finish once, since objects have no name until then.
class ObjectBuilder {
 public:
  ObjectBuilder(Context& c, const Instance& inst, std::string base_name)
      : c_(c), inst_(inst), base_(std::move(base_name)) {}

  void AddTriangle(int32_t material, const std::array<Corner, 3>& corners) {
    // The count is tested before anything is placed, because a triangle must lie wholly in one
    // part. With 65,532 corners in use three new ones still fit; with 65,533 they would make
    // 65,536, so a new part starts.
    if (part_ == nullptr || gpu_ + NewCorners(corners) > kMaxGpuVertices) StartPart();
    // This reference is held while Place runs. That works because Place adds vertices, normals and
    // UVs but never a subset or an object, either of which could move it.
    EmdSubset& subset = Subset(material);
    EmdTriangle t;
    t.uv.resize(inst_.uv_channels);
    for (size_t j = 0; j < 3; ++j) {
      const Placed p = Place(corners[j], true);
      t.vertex[j] = p.vertex;
      t.normal[j] = p.normal;
      for (size_t ch = 0; ch < inst_.uv_channels; ++ch) t.uv[ch][j] = p.uv[ch];
    }
    subset.triangles.push_back(std::move(t));
  }

  // The first part takes the plain name, the second gets "#2", the third "#3", before UniqueName
  // has its say. A node that gave no triangles has no parts and leaves no object.
  void Finish() {
    for (size_t k = 0; k < parts_.size(); ++k) {
      std::string name = k == 0 ? base_ : base_ + "#" + std::to_string(k + 1);
      c_.result->mesh.objects[parts_[k].emd_object].name =
          UniqueName(name, kMaxObjectName, &c_.object_names);
    }
  }

 private:
  struct Placed {
    int32_t vertex;
    int32_t normal;
    int32_t uv[2];
  };
  struct PartState {
    size_t emd_object = 0;
    // Resolved::key to the index in the object's vertices. Keys are per part, so a vertex used on
    // both sides of a split is stored in both parts.
    std::unordered_map<std::string, int32_t> vertex_of;
    std::vector<std::vector<std::string>> normal_keys;            // per vertex
    // The distinct (normal, UV 0, UV 1) triples in use at each vertex. Each triple counts once
    // towards kMaxGpuVertices. The outer list, like normal_keys, must grow in step with the
    // object's vertices.
    std::vector<std::vector<std::array<int32_t, 3>>> gpu_corners;  // per vertex
    std::vector<std::pair<int32_t, size_t>> subsets;               // material -> subset
  };

  // Tells the normals of one vertex apart. Without a normal in the file the face normal is the
  // key, so coplanar triangles share an entry and others get their own, which gives flat shading.
  // The sign keeps a back face from reusing the front's normal.
  static std::string NormalKey(const Corner& corner) {
    std::string key = corner.vertex->has_normal ? corner.vertex->normal_key : std::string();
    if (!corner.vertex->has_normal) {
      const float f[3] = {static_cast<float>(corner.face_normal.x), static_cast<float>(corner.face_normal.y),
                          static_cast<float>(corner.face_normal.z)};
      // The prefix keeps the two kinds apart when primitives with and without normals share a
      // vertex: this key ends up 14 bytes long, the other kind 13, 25, 37 and so on.
      key = "f";
      AppendFloats(&key, f, 3);
    }
    key += corner.flipped ? '-' : '+';
    return key;
  }

  // Looked up by index on each call, since adding an object can move the whole list and leave a
  // stored reference dangling.
  EmdObject& Object() { return c_.result->mesh.objects[part_->emd_object]; }
  ObjectSource& Source() { return c_.objects[source_index_]; }

  // Adds an EMD object and its ObjectSource together, so that the two stay paired, and restarts
  // the corner count. Nothing carries over from the previous part.
  void StartPart() {
    parts_.emplace_back();
    part_ = &parts_.back();
    part_->emd_object = c_.result->mesh.objects.size();
    c_.result->mesh.objects.emplace_back();
    source_index_ = c_.objects.size();
    c_.objects.push_back({inst_.node, part_->emd_object, {}});
    gpu_ = 0;
  }

  // Finds or adds the part's subset for a material. The reference holds only until another subset
  // is added to the object.
  EmdSubset& Subset(int32_t material) {
    for (const auto& [m, index] : part_->subsets) {
      if (m == material) return Object().subsets[index];
    }
    part_->subsets.push_back({material, Object().subsets.size()});
    Object().subsets.push_back({material, {}});
    return Object().subsets.back();
  }

  static int32_t FindUv(const std::vector<EmdUv>& channel, math::Vec2 uv) {
    for (size_t i = 0; i < channel.size(); ++i) {
      // Comparing bits rather than values lets a NaN match itself; with == each use of it would
      // add another entry.
      if (std::memcmp(&channel[i].u, &uv.x, sizeof(float)) == 0 &&
          std::memcmp(&channel[i].v, &uv.y, sizeof(float)) == 0) {
        return static_cast<int32_t>(i);
      }
    }
    return -1;
  }

  // How many saver vertices the triangle would add to the current part (at most 3).
  uint32_t NewCorners(const std::array<Corner, 3>& corners) {
    if (part_ == nullptr) return 0;
    uint32_t added = 0;
    for (const Corner& corner : corners) {
      const auto it = part_->vertex_of.find(corner.vertex->key);
      if (it == part_->vertex_of.end()) {
        ++added;
        continue;
      }
      const Placed p = Place(corner, false);
      // -2 means a UV that would have to be added, whereas -1 is a channel the mesh does not use
      // and costs nothing.
      if (p.normal < 0 || p.uv[0] == -2 || p.uv[1] == -2) {
        ++added;
        continue;
      }
      const auto& gpu = part_->gpu_corners[static_cast<size_t>(it->second)];
      // Normal and UVs may all be present already and still not have been used together; such a
      // new combination is one more corner.
      if (std::find(gpu.begin(), gpu.end(), std::array<int32_t, 3>{p.normal, p.uv[0], p.uv[1]}) == gpu.end()) ++added;
    }
    return added;
  }

  // The corner's vertex, normal and UV indices; with add false, -1 (normal) or -2 (UV)
  // for what is missing.
  Placed Place(const Corner& corner, bool add) {
    const Resolved& r = *corner.vertex;
    Placed p{-1, -1, {-1, -1}};
    auto it = part_->vertex_of.find(r.key);
    if (it == part_->vertex_of.end()) {
      if (!add) return p;
      it = part_->vertex_of.emplace(r.key, static_cast<int32_t>(Object().vertices.size())).first;
      EmdVertex v;
      // The EMD vertex shows the mesh at its default morph weights, while the VertexSource below
      // keeps the unmorphed position and the deltas, so other weights can be applied later.
      v.position = ToEnginePoint(r.position + MorphOffset(r), c_.options.scale);
      v.influences = r.influences;
      v.uv_channels.resize(inst_.uv_channels);
      Object().vertices.push_back(std::move(v));
      part_->normal_keys.emplace_back();
      part_->gpu_corners.emplace_back();
      VertexSource s;
      s.position = r.position;
      s.deltas = r.deltas;
      s.influences = r.influences;
      Source().vertices.push_back(std::move(s));
    }
    p.vertex = it->second;
    const auto vi = static_cast<size_t>(p.vertex);
    // Taken only now, because the push_back above may have moved the vertices.
    EmdVertex& v = Object().vertices[vi];
    const std::string nkey = NormalKey(corner);
    auto& keys = part_->normal_keys[vi];
    const auto found = std::find(keys.begin(), keys.end(), nkey);
    if (found != keys.end()) {
      p.normal = static_cast<int32_t>(found - keys.begin());
    } else if (add) {
      VertexSource::Normal n;
      n.normal = r.has_normal ? r.normal : corner.face_normal;
      // A face normal has no deltas, so it stays as computed from the unmorphed triangle.
      if (r.has_normal) n.deltas = r.normal_deltas;
      n.flipped = corner.flipped;
      // The flip comes last, after morphing and normalizing. The source keeps the unflipped normal
      // and the flag, so anyone morphing it again must apply the flip again too.
      const V3 shown = NormalizedOr(n.normal + NormalOffset(n), {0, 1, 0}) * (n.flipped ? -1.0 : 1.0);
      v.normals.push_back({ToEngineDirection(shown), {}});
      Source().vertices[vi].normals.push_back(std::move(n));
      keys.push_back(nkey);
      p.normal = static_cast<int32_t>(keys.size() - 1);
    }
    for (size_t ch = 0; ch < inst_.uv_channels; ++ch) {
      p.uv[ch] = FindUv(v.uv_channels[ch], r.uv[ch]);
      if (p.uv[ch] < 0 && add) {
        v.uv_channels[ch].push_back({r.uv[ch].x, r.uv[ch].y});
        p.uv[ch] = static_cast<int32_t>(v.uv_channels[ch].size() - 1);
      } else if (p.uv[ch] < 0) {
        p.uv[ch] = -2;
      }
    }
    if (add) {
      auto& gpu = part_->gpu_corners[vi];
      // A cube corner with three face normals and one UV is one vertex but three triples, and so
      // adds 3 to gpu_.
      const std::array<int32_t, 3> triple{p.normal, p.uv[0], p.uv[1]};
      if (std::find(gpu.begin(), gpu.end(), triple) == gpu.end()) {
        gpu.push_back(triple);
        ++gpu_;
      }
    }
    return p;
  }

  // The default weights need an entry for every delta; no bounds are checked here.
  V3 MorphOffset(const Resolved& r) const {
    V3 d;
    for (size_t t = 0; t < r.deltas.size(); ++t) d = d + r.deltas[t] * inst_.default_weights[t];
    return d;
  }
  V3 NormalOffset(const VertexSource::Normal& n) const {
    V3 d;
    for (size_t t = 0; t < n.deltas.size(); ++t) d = d + n.deltas[t] * inst_.default_weights[t];
    return d;
  }

  Context& c_;
  const Instance& inst_;
  std::string base_;
  std::deque<PartState> parts_;  // part_ points at the last
  PartState* part_ = nullptr;
  size_t source_index_ = 0;
  // Distinct corners in the current part, not its vertices; this is the number held to
  // kMaxGpuVertices.
  uint32_t gpu_ = 0;
};

// Works out how a node's mesh reaches the scene. It reads bones, bone_of_node and static_bone, so
// the skeleton has to be built first.
Instance MakeInstance(Context& c, int node) {
  const tinygltf::Node& nd = c.model.nodes[static_cast<size_t>(node)];
  Instance inst;
  inst.node = node;
  inst.mesh = &c.model.meshes[static_cast<size_t>(nd.mesh)];
  inst.skinned = nd.skin >= 0;
  if (inst.skinned) {
    for (int joint : c.model.skins[static_cast<size_t>(nd.skin)].joints) {
      inst.joint_bones.push_back(c.bone_of_node[static_cast<size_t>(joint)]);
    }
  } else {
    const M4& rest = c.graph.rest_globals()[static_cast<size_t>(node)];
    inst.to_model = rest;
    // Starts at the node itself and climbs to the nearest one that is a bone; the mesh then
    // follows that bone rigidly.
    for (int at = node; at >= 0; at = c.graph.parent(at)) {
      const int b = c.bone_of_node[static_cast<size_t>(at)];
      if (b < 0) continue;
      M4 rest_inverse;
      Inverse(c.graph.rest_globals()[static_cast<size_t>(at)], &rest_inverse);
      // Takes the node's rest placement relative to the bone and reapplies it at the bone's bind
      // pose. With translations along x only, a bone resting at 2 and bound at 10 carries a mesh
      // resting at 5 to 13.
      inst.to_model = c.bones[static_cast<size_t>(b)].bind * rest_inverse * rest;
      inst.bone = b;
      break;
    }
    if (inst.bone < 0) inst.bone = c.static_bone;
    M4 inverse;
    // The normal matrix needs the inverse, so a node flattened on some axis cannot be imported.
    if (!Inverse(inst.to_model, &inverse)) throw BadInput(c.NodeLabel(node) + " is scaled to nothing");
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 3; ++col) inst.normal_matrix(r, col) = inverse(col, r);
    }
    const M4& m = inst.to_model;
    // The determinant is negative when an odd number of axes is mirrored: a scale of (-1, 1, 1)
    // gives -1, but (-1, -1, 1) gives 1 and keeps the winding.
    const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                       m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                       m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    inst.mirrored = det < 0;
  }
  const auto& prims = inst.mesh->primitives;
  inst.targets = prims.empty() ? 0 : prims.front().targets.size();
  inst.default_weights = DefaultWeights(c.model, node);
  for (const tinygltf::Primitive& p : prims) {
    // The widest primitive decides, since all of them share the objects. One with TEXCOORD_1 alone
    // still makes two channels, and primitives lacking a set keep the default UV there.
    if (Attribute(p, "TEXCOORD_1") >= 0) inst.uv_channels = 2;
    else if (Attribute(p, "TEXCOORD_0") >= 0) inst.uv_channels = std::max<size_t>(inst.uv_channels, 1);
  }
  return inst;
}

void BuildObject(Context& c, int node, WeightStats* stats) {
  const Instance inst = MakeInstance(c, node);
  const tinygltf::Node& nd = c.model.nodes[static_cast<size_t>(node)];
  const std::string base = !nd.name.empty() ? nd.name : !inst.mesh->name.empty() ? inst.mesh->name : "object";
  ObjectBuilder builder(c, inst, base);
  for (size_t pi = 0; pi < inst.mesh->primitives.size(); ++pi) {
    const tinygltf::Primitive& p = inst.mesh->primitives[pi];
    const std::string what = c.NodeLabel(node) + " primitive " + std::to_string(pi);
    // A negative mode means the file gave none, for which glTF prescribes triangles.
    const int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
    if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
        mode != TINYGLTF_MODE_TRIANGLE_FAN) {
      c.Warn(what + ": points and lines are not imported");
      continue;
    }
    const Attributes a = ReadAttributes(c, inst, p, what);
    // Filled completely before any triangle is built, because the corners hold pointers into it.
    std::vector<Resolved> vertices;
    vertices.reserve(a.positions.count());
    for (size_t i = 0; i < a.positions.count(); ++i) vertices.push_back(Resolve(inst, a, i, what, stats));
    const int32_t material = c.emd_material.at(p.material);
    const bool two_sided = c.double_sided[static_cast<size_t>(material)];
    for (const auto& tri : Triangles(a.indices, mode)) {
      // Strips often repeat an index to join pieces; such triangles have no area. Only equal
      // indices are caught, not equal positions.
      if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
      const Resolved* v[3] = {&vertices[tri[0]], &vertices[tri[1]], &vertices[tri[2]]};
      V3 face = Cross(v[1]->position - v[0]->position, v[2]->position - v[0]->position);
      // Mirroring reverses the cross product. Under a scale of (-1, 1, 1) the triangle (0,0,0),
      // (1,0,0), (0,1,0), which faces +z, yields -z, and the factor restores +z. A triangle
      // without area falls back to +y.
      face = NormalizedOr(face * (inst.mirrored ? -1.0 : 1.0), {0, 1, 0});
      // glTF's front faces turn counter-clockwise; mirroring z keeps them so on screen, and
      // the saver's front faces turn clockwise: swap two corners (unless the node mirrors).
      const std::array<Corner, 3> ccw{{{v[0], face, false}, {v[1], face, false}, {v[2], face, false}}};
      const std::array<Corner, 3> cw{{ccw[0], ccw[2], ccw[1]}};
      builder.AddTriangle(material, inst.mirrored ? ccw : cw);
      if (two_sided) {
        // The back uses the winding the front did not. It shares the front's vertices and UVs, but
        // its flipped normals are entries of their own and count as further corners.
        std::array<Corner, 3> back = inst.mirrored ? cw : ccw;
        for (Corner& corner : back) corner.flipped = true;
        builder.AddTriangle(material, back);
      }
    }
  }
  builder.Finish();
}

}  // namespace

// Goes over the nodes twice: first to total the vertices, so that too large a model is refused
// before any object is built, then to build. A mesh used by two nodes counts twice, as each node
// gets its own objects.
void BuildObjects(Context& c) {
  size_t total = 0;
  for (int node : c.graph.order()) {
    const int mesh = c.model.nodes[static_cast<size_t>(node)].mesh;
    if (mesh < 0) continue;
    for (const tinygltf::Primitive& p : c.model.meshes[static_cast<size_t>(mesh)].primitives) {
      const int position = Attribute(p, "POSITION");
      if (position >= 0) total += AccessorCount(c.model, position, c.NodeLabel(node) + " POSITION");
    }
    if (total > c.options.max_vertices) {
      throw BadInput("the model has more than " + std::to_string(c.options.max_vertices) + " vertices");
    }
  }
  // Shared by all nodes, so the model gets one warning with the total instead of one per mesh.
  WeightStats stats;
  for (int node : c.graph.order()) {
    if (c.model.nodes[static_cast<size_t>(node)].mesh >= 0) BuildObject(c, node, &stats);
  }
  if (stats.over_four > 0) {
    c.Warn(std::to_string(stats.over_four) + " vertices had more than 4 bone influences; the 4 "
           "largest are kept");
  }
}

}  // namespace kelvo::meshio::gltf
