// ESA and EFA writers and the key sampling helpers.

#include "kelvo-mesh/clip_writer.h"

#include <cstring>
#include <fstream>

namespace kelvo::meshio {

namespace {

// Collects a clip file in memory, low byte first whatever the host's byte order, because each
// value is split by shifts and not copied whole. Take moves the buffer out, so it is the last call
// on a writer.
class ByteWriter {
 public:
  void U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void I32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(u >> shift));
  }
  // The bit pattern goes out through I32 unchanged, so no value is rounded on its way to the file.
  void F32(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    I32(static_cast<int32_t>(u));
  }
  void Vec(const math::Vec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  // No length is stored; the zero byte is the only mark of the end, so the text must not hold one
  // itself.
  void String(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
  }
  // Copies four bytes from magic: for a literal such as "esa" these are the three letters and its
  // terminating zero. The whole header takes 18 bytes: 4 + 2 + 4 + 4 + 4.
  void Header(const char* magic, uint16_t version, int32_t duration, int32_t step, size_t count) {
    bytes_.insert(bytes_.end(), magic, magic + 4);
    U16(version);
    I32(duration);
    I32(step);
    I32(static_cast<int32_t>(count));
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Positions and rotations each have their own count, so the two lists may differ in length and in
// key times.
void WriteTrack(ByteWriter& out, const EsaTrack& track) {
  out.String(track.name);
  out.I32(track.parent);
  out.I32(static_cast<int32_t>(track.positions.size()));
  for (const EsaPositionKey& key : track.positions) {
    out.I32(key.time);
    out.Vec(key.position);
  }
  out.I32(static_cast<int32_t>(track.rotations.size()));
  for (const EsaRotationKey& key : track.rotations) {
    out.I32(key.time);
    out.F32(key.rotation.x);
    out.F32(key.rotation.y);
    out.F32(key.rotation.z);
    out.F32(key.rotation.w);
  }
}

// The normal count is written once, ahead of the keys, so each key must take the same room: 16
// bytes plus 12 per normal, or 28 with one normal. A vertex without keys is just two zero counts.
void WriteVertex(ByteWriter& out, const EfaVertexKeys& keys) {
  const size_t nn = keys.empty() ? 0 : keys.front().normals.size();
  out.I32(static_cast<int32_t>(keys.size()));
  out.I32(static_cast<int32_t>(nn));
  for (const EfaKey& key : keys) {
    out.Vec(key.position);
    out.I32(key.time);
    for (size_t n = 0; n < nn; ++n) out.Vec(n < key.normals.size() ? key.normals[n] : math::Vec3{});
  }
}

}  // namespace

std::vector<uint8_t> WriteEsa(const EsaClip& clip) {
  ByteWriter out;
  out.Header("esa", clip.version, clip.duration, clip.key_step, clip.tracks.size());
  for (const EsaTrack& track : clip.tracks) WriteTrack(out, track);
  return out.Take();
}

std::vector<uint8_t> WriteEfa(const EfaClip& clip) {
  ByteWriter out;
  out.Header("efa", clip.version, clip.duration, clip.key_step, clip.objects.size());
  for (const EfaObject& object : clip.objects) {
    out.String(object.name);
    out.I32(static_cast<int32_t>(object.vertices.size()));
    for (const EfaVertexKeys& keys : object.vertices) WriteVertex(out, keys);
  }
  return out.Take();
}

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Binary mode keeps bytes that happen to equal a line feed from being expanded on Windows; an
  // existing file is emptied first.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

std::vector<int32_t> KeyTimes(int32_t duration, int32_t step) {
  std::vector<int32_t> times;
  if (duration <= 0 || step <= 0) return times;
  // The 64-bit counter keeps t + step from overflowing when the duration is near the 32-bit limit.
  // The strict comparison leaves the end to the line after the loop: 250 by 100 gives 0, 100, 200,
  // 250, and 200 by 100 gives 0, 100, 200 with no double key.
  for (int64_t t = 0; t < duration; t += step) times.push_back(static_cast<int32_t>(t));
  times.push_back(duration);
  return times;
}

EsaTrack SampleTrack(const std::string& name, int32_t parent, int32_t duration, int32_t step,
                     const std::function<BonePose(int32_t)>& pose) {
  EsaTrack track;
  track.name = name;
  track.parent = parent;
  // One pose call per time feeds both lists, so they stay parallel and in rising order. Without
  // key times the pose is not called and the track has only its name and parent.
  for (int32_t t : KeyTimes(duration, step)) {
    const BonePose p = pose(t);
    track.positions.push_back({t, p.position});
    track.rotations.push_back({t, p.rotation});
  }
  return track;
}

EfaVertexKeys SampleVertex(int32_t duration, int32_t step,
                           const std::function<math::Vec3(int32_t)>& position,
                           const std::function<math::Vec3(int32_t)>& normal) {
  EfaVertexKeys keys;
  for (int32_t t : KeyTimes(duration, step)) {
    EfaKey key;
    key.position = position(t);
    key.time = t;
    // An empty function tests false; the keys then carry no normals and WriteVertex stores a
    // normal count of zero.
    if (normal) key.normals.push_back(normal(t));
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace kelvo::meshio
