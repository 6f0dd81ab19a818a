// TEMDModel::Load: the EMD layout parsed from memory. Every count is checked against the
// bytes left before anything is allocated, so a cut or lying file fails with one log line
// instead of reading past the data; indices that point outside their lists become -1.
#include "model/emd_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>

#include "media/log.h"

namespace kelvo::model {
namespace {

constexpr uint8_t kMagic[4] = {'e', 'm', 'd', 0};
constexpr size_t kHeaderSize = 10;
// The tests compare against this minus 1, so an object holds at most 65535 GPU vertices, numbered
// 0 to 65534.
constexpr uint32_t kMaxIndexedVertices = 65536;  // 16-bit indices
constexpr const char* kSharedTextureDir = "Data\\Textures\\";

// Smallest size on file of each record, for checking a count before allocating.
constexpr size_t kMinTriple = 12;
constexpr size_t kMinUv = 8;
constexpr size_t kMinString = 1;
// An empty name (just its terminator), the vertex count and the subset count: 9 bytes.
constexpr size_t kMinObject = kMinString + 4 + 4;
// The position, then the counts of influences, normals and UV channels, all three possibly zero:
// 24 bytes.
constexpr size_t kMinVertex = 12 + 4 + 4 + 4;
constexpr size_t kMinSubset = 4 + 4 + 4;

// A forward cursor over borrowed bytes; the data must outlive it. pos_ never passes size_, which
// keeps left() from wrapping. Each primitive read checks the remaining length first and leaves the
// position alone when it fails.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t left() const { return size_ - pos_; }

