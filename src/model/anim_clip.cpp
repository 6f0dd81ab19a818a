// TAnimClip and its two file formats: the byte reader, ESA and EFA parsing, key-pair lookup
// and sampling.

#include "model/anim_clip.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kelvo::model {

namespace {

constexpr uint8_t kEsaMagic[4] = {'e', 's', 'a', 0};
constexpr uint8_t kEfaMagic[4] = {'e', 'f', 'a', 0};

// Text too long for the array is cut and still terminated; a null pointer gives an empty string.
template <size_t N>
void CopyCut(char (&dest)[N], const char* text) {
  std::snprintf(dest, N, "%s", text != nullptr ? text : "");
}

// Little-endian reads that never pass the end: every read after a failed one fails too.
class ByteReader {
 public:
  // Keeps a reference, so the vector must outlive the reader and stay unchanged while it is read.
  explicit ByteReader(const std::vector<uint8_t>& data) : data_(data) {}

  bool ok() const { return ok_; }
  // Reports nothing left after a failure, whatever the position.
  size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
  // True when count records of at least record_size bytes each can still be present.
  bool Fits(int32_t count, int64_t record_size) const {
    // Dividing the bytes left avoids the overflow that multiplying count by record_size could
    // cause. With 100 bytes left and 16-byte records, a count of 6 passes and 7 fails. Callers
    // test this before each resize, so a damaged count cannot request memory out of proportion to
    // the data.
    if (!ok_ || count < 0 || record_size <= 0) return false;
    return count <= static_cast<int64_t>(remaining()) / record_size;
  }

