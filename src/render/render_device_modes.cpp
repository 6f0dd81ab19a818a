// TRenderDevice: adapter and mode enumeration, mode selection, device creation, gamma.
#include <algorithm>

#include "media/log.h"
#include "render/render_device.h"
#include "render/render_device_shapes.h"

namespace kelvo::render {
namespace {

// Lists what each adapter can display, picks a mode and turns it into a device. Enumeration
// collects sizes in the two formats below, sorts them and stores them per adapter; selection then
// only accepts what those records hold, except for a forced size. Nothing selected reaches the
// device until CreateDevice builds its parameters from the selection, trying a plain 640 x 480
// set-up if the first attempt fails. Gamma is stored as a percentage and becomes a ramp once a
// device exists.
constexpr gfx::Format kDisplayFormats[] = {gfx::Format::X8R8G8B8, gfx::Format::R5G6B5};

// Every size a display offers from 640 x 480 up, whatever its shape: the screens people
// own are mostly wide.
bool AcceptableSize(uint32_t width, uint32_t height) {
  return width >= 640 && height >= 480;
}

// Entries carry no refresh rate, so modes that differ only in that count as one.
bool SameMode(const TModeEntry& a, const TModeEntry& b) {
  return a.width == b.width && a.height == b.height && a.format == b.format;
}

// Appends in collected order; a 16-bit entry goes before the 32-bit one of the same size.
void AppendModes(const std::vector<TModeEntry>& collected, TAdapterRecord* record) {
  for (const TModeEntry& mode : collected) {
    if (record->mode_count >= TAdapterRecord::kMaxModes) return;
    if (mode.format != gfx::Format::X8R8G8B8 && mode.format != gfx::Format::R5G6B5) continue;
    const uint32_t n = record->mode_count++;
    record->modes[n] = mode;
    if (n == 0) continue;
    // Only the direct neighbour is compared, so the input must be sorted by size. For 1024 x 768
    // collected as 32-bit and then 16-bit, the two trade places.
    TModeEntry& previous = record->modes[n - 1];
    if (previous.width == mode.width && previous.height == mode.height &&
        FormatBitCount(previous.format) == 32 && FormatBitCount(mode.format) == 16) {
      std::swap(previous, record->modes[n]);
    }
  }
}

}  // namespace

uint32_t FormatBitCount(gfx::Format format) {
  return format == gfx::Format::A8R8G8B8 || format == gfx::Format::X8R8G8B8 ? 32 : 16;
}

// Up to 100 the ramp is a straight line from 0 with slope 2 * gamma + 56: at 100 entry 255 is 256
// * 255 = 65280, at 0 it is 56 * 255 = 14280. Above 100 the bright end stays at 0xFF4B (65355) and
// the dark end rises: at 200 the step k is 106, so entry 0 is 65355 - 255 * 106 = 38325.
gfx::GammaRamp GammaRampFor(int gamma) {
  gfx::GammaRamp ramp;
  const int64_t g = gamma;
  for (int i = 0; i < 256; ++i) {
    int64_t value;
    if (g <= 100) {
      value = (2 * g + 56) * i;
    } else {
      // Truncated to a whole step: gamma 101 gives 254.5, used as 254. From 272 on the step is
      // negative and the dark entries pass 65535: at 272, entry 0 is 65865 and wraps to 329.
      const auto k = static_cast<int64_t>(256.0 - 1.5 * static_cast<double>(g - 100));
      value = 0xFF4B - (255 - i) * k;
    }
    // 16-bit arithmetic: the value wraps.
    const auto entry = static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu);
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry;
  }
  return ramp;
}

// ---- enumeration ---------------------------------------------------------------------------

gfx::Result TRenderDevice::CreateAndEnumerate(std::unique_ptr<gfx::GfxSystem> system) {
  // Drops an earlier device and system before the new one is taken. Shutdown keeps the adapter
  // list, so it is cleared separately.
  Shutdown();
  adapters_.clear();
  if (!system) return ReportError(kErrNoDirect3D);
  system_ = std::move(system);
  TLog::Instance().Write("%s", "\xD0\xA1reate D3D complete");

  const uint32_t count = system_->GetAdapterCount();
  // The limit counts the adapters kept; those without a usable mode take no place.
  for (uint32_t a = 0; a < count && adapters_.size() < kMaxAdapters; ++a) {
    TAdapterRecord record;
    if (EnumerateAdapter(a, &record)) adapters_.push_back(record);
  }
  if (adapters_.empty()) {
    TLog::Instance().Write("%s", "Cant Enumerate Device List");
    // With the system gone, a later CreateDevice returns 2 at once.
    system_.reset();
    return ReportError(kErrNoCompatibleDevices);
  }
  TLog::Instance().Write("%s", "Enumerate Device List complete");
  // Reads the first mode of the first adapter, so it must come after the check for an empty list.
  SelectDefaults();
  if (gfx::Failed(system_->GetAdapterDisplayMode(0, &desktop_mode_))) desktop_mode_ = {};
  return gfx::kOk;
}