  bool Skip(size_t n) {
    // Compared with what is left rather than as pos_ + n, which could overflow for a huge n.
    if (n > left()) return false;
    pos_ += n;
    return true;
  }
  bool U16(uint16_t* out) {
    if (left() < 2) return false;
    *out = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t* out) {
    if (left() < 4) return false;
    uint32_t v = 0;
    // Starts at the highest byte, so the value is little-endian whatever the host: bytes 01 02 00
    // 00 give 0x0201, or 513.
    for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<size_t>(i)];
    *out = v;
    pos_ += 4;
    return true;
  }
  bool I32(int32_t* out) {
    uint32_t v = 0;
    if (!U32(&v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  bool F32(float* out) {
    uint32_t v = 0;
    if (!U32(&v)) return false;
    std::memcpy(out, &v, sizeof v);
    return true;
  }
  // The && chain reads the components in file order and stops at the first one missing.
  bool Vec3(math::Vec3* v) { return F32(&v->x) && F32(&v->y) && F32(&v->z); }
  bool Quat(math::Quaternion* q) { return F32(&q->x) && F32(&q->y) && F32(&q->z) && F32(&q->w); }

  // A zero-ended string cut to capacity - 1 characters; false without its terminator.
  bool String(char* out, size_t capacity) {
    const uint8_t* begin = data_ + pos_;
    const void* end = std::memchr(begin, 0, left());
    if (end == nullptr) return false;
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - begin);
    const size_t kept = std::min(length, capacity - 1);
    std::memcpy(out, begin, kept);
    out[kept] = '\0';
    // Moves past the whole name, not just the part kept: a 200-character name in a 128-byte field
    // stores 127 characters but advances 201, so the next field is read from the right place.
    pos_ += length + 1;
    return true;
  }

  // A count of records of at least record_size bytes each that the data can still hold.
  bool Count(int32_t* out, size_t record_size) {
    // A negative count is refused before the cast below could turn it into a huge one. The product
    // is taken in 64 bits, so it cannot wrap: a count of 1000000 with 24-byte records fails when
    // only 100 bytes are left.
    if (!I32(out) || *out < 0) return false;
    return static_cast<uint64_t>(*out) * record_size <= left();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The parse of one file; why names the first thing that was wrong.
struct Parse {
  Reader in;
  uint16_t version = 0;
  const char* why = nullptr;

  // Always false, so a reader can fail and return in one statement. Only the first reason is kept;
  // a later call cannot replace it.
  bool Fail(const char* reason) {
    if (why == nullptr) why = reason;
    return false;
  }
  bool short_influences() const { return version >= kEmdVersion0303; }
  // A bone index and a weight take 8 bytes. Versions before 0x0303 store 12 more per influence,
  // which ReadInfluences skips.
  size_t influence_size() const { return short_influences() ? 8 : 20; }
};

bool KnownVersion(uint16_t v) {
  // An exact list, not a range: 0x0304, for one, is refused.
  return v == kEmdVersion0300 || v == kEmdVersion0303 || v == kEmdVersion0305 ||
         v == kEmdVersion0306;
}

// Turns every bad index, negative or too large, into the single value -1, so later code needs only
// a sign test. With a size of 0 the result is always -1.
int32_t InRange(int32_t index, size_t size) {
  return index >= 0 && static_cast<size_t>(index) < size ? index : -1;
}

// Keeps the last separator so a file name can be appended directly: "Data\Models\a.emd" gives
// "Data\Models\". A path without a separator, or with its only one at the very start, gives "".
std::string DirectoryOf(const char* path) {
  const std::string p = path != nullptr ? path : "";
  const size_t last = p.find_last_of("\\/");
  if (last == std::string::npos || last == 0) return "";
  return p.substr(0, last + 1);
}

void CopyCut(char* out, size_t capacity, const std::string& text) {
  const size_t kept = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), kept);
  out[kept] = '\0';
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  if (path == nullptr) return false;
  // Scenes name files with "\\" separators.
  std::string disk = path;
  std::replace(disk.begin(), disk.end(), '\\', '/');
  std::ifstream file(disk, std::ios::binary);
  if (!file) return false;
  out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // Reaching the end of the file is not an error here. An empty file also passes, and is refused
  // later by the header size test.
  return !file.bad();
}

// Rotation of q with the position in the translation row.
math::Matrix Placement(const math::Quaternion& q, const math::Vec3& p) {
  math::Matrix m = math::MatrixRotationQuaternion(q);
  m(3, 0) = p.x;
  m(3, 1) = p.y;
  m(3, 2) = p.z;
  return m;
}

math::Matrix Inverse(const math::Matrix& m) {
  math::Matrix out;
  // A matrix that cannot be inverted yields the identity, so callers need no failure path.
  return math::MatrixInverse(m, &out) ? out : math::MatrixIdentity();
}

// ---- header, materials, bones, locators --------------------------------------------------

bool ReadMaterial(Parse& p, const std::string& directory, TEMDMaterial* m) {
  // Before 0x0305 a material is 40 skipped bytes, two tile values and exactly two texture names,
  // with no count on file. From 0x0305 on the count is stored and must be checked before the loop,
  // because slots is a fixed array.
  if (p.version < kEmdVersion0305) {
    if (!p.in.Skip(40) || !p.in.I32(&m->tile_u) || !p.in.I32(&m->tile_v)) {
      return p.Fail("material cut short");
    }
    m->texture_count = 2;
  } else {
    if (!p.in.I32(&m->tile_u) || !p.in.I32(&m->tile_v) || !p.in.I32(&m->texture_count)) {
      return p.Fail("material cut short");
    }
    // Eight stages are all a material can bind; more is a damaged file, not a cut.
    if (m->texture_count < 0 || m->texture_count > kMaxMaterialTextures) {
      return p.Fail("material texture count outside 0..8");
    }
  }
  for (int32_t i = 0; i < m->texture_count; ++i) {
    TEMDTextureSlot& slot = m->slots[static_cast<size_t>(i)];
    if (!p.in.String(slot.file_name, sizeof slot.file_name)) {
      return p.Fail("texture name without end");
    }
    // This is the model's own folder for now; ResolveTextures replaces it when the texture is not
    // found there.
    CopyCut(slot.directory, sizeof slot.directory, directory);
  }
  return true;
}

bool ReadMaterials(Parse& p, uint16_t count, const std::string& directory,
                   std::vector<TEMDMaterial>* out) {
  // The older layout needs 40 skipped bytes, 8 for the tiles and two empty names, 50 in all. The
  // newer one needs three 32-bit values and may have no textures.
  const size_t min_size = p.version < kEmdVersion0305 ? 40 + 8 + 2 : 12;
  if (static_cast<uint64_t>(count) * min_size > p.in.left()) return p.Fail("too many materials");
  out->resize(count);
  for (TEMDMaterial& m : *out) {
    if (!ReadMaterial(p, directory, &m)) return false;
  }
  return true;
}

bool ReadBones(Parse& p, std::vector<TEMDBone>* out) {
  // Version 0x0300 stores only a name and a parent, at least 5 bytes per bone; later ones add a
  // quaternion and a position, making it 33. Without a stored transform both matrices are the
  // identity.
  const bool transforms = p.version >= kEmdVersion0303;
  int32_t count = 0;
  if (!p.in.Count(&count, kMinString + 4 + (transforms ? 28 : 0))) return p.Fail("bad bone count");
  out->resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TEMDBone& b = (*out)[static_cast<size_t>(i)];
    math::Quaternion q;
    math::Vec3 pos;
    if (!p.in.String(b.name, sizeof b.name) || !p.in.I32(&b.index)) return p.Fail("bone cut short");
    if (transforms && (!p.in.Quat(&q) || !p.in.Vec3(&pos))) return p.Fail("bone cut short");
    // Only earlier bones can be parents, so walking up always ends.
    b.index = b.index >= 0 && b.index < i ? b.index : -1;
    b.a = transforms ? Placement(q, pos) : math::MatrixIdentity();
    b.b = transforms ? Inverse(b.a) : math::MatrixIdentity();
  }
  return true;
}

bool ReadLocators(Parse& p, const std::vector<TEMDBone>& bones, std::vector<TEMDLocator>* out) {
  int32_t count = 0;
  if (!p.in.Count(&count, kMinString + 4 + 28)) return p.Fail("bad locator count");
  out->resize(static_cast<size_t>(count));
  for (TEMDLocator& l : *out) {
    math::Quaternion q;
    math::Vec3 pos;
    if (!p.in.String(l.name, sizeof l.name) || !p.in.I32(&l.index) || !p.in.Quat(&q) ||
        !p.in.Vec3(&pos)) {
      return p.Fail("locator cut short");
    }
    // Has to come before the matrix below, which uses the index to look into bones. The bones must
    // therefore already be read, with their inverses filled in.
    l.index = InRange(l.index, bones.size());
    l.a = Placement(q, pos);
    l.b = l.index < 0 ? math::MatrixIdentity() : l.a * bones[static_cast<size_t>(l.index)].b;
  }
  return true;
}

// ---- objects --------------------------------------------------------------------------------

bool ReadInfluences(Parse& p, int32_t count, size_t bone_count, std::vector<TEMDInfluence>* out) {
  // The caller has checked count against the bytes left, so this allocation is bounded by the
  // file's size.
  out->resize(static_cast<size_t>(count));
  for (TEMDInfluence& i : *out) {
    if (!p.in.I32(&i.bone) || !p.in.F32(&i.weight)) return p.Fail("influence cut short");
    if (!p.short_influences() && !p.in.Skip(12)) return p.Fail("influence cut short");
    // A bone that is not there still indexes the palette safely.
    i.bone = std::max(InRange(i.bone, bone_count), 0);
  }
  return true;
}

bool ReadUvChannels(Parse& p, TEMDVertex* v) {
  int32_t channels = 0;
  // Each channel takes at least the 4 bytes of its own count, even when it holds no coordinates.
  if (!p.in.Count(&channels, 4)) return p.Fail("bad UV channel count");
  v->uv_channels.resize(static_cast<size_t>(channels));
  for (std::vector<TEMDUv>& channel : v->uv_channels) {
    int32_t count = 0;
    if (!p.in.Count(&count, kMinUv)) return p.Fail("bad UV count");
    channel.resize(static_cast<size_t>(count));
    for (TEMDUv& uv : channel) {
      if (!p.in.F32(&uv.u) || !p.in.F32(&uv.v)) return p.Fail("UV cut short");
    }
  }
  return true;
}

bool ReadVertex(Parse& p, size_t bone_count, TEMDVertex* v) {
  int32_t influences = 0;
  if (!p.in.Vec3(&v->position)) return p.Fail("vertex cut short");
  if (!p.in.Count(&influences, p.influence_size())) return p.Fail("bad influence count");
  if (!ReadInfluences(p, influences, bone_count, &v->influences)) return false;
  int32_t normals = 0;
  // A normal has no influence count of its own on file; it repeats the vertex's. With two
  // influences it takes 12 + 2 × 8 = 28 bytes from 0x0303 on, and 12 + 2 × 20 = 52 before.
  const size_t normal_size = 12 + static_cast<size_t>(influences) * p.influence_size();
  if (!p.in.Count(&normals, normal_size)) return p.Fail("bad normal count");
  v->normals.resize(static_cast<size_t>(normals));
  for (TEMDNormal& n : v->normals) {
    if (!p.in.Vec3(&n.normal)) return p.Fail("normal cut short");
    if (!ReadInfluences(p, influences, bone_count, &n.influences)) return false;
  }
  return ReadUvChannels(p, v);
}

// Does not check count itself; ReadSubset has to compare it with the remaining bytes before
// calling.
bool ReadTriples(Parse& p, int32_t count, std::vector<TIndexTriple>* out) {
  out->resize(static_cast<size_t>(count));
  for (TIndexTriple& t : *out) {
    if (!p.in.I32(&t[0]) || !p.in.I32(&t[1]) || !p.in.I32(&t[2])) {
      return p.Fail("triangle cut short");
    }
  }
  return true;
}

bool ReadSubset(Parse& p, size_t material_count, TEMDSubset* s) {
  if (!p.in.I32(&s->material)) return p.Fail("subset cut short");
  s->material = InRange(s->material, material_count);
  // Each triangle is present twice, once in the vertex list and once in the normal list, hence 24
  // bytes.
  if (!p.in.Count(&s->triangle_count, 2 * kMinTriple)) return p.Fail("bad triangle count");
  if (!ReadTriples(p, s->triangle_count, &s->vertex_indices) ||
      !ReadTriples(p, s->triangle_count, &s->normal_indices)) {
    return false;
  }
  int32_t sets = 0;
  // A UV set holds one triple per triangle, so 10 triangles make 120 bytes a set. With no
  // triangles the record size is 0 and Count would accept any number of sets; the second test then
  // caps it at the number of bytes left.
  if (!p.in.Count(&sets, static_cast<size_t>(s->triangle_count) * kMinTriple) ||
      (s->triangle_count == 0 && sets > static_cast<int32_t>(p.in.left()))) {
    return p.Fail("bad UV set count");
  }
  s->uv_indices.resize(static_cast<size_t>(sets));
  for (std::vector<TIndexTriple>& set : s->uv_indices) {
    if (!ReadTriples(p, s->triangle_count, &set)) return false;
  }
  s->blend_pass = 1;
  return true;
}

bool ReadObject(Parse& p, size_t bone_count, size_t material_count, TEMDObject* o) {
  int32_t count = 0;
  if (!p.in.String(o->name, sizeof o->name)) return p.Fail("object name without end");
  if (!p.in.Count(&count, kMinVertex)) return p.Fail("bad vertex count");
  o->vertices.resize(static_cast<size_t>(count));
  for (TEMDVertex& v : o->vertices) {
    if (!ReadVertex(p, bone_count, &v)) return false;
  }
  if (!p.in.Count(&count, kMinSubset)) return p.Fail("bad subset count");
  o->subsets.resize(static_cast<size_t>(count));
  for (TEMDSubset& s : o->subsets) {
    if (!ReadSubset(p, material_count, &s)) return false;
  }
  return true;
}

// ---- corners and GPU buffers ----------------------------------------------------------------

int32_t UvIndex(const TEMDSubset& s, const TEMDVertex& v, size_t set, size_t triangle, int j) {
  // A coordinate needs both the vertex's channel and the subset's index list for that set; if
  // either is absent the corner gets -1, which becomes (0, 0) in the GPU vertex.
  if (v.uv_channels.size() <= set || s.uv_indices.size() <= set) return -1;
  return InRange(s.uv_indices[set][triangle][static_cast<size_t>(j)], v.uv_channels[set].size());
}

// A corner's identity: the vertex and the normal and texture coordinates it is used with.
struct CornerKey {
  int32_t vertex, normal, uv0, uv1;
  bool operator==(const CornerKey&) const = default;
};

struct CornerKeyHash {
  size_t operator()(const CornerKey& k) const {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int32_t part : {k.vertex, k.normal, k.uv0, k.uv1}) {
      // The cast makes -1 enter as 0xFFFFFFFF rather than being sign-extended over the upper half
      // of h.
      h ^= static_cast<uint32_t>(part);
      h *= 0xFF51AFD7ED558CCDull;
      // Brings the high bits down after the multiplication, so they also affect the low bits of
      // the result.
      h ^= h >> 32;
    }
    return static_cast<size_t>(h);
  }
};

