// The headless graphics system: one virtual display with common sizes up to its desktop
// size; devices render offscreen on a headless context.
#include <array>
#include <utility>

#include "platform/gfx/system_internal.h"

namespace kelvo::gfx {
namespace {

// Width and height pairs. Their order here carries no meaning, since VirtualDisplay passes its
// list through CollapseSizes, which sorts it.
constexpr std::array<std::pair<uint32_t, uint32_t>, 16> kCommonSizes = {{
    {640, 480},
    {800, 600},
    {1024, 768},
    {1152, 864},
    {1280, 720},
    {1280, 960},
    {1280, 1024},
    {1366, 768},
    {1600, 900},
    {1600, 1200},
    {1920, 1080},
    {1920, 1200},
    {2560, 1440},
    {2560, 1600},
    {3840, 2160},
    {4096, 2160},
}};
constexpr uint32_t kRefreshRate = 60;

AdapterInfo VirtualDisplay(uint32_t width, uint32_t height, const std::string& renderer) {
  AdapterInfo adapter;
  CopyName("Kelvo headless display", adapter.identifier.description);
  CopyName("Kelvo headless display", adapter.identifier.device_name);
  CopyName(renderer, adapter.identifier.driver);
  adapter.desktop = {width, height, kRefreshRate, Format::X8R8G8B8};
  for (const auto& [w, h] : kCommonSizes) {
    // Both sides must fit. A 1024x768 desktop takes 640x480, 800x600 and 1024x768; 1280x720 is too
    // wide although its height fits.
    if (w <= width && h <= height) adapter.sizes.push_back({w, h, kRefreshRate, Format::Unknown});
  }
  // Adding the desktop size keeps the list from being empty, even on a desktop smaller than
  // 640x480. If it is also a common size, CollapseSizes removes the repeat.
  adapter.sizes.push_back({width, height, kRefreshRate, Format::Unknown});
  adapter.sizes = CollapseSizes(std::move(adapter.sizes));
  return adapter;
}

class HeadlessGfxSystem final : public ListedGfxSystem {
 public:
  using ListedGfxSystem::ListedGfxSystem;

  // The window is ignored: headless devices have none.
  Result CreateDevice(uint32_t adapter, void*, bool, const PresentParams& params,
                      std::unique_ptr<Device>* out) override {
    if (out == nullptr) return kInvalidCall;
    // Clearing first means a failed call leaves *out null, and a device already held there is
    // destroyed before the new context is made.
    out->reset();
    if (!ValidAdapter(adapter)) return kInvalidCall;
    std::unique_ptr<GlContext> context = CreateHeadlessGlContext(nullptr);
    if (context == nullptr) return kNotAvailable;
    *out = Device::Create(std::move(context), params, nullptr);
    return *out ? kOk : kNotAvailable;
  }
};

}  // namespace

std::unique_ptr<GfxSystem> CreateHeadlessGfxSystem(int desktop_width, int desktop_height) {
  // Checked before the casts below: a negative size would wrap to a huge unsigned one and admit
  // every common size.
  if (desktop_width <= 0 || desktop_height <= 0) return nullptr;
  ProbedCaps probed = ProbeHeadless().value_or(ConservativeCaps());
  // VirtualDisplay reads the renderer text here, before probed is moved into the system.
  std::vector<AdapterInfo> adapters = {VirtualDisplay(static_cast<uint32_t>(desktop_width),
                                                      static_cast<uint32_t>(desktop_height),
                                                      probed.renderer)};
  return std::make_unique<HeadlessGfxSystem>(std::move(adapters), std::move(probed));
}

}  // namespace kelvo::gfx
