// The state shadow: Set* calls write here and mark what changed; Get* answer from here.
// Nothing in this file calls GL except creation and teardown of the device's own objects.
#include "platform/gfx/device_state.h"

#include <epoxy/gl.h>

#include "platform/gfx/device.h"
#include "platform/gfx/device_vertex_format.h"

namespace kelvo::gfx {
namespace {

// Keeps the device's shadow of Direct3D state and records which groups of it changed. InitState
// must run first, since the setters and getters use state_ without testing it; ShutdownState frees
// it again. A setter checks its range, returns early if the value is unchanged, and otherwise
// stores it and raises dirty bits for the next draw to act on. InvalidateGlState works from the
// other side: it keeps the shadow but drops all knowledge of what GL holds.
template <typename E>
constexpr size_t Index(E e) {
  return static_cast<size_t>(e);
}

// Direct3D's defaults at device creation.
void SetDefaultRenderStates(Shadow& s) {
  auto set = [&s](RS state, uint32_t value) { s.render[Index(state)] = value; };
  // States not listed below therefore start at zero, which reads as off for the enable flags.
  s.render.fill(0);
  set(RS::ZEnable, 1);
  set(RS::ZWriteEnable, 1);
  set(RS::ZFunc, static_cast<uint32_t>(Cmp::LessEqual));
  set(RS::AlphaFunc, static_cast<uint32_t>(Cmp::Always));
  set(RS::SrcBlend, static_cast<uint32_t>(Blend::One));
  set(RS::DestBlend, static_cast<uint32_t>(Blend::Zero));
  set(RS::BlendOp, static_cast<uint32_t>(BlendOp::Add));
  set(RS::CullMode, static_cast<uint32_t>(Cull::CCW));
  set(RS::ColorWriteEnable, 0xF);
  set(RS::TextureFactor, 0xFFFFFFFFu);
  set(RS::FillMode, static_cast<uint32_t>(Fill::Solid));
  set(RS::FogTableMode, static_cast<uint32_t>(Fog::None));
  set(RS::FogVertexMode, static_cast<uint32_t>(Fog::None));
  set(RS::FogStart, FloatBits(0.0f));
  set(RS::FogEnd, FloatBits(1.0f));
  set(RS::FogDensity, FloatBits(1.0f));
  set(RS::ShadeMode, 2);
  set(RS::Lighting, 1);
}

// Samplers are cleared here before their defaults go in, while the stage table relies on Shadow's
// own zero initialisation for entries not set below.
void SetDefaultSamplerAndStageStates(Shadow& s) {
  for (auto& sampler : s.sampler) {
    sampler.fill(0);
    for (SS a : {SS::AddressU, SS::AddressV, SS::AddressW}) {
      sampler[Index(a)] = static_cast<uint32_t>(Address::Wrap);
    }
    sampler[Index(SS::MagFilter)] = static_cast<uint32_t>(Filter::Point);
    sampler[Index(SS::MinFilter)] = static_cast<uint32_t>(Filter::Point);
    sampler[Index(SS::MipFilter)] = static_cast<uint32_t>(Filter::None);
    sampler[Index(SS::MaxAnisotropy)] = 1;
  }
  for (size_t i = 0; i < s.stage.size(); ++i) {
    auto& stage = s.stage[i];
    // Only stage 0 starts active: it multiplies texture and current colour and takes alpha from
    // the texture. The other stages start disabled.
    const TOP color = i == 0 ? TOP::Modulate : TOP::Disable;
    const TOP alpha = i == 0 ? TOP::SelectArg1 : TOP::Disable;
    stage[Index(TSS::ColorOp)] = static_cast<uint32_t>(color);
    stage[Index(TSS::ColorArg1)] = TA::Texture;
    stage[Index(TSS::ColorArg2)] = TA::Current;
    stage[Index(TSS::AlphaOp)] = static_cast<uint32_t>(alpha);
    stage[Index(TSS::AlphaArg1)] = TA::Texture;
    stage[Index(TSS::AlphaArg2)] = TA::Current;
    // Each stage reads the texture coordinate set of its own number, so stage 2 starts with set 2.
    stage[Index(TSS::TexCoordIndex)] = static_cast<uint32_t>(i);
  }
}

// Render states whose value reaches programs as a uniform.
bool IsUniformState(RS state) {
  return state == RS::AlphaTestEnable || state == RS::AlphaRef || state == RS::AlphaFunc ||
         state == RS::TextureFactor || state == RS::ClipPlaneEnable;
}

}  // namespace

// Needs a current GL context and an existing back buffer, whose size becomes the default viewport.
// On failure state_ stays allocated, so ShutdownState can still release the GL objects made here;
// error may be null.
bool Device::InitState(std::string* error) {
  state_ = std::make_unique<StateCache>();
  StateCache& s = *state_;
  SetDefaultRenderStates(s.shadow);
  SetDefaultSamplerAndStageStates(s.shadow);
  s.shadow.viewport = {0,
                       0,
                       static_cast<uint32_t>(back_buffer_->width()),
                       static_cast<uint32_t>(back_buffer_->height()),
                       0.0f,
                       1.0f};
  glCreateSamplers(kMaxSamplers, s.gl_samplers.data());
  glCreateBuffers(1, &s.stream_buffer);
  // Anisotropic filtering is core from GL 4.6 and an extension before that. The limit is queried
  // only when one of them is present, because GL would otherwise reject the enum; max_anisotropy
  // then keeps its default of 1.
  s.anisotropy_supported =
      epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
  if (s.anisotropy_supported) {
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &s.max_anisotropy);
    if (s.max_anisotropy < 1) s.max_anisotropy = 1;
  }
  // Building the most common program now proves the emulation compiles on this driver.
  FixedFunctionKey probe;
  probe.stage_count = 1;
  probe.stages[0] = {static_cast<uint8_t>(TOP::Modulate),
                     TA::Texture,
                     TA::Current,
                     static_cast<uint8_t>(TOP::SelectArg1),
                     TA::Texture,
                     TA::Current,
                     0,
                     TextureBinding::Texture2D};
  std::string why;
  if (s.fixed_function.Get(probe, &why) == nullptr) {
    if (error) *error = "fixed-function emulation: " + why;
    return false;
  }
  return true;
}

