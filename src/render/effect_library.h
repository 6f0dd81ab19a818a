#pragma once
// TEffectLibrary: every effect file under "Data\Shaders" of the media archive, compiled
// once at start-up, found by file name and run technique by technique, pass by pass.
// Callers keep a TEffectRef (name and index); every operation on a reference with index
// -1 does nothing. One technique runs at a time: Begin overwrites the pass counters.
//
//   TEffectRef ref = library.FindEffect("Screen");
//   library.Begin(ref, "Screen");
//   while (library.BeginPass(ref)) { ... draws ...; library.EndPass(ref); }
//   library.End(ref);

#include <cstdint>
#include <memory>
#include <vector>

#include "media/archive.h"
#include "media/log.h"
#include "platform/gfx/effect.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"
#include "render/render_device.h"

namespace kelvo::render {

// One compiled effect, in archive order.
struct TEffectEntry {
  static constexpr int kNameCapacity = 256;
  char file_name[kNameCapacity] = {};  // "Ocean.fx": the name after its last separator
  char folder[kNameCapacity] = {};     // "Data\Shaders\": up to and including it
  std::unique_ptr<gfx::Effect> effect;
};

// What callers keep, by value.
struct TEffectRef {
  static constexpr int kNameCapacity = 128;
  char name[kNameCapacity] = {};  // as requested, without ".fx"
  int32_t index = -1;             // -1: not found
};

class TEffectLibrary {
 public:
  static constexpr int kMessageCapacity = 512;  // compiler messages as logged, with the NUL
  static constexpr int kArchiveId = 455;

  // The process-wide library the host loads after the device exists.
  static TEffectLibrary& Instance();

  explicit TEffectLibrary(TRenderDevice& device = TRenderDevice::Instance(),
                          TLog& log = TLog::Instance());
  ~TEffectLibrary();
  TEffectLibrary(const TEffectLibrary&) = delete;
  TEffectLibrary& operator=(const TEffectLibrary&) = delete;

  // The archive LoadAll reads; LoadArchive(455) unless set.
  void SetArchive(const TArchiveBlock& block);

  // Keeps the window and compiles every effect of the archive: entries in order whose
  // name is longer than "Data\Shaders", starts with exactly that and ends in "fx". A file
  // that does not compile is logged and left out. Without a device nothing is loaded.
  void LoadAll(void* window);

  // Destroys the effects; for teardown while the device still exists.
  void Release();

  // "ocean" finds "Ocean.fx" (".fx" appended, case ignored, first match); index -1 else.
  TEffectRef FindEffect(const char* name) const;

  void Begin(const TEffectRef& ref, const char* technique);
  // Whether the effect was loaded and has that technique.
  bool HasTechnique(const TEffectRef& ref, const char* technique) const;
  // The next pass of the running technique: true while one is left. With the cull-none
  // flag set the device's cull mode becomes none as well.
  bool BeginPass(const TEffectRef& ref);
  void EndPass(const TEffectRef& ref);
  void End(const TEffectRef& ref);

  void SetFloat(const TEffectRef& ref, const char* name, float value);
  void SetFloatArray(const TEffectRef& ref, const char* name, const float* values, uint32_t count);
  void SetVector(const TEffectRef& ref, const char* name, const math::Vec4& value);
  void SetVectorArray(const TEffectRef& ref, const char* name, const math::Vec4* values,
                      uint32_t count);
  void SetMatrix(const TEffectRef& ref, const char* name, const math::Matrix& value);
  void SetMatrixArray(const TEffectRef& ref, const char* name, const math::Matrix* values,
                      uint32_t count);
  void CommitChanges(const TEffectRef& ref);

  // 1 around two-sided surfaces, 0 afterwards.
  void SetCullNone(int32_t flag) { cull_none_ = flag; }

  size_t EntryCount() const { return entries_.size(); }
  const TEffectEntry& Entry(size_t index) const { return entries_[index]; }
  void* window() const { return window_; }
  int32_t current_pass() const { return current_pass_; }
  int32_t pass_count() const { return pass_count_; }
  int32_t cull_none() const { return cull_none_; }
  const TEffectRef& running() const { return running_; }

 private:
  // The entry's effect, or null for index -1 or out of range.
  gfx::Effect* EffectOf(const TEffectRef& ref) const;
  void LoadEntry(const char* name, char* message);

  TRenderDevice& device_;
  TLog& log_;
  gfx::Device* loaded_on_ = nullptr;  // the device the effects were compiled on
  bool archive_set_ = false;
  TArchiveBlock archive_;
  std::vector<TEffectEntry> entries_;
  void* window_ = nullptr;
  int32_t current_pass_ = 0;
  int32_t pass_count_ = 0;
  int32_t cull_none_ = 0;
  TEffectRef running_;
};

}  // namespace kelvo::render
