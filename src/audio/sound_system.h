#pragma once
// TSoundSystem: the saver's one audio object. Two tables, samples (short effects held
// decoded in memory) and streams (music played from compressed data), handed out as
// indexes that stay valid for the whole run; -1 is no sound. Every operation on a bad
// index, an unloaded record or a closed output does nothing. Names are looked up in the
// media archive, or on disk when archive loading is off.
//
// Not here: decoding and mixing (platform/audio), deciding what plays (the sound nodes).
// Stream end callbacks run on the audio side; the tables are guarded so that a callback may
// start another stream while the scene thread works.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/archive.h"
#include "platform/audio/audio.h"

namespace kelvo::sound {

// Flags of LoadSample and LoadStream.
inline constexpr uint32_t kSampleLoop = audio::kLoop;
inline constexpr uint32_t kSample3D = audio::k3D;

using TStreamEndCallback = audio::SyncProc;

struct TSampleRecord {
  static constexpr int kNameCapacity = 128;
  audio::Handle sample = 0;
  char name[kNameCapacity] = {};
  bool loaded = false;
  audio::Handle channel = 0;  // of the last play
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
};

struct TStreamRecord {
  static constexpr int kNameCapacity = 128;
  audio::Handle stream = 0;
  char name[kNameCapacity] = {};
  bool loaded = false;
};

class TSoundSystem {
 public:
  static TSoundSystem& Instance();

  // Where OpenSound sends the mix: the machine's device, or the loopback renderer that the
  // host drives frame by frame (recording and tests).
  void SetOutput(audio::Output output) { output_ = output; }
  void SetLoadFromArchive(bool on) { loadFromArchive_ = on; }
  // The archive names are looked up in; the embedded one unless set.
  void SetArchive(const TArchiveBlock& block);

  void OpenSound(void* window);
  void ShutdownSound();
  void SetMasterVolume(int percent);
  void SetMusicVolume(int percent);
  void SetSfxVolume(int percent);

  int LoadSample(const char* name, uint32_t flags);
  void PlaySample(int index, bool loop);
  void StopSample(int index);
  void FreeSample(int& index);
  void SetSampleDefaults(int index, int frequency, int volume, int pan);
  void SetSampleChannelVolume(int index, int frequency, int volume, int pan);
  void SetSample3DRange(int index, float min, float max, int innerAngle, int outerAngle,
                        int outerVolume);
  void SetSample3DPosition(int index, float px, float py, float pz, float vx, float vy, float vz);

  int LoadStream(const char* name, uint32_t flags);
  void PlayStream(int index, bool loop);
  void StopStream(int index);
  void SetStreamAttributes(int index, int frequency, int volume, int pan);
  void SetStreamEndCallback(int index, TStreamEndCallback callback, void* user);

  bool open() const { return open_; }
  int masterVolume() const { return masterVolume_; }
  int systemVolume() const { return systemVolume_; }
  int musicVolume() const { return musicVolume_; }
  int effectsVolume() const { return effectsVolume_; }
  size_t sampleCount() const;
  size_t streamCount() const;
  // Copies of records (tests and diagnostics); false for a bad index.
  bool Sample(int index, TSampleRecord* out) const;
  bool Stream(int index, TStreamRecord* out) const;

 private:
  const TArchiveBlock& Archive();
  bool ReadArchiveFile(const char* name, std::vector<uint8_t>* out);
  // The loaded record's handle, 0 for a bad index or an unloaded record.
  audio::Handle SampleHandle(int index) const;
  audio::Handle SampleChannel(int index) const;
  audio::Handle StreamHandle(int index) const;
  int AppendStream(audio::Handle handle, const char* name);

  bool open_ = false;
  int masterVolume_ = 100;
  int systemVolume_ = 100;
  int16_t musicVolume_ = 100;
  int16_t effectsVolume_ = 100;
  bool loadFromArchive_ = false;
  audio::Output output_ = audio::Output::kDevice;
  TArchiveBlock archive_{};
  bool archiveSet_ = false;

  mutable std::mutex tables_;
  std::vector<TSampleRecord> samples_;
  std::vector<TStreamRecord> streams_;
  // Archive streams play from these blocks until shutdown.
  std::vector<std::unique_ptr<std::vector<uint8_t>>> streamBlocks_;
};

}  // namespace kelvo::sound