bool TRenderDevice::EnumerateAdapter(uint32_t adapter, TAdapterRecord* record) const {
  if (gfx::Failed(system_->GetAdapterIdentifier(adapter, &record->identifier))) {
    record->identifier = {};
  }
  std::vector<TModeEntry> collected;
  CollectModes(adapter, &collected);
  // Brings both formats of a size next to each other, as AppendModes needs, and puts the smallest
  // size first, where SelectDefaults looks.
  std::stable_sort(collected.begin(), collected.end(),
                   [](const TModeEntry& a, const TModeEntry& b) {
                     return a.width != b.width ? a.width < b.width : a.height < b.height;
                   });
  if (gfx::Failed(system_->GetDeviceCaps(adapter, &record->caps))) record->caps = {};
  record->mode_count = 0;
  record->multisample = {};
  for (gfx::Format format : kDisplayFormats) {
    for (int k = 0; k < TAdapterRecord::kSampleCounts; ++k) {
      const gfx::Result r =
          system_->CheckDeviceMultiSampleType(adapter, format, false, SampleCountOfIndex(k));
      // A flag is set when either display format supports the count, so it does not promise
      // support in the selected one; BuildPresentParams asks again for the actual format. Index 3,
      // for example, stands for 4 samples.
      if (!gfx::Failed(r)) record->multisample[k] = true;
    }
  }
  AppendModes(collected, record);
  // Only an empty mode list rejects an adapter; a failed identifier or capability query just
  // leaves defaults.
  return record->mode_count > 0;
}

// The desktop's own size comes first, so that neither the size limits nor the cap on
// collected modes can drop it: the factory settings draw at that size.
void TRenderDevice::CollectModes(uint32_t adapter, std::vector<TModeEntry>* modes) const {
  auto add = [modes](const TModeEntry& entry) {
    const bool seen = std::any_of(modes->begin(), modes->end(),
                                  [&entry](const TModeEntry& m) { return SameMode(m, entry); });
    if (!seen) modes->push_back(entry);
  };
  gfx::DisplayMode desktop;
  if (!gfx::Failed(system_->GetAdapterDisplayMode(adapter, &desktop)) && desktop.width > 0 &&
      desktop.height > 0) {
    for (gfx::Format format : kDisplayFormats) add({desktop.width, desktop.height, format});
  }
  for (gfx::Format format : kDisplayFormats) {
    const uint32_t count = system_->GetAdapterModeCount(adapter, format);
    for (uint32_t i = 0; i < count; ++i) {
      // The limit is shared by both formats, and the 32-bit modes come first. If they fill the
      // list, the only 16-bit entry is the desktop's.
      if (modes->size() >= kMaxCollectedModes) return;
      gfx::DisplayMode mode;
      if (gfx::Failed(system_->EnumAdapterModes(adapter, format, i, &mode))) continue;
      if (AcceptableSize(mode.width, mode.height)) add({mode.width, mode.height, format});
    }
  }
}

void TRenderDevice::SelectDefaults() {
  current_adapter_ = 0;
  samples_ = 0;
  windowed_ = 0;
  gamma_ = 100;
  // Usually the smallest size in its 16-bit format: with 640 x 480 offered in both formats, that
  // is 640 x 480 in R5G6B5.
  const TModeEntry& first = adapters_[0].modes[0];
  mode_ = {first.width, first.height, first.format, FormatBitCount(first.format)};
}

// ---- selection -----------------------------------------------------------------------------

void TRenderDevice::SelectMode(uint32_t width, uint32_t height, uint32_t bits, int samples) {
  // Samples and size are matched independently, so one may change while the other keeps its old
  // value. A sample count of 1 never matches, because the indices stand for 0 and 2 to 16. The bit
  // depth must be exactly 16 or 32.
  const TAdapterRecord* record = adapter(current_adapter_);
  if (!record) return;
  for (int k = 0; k < TAdapterRecord::kSampleCounts; ++k) {
    if (SampleCountOfIndex(k) == samples && record->multisample[k]) {
      samples_ = samples;
      break;
    }
  }
  for (uint32_t i = 0; i < record->mode_count; ++i) {
    const TModeEntry& m = record->modes[i];
    if (m.width == width && m.height == height && FormatBitCount(m.format) == bits) {
      mode_ = {m.width, m.height, m.format, bits};
      return;
    }
  }
}

void TRenderDevice::ForceMode(uint32_t width, uint32_t height, uint32_t bits) {
  if (width == 0 || height == 0) return;
  // Any depth other than 16, even 0, selects the 32-bit format.
  const gfx::Format format = bits == 16 ? gfx::Format::R5G6B5 : gfx::Format::X8R8G8B8;
  mode_ = {width, height, format, FormatBitCount(format)};
}

