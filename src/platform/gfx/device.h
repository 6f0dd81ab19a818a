#pragma once
// Device: a Direct3D 9-shaped drawing device over OpenGL 4.5 core, so that code written
// against Direct3D's model reads the same here. It keeps Direct3D's conventions inside:
// row vectors, left-handed matrices, clip z in 0..1, top-left origin, pixel centres on
// integer coordinates, D3DCOLOR vertex colours, 16-bit indices.
//
// It draws into one offscreen back buffer; Present resolves it, flips it, applies the
// gamma ramp and scales it into the window (when there is one). Render, sampler and
// texture-stage states are shadowed and reach GL only when they changed, at draw time.
// Draws without a program use a fixed-function emulation; draws with a program (set by
// the effect layer) get the device's per-draw uniforms (see ProgramInterface).
//
// What it does not do: lighting, fog, point sprites, stencil operations and more than one
// render target at a time. Their states are kept and answered but draw nothing different.
// Nothing throws; failures are results or nulls and, for draws, nothing drawn.
//
// One device per GL context; everything runs on the thread that made it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/gfx/back_buffer.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/image.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"
#include "platform/math/matrix.h"

namespace kelvo::gfx {

struct PresentParams {
  int width = 800;
  int height = 600;
  Format back_buffer_format = Format::X8R8G8B8;  // X8R8G8B8, A8R8G8B8 or R5G6B5
  int samples = 0;                               // 0 for none
  bool auto_depth_stencil = true;
  Format depth_format = Format::D24S8;  // D24S8 or D16
  bool windowed = false;
};

// Counters for benchmarks and tests: what reached GL.
struct DeviceStats {
  uint64_t draws = 0;
  uint64_t gl_state_calls = 0;    // GL calls made to apply shadowed state
  uint64_t program_switches = 0;
  void Reset() { *this = {}; }
};

// Text a program of the effect layer includes so that it honours the device's state the
// way Direct3D applies it to shaders too: the half-pixel convention, user clip plane 0
// (given in clip space for programs) and the alpha test. Vertex programs end with
// kelvo_position(clip_position) in place of writing gl_Position; fragment programs end
// with kelvo_fragment(colour) in place of writing their output.
struct ProgramInterface {
  static const char* VertexPrologue();
  static const char* FragmentPrologue();
};

class PresentPass;
struct StateCache;
struct TargetState;

class Device {
 public:
  // Makes the device for a context that is current: the back buffer, the default states
  // of Direct3D, the fixed-function programs. Null with *error set on failure.
  static std::unique_ptr<Device> Create(std::unique_ptr<GlContext> context,
                                        const PresentParams& params, std::string* error);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  GlContext& context() { return *context_; }
  const PresentParams& params() const { return params_; }
  const DeviceCaps& caps() const { return caps_; }
  // Whether textures made from now on in DXT formats are held decoded by GL (on by
  // default on software rasterisers). Locks, formats and pictures stay the same.
  bool decodes_compressed() const { return decode_compressed_; }
  void set_decodes_compressed(bool on) { decode_compressed_ = on; }

  // ---- frame (device.cpp) --------------------------------------------------------------
  Result TestCooperativeLevel() const { return kOk; }
  Result BeginScene();
  Result EndScene();
  // Clears the current render target and depth surface inside the viewport, or inside
  // each rect (clipped to the viewport). Colour is D3DCOLOR.
  Result Clear(uint32_t rect_count, const Rect* rects, unsigned flags, uint32_t color,
               float z, uint32_t stencil);
  Result SetViewport(const Viewport& viewport);
  Result GetViewport(Viewport* viewport) const;
  Result SetTransform(TransformKind kind, const math::Matrix& m);
  Result GetTransform(TransformKind kind, math::Matrix* m) const;
  // Plane a*x + b*y + c*z + d: world space for fixed-function draws, clip space for
  // programs, as Direct3D treats it. Only index 0 exists.
  Result SetClipPlane(uint32_t index, const float plane[4]);

