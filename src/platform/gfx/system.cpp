// The graphics systems' shared part: probing what the GL offers and answering from a
// fixed list of adapters.
#include <epoxy/gl.h>
// clang-format off
#include <EGL/egl.h>
// clang-format on

#include <algorithm>

#include "platform/gfx/back_buffer.h"
#include "platform/gfx/system_internal.h"

namespace kelvo::gfx {
namespace {

// Gates the mode list: for any other format GetAdapterModeCount returns 0, and EnumAdapterModes
// then rejects every index.
bool IsDisplayFormat(Format format) {
  return format == Format::X8R8G8B8 || format == Format::R5G6B5;
}

// The fields that do not depend on the GL: what the device emulates.
DeviceCaps FixedCaps() {
  DeviceCaps caps;
  caps.dev_caps = kDevCapsHwTransformAndLight;
  caps.vertex_shader_version = ShaderVersion(3, 0);
  caps.pixel_shader_version = ShaderVersion(3, 0);
  caps.max_vertex_blend_matrices = 4;
  caps.max_simultaneous_textures = 8;
  caps.max_user_clip_planes = 1;
  return caps;
}

// A query the GL refuses leaves value at 0. A negative answer also becomes 0 instead of wrapping
// to a huge unsigned limit.
uint32_t GlInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value > 0 ? static_cast<uint32_t>(value) : 0;
}

// Decided as the device decides it, so both report the same limit.
uint32_t MaxAnisotropy() {
  // The limit may only be queried where core 4.6 or the extension defines it; elsewhere the query
  // would raise a GL error that a later glGetError would pick up.
  const bool offered =
      epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
  if (!offered) return 1;
  GLfloat value = 1.0f;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &value);
  // The GL reports a float, and the cast drops any fraction: 16.0 gives 16. An answer below 1
  // becomes 1, the value that means no anisotropy.
  return value >= 1.0f ? static_cast<uint32_t>(value) : 1;
}

}  // namespace

// Starts from the fixed fields and fills the rest from GL queries, so a context must be current on
// the calling thread. The result holds copies and stays valid after that context is gone.
ProbedCaps ProbeCurrentContext() {
  ProbedCaps probed;
  probed.caps = FixedCaps();
  probed.caps.max_texture_width = probed.caps.max_texture_height = GlInteger(GL_MAX_TEXTURE_SIZE);
  probed.caps.max_volume_extent = GlInteger(GL_MAX_3D_TEXTURE_SIZE);
  probed.caps.max_anisotropy = MaxAnisotropy();
  probed.sample_counts = SupportedSampleCounts();
  probed.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  // glGetString returns null on an error, which must not reach std::string; renderer then stays
  // empty.
  const GLubyte* renderer = glGetString(GL_RENDERER);
  if (renderer != nullptr) probed.renderer = reinterpret_cast<const char*>(renderer);
  return probed;
}

std::optional<ProbedCaps> ProbeHeadless() {
  // A context already current answers for the same driver; making and destroying a
  // second one would terminate the EGL display under the first.
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) return ProbeCurrentContext();
  // The local context lives until the return value has been built, so the probe still runs against
  // it. It is destroyed on the way out.
  std::unique_ptr<GlContext> context = CreateHeadlessGlContext(nullptr);
  if (context == nullptr) return std::nullopt;
  return ProbeCurrentContext();
}

// Touches no GL. sample_counts stays empty and s3tc false, so CheckDeviceMultiSampleType then
// accepts only 0 samples.
ProbedCaps ConservativeCaps() {
  ProbedCaps probed;
  probed.caps = FixedCaps();
  probed.caps.max_texture_width = probed.caps.max_texture_height = 2048;
  probed.caps.max_volume_extent = 256;
  probed.caps.max_anisotropy = 1;
  probed.renderer = "unknown";
  return probed;
}

// Within one size the highest rate sorts first, and that is the entry kept. For example 800x600 at
// 60, 640x480 at 60 and 800x600 at 75 sort to 640x480 at 60, 800x600 at 75, 800x600 at 60, and the
// last is dropped. Format is not compared, so entries that differ only in format also merge.
std::vector<DisplayMode> CollapseSizes(std::vector<DisplayMode> modes) {
  std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    return a.refresh_rate > b.refresh_rate;
  });
  auto same_size = [](const DisplayMode& a, const DisplayMode& b) {
    return a.width == b.width && a.height == b.height;
  };
  // std::unique drops only adjacent repeats, so the sort has to come first.
  modes.erase(std::unique(modes.begin(), modes.end(), same_size), modes.end());
  return modes;
}

Result ListedGfxSystem::GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) const {
  if (!ValidAdapter(adapter) || out == nullptr) return kInvalidCall;
  *out = adapters_[adapter].identifier;
  return kOk;
}

uint32_t ListedGfxSystem::GetAdapterModeCount(uint32_t adapter, Format format) const {
  if (!ValidAdapter(adapter) || !IsDisplayFormat(format)) return 0;
  return static_cast<uint32_t>(adapters_[adapter].sizes.size());
}

Result ListedGfxSystem::EnumAdapterModes(uint32_t adapter, Format format, uint32_t mode,
                                         DisplayMode* out) const {
  // The count is 0 for an unknown adapter or a format without modes, so this one comparison also
  // rejects those before adapters_ is indexed.
  if (out == nullptr || mode >= GetAdapterModeCount(adapter, format)) return kInvalidCall;
  *out = adapters_[adapter].sizes[mode];
  // The stored format is not used for listing: each size is reported in whichever display format
  // was asked for.
  out->format = format;
  return kOk;
}

Result ListedGfxSystem::GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const {
  if (!ValidAdapter(adapter) || out == nullptr) return kInvalidCall;
  *out = adapters_[adapter].desktop;
  return kOk;
}

// One probe serves the whole system, so every valid adapter reports the same capabilities.
Result ListedGfxSystem::GetDeviceCaps(uint32_t adapter, DeviceCaps* out) const {
  if (!ValidAdapter(adapter) || out == nullptr) return kInvalidCall;
  *out = probed_.caps;
  return kOk;
}

Result ListedGfxSystem::CheckDeviceMultiSampleType(uint32_t adapter, Format, bool,
                                                   int samples) const {
  if (!ValidAdapter(adapter)) return kInvalidCall;
  // No multisampling is answered before the search because the list holds only counts above 1.
  // With a list of 2, 4 and 8, a request for 4 succeeds, while 1 or 3 is not available.
  if (samples == 0) return kOk;
  const auto& counts = probed_.sample_counts;
  return std::find(counts.begin(), counts.end(), samples) != counts.end() ? kOk : kNotAvailable;
}

// The adapter format does not limit anything here: every display format renders alike.
Result ListedGfxSystem::CheckDeviceFormat(uint32_t adapter, Format, uint32_t usage,
                                          ResourceType type, Format format) const {
  if (!ValidAdapter(adapter)) return kInvalidCall;
  return CheckFormatSupport(usage, type, format, probed_.s3tc);
}

Result ListedGfxSystem::CheckDepthStencilMatch(uint32_t adapter, Format,
                                               Format render_target_format,
                                               Format depth_format) const {
  if (!ValidAdapter(adapter)) return kInvalidCall;
  // A colour target must have a nonzero bit size and not be a depth format. Only D16 and D24S8
  // count as depth here, and any such pair matches whatever the two bit sizes are.
  const bool colour = FormatBits(render_target_format) > 0 && !IsDepthFormat(render_target_format);
  const bool depth = depth_format == Format::D16 || depth_format == Format::D24S8;
  return colour && depth ? kOk : kNotAvailable;
}

}  // namespace kelvo::gfx