bool TRenderDevice::ResizeBackBuffer(uint32_t width, uint32_t height) {
  if (!device_ || width == 0 || height == 0) return false;
  if (width == mode_.width && height == mode_.height) return true;
  if (gfx::Failed(device_->ResizeBackBuffer(static_cast<int>(width), static_cast<int>(height)))) {
    return false;
  }
  // Updated only after the device accepted the size, so a failure leaves the mode and the present
  // parameters as they were.
  mode_.width = width;
  mode_.height = height;
  present_params_.width = static_cast<int>(width);
  present_params_.height = static_cast<int>(height);
  return true;
}

// ---- device creation -----------------------------------------------------------------------

gfx::PresentParams TRenderDevice::BuildPresentParams() const {
  gfx::PresentParams params;
  params.windowed = windowed_ != 0;
  if (params.windowed) {
    params.width = 800;
    params.height = 600;
    params.back_buffer_format =
        desktop_mode_.format == gfx::Format::R8G8B8 ? gfx::Format::R5G6B5 : desktop_mode_.format;
  } else {
    params.width = static_cast<int>(mode_.width);
    params.height = static_cast<int>(mode_.height);
    params.back_buffer_format = mode_.format;
  }
  const gfx::Format bb = params.back_buffer_format;
  params.auto_depth_stencil = true;
  // D24S8 is preferred for its stencil bits; the D16 fallback has none.
  params.depth_format = gfx::Failed(system_->CheckDepthStencilMatch(0, bb, bb, gfx::Format::D24S8))
                            ? gfx::Format::D16
                            : gfx::Format::D24S8;
  params.samples = samples_;
  // An unsupported count turns antialiasing off instead of letting device creation fail.
  if (gfx::Failed(system_->CheckDeviceMultiSampleType(0, bb, false, samples_))) params.samples = 0;
  return params;
}

bool TRenderDevice::UseSoftwareVertexProcessing() const {
  const TAdapterRecord* record = adapter(current_adapter_);
  if (!record) return true;
  const gfx::DeviceCaps& caps = record->caps;
  // Hardware processing needs all three capabilities. Hiding shaders makes the version test fail
  // and so leads to software processing too.
  const bool hw = (caps.dev_caps & gfx::kDevCapsHwTransformAndLight) != 0 &&
                  VertexShaderAtLeast(2, 0) && caps.max_vertex_blend_matrices != 0;
  return !hw;
}

bool TRenderDevice::TryCreateDevice(void* window, bool software, const gfx::PresentParams& params) {
  // Stored before the attempt, so after a failure it holds the parameters last tried.
  present_params_ = params;
  std::unique_ptr<gfx::Device> device;
  const gfx::Result r = system_->CreateDevice(0, window, software, params, &device);
  if (gfx::Failed(r) || !device) return false;
  device_ = std::move(device);
  return true;
}

int TRenderDevice::CreateDevice(void* focus_window) {
  if (!system_ || adapters_.empty()) return 2;
  // Shapes and queries belong to the old device and must go while it still exists.
  ReleaseShapes();
  ReleaseQueries();
  device_.reset();
  if (!TryCreateDevice(focus_window, UseSoftwareVertexProcessing(), BuildPresentParams())) {
    TLog::Instance().Write("%s", "Cant create HAL D3D_Device, try use safe mode.");
    // Starts from the normal parameters, then lowers size, colour and depth format and drops
    // antialiasing; vertex processing moves to software as well.
    gfx::PresentParams safe = BuildPresentParams();
    safe.samples = 0;
    safe.depth_format = gfx::Format::D16;
    safe.back_buffer_format = gfx::Format::R5G6B5;
    safe.width = 640;
    safe.height = 480;
    if (!TryCreateDevice(focus_window, true, safe)) {
      TLog::Instance().Write("%s", "Cant create any HAL D3D_Device!");
      return 2;
    }
  }
  // A new device has neither the ramp nor the shape buffers, so both are set up again after either
  // attempt.
  ApplyGamma();
  CreateShapes();
  frame_flag_ = 0;
  return 0;
}

// ---- gamma and teardown -----------------------------------------------------------------------

void TRenderDevice::ApplyGamma() {
  if (!device_) return;
  // SetGamma only stores the percentage; it shows after this method runs.
  gfx::GammaRamp ramp = device_->GetGammaRamp();
  const gfx::GammaRamp computed = GammaRampFor(gamma_);
  ramp.red = computed.red;
  ramp.green = computed.green;
  ramp.blue = computed.blue;
  device_->SetGammaRamp(ramp);
}

void TRenderDevice::Shutdown() {
  // The ramp is written while the device is still there, and the device goes before the system
  // that created it. The adapter list and selected mode survive.
  if (device_) device_->SetGammaRamp(gfx::GammaRamp::Linear());
  ReleaseShapes();
  ReleaseQueries();
  device_.reset();
  system_.reset();
}

void TRenderDevice::ReleaseQueries() {
  for (gfx::OcclusionQuery* query : queries_) {
    // Queries are released through the device, so this has to run before device_ is reset.
    // Clearing the list also ends the validity of every index handed out earlier.
    if (device_) device_->Release(query);
  }
  queries_.clear();
}

}  // namespace kelvo::render
