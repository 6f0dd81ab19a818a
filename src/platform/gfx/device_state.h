#pragma once
// The device's shadow of render, sampler and texture-stage states, transforms, viewport
// and bindings, and what was last applied to GL. Set* calls only write the shadow and a
// dirty bit; PrepareDraw turns the shadow into GL values and calls GL for the ones that
// differ from what GL was last given.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gfx/fixed_function.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"
#include "platform/math/matrix.h"

namespace kelvo::gfx {

inline constexpr int kMaxStreams = 8;

// Groups of shadowed state that changed since the last draw.
namespace Dirty {
inline constexpr uint32_t Render = 1u << 0;
inline constexpr uint32_t Viewport = 1u << 1;
inline constexpr uint32_t Samplers = 1u << 2;
inline constexpr uint32_t Textures = 1u << 3;
inline constexpr uint32_t Program = 1u << 4;  // which fixed-function program fits
inline constexpr uint32_t Uniforms = 1u << 5;
inline constexpr uint32_t Vertex = 1u << 6;
inline constexpr uint32_t All = 0x7F;
}  // namespace Dirty

struct StreamSource {
  VertexBuffer* buffer = nullptr;
  uint32_t offset = 0;
  uint32_t stride = 0;
};

// Everything the caller set, as Direct3D names it.
struct Shadow {
  std::array<uint32_t, static_cast<size_t>(RS::kCount)> render{};
  std::array<std::array<uint32_t, static_cast<size_t>(SS::kCount)>, kMaxSamplers> sampler{};
  std::array<std::array<uint32_t, static_cast<size_t>(TSS::kCount)>, kMaxTextureStages> stage{};
  std::array<BaseTexture*, kMaxSamplers> texture{};
  math::Matrix world, view, projection;
  Viewport viewport;
  std::array<float, 4> clip_plane{};
  unsigned program = 0;
  VertexDeclaration* declaration = nullptr;
  std::array<StreamSource, kMaxStreams> streams{};
  IndexBuffer* indices = nullptr;
};

// Fixed-function state as GL wants it; applied by field so unchanged values cost nothing.
struct GlRenderState {
  bool depth_test = false;
  bool depth_mask = true;
  unsigned depth_func = 0;
  bool blend = false;
  unsigned blend_src = 0, blend_dst = 0, blend_equation = 0;
  bool cull = false;
  unsigned front_face = 0;
  uint32_t color_mask = 0xF;
  bool clip_distance0 = false;
  unsigned polygon_mode = 0;
  bool scissor = false;
  std::array<int, 4> scissor_box{};
  std::array<int, 4> viewport{};
  std::array<float, 2> depth_range{};
};

struct GlSamplerState {
  int wrap_s = 0, wrap_t = 0, wrap_r = 0;
  int mag = 0, min = 0;
  std::array<float, 4> border{};
  float anisotropy = 1, lod_bias = 0, min_lod = 0;

  friend bool operator==(const GlSamplerState&, const GlSamplerState&) = default;
};

struct VaoBindings {
  std::array<unsigned, kMaxStreams> buffer{};
  std::array<uint32_t, kMaxStreams> offset{};
  std::array<uint32_t, kMaxStreams> stride{};
  unsigned element_buffer = 0;
  bool known = false;
};

// What GL holds now. `known` false means anything may have changed behind our back.
struct GlApplied {
  bool known = false;
  GlRenderState render;
  std::array<bool, kMaxSamplers> sampler_known{};
  std::array<GlSamplerState, kMaxSamplers> sampler{};
  std::array<bool, kMaxSamplers> sampler_bound{};
  std::array<unsigned, kMaxSamplers> texture{};
  std::array<bool, kMaxSamplers> texture_known{};
  unsigned program = 0;
  bool program_known = false;
  unsigned vertex_array = 0;
  bool vertex_array_known = false;
  std::unordered_map<unsigned, VaoBindings> vaos;
};

struct StateCache {
  Shadow shadow;
  GlApplied applied;
  uint32_t dirty = Dirty::All;
  uint32_t dirty_samplers = 0xFFFF;  // one bit per sampler
  bool force_full = false;
  bool in_scene = false;

  std::array<unsigned, kMaxSamplers> gl_samplers{};
  float max_anisotropy = 1;
  bool anisotropy_supported = false;

  // Values of the device's uniforms, kept current from the shadow.
  UniformValues uniforms;
  FixedFunctionCache fixed_function;
  FixedFunctionProgram* current_fixed = nullptr;
  std::unordered_map<unsigned, ProgramUniforms> external_programs;

  // Declarations made from FVF codes, owned here and released with the device.
  std::unordered_map<uint32_t, VertexDeclaration*> fvf_declarations;
  unsigned stream_buffer = 0;  // DrawPrimitiveUP copies vertices here
  size_t stream_buffer_size = 0;

  OcclusionQuery* active_query = nullptr;
  uint64_t gl_errors = 0;
  bool reported = false;  // one line on stderr per device is enough
};

class Device;
// The size of what draws go to now (the current colour target).
void CurrentTargetSize(Device& device, int* width, int* height);
// Whether the current colour target stores alpha (see FormatHasAlpha).
bool CurrentTargetHasAlpha(Device& device);
// Writes the first problem of this device (a program that does not build, a GL error) to
// stderr; later ones only count.
void ReportOnce(StateCache& state, const std::string& problem);

}  // namespace kelvo::gfx