// Gives every triangle corner its index among its vertex's distinct corners, in order of
// first use. False as soon as the object needs more GPU vertices than 16-bit indices reach:
// the rest is not worth building (a hostile file can ask for millions).
bool BuildCorners(TEMDObject& o) {
  // Shared by all subsets of the object, so two subsets using the same combination share one GPU
  // vertex.
  std::unordered_map<CornerKey, int32_t, CornerKeyHash> seen;
  uint64_t total = 0;
  for (TEMDSubset& s : o.subsets) {
    // Corners skipped below keep this -1.
    s.corner_indices.assign(s.vertex_indices.size(), TIndexTriple{-1, -1, -1});
    for (size_t t = 0; t < s.vertex_indices.size(); ++t) {
      for (int j = 0; j < 3; ++j) {
        // A reference, so the checked index is written back into the subset; FillIndexBuffer
        // relies on finding -1 there for vertices that do not exist.
        int32_t& vi = s.vertex_indices[t][static_cast<size_t>(j)];
        vi = InRange(vi, o.vertices.size());
        if (vi < 0) continue;
        TEMDVertex& v = o.vertices[static_cast<size_t>(vi)];
        TEMDCorner c;
        c.normal = InRange(s.normal_indices[t][static_cast<size_t>(j)], v.normals.size());
        c.uv0 = UvIndex(s, v, 0, t, j);
        c.uv1 = UvIndex(s, v, 1, t, j);
        // The size is taken before the push_back below, so it is the place a new corner will get.
        // If a vertex is used with normals 0, 1 and 0 again, its corner indices are 0, 1 and 0;
        // the third use finds the first entry and adds nothing.
        const auto [it, fresh] = seen.try_emplace(CornerKey{vi, c.normal, c.uv0, c.uv1},
                                                  static_cast<int32_t>(v.corners.size()));
        if (fresh) {
          if (++total > kMaxIndexedVertices - 1) return false;
          v.corners.push_back(c);
        }
        s.corner_indices[t][static_cast<size_t>(j)] = it->second;
      }
    }
  }
  return true;
}

