#pragma once
// Effect: an effect description compiled for one device, run technique by technique and
// pass by pass the way Direct3D's effect objects are run:
//
//   effect->SetTechnique("Screen");
//   uint32_t passes = 0;
//   effect->Begin(&passes);
//   for (uint32_t i = 0; i < passes; ++i) {
//     effect->BeginPass(i);   // program, render and sampler states, parameters
//     ... draws ...
//     effect->EndPass();
//   }
//   effect->End();            // program 0; the states the passes set are put back
//
// Each pass's program is linked once, at compile time, with the device's prologues, the
// file's parameters and samplers declared as uniforms (samplers set to their stage) and
// the helper kelvo_screen_to_clip for pre-transformed vertices. Parameters keep their
// values on the CPU; BeginPass and CommitChanges upload what changed since the pass's
// program last got it. Matrices go up untransposed: in GLSL `m * v` is v x M.
//
// States go through the device's Set* calls so its shadow stays right. Nothing throws.
// An effect is destroyed while its device (and context) still exists, or told first that
// the device is gone (Abandon).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/effect_format.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

namespace kelvo::gfx {

// The text put between the device's prologue and a vertex program of an effect.
const char* EffectVertexHelpers();

class Effect {
 public:
  // Links every pass's program on the device (its context must be current). Null with
  // *error set ("line N: ..." for the file's line when the driver names one).
  static std::unique_ptr<Effect> Compile(Device& device, const EffectDesc& desc,
                                         std::string* error);
  // Parses and compiles in one step.
  static std::unique_ptr<Effect> FromText(Device& device, std::string_view text,
                                          std::string* error);
  ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  // False, and no technique selected (Begin reports no passes), for an unknown name.
  bool SetTechnique(std::string_view name);
  // The selected technique's pass count (0 when none is selected).
  Result Begin(uint32_t* passes);
  // False for a pass outside the technique, or outside Begin/End.
  bool BeginPass(uint32_t pass);
  // Uploads parameters changed inside the running pass.
  void CommitChanges();
  void EndPass();
  void End();

  // Setters by parameter name. Unknown names are ignored (false); counts are clamped to
  // the declared size. Floats fill the parameter's storage in order, whatever its type;
  // vectors fill each element's components (not for mat4); matrices only suit mat4.
  bool SetFloat(std::string_view name, float value);
  bool SetFloatArray(std::string_view name, const float* values, uint32_t count);
  bool SetVector(std::string_view name, const math::Vec4& value);
  bool SetVectorArray(std::string_view name, const math::Vec4* values, uint32_t count);
  bool SetMatrix(std::string_view name, const math::Matrix& value);
  bool SetMatrixArray(std::string_view name, const math::Matrix* values, uint32_t count);
  // The parameter's current floats (empty for an unknown name), for tests and tools.
  std::vector<float> GetFloats(std::string_view name) const;

  uint32_t TechniqueCount() const;
  // The device is gone: the destructor then touches neither it nor GL.
  void Abandon() { abandoned_ = true; }
  bool HasTechnique(std::string_view name) const { return FindTechnique(name) >= 0; }

  struct Pass;
  struct Technique;
  struct Param;

 private:
  explicit Effect(Device& device);
  bool Link(const EffectDesc& desc, std::string* error);
  int FindTechnique(std::string_view name) const;
  Param* FindParam(std::string_view name);
  void Touch(Param& p);
  void ApplyStates(const Pass& pass);
  void SaveStates();
  void Upload(Pass& pass);

  Device& device_;
  std::vector<Param> params_;
  std::vector<SamplerDesc> samplers_;
  std::vector<Technique> techniques_;
  std::vector<unsigned> programs_;  // every linked program, deleted with the effect
  int technique_ = -1;
  bool begun_ = false;
  // The render and sampler states the running technique sets, as they were at Begin, so
  // that End puts them back as Direct3D's effects do when they are begun with flags 0.
  struct SavedRender {
    RS state;
    uint32_t value;
  };
  struct SavedSampler {
    uint32_t stage;
    SS state;
    uint32_t value;
  };
  std::vector<SavedRender> saved_render_;
  std::vector<SavedSampler> saved_samplers_;
  int pass_ = -1;  // running pass
  bool abandoned_ = false;
};

}  // namespace kelvo::gfx
