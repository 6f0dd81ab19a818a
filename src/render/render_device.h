#pragma once
// TRenderDevice: the saver's one owner of the graphics system and its device. It lists
// the adapters and their display modes (every size from 640 x 480 up, and always the
// desktop's own), selects a mode from the settings, creates one device (retrying in a
// safe mode), applies the gamma ramp, keeps world, view and projection with their product
// and the view frustum, and offers the thin device operations and marker shapes every
// drawing object uses.
//
// It does not decode images (texture files come with the texture library), never changes
// the system's display gamma (the device applies the ramp when presenting) and has no
// reset path: a lost device stays lost. Nothing throws; every operation is safe to call
// without a device and then fails or does nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/system.h"
#include "platform/math/matrix.h"

namespace kelvo::render {

// Failure codes of the device's own, with the texts ReportError shows.
inline constexpr gfx::Result kErrNoDirect3D = static_cast<gfx::Result>(0x82000001u);
inline constexpr gfx::Result kErrNoCompatibleDevices = static_cast<gfx::Result>(0x82000003u);
inline constexpr gfx::Result kErrNoWindowableDevices = static_cast<gfx::Result>(0x82000004u);
inline constexpr gfx::Result kErrNoHardwareDevice = static_cast<gfx::Result>(0x82000005u);
inline constexpr gfx::Result kErrHalNotCompatible = static_cast<gfx::Result>(0x82000006u);
inline constexpr gfx::Result kErrNoWindowedHal = static_cast<gfx::Result>(0x82000007u);
inline constexpr gfx::Result kErrNoDesktopHal = static_cast<gfx::Result>(0x82000008u);
inline constexpr gfx::Result kErrNoHalThisMode = static_cast<gfx::Result>(0x82000009u);
inline constexpr gfx::Result kErrNonZeroRefCount = static_cast<gfx::Result>(0x8200000Au);
inline constexpr gfx::Result kErrMediaNotFound = static_cast<gfx::Result>(0x8200000Bu);
inline constexpr gfx::Result kErrResetFailed = static_cast<gfx::Result>(0x8200000Cu);

// The message text for a code; unknown codes get the generic text.
const char* ErrorMessage(gfx::Result code);

struct TModeEntry {
  uint32_t width = 0;
  uint32_t height = 0;
  gfx::Format format = gfx::Format::Unknown;
};

// 32 for the 8-bit-per-channel formats, 16 for everything else.
uint32_t FormatBitCount(gfx::Format format);

struct TAdapterRecord {
  static constexpr uint32_t kMaxModes = 150;
  static constexpr int kSampleCounts = 16;

  gfx::AdapterIdentifier identifier;
  gfx::DeviceCaps caps;
  uint32_t mode_count = 0;
  std::array<TModeEntry, kMaxModes> modes{};
  // Index 0: no antialiasing; index k >= 1: k + 1 samples.
  std::array<bool, kSampleCounts> multisample{};
};

// The sample count a multisample flag index stands for.
inline int SampleCountOfIndex(int index) {
  return index == 0 ? 0 : index + 1;
}

struct TSelectedMode {
  uint32_t width = 0;
  uint32_t height = 0;
  gfx::Format format = gfx::Format::Unknown;
  uint32_t bits = 0;
};

class TRenderDevice {
 public:
  static constexpr uint32_t kMaxAdapters = 10;
  static constexpr uint32_t kMaxCollectedModes = 100;
  using MessageBoxHook = std::function<void(const char* text, const char* caption)>;

  // The process-wide device the host sets up.
  static TRenderDevice& Instance();

  TRenderDevice();
  ~TRenderDevice();
  TRenderDevice(const TRenderDevice&) = delete;
  TRenderDevice& operator=(const TRenderDevice&) = delete;

  // ---- set-up and teardown (render_device_modes.cpp) --------------------------------------
  // Takes the system (null: it could not be made) and lists its adapters and modes.
  // 0, kErrNoDirect3D or kErrNoCompatibleDevices (each shown through ReportError).
  gfx::Result CreateAndEnumerate(std::unique_ptr<gfx::GfxSystem> system);
  // An unavailable size or sample count keeps the previous selection.
  void SelectMode(uint32_t width, uint32_t height, uint32_t bits, int samples);
  // Selects a back buffer of exactly this size whether or not the display lists it (the
  // device renders offscreen and scales when presenting); for authors' fixed sizes.
  void ForceMode(uint32_t width, uint32_t height, uint32_t bits);
  // 0, or 2 when neither the selected mode nor the safe mode gives a device.
  int CreateDevice(void* focus_window);
  // Gives the device's back buffer a new size (a host's window was resized); the mode
  // follows. False, with everything as it was, when there is no device or no room.
  bool ResizeBackBuffer(uint32_t width, uint32_t height);
  void ApplyGamma();
  void SetGamma(int value) { gamma_ = value; }
  int Gamma() const { return gamma_; }
  // Writes the linear ramp back, then releases the device and the system.
  void Shutdown();