TEMDUv UvOf(const TEMDVertex& v, size_t channel, int32_t index) {
  // Checked again because MakeGpuVertex can be called with any corner, not just those BuildCorners
  // made.
  if (channel >= v.uv_channels.size() || InRange(index, v.uv_channels[channel].size()) < 0) {
    return {};
  }
  return v.uv_channels[channel][static_cast<size_t>(index)];
}

void FillVertexBuffer(render::TVertexBufferPool& pool, TEMDObject& o) {
  pool.CreateVertexBuffer(o.vertex_buffer, pool.LayoutSkinned,
                          static_cast<uint32_t>(o.gpu_vertex_count));
  auto* out = static_cast<TEMDGpuVertex*>(pool.LockVertexBuffer(o.vertex_buffer));
  if (out == nullptr) return;
  size_t k = 0;
  for (const TEMDVertex& v : o.vertices) {
    // The order, vertex by vertex and corner by corner, must match the running total in
    // first_gpu_vertex, or the indices would point at the wrong vertices. The buffer was created
    // for gpu_vertex_count entries, exactly the number of corners written.
    for (const TEMDCorner& c : v.corners) out[k++] = MakeGpuVertex(v, c);
  }
  pool.UnlockVertexBuffer(o.vertex_buffer);
}

// A triangle with a vertex outside the object collapses onto one point and draws nothing.
void FillIndexBuffer(render::TVertexBufferPool& pool, const TEMDObject& o, TEMDSubset& s) {
  pool.CreateIndexBuffer(s.index_buffer, static_cast<uint32_t>(3 * s.vertex_indices.size()));
  uint16_t* out = pool.LockIndexBuffer(s.index_buffer);
  if (out == nullptr) return;
  for (size_t t = 0; t < s.vertex_indices.size(); ++t) {
    int32_t index[3] = {0, 0, 0};
    bool whole = true;
    for (size_t j = 0; j < 3; ++j) {
      const int32_t v = s.vertex_indices[t][j];
      whole = whole && v >= 0;
      // The vertex's first GPU vertex plus the corner's place within it: 10 + 2 gives index 12.
      if (v >= 0) index[j] = o.first_gpu_vertex[static_cast<size_t>(v)] + s.corner_indices[t][j];
    }
    // One missing vertex sets all three indices to 0. The triangle still fills its three places,
    // so those after it keep their positions. The narrowing loses nothing, since BuildBuffers has
    // limited the total.
    for (size_t j = 0; j < 3; ++j) out[3 * t + j] = static_cast<uint16_t>(whole ? index[j] : 0);
  }
  pool.UnlockIndexBuffer(s.index_buffer);
}