  // ---- state (device_state.cpp) ---------------------------------------------------------
  Result SetRenderState(RS state, uint32_t value);
  Result GetRenderState(RS state, uint32_t* value) const;
  Result SetSamplerState(uint32_t sampler, SS state, uint32_t value);
  Result GetSamplerState(uint32_t sampler, SS state, uint32_t* value) const;
  Result SetTextureStageState(uint32_t stage, TSS state, uint32_t value);
  Result GetTextureStageState(uint32_t stage, TSS state, uint32_t* value) const;
  // Null unbinds. A stage outside 0..kMaxSamplers-1 fails.
  Result SetTexture(uint32_t stage, BaseTexture* texture);
  BaseTexture* GetTexture(uint32_t stage) const;
  // A linked GL program of the effect layer, 0 for the fixed-function emulation.
  void SetProgram(unsigned gl_program);
  unsigned program() const;
  // Drops what the device keeps about a program that is about to be deleted (GL may give
  // its name to a new one); unbinds it when it is current.
  void ForgetProgram(unsigned gl_program);
  // Debug switch: apply every state to GL before each draw, changed or not.
  void SetForceFullState(bool on);
  // The same setters for values of the state enumerations (Blend, Cmp, Cull, ...).
  template <class E>
    requires std::is_enum_v<E>
  Result SetRenderState(RS state, E value) {
    return SetRenderState(state, StateWord(value));
  }
  template <class E>
    requires std::is_enum_v<E>
  Result SetSamplerState(uint32_t sampler, SS state, E value) {
    return SetSamplerState(sampler, state, StateWord(value));
  }
  template <class E>
    requires std::is_enum_v<E>
  Result SetTextureStageState(uint32_t stage, TSS state, E value) {
    return SetTextureStageState(stage, state, StateWord(value));
  }
  // Every state as set now (the shadow), for checks of what drawing leaves behind.
  StateWords States() const;
  // States an effect's pass has set at some time: effects leave them as they are at End,
  // so a check of what drawing leaves behind lets them be.
  struct EffectMarks {
    std::array<bool, static_cast<size_t>(RS::kCount)> render{};
    std::array<std::array<bool, static_cast<size_t>(SS::kCount)>, kMaxSamplers> sampler{};
  };
  void MarkEffectState(RS state);
  void MarkEffectState(uint32_t sampler, SS state);
  const EffectMarks& effect_marks() const { return effect_marks_; }

