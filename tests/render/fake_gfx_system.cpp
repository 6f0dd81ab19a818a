/*
 * Stands in for a graphics system so that tests can decide what the hardware appears to offer. A
 * test fills the public adapters vector, and the queries look an adapter up there by index through
 * Find or ModeList, mostly copying out what its record holds. CreateDevice logs its arguments,
 * then fails or builds a real device depending on the public switches, which a test must set
 * before the call.
 */
#include "render/fake_gfx_system.h"

#include <string>

namespace kelvo::render::testing {

// The order of the sizes is kept and becomes the mode index that EnumAdapterModes takes.
std::vector<gfx::DisplayMode> FakeGfxSystem::Modes(
    gfx::Format format, std::initializer_list<std::pair<int, int>> sizes) {
  std::vector<gfx::DisplayMode> modes;
  for (auto [w, h] : sizes) {
    modes.push_back({static_cast<uint32_t>(w), static_cast<uint32_t>(h), 60, format});
  }
  return modes;
}

// The pointer leads into the adapters vector, so it is good only until that vector changes.
const FakeAdapter* FakeGfxSystem::Find(uint32_t adapter) const {
  return adapter < adapters.size() ? &adapters[adapter] : nullptr;
}

// Null means an unknown adapter or a format other than the two listed, which differs from a known
// format whose list is empty.
const std::vector<gfx::DisplayMode>* FakeGfxSystem::ModeList(uint32_t adapter,
                                                             gfx::Format format) const {
  const FakeAdapter* a = Find(adapter);
  if (!a) return nullptr;
  if (format == gfx::Format::X8R8G8B8) return &a->x8r8g8b8_modes;
  if (format == gfx::Format::R5G6B5) return &a->r5g6b5_modes;
  return nullptr;
}

uint32_t FakeGfxSystem::GetAdapterCount() const {
  return static_cast<uint32_t>(adapters.size());
}

gfx::Result FakeGfxSystem::GetAdapterIdentifier(uint32_t adapter,
                                                gfx::AdapterIdentifier* out) const {
  const FakeAdapter* a = Find(adapter);
  if (!a || !out) return gfx::kInvalidCall;
  *out = a->identifier;
  return gfx::kOk;
}

uint32_t FakeGfxSystem::GetAdapterModeCount(uint32_t adapter, gfx::Format format) const {
  const auto* list = ModeList(adapter, format);
  return list ? static_cast<uint32_t>(list->size()) : 0;
}

gfx::Result FakeGfxSystem::EnumAdapterModes(uint32_t adapter, gfx::Format format, uint32_t mode,
                                            gfx::DisplayMode* out) const {
  const auto* list = ModeList(adapter, format);
  // The null test has to come first, as the size is read through the same pointer. With two modes,
  // indices 0 and 1 are valid.
  if (!list || mode >= list->size() || !out) return gfx::kInvalidCall;
  *out = (*list)[mode];
  return gfx::kOk;
}

gfx::Result FakeGfxSystem::GetAdapterDisplayMode(uint32_t adapter, gfx::DisplayMode* out) const {
  const FakeAdapter* a = Find(adapter);
  if (!a || !out) return gfx::kInvalidCall;
  *out = a->desktop;
  return gfx::kOk;
}

gfx::Result FakeGfxSystem::GetDeviceCaps(uint32_t adapter, gfx::DeviceCaps* out) const {
  const FakeAdapter* a = Find(adapter);
  if (!a || !out) return gfx::kInvalidCall;
  *out = a->caps;
  return gfx::kOk;
}

gfx::Result FakeGfxSystem::CheckDeviceMultiSampleType(uint32_t adapter, gfx::Format format, bool,
                                                      int samples) const {
  const FakeAdapter* a = Find(adapter);
  if (!a || !ModeList(adapter, format)) return gfx::kNotAvailable;
  // A default adapter lists only 0, so any other sample count is refused until a test adds it. The
  // windowed flag plays no part.
  return a->sample_counts.count(samples) ? gfx::kOk : gfx::kNotAvailable;
}

gfx::Result FakeGfxSystem::CheckDeviceFormat(uint32_t adapter, gfx::Format, uint32_t usage,
                                             gfx::ResourceType type, gfx::Format format) const {
  if (!Find(adapter)) return gfx::kInvalidCall;
  // The answer comes from the shared format rules, not from the adapter's record; the adapter only
  // has to exist.
  return gfx::CheckFormatSupport(usage, type, format, true);
}

gfx::Result FakeGfxSystem::CheckDepthStencilMatch(uint32_t adapter, gfx::Format, gfx::Format,
                                                  gfx::Format depth_format) const {
  const FakeAdapter* a = Find(adapter);
  if (!a) return gfx::kInvalidCall;
  // D16 is accepted for any known adapter, D24S8 depends on the adapter's flag, and other depth
  // formats are refused.
  if (depth_format == gfx::Format::D16) return gfx::kOk;
  return depth_format == gfx::Format::D24S8 && a->d24s8 ? gfx::kOk : gfx::kNotAvailable;
}

gfx::Result FakeGfxSystem::CreateDevice(uint32_t adapter, void* window,
                                        bool software_vertex_processing,
                                        const gfx::PresentParams& params,
                                        std::unique_ptr<gfx::Device>* out) {
  // Recording comes before any check, so failed attempts appear in calls too.
  calls.push_back({adapter, window, software_vertex_processing, params});
  if (!out) return gfx::kInvalidCall;
  out->reset();
  // With a count of 2, the first two calls fail and the third goes on. This precedes the use of
  // context, so forced failures do not use it up.
  if (fail_create_count > 0) {
    --fail_create_count;
    return gfx::kNotAvailable;
  }
  if (!make_real_device) return gfx::kNotAvailable;
  if (context) {
    std::string error;
    *out = gfx::Device::Create(std::move(context), params, &error);
    return *out ? gfx::kOk : gfx::kNotAvailable;
  }
  // The headless system is made on first need and kept for later devices. It is asked for its own
  // adapter 0 without a window, because the made-up adapter index means nothing to it.
  if (!headless_) headless_ = gfx::CreateHeadlessGfxSystem();
  if (!headless_) return gfx::kNotAvailable;
  return headless_->CreateDevice(0, nullptr, software_vertex_processing, params, out);
}

}  // namespace kelvo::render::testing
