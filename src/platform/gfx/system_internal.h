#pragma once
// What the headless and SDL graphics systems share: capability probing and a system over
// a fixed list of adapters. Only CreateDevice differs between them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/system.h"

namespace kelvo::gfx {

struct ProbedCaps {
  DeviceCaps caps;
  std::vector<int> sample_counts;  // above 1, ascending
  bool s3tc = false;
  std::string renderer;  // GL_RENDERER, for the adapter's driver text
};

// Answers of the context current on this thread.
ProbedCaps ProbeCurrentContext();
// Answers of the current EGL context if there is one, else of a short-lived headless
// context, gone again on return; nullopt when none can be made.
std::optional<ProbedCaps> ProbeHeadless();
// What is assumed when no context can be made at all.
ProbedCaps ConservativeCaps();

struct AdapterInfo {
  AdapterIdentifier identifier;
  DisplayMode desktop;
  // One entry per size, ascending; each is offered in every display format.
  std::vector<DisplayMode> sizes;
};

// Sorts by width then height and keeps one entry per size (the highest refresh rate).
std::vector<DisplayMode> CollapseSizes(std::vector<DisplayMode> modes);

// Copies text into a fixed field, cut to fit and always terminated.
template <size_t N>
void CopyName(const std::string& text, char (&field)[N]) {
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  text.copy(field, n);
  field[n] = '\0';
}

class ListedGfxSystem : public GfxSystem {
 public:
  ListedGfxSystem(std::vector<AdapterInfo> adapters, ProbedCaps probed)
      : adapters_(std::move(adapters)), probed_(std::move(probed)) {}

  uint32_t GetAdapterCount() const override { return static_cast<uint32_t>(adapters_.size()); }
  Result GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) const override;
  uint32_t GetAdapterModeCount(uint32_t adapter, Format format) const override;
  Result EnumAdapterModes(uint32_t adapter, Format format, uint32_t mode,
                          DisplayMode* out) const override;
  Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const override;
  Result GetDeviceCaps(uint32_t adapter, DeviceCaps* out) const override;
  Result CheckDeviceMultiSampleType(uint32_t adapter, Format format, bool windowed,
                                    int samples) const override;
  Result CheckDeviceFormat(uint32_t adapter, Format adapter_format, uint32_t usage,
                           ResourceType type, Format format) const override;
  Result CheckDepthStencilMatch(uint32_t adapter, Format adapter_format,
                                Format render_target_format, Format depth_format) const override;

 protected:
  bool ValidAdapter(uint32_t adapter) const { return adapter < adapters_.size(); }

 private:
  std::vector<AdapterInfo> adapters_;
  ProbedCaps probed_;
};

}  // namespace kelvo::gfx
