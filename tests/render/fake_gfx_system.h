#pragma once
// FakeGfxSystem: a graphics system of made-up adapters for testing mode enumeration and
// device creation without a display. Each adapter has its own mode lists per display
// format, capability record and supported sample counts. CreateDevice can be told to fail
// a number of times; every call's arguments are recorded. When asked, successful calls
// make a real device: on the given GL context once, else through the headless system.

#include <memory>
#include <set>
#include <vector>

#include "platform/gfx/system.h"

namespace kelvo::render::testing {

struct FakeAdapter {
  gfx::AdapterIdentifier identifier;
  gfx::DeviceCaps caps;
  std::vector<gfx::DisplayMode> x8r8g8b8_modes;
  std::vector<gfx::DisplayMode> r5g6b5_modes;
  std::set<int> sample_counts{0};  // full-screen multisample answers, both formats
  bool d24s8 = true;               // CheckDepthStencilMatch answer for D24S8
  gfx::DisplayMode desktop{1024, 768, 60, gfx::Format::X8R8G8B8};
};

struct CreateDeviceCall {
  uint32_t adapter = 0;
  void* window = nullptr;
  bool software = false;
  gfx::PresentParams params;
};

class FakeGfxSystem : public gfx::GfxSystem {
 public:
  std::vector<FakeAdapter> adapters;
  int fail_create_count = 0;                // CreateDevice fails this many times first
  bool make_real_device = false;            // successful calls make a real device
  std::unique_ptr<gfx::GlContext> context;  // used by the first real device when set
  std::vector<CreateDeviceCall> calls;

  // Modes of the given sizes in one format, refresh 60.
  static std::vector<gfx::DisplayMode> Modes(gfx::Format format,
                                             std::initializer_list<std::pair<int, int>> sizes);

  uint32_t GetAdapterCount() const override;
  gfx::Result GetAdapterIdentifier(uint32_t adapter, gfx::AdapterIdentifier* out) const override;
  uint32_t GetAdapterModeCount(uint32_t adapter, gfx::Format format) const override;
  gfx::Result EnumAdapterModes(uint32_t adapter, gfx::Format format, uint32_t mode,
                               gfx::DisplayMode* out) const override;
  gfx::Result GetAdapterDisplayMode(uint32_t adapter, gfx::DisplayMode* out) const override;
  gfx::Result GetDeviceCaps(uint32_t adapter, gfx::DeviceCaps* out) const override;
  gfx::Result CheckDeviceMultiSampleType(uint32_t adapter, gfx::Format format, bool windowed,
                                         int samples) const override;
  gfx::Result CheckDeviceFormat(uint32_t adapter, gfx::Format adapter_format, uint32_t usage,
                                gfx::ResourceType type, gfx::Format format) const override;
  gfx::Result CheckDepthStencilMatch(uint32_t adapter, gfx::Format adapter_format,
                                     gfx::Format render_target_format,
                                     gfx::Format depth_format) const override;
  gfx::Result CreateDevice(uint32_t adapter, void* window, bool software_vertex_processing,
                           const gfx::PresentParams& params,
                           std::unique_ptr<gfx::Device>* out) override;

 private:
  const FakeAdapter* Find(uint32_t adapter) const;
  const std::vector<gfx::DisplayMode>* ModeList(uint32_t adapter, gfx::Format format) const;

  std::unique_ptr<gfx::GfxSystem> headless_;
};

}  // namespace kelvo::render::testing