// False when the object has more GPU vertices than 16-bit indices reach; it keeps its
// source data but gets no buffers.
bool BuildBuffers(render::TVertexBufferPool& pool, TEMDObject& o) {
  if (!BuildCorners(o)) {
    // BuildCorners stopped partway, so its partial lists are dropped rather than left looking
    // complete.
    for (TEMDVertex& v : o.vertices) v.corners.clear();
    for (TEMDSubset& s : o.subsets) s.corner_indices.clear();
    return false;
  }
  uint64_t total = 0;
  o.first_gpu_vertex.resize(o.vertices.size());
  for (size_t i = 0; i < o.vertices.size(); ++i) {
    // A running sum of corner counts: vertices with 2, 0 and 3 corners start at 0, 2 and 2, with a
    // total of 5. A vertex no triangle uses takes no room.
    o.first_gpu_vertex[i] = static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX));
    total += o.vertices[i].corners.size();
  }
  if (total > kMaxIndexedVertices - 1) {
    o.first_gpu_vertex.clear();
    return false;
  }
  o.gpu_vertex_count = static_cast<int32_t>(total);
  // With no corners there is nothing to draw; the buffer numbers stay -1 and this still counts as
  // success.
  if (total == 0) return true;
  FillVertexBuffer(pool, o);
  for (TEMDSubset& s : o.subsets) FillIndexBuffer(pool, o, s);
  return true;
}

