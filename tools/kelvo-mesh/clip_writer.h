#pragma once
// Animation clip files from in-memory descriptions: ".ESA" (one track of position and
// rotation keys per bone) and ".EFA" (position keys, optionally with normals, per vertex of
// named objects). The writers put down what they are given, version included, so tests can
// also make files a reader must refuse. The sampling helpers turn a function of time into
// evenly spaced keys with the last key at exactly the duration.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace kelvo::meshio {

inline constexpr uint16_t kEsaFileVersion = 0x0303;
inline constexpr uint16_t kEfaFileVersion = 0x0306;

struct EsaPositionKey {
  int32_t time = 0;
  math::Vec3 position;
};

struct EsaRotationKey {
  int32_t time = 0;
  math::Quaternion rotation;
};

struct EsaTrack {
  std::string name;
  int32_t parent = -1;
  std::vector<EsaPositionKey> positions;
  std::vector<EsaRotationKey> rotations;
};

struct EsaClip {
  uint16_t version = kEsaFileVersion;
  int32_t duration = 0;  // ms
  int32_t key_step = 100;
  std::vector<EsaTrack> tracks;
};

struct EfaKey {
  math::Vec3 position;
  int32_t time = 0;
  std::vector<math::Vec3> normals;
};

// A vertex's keys; every key carries as many normals as the first one (missing ones are
// written as zero, extra ones dropped).
using EfaVertexKeys = std::vector<EfaKey>;

struct EfaObject {
  std::string name;
  std::vector<EfaVertexKeys> vertices;
};

struct EfaClip {
  uint16_t version = kEfaFileVersion;
  int32_t duration = 0;
  int32_t key_step = 100;
  std::vector<EfaObject> objects;
};

std::vector<uint8_t> WriteEsa(const EsaClip& clip);
std::vector<uint8_t> WriteEfa(const EfaClip& clip);
// False when the file cannot be written.
bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// 0, step, 2 × step, ... below the duration, then the duration itself. Empty for a
// duration or step that is not positive.
std::vector<int32_t> KeyTimes(int32_t duration, int32_t step);

struct BonePose {
  math::Vec3 position;
  math::Quaternion rotation;
};

// A track whose keys sample pose(t) at KeyTimes(duration, step).
EsaTrack SampleTrack(const std::string& name, int32_t parent, int32_t duration, int32_t step,
                     const std::function<BonePose(int32_t)>& pose);
// A vertex's keys sampling position(t) (and normal(t) when given) at KeyTimes.
EfaVertexKeys SampleVertex(int32_t duration, int32_t step,
                           const std::function<math::Vec3(int32_t)>& position,
                           const std::function<math::Vec3(int32_t)>& normal = nullptr);

}  // namespace kelvo::meshio
