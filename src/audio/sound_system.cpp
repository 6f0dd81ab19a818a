/*
 * Loads and plays sound effects and music through the audio library, giving callers integer
 * indexes instead of audio handles. A load appends a record to the sample or stream table, and its
 * position there is the index the other calls take. Those calls turn the index back into a handle,
 * where 0 stands for a bad index or a failed load and makes them do nothing. OpenSound must
 * succeed before anything loads; ShutdownSound frees the handles and empties the tables, so
 * indexes given out earlier no longer hold. The tables_ mutex guards both tables.
 */
#include "audio/sound_system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/log.h"

namespace kelvo::sound {
namespace {

constexpr int kArchiveResourceId = 455;
constexpr int kFrequency = 44100;

// strncpy does not terminate a name that fills the buffer, so the last byte is set by hand; longer
// names are cut to kNameCapacity - 1 characters.
void CopyName(char* to, const char* from) {
  std::strncpy(to, from, TSampleRecord::kNameCapacity - 1);
  to[TSampleRecord::kNameCapacity - 1] = '\0';
}

// Turns the backslashes of Windows-style names into slashes: Sounds\wind.wav becomes
// Sounds/wind.wav.
std::string DiskPath(const char* name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

TSoundSystem& TSoundSystem::Instance() {
  static TSoundSystem system;
  return system;
}

void TSoundSystem::SetArchive(const TArchiveBlock& block) {
  archive_ = block;
  archiveSet_ = true;
}

// Loads the archive resource on the first request, unless SetArchive has already supplied a block.
const TArchiveBlock& TSoundSystem::Archive() {
  if (!archiveSet_) SetArchive(LoadArchive(kArchiveResourceId));
  return archive_;
}

bool TSoundSystem::ReadArchiveFile(const char* name, std::vector<uint8_t>* out) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  // The extracted buffer belongs to the caller, so it is copied into the vector and released with
  // free.
  if (!ExtractFile(&data, &size, name, Archive(), nullptr)) return false;
  out->assign(data, data + size);
  std::free(data);
  return true;
}

void TSoundSystem::OpenSound(void* /*window*/) {
  std::string error;
  if (audio::Init(output_, kFrequency, &error)) {
    open_ = true;
    audio::Start();
    systemVolume_ = audio::GetVolume();
    // The wanted volume is a share of the level found at start: 50 with a system level of 80 gives
    // 40. systemVolume_ keeps the 80 for later settings and for shutdown.
    masterVolume_ = masterVolume_ * systemVolume_ / 100;
    audio::SetVolume(masterVolume_);
  } else {
    TLog::Instance().Write("Sound off: %s", error.c_str());
  }
  audio::Set3DFactors(-1.0f, 1.0f, -1.0f);
  audio::Apply3D();
}

void TSoundSystem::ShutdownSound() {
  if (!open_) return;
  // Puts back the level that OpenSound found.
  masterVolume_ = systemVolume_;
  audio::SetVolume(masterVolume_);
  std::vector<TSampleRecord> samples;
  std::vector<TStreamRecord> streams;
  {
    // The handles are freed from copies of the tables, so the mutex is not held during the audio
    // calls.
    std::lock_guard<std::mutex> lock(tables_);
    samples = samples_;
    streams = streams_;
  }
  for (const TSampleRecord& r : samples) {
    audio::SampleStop(r.sample);
    audio::SampleFree(r.sample);
  }
  for (const TStreamRecord& r : streams) audio::StreamFree(r.stream);
  audio::Stop();
  audio::Free();
  std::lock_guard<std::mutex> lock(tables_);
  samples_.clear();
  streams_.clear();
  streamBlocks_.clear();
  open_ = false;
}

void TSoundSystem::SetMasterVolume(int percent) {
  if (!open_) return;
  // Scales from systemVolume_ and not from the current masterVolume_, so repeated calls do not
  // compound: with a system level of 80, 50 percent gives 40 each time, while 150 is clamped to
  // 100 and gives 80.
  masterVolume_ = systemVolume_ * std::clamp(percent, 0, 100) / 100;
  audio::SetVolume(masterVolume_);
}

void TSoundSystem::SetMusicVolume(int percent) {
  if (!open_) return;
  musicVolume_ = static_cast<int16_t>(std::clamp(percent, 0, 100));
  audio::SetStreamVolume(musicVolume_);
}

void TSoundSystem::SetSfxVolume(int percent) {
  if (!open_) return;
  effectsVolume_ = static_cast<int16_t>(std::clamp(percent, 0, 100));
  audio::SetSampleVolume(effectsVolume_);
}

// ---- tables ------------------------------------------------------------------------------

size_t TSoundSystem::sampleCount() const {
  std::lock_guard<std::mutex> lock(tables_);
  return samples_.size();
}

size_t TSoundSystem::streamCount() const {
  std::lock_guard<std::mutex> lock(tables_);
  return streams_.size();
}

// Copies the record out under the lock, so the caller holds no reference into a vector that a
// later load may reallocate.
bool TSoundSystem::Sample(int index, TSampleRecord* out) const {
  std::lock_guard<std::mutex> lock(tables_);
  if (index < 0 || index >= static_cast<int>(samples_.size())) return false;
  *out = samples_[index];
  return true;
}

bool TSoundSystem::Stream(int index, TStreamRecord* out) const {
  std::lock_guard<std::mutex> lock(tables_);
  if (index < 0 || index >= static_cast<int>(streams_.size())) return false;
  *out = streams_[index];
  return true;
}

// Sample locks tables_ itself and std::mutex is not recursive, so this must not be called with the
// lock held.
audio::Handle TSoundSystem::SampleHandle(int index) const {
  TSampleRecord r;
  return Sample(index, &r) && r.loaded ? r.sample : 0;
}

audio::Handle TSoundSystem::SampleChannel(int index) const {
  TSampleRecord r;
  return Sample(index, &r) && r.loaded ? r.channel : 0;
}

audio::Handle TSoundSystem::StreamHandle(int index) const {
  TStreamRecord r;
  return Stream(index, &r) && r.loaded ? r.stream : 0;
}

// ---- samples -----------------------------------------------------------------------------

int TSoundSystem::LoadSample(const char* name, uint32_t flags) {
  if (!open_ || name == nullptr) return -1;
  TSampleRecord record;
  if (loadFromArchive_) {
    std::vector<uint8_t> block;
    if (!ReadArchiveFile(name, &block)) {
      TLog::Instance().Write("Sound %s not found", name);
      return -1;
    }
    record.sample = audio::SampleLoad(block.data(), block.size(), 1, flags);
    CopyName(record.name, "Sample");
  } else {
    record.sample = audio::SampleLoadFile(DiskPath(name), 1, flags);
    CopyName(record.name, name);
  }
  // A failed decode still takes a slot and returns its index; loaded stays false, so SampleHandle
  // gives 0 and playing it does nothing. A name missing from the archive returned -1 above and
  // takes no slot.
  record.loaded = record.sample != 0;
  if (!record.loaded) TLog::Instance().Write("Sound %s not loaded", name);
  std::lock_guard<std::mutex> lock(tables_);
  samples_.push_back(record);
  return static_cast<int>(samples_.size()) - 1;
}

void TSoundSystem::PlaySample(int index, bool loop) {
  const audio::Handle sample = SampleHandle(index);
  if (sample == 0) return;
  const audio::Handle previous = SampleChannel(index);
  // A sample that is still active is left alone: a second call neither restarts it nor changes its
  // loop flag.
  if (previous != 0 && audio::ChannelIsActive(previous) != 0) return;
  const audio::Handle channel = audio::SampleGetChannel(sample);
  {
    std::lock_guard<std::mutex> lock(tables_);
    samples_[index].channel = channel;
  }
  audio::ChannelPlay(channel, true);
  // The loop flag belongs to the playback just started.
  audio::ChannelSetFlags(channel, loop ? audio::kLoop : 0);
}

void TSoundSystem::StopSample(int index) {
  const audio::Handle channel = SampleChannel(index);
  if (channel != 0 && audio::ChannelIsActive(channel) != 0) audio::ChannelStop(channel);
}

void TSoundSystem::FreeSample(int& index) {
  const audio::Handle sample = SampleHandle(index);
  if (sample == 0) return;
  audio::SampleFree(sample);
  index = -1;
}

void TSoundSystem::SetSampleDefaults(int index, int frequency, int volume, int pan) {
  const audio::Handle sample = SampleHandle(index);
  audio::SampleInfo info;
  if (sample == 0 || !audio::SampleGetInfo(sample, &info)) return;
  // Each field is checked separately, and -1 or a value out of range leaves it as it was. With
  // frequency 50, volume 70 and pan -1, only the volume changes.
  if (frequency != -1 && frequency >= 100 && frequency <= 100000) info.frequency = frequency;
  if (volume != -1 && volume >= 0 && volume <= 100) info.volume = volume;
  if (pan != -1 && pan >= -100 && pan <= 100) info.pan = pan;
  audio::SampleSetInfo(sample, info);
}

void TSoundSystem::SetSampleChannelVolume(int index, int frequency, int volume, int pan) {
  if (SampleHandle(index) == 0) return;
  audio::ChannelSetAttributes(SampleChannel(index), frequency, volume, pan);
}

void TSoundSystem::SetSample3DRange(int index, float min, float max, int innerAngle,
                                    int outerAngle, int outerVolume) {
  if (SampleHandle(index) == 0) return;
  audio::ChannelSet3DAttributes(SampleChannel(index), audio::k3DNormal, min, max, innerAngle,
                                outerAngle, outerVolume);
  audio::Apply3D();
}

void TSoundSystem::SetSample3DPosition(int index, float px, float py, float pz, float vx,
                                       float vy, float vz) {
  if (SampleHandle(index) == 0) return;
  audio::Handle channel = 0;
  {
    // The position is recorded and the channel read under one lock, which is released before the
    // audio calls.
    std::lock_guard<std::mutex> lock(tables_);
    TSampleRecord& r = samples_[index];
    r.position[0] = px, r.position[1] = py, r.position[2] = pz;
    r.velocity[0] = vx, r.velocity[1] = vy, r.velocity[2] = vz;
    channel = r.channel;
  }
  const audio::Vec3 position{px, py, pz};
  const audio::Vec3 velocity{vx, vy, vz};
  audio::ChannelSet3DPosition(channel, &position, nullptr, &velocity);
  audio::Apply3D();
}

// ---- streams -----------------------------------------------------------------------------

int TSoundSystem::AppendStream(audio::Handle handle, const char* name) {
  TStreamRecord record;
  record.stream = handle;
  record.loaded = handle != 0;
  CopyName(record.name, name);
  std::lock_guard<std::mutex> lock(tables_);
  streams_.push_back(record);
  return static_cast<int>(streams_.size()) - 1;
}

int TSoundSystem::LoadStream(const char* name, uint32_t flags) {
  if (!open_ || name == nullptr) return -1;
  if (loadFromArchive_) {
    auto block = std::make_unique<std::vector<uint8_t>>();
    if (!ReadArchiveFile(name, block.get())) {
      TLog::Instance().Write("Music %s not found", name);
      return -1;
    }
    const audio::Handle handle = audio::StreamCreate(block->data(), block->size(), flags);
    if (handle == 0) TLog::Instance().Write("Music %s not loaded", name);
    {
      // The stream was created over the block's bytes, so the block is kept until ShutdownSound
      // has freed the streams. Moving the unique_ptr does not move those bytes.
      std::lock_guard<std::mutex> lock(tables_);
      streamBlocks_.push_back(std::move(block));
    }
    return AppendStream(handle, "Stream");
  }
  {
    std::lock_guard<std::mutex> lock(tables_);
    // A disk name already in the table returns its existing index without opening the file again.
    // Archive loads returned above, so they get a new entry each time.
    for (size_t i = 0; i < streams_.size(); ++i) {
      if (std::strcmp(streams_[i].name, name) == 0) return static_cast<int>(i);
    }
  }
  const audio::Handle handle = audio::StreamCreateFile(DiskPath(name), flags);
  if (handle == 0) TLog::Instance().Write("Music %s not loaded", name);
  return AppendStream(handle, name);
}

void TSoundSystem::PlayStream(int index, bool loop) {
  const audio::Handle stream = StreamHandle(index);
  if (stream == 0) return;
  audio::ChannelPlay(stream, true);
  audio::ChannelSetFlags(stream, loop ? audio::kLoop : 0);
}

void TSoundSystem::StopStream(int index) {
  const audio::Handle stream = StreamHandle(index);
  if (stream != 0) audio::ChannelStop(stream);
}

void TSoundSystem::SetStreamAttributes(int index, int frequency, int volume, int pan) {
  const audio::Handle stream = StreamHandle(index);
  if (stream != 0) audio::ChannelSetAttributes(stream, frequency, volume, pan);
}

void TSoundSystem::SetStreamEndCallback(int index, TStreamEndCallback callback, void* user) {
  const audio::Handle stream = StreamHandle(index);
  if (stream != 0) audio::ChannelSetEndSync(stream, callback, user);
}

}  // namespace kelvo::sound