// ---- bounds -------------------------------------------------------------------------------

void ObjectBounds(TEMDObject& o) {
  // Needs at least one vertex; ComputeBounds skips empty objects. Vertices count even if no
  // triangle uses them, and positions are taken as stored, without skinning.
  math::Vec3 lo = o.vertices[0].position;
  math::Vec3 hi = lo;
  for (const TEMDVertex& v : o.vertices) {
    lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
    hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
  }
  o.box_min = lo;
  o.box_max = hi;
  o.centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
  const math::Vec3 d = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  // Half the box diagonal, so the sphere around the centre encloses the box: extents of 2, 2 and 1
  // have a diagonal of 3 and give a radius of 1.5.
  o.radius = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / 2;
}

// ---- the whole model ------------------------------------------------------------------------

void ResolveTextures(render::TTextureLibrary& library, const std::string& directory,
                     TEMDMaterial& m) {
  for (int32_t i = 0; i < m.texture_count; ++i) {
    TEMDTextureSlot& slot = m.slots[static_cast<size_t>(i)];
    // The model's own folder comes first, so a texture there wins over a shared one of the same
    // name.
    slot.texture = library.LoadTexture(slot.file_name, directory.c_str());
    if (library.IsLoaded(slot.texture)) continue;
    CopyCut(slot.directory, sizeof slot.directory, kSharedTextureDir);
    // This second result is kept without a test, and the slot's directory then names the shared
    // folder even if nothing was found there.
    slot.texture = library.LoadTexture(slot.file_name, kSharedTextureDir);
  }
}