  bool Bytes(void* out, size_t n) {
    // pos_ never exceeds the size, so the subtraction cannot wrap, while testing pos_ + n could. A
    // failed read leaves pos_ and *out as they were and clears ok_ for good.
    if (!ok_ || n > data_.size() - pos_) return ok_ = false;
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  uint16_t U16() {
    // Zeroed first, so a failed read yields 0 and callers can read several fields before they test
    // ok().
    uint8_t b[2] = {0, 0};
    Bytes(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  int32_t I32() {
    uint8_t b[4] = {0, 0, 0, 0};
    Bytes(b, 4);
    // Assembled unsigned, because shifting a top byte of 0x80 or more into the sign bit is
    // unsuitable for a signed int.
    const uint32_t u = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                       (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return static_cast<int32_t>(u);
  }
  float F32() {
    const uint32_t u = static_cast<uint32_t>(I32());
    float f = 0;
    std::memcpy(&f, &u, sizeof f);
    return f;
  }
  // A zero-terminated string, cut to capacity - 1 characters; fails without a terminator.
  void String(char* out, size_t capacity) {
    // On failure out is left untouched, so its contents count only while ok() holds.
    if (!ok_) return;
    const uint8_t* start = data_.data() + pos_;
    const void* end = std::memchr(start, 0, data_.size() - pos_);
    if (end == nullptr) {
      ok_ = false;
      return;
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - start);
    // Capacity must be at least 1, or the subtraction wraps.
    const size_t kept = std::min(length, capacity - 1);
    std::memcpy(out, start, kept);
    out[kept] = '\0';
    // Skips the whole stored string even when the copy was cut, which keeps the next field
    // aligned.
    pos_ += length + 1;
  }

 private:
  const std::vector<uint8_t>& data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

struct ClipHeader {
  int32_t duration = 0;
  int32_t key_step = 0;
  int32_t count = 0;
};

// Magic, exact version, a positive duration and step, and a count the data can hold.
bool ReadHeader(ByteReader& in, const uint8_t (&magic)[4], uint16_t version,
                int64_t min_record_size, ClipHeader* header) {
  // Fields are read without tests in between, since one failure makes the later reads return 0 and
  // ok() catches it at the end. The header takes 18 bytes, and Fits must come after it so that it
  // measures only the records that follow.
  uint8_t got[4] = {0, 0, 0, 0};
  in.Bytes(got, 4);
  const uint16_t got_version = in.U16();
  header->duration = in.I32();
  header->key_step = in.I32();
  header->count = in.I32();
  return in.ok() && std::memcmp(got, magic, 4) == 0 && got_version == version &&
         header->duration > 0 && header->key_step > 0 && in.Fits(header->count, min_record_size);
}

// The key pair around time t: k = t / step, kept on the last pair so that times outside
// the clip and lists shorter than the clip stay inside the keys; f is kept in 0..1.
struct KeyPair {
  // The defaults suit a list with a single key: both indices name it and f is 0.
  size_t k0 = 0;
  size_t k1 = 0;
  float f = 0;
};

template <typename Keys>
KeyPair FindPair(const Keys& keys, float t, int32_t step) {
  KeyPair pair;
  // An empty list also gets index 0, so callers must rule that out before they index the keys.
  if (keys.size() < 2) return pair;
  const double last = static_cast<double>(keys.size() - 2);
  // The step only picks the pair; the blend comes from the stored times. With step 160, keys at 0,
  // 160, 320, 480 and t = 400, k is 2 and f = (400 - 320) / 160 = 0.5. ReadHeader guarantees a
  // step above zero.
  double k = std::trunc(static_cast<double>(t) / step);
  // Written as a negation so that NaN lands on the first pair as well; a plain k < 0 would let it
  // through to the cast.
  if (!(k >= 0)) k = 0;
  if (k > last) k = last;
  pair.k0 = static_cast<size_t>(k);
  pair.k1 = pair.k0 + 1;
  const double t0 = keys[pair.k0].time;
  // Taken in double because the difference of two 32-bit times can overflow an int. Equal times
  // give a zero span, and f then stays 0 instead of dividing by it.
  const double span = static_cast<double>(keys[pair.k1].time) - t0;
  const double f = span != 0 ? (static_cast<double>(t) - t0) / span : 0;
  // clamp would pass NaN on, so it is replaced first. A time past the last key clamps to 1 and
  // holds that key's value.
  pair.f = static_cast<float>(std::clamp(std::isnan(f) ? 0.0 : f, 0.0, 1.0));
  return pair;
}

bool ReadEsaTrack(ByteReader& in, TESATrack* track) {
  in.String(track->name, sizeof track->name);
  track->parent = in.I32();
  const int32_t np = in.I32();
  // A position key is a time and three floats, 16 bytes; a rotation key below has a fourth float,
  // hence 20.
  if (!in.Fits(np, 16)) return false;
  track->positions.resize(static_cast<size_t>(np));
  for (TESAPositionKey& key : track->positions) {
    key.time = in.I32();
    key.x = in.F32();
    key.y = in.F32();
    key.z = in.F32();
  }
  const int32_t nr = in.I32();
  if (!in.Fits(nr, 20)) return false;
  track->rotations.resize(static_cast<size_t>(nr));
  for (TESARotationKey& key : track->rotations) {
    key.time = in.I32();
    key.q.x = in.F32();
    key.q.y = in.F32();
    key.q.z = in.F32();
    key.q.w = in.F32();
  }
  return in.ok();
}

// A track's smallest size: an empty name, parent and two zero counts.
constexpr int64_t kMinEsaTrack = 1 + 12;
// An object's smallest size: an empty name and a zero vertex count.
constexpr int64_t kMinEfaObject = 1 + 4;

bool ReadEfaVertex(ByteReader& in, std::vector<TEFAKey>* keys) {
  const int32_t nk = in.I32();
  const int32_t nn = in.I32();
  // Each key is 16 bytes plus 12 per normal, so 2 normals make 40. The sum is 64-bit because nn
  // comes from the data, and a negative nn is refused first since it would shrink the record size.
  if (nn < 0 || !in.Fits(nk, 16 + 12 * static_cast<int64_t>(nn))) return false;
  keys->resize(static_cast<size_t>(nk));
  for (TEFAKey& key : *keys) {
    key.x = in.F32();
    key.y = in.F32();
    key.z = in.F32();
    // The time follows the coordinates here, whereas ESA keys store it first.
    key.time = in.I32();
    key.normals.resize(static_cast<size_t>(nn));
    // Braces evaluate left to right, which keeps the three reads in file order; ordinary function
    // arguments would not promise that.
    for (math::Vec3& n : key.normals) n = {in.F32(), in.F32(), in.F32()};
  }
  return in.ok();
}

bool ReadEfaObject(ByteReader& in, TEFAObject* object) {
  in.String(object->name, sizeof object->name);
  const int32_t count = in.I32();
  // A vertex takes at least 8 bytes: its key count and its normal count.
  if (!in.Fits(count, 8)) return false;
  object->vertices.resize(static_cast<size_t>(count));
  for (std::vector<TEFAKey>& keys : object->vertices) {
    if (!ReadEfaVertex(in, &keys)) return false;
  }
  return in.ok();
}

std::string DiskPath(const char* file_name, const char* path) {
  // The parts are joined without a separator, so path must bring its own: "anim\" and "walk.esa"
  // become anim/walk.esa under the current directory.
  std::string relative = std::string(path != nullptr ? path : "") + (file_name ? file_name : "");
  std::replace(relative.begin(), relative.end(), '\\', '/');
  char cwd[4096];
  std::string full = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  // A leading slash does not make the path absolute; it merely serves as the separator after the
  // current directory.
  if (relative.empty() || relative.front() != '/') full += '/';
  return full + relative;
}

}  // namespace

bool ReadClipFile(const char* file_name, const char* path, std::vector<uint8_t>* out) {
  std::ifstream file(DiskPath(file_name, path), std::ios::binary);
  if (!file) return false;
  out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

bool TAnimClip::Prepare(const char* file_name, const char* path, const std::vector<uint8_t>* data,
                        std::vector<uint8_t>* own) {
  // The names are stored before anything is read, so they change even when the load then fails.
  CopyCut(name_, file_name);
  CopyCut(path_, path);
  // With caller-supplied data the disk is not touched and own stays empty; Load makes the same
  // choice when it sets up its reader.
  if (data != nullptr) return true;
  return ReadClipFile(file_name, path, own);
}

// ---- ESA ------------------------------------------------------------------------------------

bool TESAAnimClip::Load(const char* file_name, const char* path, const std::vector<uint8_t>* data) {
  // Declared before the reader, which refers to it, so the file's bytes last through the whole
  // parse.
  std::vector<uint8_t> own;
  if (!Prepare(file_name, path, data, &own)) return false;
  ByteReader in(data != nullptr ? *data : own);
  ClipHeader header;
  if (!ReadHeader(in, kEsaMagic, kEsaVersion, kMinEsaTrack, &header)) return false;
  // Parsed into a local vector and moved in only once every track has succeeded, so a damaged file
  // leaves the tracks and timing of an earlier load in place.
  std::vector<TESATrack> tracks(static_cast<size_t>(header.count));
  for (TESATrack& track : tracks) {
    if (!ReadEsaTrack(in, &track)) return false;
  }
  tracks_ = std::move(tracks);
  duration_ = header.duration;
  key_step_ = header.key_step;
  loaded_ = true;
  return true;
}

math::Matrix TESAAnimClip::SampleBone(float t, int track) const {
  if (!loaded_ || track < 0 || track >= track_count()) return math::MatrixIdentity();
  const TESATrack& tr = tracks_[static_cast<size_t>(track)];
  const auto& pos = tr.positions;
  const auto& rot = tr.rotations;
  // Positions pick the pair when there are any, and rotations reuse its indices and blend factor.
  // A track with rotations alone is timed by them.
  const KeyPair pair = pos.empty() ? FindPair(rot, t, key_step_) : FindPair(pos, t, key_step_);

  math::Quaternion q;
  if (!rot.empty()) {
    // The rotation list may be shorter than the position list, so the indices are held to its last
    // key. With ten positions and one rotation both become 0 and the rotation stays constant.
    const size_t r0 = std::min(pair.k0, rot.size() - 1);
    const size_t r1 = std::min(pair.k1, rot.size() - 1);
    q = math::QuaternionSlerp(rot[r0].q, rot[r1].q, pair.f);
  }
  math::Matrix m = math::MatrixRotationQuaternion(q);
  if (!pos.empty()) {
    const TESAPositionKey& a = pos[pair.k0];
    const TESAPositionKey& b = pos[pair.k1];
    const math::Vec3 p = math::Lerp(math::Vec3{a.x, a.y, a.z}, math::Vec3{b.x, b.y, b.z}, pair.f);
    // The translation goes into the fourth row, after the rotation has built the matrix, since
    // that assignment would overwrite it.
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
  }
  return m;
}

bool ReadEsaSkeleton(const std::vector<uint8_t>& data, std::vector<TAnimBone>* bones) {
  ByteReader in(data);
  ClipHeader header;
  if (!ReadHeader(in, kEsaMagic, kEsaVersion, kMinEsaTrack, &header)) return false;
  std::vector<TAnimBone> read(static_cast<size_t>(header.count));
  // One track is reused as scratch space. Its keys are not kept, but they must be parsed because
  // their length decides where the next track starts.
  TESATrack track;
  for (TAnimBone& bone : read) {
    if (!ReadEsaTrack(in, &track)) return false;
    // Copies as many bytes as bone.name holds, so track.name must be at least that large.
    std::memcpy(bone.name, track.name, sizeof bone.name);
    bone.parent = track.parent;
  }
  *bones = std::move(read);
  return true;
}

// ---- EFA ------------------------------------------------------------------------------------

bool TEFAAnimClip::Load(const char* file_name, const char* path, const std::vector<uint8_t>* data) {
  std::vector<uint8_t> own;
  if (!Prepare(file_name, path, data, &own)) return false;
  ByteReader in(data != nullptr ? *data : own);
  ClipHeader header;
  if (!ReadHeader(in, kEfaMagic, kEfaVersion, kMinEfaObject, &header)) return false;
  // As with ESA, objects become visible only after the whole file has parsed; until then the
  // previous ones remain.
  std::vector<TEFAObject> objects(static_cast<size_t>(header.count));
  for (TEFAObject& object : objects) {
    if (!ReadEfaObject(in, &object)) return false;
  }
  objects_ = std::move(objects);
  duration_ = header.duration;
  key_step_ = header.key_step;
  loaded_ = true;
  return true;
}

const std::vector<TEFAKey>* TEFAAnimClip::Keys(int object, int vertex) const {
  if (!loaded_ || object < 0 || object >= object_count()) return nullptr;
  const auto& vertices = objects_[static_cast<size_t>(object)].vertices;
  if (vertex < 0 || static_cast<size_t>(vertex) >= vertices.size()) return nullptr;
  const auto& keys = vertices[static_cast<size_t>(vertex)];
  // An empty list counts as absent, so callers of FindPair can index the keys without another
  // test. The pointer leads into objects_ and goes stale when a later Load replaces them.
  return keys.empty() ? nullptr : &keys;
}

math::Vec3 TEFAAnimClip::SampleVertex(float t, int object, int vertex) const {
  const std::vector<TEFAKey>* keys = Keys(object, vertex);
  if (keys == nullptr) return {0, 0, 0};
  // A vertex with one key gets index 0 twice, which gives its fixed position at any time.
  const KeyPair pair = FindPair(*keys, t, key_step_);
  const TEFAKey& a = (*keys)[pair.k0];
  const TEFAKey& b = (*keys)[pair.k1];
  return math::Lerp(math::Vec3{a.x, a.y, a.z}, math::Vec3{b.x, b.y, b.z}, pair.f);
}

math::Vec3 TEFAAnimClip::SampleNormal(float t, int object, int vertex, int normal) const {
  const std::vector<TEFAKey>* keys = Keys(object, vertex);
  // Bad indices give the +Y direction instead of a zero vector, so the caller still receives a
  // unit-length normal.
  if (keys == nullptr || normal < 0) return {0, 1, 0};
  const KeyPair pair = FindPair(*keys, t, key_step_);
  const auto& a = (*keys)[pair.k0].normals;
  const auto& b = (*keys)[pair.k1].normals;
  const auto n = static_cast<size_t>(normal);
  // Normals are stored per key, so the index is tested against both ends of the pair.
  if (n >= a.size() || n >= b.size()) return {0, 1, 0};
  return math::Lerp(a[n], b[n], pair.f);
}

int TEFAAnimClip::FindObject(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < objects_.size(); ++i) {
    // Ignores case and returns the first match. Stored names were cut to their array on loading,
    // so a longer name passed in finds nothing.
    if (strcasecmp(objects_[i].name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace kelvo::model
