// The SDL graphics system: one adapter per display SDL reports, with its modes; devices
// take the GL context of the SDL window they are given (headless without one).
#include <SDL.h>

#include "platform/gfx/sdl_context.h"
#include "platform/gfx/system_internal.h"

namespace kelvo::gfx {
namespace {

// Every format except RGB565 is reported as X8R8G8B8, so the result is one of the two display
// formats.
Format DisplayFormat(uint32_t sdl_format) {
  return sdl_format == SDL_PIXELFORMAT_RGB565 ? Format::R5G6B5 : Format::X8R8G8B8;
}

// SDL gives a refresh rate of 0 when it is unspecified, and that passes through. A negative rate
// becomes 0 instead of wrapping.
DisplayMode ToMode(const SDL_DisplayMode& mode) {
  return {static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
          static_cast<uint32_t>(mode.refresh_rate > 0 ? mode.refresh_rate : 0),
          DisplayFormat(mode.format)};
}

AdapterInfo SdlDisplay(int index, const std::string& renderer) {
  AdapterInfo adapter;
  const char* name = SDL_GetDisplayName(index);
  // SDL returns null when it has no name to give. The fallback counts from one, so index 0 becomes
  // "Display 1".
  const std::string display = name ? name : "Display " + std::to_string(index + 1);
  CopyName(display, adapter.identifier.description);
  CopyName(display, adapter.identifier.device_name);
  CopyName(renderer, adapter.identifier.driver);
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(index, &mode) == 0) adapter.desktop = ToMode(mode);
  // SDL returns a negative count on an error; the loop then does not run and the desktop mode is
  // the fallback.
  const int count = SDL_GetNumDisplayModes(index);
  for (int i = 0; i < count; ++i) {
    if (SDL_GetDisplayMode(index, i, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      adapter.sizes.push_back(ToMode(mode));
    }
  }
  // A display that lists no modes still has the one it shows.
  if (adapter.sizes.empty() && adapter.desktop.width > 0) adapter.sizes.push_back(adapter.desktop);
  // SDL can list one size several times with different rates or pixel formats; this leaves one
  // entry for each size.
  adapter.sizes = CollapseSizes(std::move(adapter.sizes));
  return adapter;
}

// For when EGL cannot make a context: a hidden window's context answers the same.
std::optional<ProbedCaps> ProbeWithHiddenWindow() {
  SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16,
                                        16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) return std::nullopt;
  std::optional<ProbedCaps> probed;
  // The context is scoped to this if, so it is destroyed before SDL_DestroyWindow below. Its
  // destructor may still pass the window to SDL, so the order matters.
  if (std::unique_ptr<GlContext> context = CreateSdlGlContext(window, nullptr)) {
    probed = ProbeCurrentContext();
  }
  SDL_DestroyWindow(window);
  return probed;
}

class SdlGfxSystem final : public ListedGfxSystem {
 public:
  using ListedGfxSystem::ListedGfxSystem;

  // A non-null window is cast unchecked and must be an SDL_Window. One made without
  // SDL_WINDOW_OPENGL gets no context, and the call returns kNotAvailable.
  Result CreateDevice(uint32_t adapter, void* window, bool, const PresentParams& params,
                      std::unique_ptr<Device>* out) override {
    if (out == nullptr) return kInvalidCall;
    // Done before the new context is made, so a device already held in *out is gone by then, and a
    // failed call leaves null.
    out->reset();
    if (!ValidAdapter(adapter)) return kInvalidCall;
    std::unique_ptr<GlContext> context =
        window ? CreateSdlGlContext(static_cast<SDL_Window*>(window), nullptr)
               : CreateHeadlessGlContext(nullptr);
    if (context == nullptr) return kNotAvailable;
    *out = Device::Create(std::move(context), params, nullptr);
    return *out ? kOk : kNotAvailable;
  }
};

}  // namespace

std::unique_ptr<GfxSystem> CreateSdlGfxSystem(std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = "SDL graphics system: " + why;
    return nullptr;
  };
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return fail("SDL's video subsystem is not initialised");
  const int displays = SDL_GetNumVideoDisplays();
  if (displays < 1) return fail(std::string("no display (") + SDL_GetError() + ")");
  // A current window context answers as well, and must stay current.
  std::optional<ProbedCaps> probed;
  // ProbeHeadless only notices a current EGL context, so an SDL context running on GLX must be
  // caught here. The later probes create contexts of their own, which could displace it.
  if (SDL_GL_GetCurrentContext() != nullptr) probed = ProbeCurrentContext();
  if (!probed) probed = ProbeHeadless();
  if (!probed) probed = ProbeWithHiddenWindow();
  // From here probed always holds a value, which the dereferences below rely on.
  if (!probed) probed = ConservativeCaps();
  std::vector<AdapterInfo> adapters;
  // Adapter numbers equal SDL display indices because displays are added in order. The renderer
  // text is copied into each adapter before probed is moved away.
  for (int i = 0; i < displays; ++i) adapters.push_back(SdlDisplay(i, probed->renderer));
  return std::make_unique<SdlGfxSystem>(std::move(adapters), std::move(*probed));
}

}  // namespace kelvo::gfx