void ComputeBounds(TEMDModel& model) {
  bool any = false;
  for (TEMDObject& o : model.objects) {
    if (o.vertices.empty()) continue;
    ObjectBounds(o);
    // The first object with vertices starts the box. Merging it with the zero box left by
    // ClearModel would pull in the origin: an object from x = 5 to 8 would give 0 to 8. A model
    // without vertices keeps the zero box.
    if (!any) {
      model.box_min = o.box_min;
      model.box_max = o.box_max;
      any = true;
      continue;
    }
    model.box_min = {std::min(model.box_min.x, o.box_min.x), std::min(model.box_min.y, o.box_min.y),
                     std::min(model.box_min.z, o.box_min.z)};
    model.box_max = {std::max(model.box_max.x, o.box_max.x), std::max(model.box_max.y, o.box_max.y),
                     std::max(model.box_max.z, o.box_max.z)};
  }
}

// The placement of scale 1: the box centre moved to the origin, nothing rotated.
void ResetPlacement(TEMDModel& model) {
  model.position = {0, 0, 0};
  model.rotation = math::MatrixIdentity();
  model.SetScale(1, 1, 1);
}

// Empties what a file fills and unbinds the controller. The draw settings, such as blend,
// alpha_ref and the renderer pointers, are left as they were.
void ClearModel(TEMDModel& model) {
  model.version = 0;
  model.directory.clear();
  model.objects.clear();
  model.materials.clear();
  model.bones.clear();
  model.locators.clear();
  model.palette.clear();
  model.controller = nullptr;
  model.box_min = model.box_max = {0, 0, 0};
  ResetPlacement(model);
}

bool ReadObjects(Parse& p, TEMDModel& model) {
  int32_t count = 0;
  // Read with I32 rather than Count because the limit is applied before the size test: a file
  // claiming 20000 objects has its first 9950 read and the rest ignored.
  if (!p.in.I32(&count) || count < 0) return p.Fail("bad object count");
  count = std::min(count, kMaxObjects);
  if (static_cast<uint64_t>(count) * kMinObject > p.in.left()) return p.Fail("bad object count");
  model.objects.resize(static_cast<size_t>(count));
  for (TEMDObject& o : model.objects) {
    if (!ReadObject(p, model.bones.size(), model.materials.size(), &o)) return false;
    // An object with too many vertices does not fail the load; the others are still read and
    // drawn.
    if (!BuildBuffers(model.pool(), o)) {
      TLog::Instance().Write("EMD object %s has more than 65535 vertices: not drawn", o.name);
    }
  }
  return true;
}