  // ---- geometry (device_buffers.cpp) ----------------------------------------------------
  Result CreateVertexBuffer(uint32_t length, uint32_t fvf, Pool pool, VertexBuffer** out);
  Result CreateIndexBuffer(uint32_t count, Pool pool, IndexBuffer** out);  // 16-bit
  // elements ends with kDeclEnd. fvf names the FVF code the table stands for (0: none).
  Result CreateVertexDeclaration(const VertexElement* elements, uint32_t fvf, VertexDeclaration** out);
  Result SetVertexDeclaration(VertexDeclaration* declaration);
  // Keeps the current declaration when it was made for this code; otherwise switches to
  // a declaration derived from the code (cached per code).
  Result SetFVF(uint32_t fvf);
  Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride);
  Result SetIndices(IndexBuffer* buffer);
  Result DrawPrimitive(PrimitiveType type, uint32_t start_vertex, uint32_t primitive_count);
  Result DrawIndexedPrimitive(PrimitiveType type, int32_t base_vertex, uint32_t min_index,
                              uint32_t num_vertices, uint32_t start_index, uint32_t primitive_count);
  // Draws from caller memory (the data is copied); stride is the vertex size in bytes.
  Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitive_count, const void* vertices,
                         uint32_t stride);

  // ---- queries (device_buffers.cpp) -----------------------------------------------------
  Result CreateOcclusionQuery(OcclusionQuery** out);
  Result BeginQuery(OcclusionQuery* query);
  Result EndQuery(OcclusionQuery* query);
  // Samples that passed between Begin and End; with flush it waits for the answer,
  // without it returns kFalse-like 1 (S_FALSE) while the answer is not ready.
  Result GetQueryResult(OcclusionQuery* query, uint32_t* samples, bool flush);

  // ---- textures and targets (texture.cpp) -----------------------------------------------
  Result CreateTexture(int width, int height, int levels, uint32_t usage, Format format,
                       Pool pool, Texture** out);
  Result CreateCubeTexture(int edge, int levels, uint32_t usage, Format format, Pool pool,
                           CubeTexture** out);
  Result CreateVolumeTexture(int width, int height, int depth, int levels, uint32_t usage,
                             Format format, Pool pool, VolumeTexture** out);
  Result CreateDepthStencilSurface(int width, int height, Format format, int samples, Surface** out);
  // Index 0 only. Setting a target resets the viewport to the whole target, as Direct3D
  // does. Null for index 0 fails.
  Result SetRenderTarget(uint32_t index, Surface* surface);
  Result GetRenderTarget(uint32_t index, Surface** out) const;
  Result SetDepthStencilSurface(Surface* surface);  // null: no depth buffer
  Result GetDepthStencilSurface(Surface** out) const;
  Surface* GetBackBuffer() const;
  // Copies src_rect of src into dst_rect of dst (whole surfaces for nulls), scaling with
  // the filter (Filter::Point or Filter::Linear). The source may be the back buffer.
  Result StretchRect(Surface* src, const Rect* src_rect, Surface* dst, const Rect* dst_rect,
                     Filter filter);
  // Whether a format can be made for this use and resource type here.
  Result CheckDeviceFormat(uint32_t usage, ResourceType type, Format format) const;

  // Frees a resource made by this device. Null is ignored.
  void Release(VertexBuffer* buffer);
  void Release(IndexBuffer* buffer);
  void Release(VertexDeclaration* declaration);
  void Release(BaseTexture* texture);
  void Release(Surface* surface);  // stand-alone surfaces only
  void Release(OcclusionQuery* query);

  // ---- present (device_present.cpp) ------------------------------------------------------
  // A new back buffer of this size (same format, samples and depth), cleared; the old
  // picture is gone. When the back buffer is the render target, the viewport becomes the
  // whole new buffer. Fails, changing nothing, for a size the GL cannot make.
  Result ResizeBackBuffer(int width, int height);
  // Shows the back buffer: resolve, flip, gamma lookup, scale into the window's drawable
  // keeping the aspect ratio (black bars). Without a window it only resolves.
  Result Present();
  void SetGammaRamp(const GammaRamp& ramp);
  const GammaRamp& GetGammaRamp() const;
  // The picture as Present shows it, at the back buffer's size (gamma applied, top row
  // first). Used for captures and tests.
  Image ReadPresentedImage();
  // The back buffer as drawn (no gamma), top row first.
  Image ReadBackBuffer();
  // Level 0 of a 2D texture as RGBA8, top row first; empty for anything else. Waits for
  // the drawing into it to finish.
  Image ReadTexture(BaseTexture* texture);
  // Present draws the picture with a plain copy while the gamma ramp changes nothing.
  void SetPlainPresent(bool on) { plain_present_ = on; }

  const DeviceStats& stats() const { return stats_; }
  DeviceStats& stats() { return stats_; }

  // Internal (shared between the device's source files).
  BackBuffer& back_buffer() { return *back_buffer_; }
  // Binds the current targets and applies the shadowed state; called by every draw.
  bool PrepareDraw();
  void BindTargets();
  // Forgets what GL was last given (state, program, bindings, framebuffer) so that the
  // next draw applies everything; for code that drew with GL directly (the present pass).
  void InvalidateGlState();

 private:
  Device();
  bool InitState(std::string* error);    // device_state.cpp
  bool InitTargets(std::string* error);  // texture.cpp
  void ShutdownState();
  void ShutdownTargets();
  void InvalidateTargets();  // texture.cpp
  Result InitTexture(BaseTexture* texture, TextureKind kind, int width, int height, int depth,
                     int levels, uint32_t usage, Format format, Pool pool);  // texture.cpp
  void ForgetTexture(BaseTexture* texture);  // unbinds it as texture and target

  std::unique_ptr<GlContext> context_;
  bool decode_compressed_ = false;
  PresentParams params_;
  DeviceCaps caps_;
  DeviceStats stats_;
  std::unique_ptr<BackBuffer> back_buffer_;
  std::unique_ptr<StateCache> state_;       // device_state.h
  std::unique_ptr<TargetState> targets_;    // texture_targets.h
  std::unique_ptr<PresentPass> present_;    // present_pass.h
  GammaRamp gamma_ = GammaRamp::Linear();
  bool plain_present_ = true;
  EffectMarks effect_marks_;
};

}  // namespace kelvo::gfx
