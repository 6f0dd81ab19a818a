#pragma once
// TPostEffectChain: full-screen post effects between the scene and the overlays. The back
// buffer is copied into a texture; every enabled slot then runs its steps (techniques of
// the effect named like the slot, and changes between the full and the reduced size),
// ping-ponging between fixed-size targets, and its last step draws onto the back buffer.
// The targets have fixed sizes whatever the display mode: the copies in and out stretch,
// and the blur work stays at 200 x 120.

#include <array>
#include <cstdint>
#include <vector>

#include "render/texture_library.h"

namespace kelvo::render {

class TEffectLibrary;
struct TEffectRef;
class TVertexBufferPool;

struct TPostEffectParameter {
  char name[128] = "";
  float value = 0.0f;
};

struct TPostEffectSlot {
  static constexpr int kMaxParameters = 30;
  static constexpr int kMaxSteps = 30;
  static constexpr int kStepCapacity = 32;  // 31 characters
  char name[256] = "";                      // also the effect's file name without ".fx"
  int32_t value = 0;                        // kept, not used by the chain
  int32_t parameterCount = 0;
  std::array<TPostEffectParameter, kMaxParameters> parameters{};
  int32_t stepCount = 0;
  char steps[kMaxSteps][kStepCapacity] = {};
  uint8_t enabled = 1;
  // What the slot's effect tells the chain so that it can skip work that shows nothing:
  // while silent the slot adds nothing at all; and when the picture that step quietStep
  // drew is black, the steps after it add nothing either (-1: no such step).
  uint8_t silent = 0;
  int32_t quietStep = -1;
  // Every technique but the last writes its whole target without reading it, so a size
  // change's stretch that such a technique overwrites need not be made.
  uint8_t overwrites = 0;
};

class TPostEffectChain {
 public:
  static constexpr int kFullWidth = 1024;
  static constexpr int kFullHeight = 768;
  static constexpr int kReducedWidth = 200;
  static constexpr int kReducedHeight = 120;
  static constexpr int kMaxSlots = 100;

  // The targets, by their role in a frame.
  enum Target { kSceneCopy, kBackCopy, kFullC, kFullD, kReducedE, kReducedF, kFullG, kTargets };

  // The process-wide chain over the process-wide device and libraries.
  static TPostEffectChain& Instance();

  TPostEffectChain(TRenderDevice& device, TTextureLibrary& textures, TVertexBufferPool& pool,
                   TEffectLibrary& effects);
  TPostEffectChain(const TPostEffectChain&) = delete;
  TPostEffectChain& operator=(const TPostEffectChain&) = delete;

  // ---- registration -----------------------------------------------------------------------
  // An existing slot of that name (case ignored) becomes current with its steps and
  // parameters cleared; otherwise a new one is appended. Beyond the slot limit there is
  // no current slot and the calls below change nothing.
  void BeginSlot(const char* name, int32_t value);
  void AddStep(const char* name);
  void AddParameter(const char* name, float value);
  // Every parameter of that name in the first slot of that name.
  void SetParameter(const char* slot, const char* parameter, float value);
  // Every slot of that name.
  void SetSlotEnabled(const char* name, bool enabled);
  // See TPostEffectSlot::silent and quietStep; every slot of that name. Rebuilding a slot
  // forgets both.
  void SetSlotSilent(const char* name, bool silent);
  void SetSlotQuietStep(const char* name, int32_t step);
  void SetSlotOverwrites(const char* name, bool overwrites);

  // ---- frame work -------------------------------------------------------------------------
  // The targets, the shared depth surface and the quad; once, after the device exists.
  void CreateTargets();
  // Every enabled slot; inside the frame's scene, after the scene was drawn. Nothing at
  // all without vertex shader 2.0.
  void RunChain();

  // Forgets every slot (the targets stay).
  void ClearSlots();
  // Forgets the targets and the quad; for teardown, when the texture library and the pool
  // let theirs go. The slots stay.
  void ReleaseTargets();

  // ---- inspection -------------------------------------------------------------------------
  int32_t SlotCount() const { return static_cast<int32_t>(slots_.size()); }
  const TPostEffectSlot* Slot(int32_t index) const;
  const TPostEffectSlot* FindSlot(const char* name) const;
  int32_t CurrentSlot() const { return currentSlot_; }
  const TTextureRef& TargetRef(Target target) const { return targets_[target]; }
  const TTextureRef& DepthRef() const { return depth_; }
  int Quad() const { return quad_; }

 private:
  void RunSlot(const TPostEffectSlot& slot);
  void RestoreTarget();
  // Reads the target back: true when no pixel has any colour. False when it cannot tell.
  bool TargetIsBlack(Target target);
  // Whether the step after `step` overwrites what a size change there put into its target.
  bool NextDrawCovers(const TPostEffectSlot& slot, int32_t step, const TEffectRef& effect,
                      Target source, Target target) const;

  TRenderDevice& device_;
  TTextureLibrary& textures_;
  TVertexBufferPool& pool_;
  TEffectLibrary& effects_;
  std::array<TTextureRef, kTargets> targets_{};
  TTextureRef depth_;
  int quad_ = -1;
  int32_t currentSlot_ = -1;
  uint32_t savedViewport_[4] = {0, 0, 0, 0};
  bool pushed_ = false;
  std::vector<TPostEffectSlot> slots_;
};

}  // namespace kelvo::render