// Null on success, else why the file was refused ("" for a wrong magic or version, which
// is not logged).
const char* ParseModel(TEMDModel& model, const std::vector<uint8_t>& data, const char* path) {
  // The reader only points into data, which must stay alive until the parse is over.
  Parse p{Reader(data.data(), data.size())};
  uint16_t material_count = 0;
  uint16_t reserved = 0;
  // The header is 4 magic bytes and three 16-bit values. Once its 10 bytes are known to be there,
  // the four reads that follow cannot fail, so their results are not tested.
  if (data.size() < kHeaderSize || std::memcmp(data.data(), kMagic, 4) != 0) return "";
  p.in.Skip(4);
  p.in.U16(&p.version);
  p.in.U16(&material_count);
  p.in.U16(&reserved);
  if (!KnownVersion(p.version)) return "";
  model.version = p.version;
  model.directory = DirectoryOf(path);
  // From here on the order is that of the file: materials, bones, locators, objects. It also
  // serves the checks, since locators and influences are tested against the bone count and subsets
  // against the material count.
  if (!ReadMaterials(p, material_count, model.directory, &model.materials)) return p.why;
  for (TEMDMaterial& m : model.materials) ResolveTextures(model.textures(), model.directory, m);
  if (!ReadBones(p, &model.bones)) return p.why;
  // One identity per bone, so the palette has its full size before any animation is evaluated.
  model.palette.assign(model.bones.size(), math::MatrixIdentity());
  if (p.version >= kEmdVersion0306 && !ReadLocators(p, model.bones, &model.locators)) return p.why;
  if (!ReadObjects(p, model)) return p.why;
  return nullptr;
}

}  // namespace

TEMDGpuVertex MakeGpuVertex(const TEMDVertex& v, const TEMDCorner& c) {
  TEMDGpuVertex g;
  g.x = v.position.x;
  g.y = v.position.y;
  g.z = v.position.z;
  // The bone indices stay 0, so a vertex without influences follows the first palette matrix with
  // full weight.
  if (v.influences.empty()) g.weights[0] = 1;
  // Influences after the fourth are dropped, and the weights kept are copied as read, not rescaled
  // to add up to 1.
  for (size_t i = 0; i < 4 && i < v.influences.size(); ++i) {
    g.weights[i] = v.influences[i].weight;
    const auto bone = static_cast<uint32_t>(v.influences[i].bone);
    // Each index takes one byte, the first lowest: bones 3 and 7 pack to 0x0703. An index above
    // 255 does not fit and becomes 0.
    g.indices |= (bone <= 0xFF ? bone : 0u) << (8 * i);
  }
  // A corner without a normal keeps (0, 0, 0).
  if (InRange(c.normal, v.normals.size()) >= 0) {
    const math::Vec3& n = v.normals[static_cast<size_t>(c.normal)].normal;
    g.nx = n.x;
    g.ny = n.y;
    g.nz = n.z;
  }
  const TEMDUv uv0 = UvOf(v, 0, c.uv0);
  const TEMDUv uv1 = UvOf(v, 1, c.uv1);
  g.u0 = uv0.u;
  g.v0 = uv0.v;
  g.u1 = uv1.u;
  g.v1 = uv1.v;
  return g;
}

TEMDModel::TEMDModel(render::TVertexBufferPool& pool, render::TTextureLibrary& textures)
    : pool_(pool), textures_(textures) {}

TEMDModel::~TEMDModel() = default;

bool TEMDModel::Load(const char* path, const std::vector<uint8_t>* data) {
  // Cleared first, so loading again into a used model never mixes old and new data.
  ClearModel(*this);
  // Declared outside the branch because data points at it during the whole parse.
  std::vector<uint8_t> file;
  if (data == nullptr) {
    // A file that cannot be read returns here without a log line.
    if (!ReadWholeFile(path, &file)) return false;
    data = &file;
  }
  const char* why = ParseModel(*this, *data, path);
  if (why == nullptr) {
    // The bounds come before the placement, which centres the model by its box.
    ComputeBounds(*this);
    ResetPlacement(*this);
    return true;
  }
  if (why[0] != '\0') TLog::Instance().Write("EMD file %s not loaded: %s", path ? path : "", why);
  // The parse fills the model as it goes, so a failure halfway leaves materials or bones behind
  // that must be removed.
  ClearModel(*this);
  return false;
}

}  // namespace kelvo::model
