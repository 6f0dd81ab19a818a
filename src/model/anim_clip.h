#pragma once
// Animation clips: one recorded motion read from a file and sampled by time in whole
// milliseconds. TESAAnimClip (".ESA") holds one track of position and rotation keys per bone
// and yields bone matrices; TEFAAnimClip (".EFA") holds position (and optional normal) keys
// per vertex of named mesh objects and yields vertex positions. Keys are evenly spaced by
// the clip's key step; sampling finds the key pair by dividing the time by the step.
//
// Files are parsed from memory with every count checked against the data; a file that is
// cut short, lies about its counts, or has the wrong magic or version leaves the clip
// unloaded. An unloaded clip samples as identity / (0, 0, 0) and keeps its default
// duration. Nothing here reads the archive: TAnimLoader hands the bytes in.

#include <cstdint>
#include <string>
#include <vector>

#include "model/animation.h"
#include "platform/math/matrix.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace kelvo::model {

inline constexpr uint16_t kEsaVersion = 0x0303;
inline constexpr uint16_t kEfaVersion = 0x0306;
inline constexpr int32_t kDefaultClipDuration = 100000;
inline constexpr int32_t kDefaultKeyStep = 100;

class TAnimClip {
 public:
  virtual ~TAnimClip() = default;

  // The bone transform of the track at time t (ms); identity when there is none.
  virtual math::Matrix SampleBone(float t, int track) const = 0;
  virtual math::Vec3 SampleVertex(float t, int object, int vertex) const = 0;
  // (0, 1, 0) when there is no such normal.
  virtual math::Vec3 SampleNormal(float t, int object, int vertex, int normal) const = 0;
  // The first object of that name, letter case ignored; -1 when none.
  virtual int FindObject(const char* name) const = 0;
  // Stores the names, then parses data (or, when data is null, the file at current
  // directory + path + file name). False leaves the clip unloaded.
  virtual bool Load(const char* file_name, const char* path, const std::vector<uint8_t>* data) = 0;
  virtual void AdjustTechnique(std::string& technique) const = 0;
  virtual int32_t Duration() const { return duration_; }
  virtual int32_t KeyStep() const { return key_step_; }

  bool loaded() const { return loaded_; }
  const char* name() const { return name_; }
  const char* path() const { return path_; }

 protected:
  // Step 1 and 2 of every load: remember the names and get the bytes.
  bool Prepare(const char* file_name, const char* path, const std::vector<uint8_t>* data,
               std::vector<uint8_t>* own);

  char name_[128] = "";
  char path_[128] = "";
  int32_t duration_ = kDefaultClipDuration;
  int32_t key_step_ = kDefaultKeyStep;
  bool loaded_ = false;
};

struct TESAPositionKey {
  int32_t time = 0;
  float x = 0, y = 0, z = 0;
};

struct TESARotationKey {
  int32_t time = 0;
  math::Quaternion q;
};

struct TESATrack {
  char name[128] = "";
  int32_t parent = -1;
  std::vector<TESAPositionKey> positions;
  std::vector<TESARotationKey> rotations;
};

class TESAAnimClip : public TAnimClip {
 public:
  math::Matrix SampleBone(float t, int track) const override;
  math::Vec3 SampleVertex(float, int, int) const override { return {0, 0, 0}; }
  math::Vec3 SampleNormal(float, int, int, int) const override { return {0, 1, 0}; }
  int FindObject(const char*) const override { return -1; }
  bool Load(const char* file_name, const char* path, const std::vector<uint8_t>* data) override;
  void AdjustTechnique(std::string& technique) const override { technique += "_Anim"; }

  int32_t track_count() const { return static_cast<int32_t>(tracks_.size()); }
  const std::vector<TESATrack>& tracks() const { return tracks_; }

 private:
  std::vector<TESATrack> tracks_;
};

struct TEFAKey {
  float x = 0, y = 0, z = 0;
  int32_t time = 0;
  std::vector<math::Vec3> normals;
};

struct TEFAObject {
  char name[64] = "";
  std::vector<std::vector<TEFAKey>> vertices;  // per source vertex, its keys
};

class TEFAAnimClip : public TAnimClip {
 public:
  math::Matrix SampleBone(float, int) const override { return math::MatrixIdentity(); }
  math::Vec3 SampleVertex(float t, int object, int vertex) const override;
  math::Vec3 SampleNormal(float t, int object, int vertex, int normal) const override;
  int FindObject(const char* name) const override;
  bool Load(const char* file_name, const char* path, const std::vector<uint8_t>* data) override;
  void AdjustTechnique(std::string&) const override {}

  int32_t object_count() const { return static_cast<int32_t>(objects_.size()); }
  const std::vector<TEFAObject>& objects() const { return objects_; }

 private:
  const std::vector<TEFAKey>* Keys(int object, int vertex) const;

  std::vector<TEFAObject> objects_;
};

// The skeleton of an ESA file: one bone per track with its name and parent, key lists
// skipped. False (bones untouched) for anything Load would refuse.
bool ReadEsaSkeleton(const std::vector<uint8_t>& data, std::vector<TAnimBone>* bones);

// The file at current directory + path + name ("\" read as "/"); false when unreadable.
bool ReadClipFile(const char* file_name, const char* path, std::vector<uint8_t>* out);

}  // namespace kelvo::model