// Does nothing when there is no state, so a second call or one without InitState is harmless. The
// GL context must still be current, and state_ goes last because s refers into it.
void Device::ShutdownState() {
  if (!state_) return;
  StateCache& s = *state_;
  // Ending a query is a GL error when none is active, hence the test.
  if (s.active_query) glEndQuery(GL_SAMPLES_PASSED);
  // The map holds plain owning pointers, so clearing it without this loop would leak the
  // declarations.
  for (auto& [code, declaration] : s.fvf_declarations) delete declaration;
  s.fvf_declarations.clear();
  s.fixed_function.Clear();
  glDeleteSamplers(kMaxSamplers, s.gl_samplers.data());
  glDeleteBuffers(1, &s.stream_buffer);
  glUseProgram(0);
  glBindVertexArray(0);
  state_.reset();
}

Result Device::SetRenderState(RS state, uint32_t value) {
  if (Index(state) >= Index(RS::kCount)) return kInvalidCall;
  uint32_t& slot = state_->shadow.render[Index(state)];
  // Setting the same value again raises no dirty bit, so redundant calls add no work to the next
  // draw.
  if (slot == value) return kOk;
  slot = value;
  // A state that programs read as a uniform raises both bits; changing AlphaRef, for example,
  // marks Render and Uniforms, while ZEnable marks Render alone.
  state_->dirty |= Dirty::Render | (IsUniformState(state) ? Dirty::Uniforms : 0);
  return kOk;
}

// Answers with the value last set, whether or not a draw has passed it to GL yet.
Result Device::GetRenderState(RS state, uint32_t* value) const {
  if (Index(state) >= Index(RS::kCount) || value == nullptr) return kInvalidCall;
  *value = state_->shadow.render[Index(state)];
  return kOk;
}

Result Device::SetSamplerState(uint32_t sampler, SS state, uint32_t value) {
  if (sampler >= kMaxSamplers || Index(state) >= Index(SS::kCount)) return kInvalidCall;
  uint32_t& slot = state_->shadow.sampler[sampler][Index(state)];
  if (slot == value) return kOk;
  slot = value;
  state_->dirty |= Dirty::Samplers;
  // The mask narrows the work to the samplers that changed: sampler 3 sets bit 3, which is 8.
  state_->dirty_samplers |= 1u << sampler;
  return kOk;
}