  const TSelectedMode& mode() const { return mode_; }
  int samples() const { return samples_; }
  bool windowed() const { return windowed_ != 0; }
  uint32_t adapter_count() const { return static_cast<uint32_t>(adapters_.size()); }
  const TAdapterRecord* adapter(uint32_t index) const;
  uint32_t current_adapter() const { return current_adapter_; }
  const gfx::DisplayMode& desktop_mode() const { return desktop_mode_; }
  const gfx::PresentParams& present_params() const { return present_params_; }
  uint32_t frame_flag() const { return frame_flag_; }
  gfx::GfxSystem* system() { return system_.get(); }
  // The raw device for the effect layer; null before CreateDevice.
  gfx::Device* device() { return device_.get(); }

  // ---- errors (render_device_errors.cpp) --------------------------------------------------
  // Logs the code's message, shows it with the caption "Error!", returns the code.
  gfx::Result ReportError(gfx::Result code);
  // Null restores the default, which writes "Error!: <text>" to stderr.
  void SetMessageBoxHook(MessageBoxHook hook);

  // ---- transforms -----------------------------------------------------------------------
  void SetWorld(const math::Matrix& m);
  void SetView(const math::Matrix& m);
  void SetProjection(const math::Matrix& m);
  math::Matrix GetWorld() const { return world_; }
  math::Matrix GetView() const { return view_; }
  math::Matrix GetInverseView() const { return inverse_view_; }
  math::Matrix GetProjection() const { return projection_; }
  const math::Matrix& WorldViewProjection() const { return world_view_projection_; }
  // Left, right, top, bottom, far, near: not normalised, positive inside.
  const std::array<math::Plane, 6>& FrustumPlanes() const { return frustum_; }
  // False when all eight corners lie behind any one of the six planes.
  bool BoxInFrustum(const math::Vec3 corners[8]) const;

  // ---- frame operations -------------------------------------------------------------------
  gfx::Result TestCooperativeLevel() const;
  gfx::Result Clear(uint32_t rect_count, const gfx::Rect* rects, unsigned flags, uint32_t color,
                    float z, uint32_t stencil);
  gfx::Result BeginScene();
  gfx::Result EndScene();
  gfx::Result Present();  // also flips the frame flag
  gfx::Result SetRenderState(gfx::RS state, uint32_t value);
  gfx::Result SetTextureStageState(uint32_t stage, gfx::TSS state, uint32_t value);
  gfx::Result SetSamplerState(uint32_t sampler, gfx::SS state, uint32_t value);
  // The same for values of the state enumerations (gfx::Blend, gfx::Cmp, gfx::TOP, ...).
  template <class E>
    requires std::is_enum_v<E>
  gfx::Result SetRenderState(gfx::RS state, E value) {
    return SetRenderState(state, gfx::StateWord(value));
  }
  template <class E>
    requires std::is_enum_v<E>
  gfx::Result SetTextureStageState(uint32_t stage, gfx::TSS state, E value) {
    return SetTextureStageState(stage, state, gfx::StateWord(value));
  }
  template <class E>
    requires std::is_enum_v<E>
  gfx::Result SetSamplerState(uint32_t sampler, gfx::SS state, E value) {
    return SetSamplerState(sampler, state, gfx::StateWord(value));
  }
  gfx::Result SetTexture(uint32_t stage, gfx::BaseTexture* texture);
  gfx::Result DrawPrimitive(gfx::PrimitiveType type, uint32_t start_vertex, uint32_t count);
  gfx::Result DrawIndexedPrimitive(gfx::PrimitiveType type, int32_t base_vertex,
                                   uint32_t num_vertices, uint32_t start_index, uint32_t count);
  // SetFVF, then the buffer at offset 0.
  gfx::Result SetStream(uint32_t stream, gfx::VertexBuffer* buffer, uint32_t fvf, uint32_t stride);
  gfx::Result SetIndices(gfx::IndexBuffer* buffer);
  gfx::Viewport GetViewport() const;  // all zero without a device
  gfx::Result SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height);

