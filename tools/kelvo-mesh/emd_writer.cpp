// The EMD layout written field by field, little-endian, with no padding between blocks.
#include "kelvo-mesh/emd_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace kelvo::meshio {
namespace {

// These are thresholds, not a list of accepted versions. A number in between takes the layout of
// the step below it: 0x0304 writes bone transforms and short influences, but still two texture
// names and no locators.
constexpr uint16_t kWithTransforms = 0x0303;   // bone transforms, short influences
constexpr uint16_t kWithTextureList = 0x0305;  // texture count instead of two names
constexpr uint16_t kWithLocators = 0x0306;

// Appends to a vector it does not own, which must outlive it. Values are split by shifts, so the
// byte order does not depend on the host.
class Out {
 public:
  explicit Out(std::vector<uint8_t>* bytes) : bytes_(bytes) {}

  void U16(uint16_t v) {
    bytes_->push_back(static_cast<uint8_t>(v));
    bytes_->push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_->push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // Counts are 32 bits wide in the file; a larger size would lose its upper bits.
  void Count(size_t n) { U32(static_cast<uint32_t>(n)); }
  void F32(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  void Vec3(const math::Vec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Quat(const math::Quaternion& q) {
    F32(q.x);
    F32(q.y);
    F32(q.z);
    F32(q.w);
  }
  void String(const std::string& s) {
    bytes_->insert(bytes_->end(), s.begin(), s.end());
    bytes_->push_back(0);
  }
  void Zeros(size_t n) { bytes_->insert(bytes_->end(), n, 0); }

 private:
  std::vector<uint8_t>* bytes_;
};

// The two layouts differ in order as well as in length: the older one puts ten floats ahead of the
// tiling and has no texture count, so a reader must know the version before it reads a material.
void WriteMaterial(Out& out, uint16_t version, const EmdMaterial& m) {
  if (version < kWithTextureList) {
    for (float f : m.legacy) out.F32(f);
    out.I32(m.tile_u);
    out.I32(m.tile_v);
    for (size_t i = 0; i < 2; ++i) out.String(i < m.textures.size() ? m.textures[i] : "");
    return;
  }
  out.I32(m.tile_u);
  out.I32(m.tile_v);
  out.Count(m.textures.size());
  for (const std::string& t : m.textures) out.String(t);
}

void WriteBone(Out& out, uint16_t version, const EmdBone& b) {
  out.String(b.name);
  out.I32(b.parent);
  if (version < kWithTransforms) return;
  out.Quat(b.rotation);
  out.Vec3(b.position);
}

void WriteInfluences(Out& out, uint16_t version, const std::vector<EmdInfluence>& list) {
  for (const EmdInfluence& i : list) {
    out.I32(i.bone);
    out.F32(i.weight);
    // Older entries are 20 bytes instead of 8; the zeros fill the rest so that the next entry
    // starts where a reader of that version expects it.
    if (version < kWithTransforms) out.Zeros(12);
  }
}

void WriteVertex(Out& out, uint16_t version, const EmdVertex& v) {
  out.Vec3(v.position);
  out.Count(v.influences.size());
  WriteInfluences(out, version, v.influences);
  out.Count(v.normals.size());
  for (const EmdNormal& n : v.normals) {
    out.Vec3(n.normal);
    std::vector<EmdInfluence> own = n.influences.empty() ? v.influences : n.influences;
    // No count is written for a normal's influences, so a reader can only reuse the vertex's.
    // Without the resize, a list of another length would shift everything after it. With two
    // vertex influences and one here, an entry of bone 0 and weight 0 is added.
    own.resize(v.influences.size());
    WriteInfluences(out, version, own);
  }
  out.Count(v.uv_channels.size());
  for (const std::vector<EmdUv>& channel : v.uv_channels) {
    out.Count(channel.size());
    for (const EmdUv& uv : channel) {
      out.F32(uv.u);
      out.F32(uv.v);
    }
  }
}

void WriteTriple(Out& out, const EmdTriple& t) {
  for (int32_t i : t) out.I32(i);
}

// Indices are grouped by kind, not by triangle: all vertex triples, then all normal triples, then
// one full block per UV set. Two triangles with one UV set give three blocks of six indices.
void WriteSubset(Out& out, const EmdSubset& s) {
  out.I32(s.material);
  out.Count(s.triangles.size());
  for (const EmdTriangle& t : s.triangles) WriteTriple(out, t.vertex);
  for (const EmdTriangle& t : s.triangles) WriteTriple(out, t.normal);
  // The set count stands before the UV blocks, so the longest list must be found before any of
  // them is written.
  size_t sets = 0;
  for (const EmdTriangle& t : s.triangles) sets = std::max(sets, t.uv.size());
  out.Count(sets);
  for (size_t set = 0; set < sets; ++set) {
    for (const EmdTriangle& t : s.triangles) {
      WriteTriple(out, set < t.uv.size() ? t.uv[set] : EmdTriple{});
    }
  }
}

void WriteObject(Out& out, uint16_t version, const EmdObject& o) {
  out.String(o.name);
  out.Count(o.vertices.size());
  for (const EmdVertex& v : o.vertices) WriteVertex(out, version, v);
  out.Count(o.subsets.size());
  for (const EmdSubset& s : o.subsets) WriteSubset(out, s);
}

}  // namespace

std::vector<uint8_t> WriteEmd(const EmdMesh& mesh) {
  std::vector<uint8_t> bytes = {'e', 'm', 'd', 0};
  Out out(&bytes);
  out.U16(mesh.version);
  // The material count has only 16 bits, unlike the other counts, so a mesh must stay at or below
  // 65535 materials.
  out.U16(static_cast<uint16_t>(mesh.materials.size()));
  out.U16(0);
  for (const EmdMaterial& m : mesh.materials) WriteMaterial(out, mesh.version, m);
  out.Count(mesh.bones.size());
  for (const EmdBone& b : mesh.bones) WriteBone(out, mesh.version, b);
  // Older layouts leave out the locator count too, not just the entries; a zero count there would
  // be read as the object count.
  if (mesh.version >= kWithLocators) {
    out.Count(mesh.locators.size());
    for (const EmdLocator& l : mesh.locators) {
      out.String(l.name);
      out.I32(l.bone);
      out.Quat(l.rotation);
      out.Vec3(l.position);
    }
  }
  out.Count(mesh.objects.size());
  for (const EmdObject& o : mesh.objects) WriteObject(out, mesh.version, o);
  return bytes;
}

// ---- indexed meshes -----------------------------------------------------------------------

namespace {

using Key3 = std::tuple<uint32_t, uint32_t, uint32_t>;

// Comparing bits makes equality exact: 0.0 and -0.0 are different keys, while a NaN matches
// itself. That also gives the map a consistent order, which float comparison with NaN would not.
uint32_t Bits(float f) {
  uint32_t b = 0;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

Key3 KeyOf(const math::Vec3& v) {
  return {Bits(v.x), Bits(v.y), Bits(v.z)};
}

// The index returned counts within this vertex's own normals, not the object's. A new normal gets
// no influences, so WriteVertex repeats the vertex's for it.
int32_t FindOrAddNormal(EmdVertex& v, const math::Vec3& n) {
  for (size_t i = 0; i < v.normals.size(); ++i) {
    if (KeyOf(v.normals[i].normal) == KeyOf(n)) return static_cast<int32_t>(i);
  }
  v.normals.push_back({n, {}});
  return static_cast<int32_t>(v.normals.size() - 1);
}

int32_t FindOrAddUv(EmdVertex& v, const math::Vec2& uv) {
  // The channel is made on first use, so a mesh without uvs writes a channel count of zero.
  if (v.uv_channels.empty()) v.uv_channels.emplace_back();
  std::vector<EmdUv>& channel = v.uv_channels[0];
  for (size_t i = 0; i < channel.size(); ++i) {
    if (Bits(channel[i].u) == Bits(uv.x) && Bits(channel[i].v) == Bits(uv.y)) {
      return static_cast<int32_t>(i);
    }
  }
  channel.push_back({uv.x, uv.y});
  return static_cast<int32_t>(channel.size() - 1);
}

// The caller makes sure that three indices exist from first on. All three corners are checked
// before MeshToEmd adds anything, so a rejected triangle leaves no stray vertex behind.
bool TriangleInRange(const IndexedMesh& mesh, size_t first) {
  for (size_t j = 0; j < 3; ++j) {
    const uint32_t i = mesh.indices[first + j];
    if (i >= mesh.positions.size() || i >= mesh.normals.size()) return false;
    if (!mesh.uvs.empty() && i >= mesh.uvs.size()) return false;
  }
  return true;
}

}  // namespace

EmdMesh MeshToEmd(const IndexedMesh& mesh, const std::string& object_name,
                  const std::string& texture, uint16_t version) {
  EmdMesh out;
  out.version = version;
  // This reference and those to the object and subset stay valid because each of their vectors
  // gets exactly one element.
  EmdMaterial& material = out.materials.emplace_back();
  if (!texture.empty()) material.textures.push_back(texture);
  EmdObject& object = out.objects.emplace_back();
  object.name = object_name;
  EmdSubset& subset = object.subsets.emplace_back();
  subset.material = 0;

  std::map<Key3, int32_t> vertex_of;
  // One or two indices left over at the end are ignored: eight indices make two triangles.
  for (size_t first = 0; first + 3 <= mesh.indices.size(); first += 3) {
    if (!TriangleInRange(mesh, first)) continue;
    EmdTriangle& t = subset.triangles.emplace_back();
    if (!mesh.uvs.empty()) t.uv.resize(1);
    for (size_t j = 0; j < 3; ++j) {
      const uint32_t i = mesh.indices[first + j];
      // The current vertex count is offered as the index and kept only if the position is new. For
      // a quad with distinct corners and indices 0 1 2 0 2 3, the second triangle finds 0 and 2
      // again and adds only vertex 3.
      const auto [it, added] = vertex_of.try_emplace(KeyOf(mesh.positions[i]),
                                                     static_cast<int32_t>(object.vertices.size()));
      if (added) object.vertices.push_back({mesh.positions[i], {}, {}, {}});
      // Taken after the push_back, which may move the vertices and would leave an earlier
      // reference dangling.
      EmdVertex& v = object.vertices[static_cast<size_t>(it->second)];
      t.vertex[j] = it->second;
      t.normal[j] = FindOrAddNormal(v, mesh.normals[i]);
      if (!mesh.uvs.empty()) t.uv[0][j] = FindOrAddUv(v, mesh.uvs[i]);
    }
  }
  return out;
}

}  // namespace kelvo::meshio