Result Device::GetSamplerState(uint32_t sampler, SS state, uint32_t* value) const {
  if (sampler >= kMaxSamplers || Index(state) >= Index(SS::kCount) || value == nullptr) {
    return kInvalidCall;
  }
  *value = state_->shadow.sampler[sampler][Index(state)];
  return kOk;
}

Result Device::SetTextureStageState(uint32_t stage, TSS state, uint32_t value) {
  if (stage >= kMaxTextureStages || Index(state) >= Index(TSS::kCount)) return kInvalidCall;
  uint32_t& slot = state_->shadow.stage[stage][Index(state)];
  if (slot == value) return kOk;
  slot = value;
  // Stage states help choose the fixed-function program, so a change calls for a new choice of
  // program and not for a render state update.
  state_->dirty |= Dirty::Program;
  return kOk;
}

Result Device::GetTextureStageState(uint32_t stage, TSS state, uint32_t* value) const {
  if (stage >= kMaxTextureStages || Index(state) >= Index(TSS::kCount) || value == nullptr) {
    return kInvalidCall;
  }
  *value = state_->shadow.stage[stage][Index(state)];
  return kOk;
}

// Stores the bare pointer and takes no reference here, so the texture has to outlive its place in
// the shadow. Null is accepted and empties the slot.
Result Device::SetTexture(uint32_t stage, BaseTexture* texture) {
  if (stage >= kMaxSamplers) return kInvalidCall;
  BaseTexture*& slot = state_->shadow.texture[stage];
  if (slot == texture) return kOk;
  slot = texture;
  // A released texture's GL name may come back for a new one: bind by object, not name.
  state_->applied.texture_known[stage] = false;
  // Program is marked as well because the kind of texture bound to a stage is part of the
  // fixed-function key.
  state_->dirty |= Dirty::Textures | Dirty::Program;
  return kOk;
}

BaseTexture* Device::GetTexture(uint32_t stage) const {
  return stage < kMaxSamplers ? state_->shadow.texture[stage] : nullptr;
}

void Device::SetProgram(unsigned gl_program) {
  if (state_->shadow.program == gl_program) return;
  state_->shadow.program = gl_program;
  state_->dirty |= Dirty::Program;
}

// To be called when a GL program goes away, since GL may hand the same name to a new one. It drops
// the uniforms cached under that name and unselects the program if it was set. Clearing
// program_known keeps the new program from being taken for the one already in use.
void Device::ForgetProgram(unsigned gl_program) {
  if (gl_program == 0) return;
  if (state_->shadow.program == gl_program) SetProgram(0);
  state_->external_programs.erase(gl_program);
  if (state_->applied.program == gl_program) state_->applied.program_known = false;
}

unsigned Device::program() const {
  return state_->shadow.program;
}

void Device::SetForceFullState(bool on) {
  state_->force_full = on;
}

void Device::InvalidateGlState() {
  // The fresh record has every known flag false and no vertex array entries, so the binding
  // helpers send everything again on the next draw. This is needed after code that calls GL
  // directly, as presenting does.
  state_->applied = GlApplied{};
  state_->dirty = Dirty::All;
  state_->dirty_samplers = 0xFFFF;
  InvalidateTargets();
}

// Returns render, sampler and stage words only; textures, streams, transforms and the viewport are
// not included.
StateWords Device::States() const {
  StateWords words;
  words.render = state_->shadow.render;
  words.sampler = state_->shadow.sampler;
  words.stage = state_->shadow.stage;
  return words;
}

// An out-of-range state is ignored without an error, unlike in SetRenderState.
void Device::MarkEffectState(RS state) {
  const auto i = static_cast<size_t>(state);
  if (i < effect_marks_.render.size()) effect_marks_.render[i] = true;
}

void Device::MarkEffectState(uint32_t sampler, SS state) {
  const auto i = static_cast<size_t>(state);
  // The sampler test has to come first, since the second size is read through that index.
  if (sampler < effect_marks_.sampler.size() && i < effect_marks_.sampler[sampler].size()) {
    effect_marks_.sampler[sampler][i] = true;
  }
}

}  // namespace kelvo::gfx