  // ---- resources (render_device_resources.cpp) -----------------------------------------------
  uint32_t GetMaxTextureWidth() const;
  gfx::Result CheckTextureFormat(gfx::Format adapter_format, gfx::Format format) const;
  // False for every version while shaders are hidden.
  bool VertexShaderAtLeast(uint32_t major, uint32_t minor) const;
  // Makes the device answer as one without shader support, so that the drawing takes its
  // fixed-function paths (--no-shaders).
  void HideShaders(bool hide) { hide_shaders_ = hide; }
  gfx::Result CreateVertexBuffer(gfx::VertexBuffer** out, uint32_t fvf, uint32_t count,
                                 uint32_t stride);
  void* LockBuffer(gfx::VertexBuffer* buffer);
  void UnlockBuffer(gfx::VertexBuffer* buffer);
  gfx::Result CreateIndexBuffer(gfx::IndexBuffer** out, uint32_t count);
  // kind 0: dynamic 2D, 1: cube, 3: 2D render target, 7: cube render target; one level.
  gfx::Result CreateTexture(gfx::BaseTexture** out, int width, int height, int kind,
                            gfx::Format format);
  gfx::Result CreateDepthSurface(gfx::Surface** out, int width, int height);  // D16
  // A texture from an image file's bytes (JPG, PNG, BMP, TGA, DDS). The image decides the
  // kind: a volume image gives a volume texture (kind 2), a cube image a cube texture
  // (kind 1), anything else a 2D texture (kind 0). width/height 0 take the file's size,
  // mip_levels 0 a full chain, format Unknown the file's own format. kOutOfVideoMemory
  // when the device has no room; another failure for data that is not an image.
  gfx::Result TextureFromMemory(const void* data, uint32_t size, int width, int height,
                                int mip_levels, uint32_t usage, gfx::Format format,
                                gfx::Pool pool, gfx::BaseTexture** out, int* kind);
  gfx::Result TextureFromFile(const char* path, int width, int height, int mip_levels,
                              uint32_t usage, gfx::Format format, gfx::Pool pool,
                              gfx::BaseTexture** out, int* kind);
  void ReleaseTexture(gfx::BaseTexture* texture, int kind);
  // 2D textures only; bits null on failure.
  gfx::LockedRect LockRect(gfx::BaseTexture* texture, int level);
  void UnlockRect(gfx::BaseTexture* texture, int level);
  gfx::Surface* GetSurfaceLevel(gfx::BaseTexture* texture, int level);
  gfx::Result SetRenderTarget(gfx::Surface* surface, gfx::Surface* depth);
  gfx::Surface* GetRenderTarget() const;
  gfx::Surface* GetDepthSurface() const;
  gfx::Result StretchSurface(gfx::BaseTexture* source, gfx::BaseTexture* target);
  gfx::Result CopyBackBuffer(gfx::BaseTexture* target);
  // An index, or -1 when no query could be made.
  int CreateOcclusionQuery();
  void BeginQuery(int index);
  void EndQuery(int index);
  // Visible samples; waits for the answer. 0 for an unknown index.
  uint32_t QueryResult(int index);
  // Frees the query; its index stays unused. Ignored for an unknown index.
  void ReleaseQuery(int index);
  // The same, false (and *samples untouched) when there is no answer: an unknown index or a
  // query never issued.
  bool ReadQuery(int index, uint32_t* samples);

  // ---- marker shapes (render_device_shapes.cpp) ------------------------------------------
  void DrawSphere(math::Vec3 centre, float radius, uint32_t colour);
  // Latitudes between the two angles (degrees, -90 at the bottom), then world.
  void DrawSphereGrid(math::Vec3 centre, float radius, uint32_t colour, float lower_angle,
                      float upper_angle, const math::Matrix& world);
  // plane 0, 1, 2: the circle lies across the x, y or z axis.
  void DrawCircle(math::Vec3 centre, float radius, int plane, uint32_t near_colour,
                  uint32_t far_colour, bool depth_test);

 private:
  struct Shapes;

  // render_device_modes.cpp
  bool EnumerateAdapter(uint32_t adapter, TAdapterRecord* record) const;
  void CollectModes(uint32_t adapter, std::vector<TModeEntry>* modes) const;
  void SelectDefaults();
  gfx::PresentParams BuildPresentParams() const;
  bool UseSoftwareVertexProcessing() const;
  bool TryCreateDevice(void* window, bool software, const gfx::PresentParams& params);
  // render_device_shapes.cpp
  void CreateShapes();
  void ReleaseShapes();
  void DrawShapeBuffer(gfx::VertexBuffer* buffer, gfx::PrimitiveType type, uint32_t count,
                       const math::Matrix& world, uint32_t colour);
  // render_device.cpp
  void UpdateProducts();
  void UpdateFrustum();
  void ReleaseQueries();

  TSelectedMode mode_;
  int samples_ = 0;
  int32_t windowed_ = 0;
  int gamma_ = 100;
  std::vector<TAdapterRecord> adapters_;
  uint32_t current_adapter_ = 0;
  std::unique_ptr<gfx::GfxSystem> system_;
  std::unique_ptr<gfx::Device> device_;
  gfx::DisplayMode desktop_mode_;
  gfx::PresentParams present_params_;
  uint32_t frame_flag_ = 0;
  math::Matrix world_, view_, projection_, inverse_view_, world_view_projection_;
  std::array<math::Plane, 6> frustum_{};
  std::unique_ptr<Shapes> shapes_;
  std::vector<gfx::OcclusionQuery*> queries_;
  MessageBoxHook message_box_;
  bool hide_shaders_ = false;
};

// The ramp ApplyGamma sets for a gamma percentage (same curve for red, green and blue).
gfx::GammaRamp GammaRampFor(int gamma);

}  // namespace kelvo::render
