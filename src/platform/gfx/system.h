#pragma once
// GfxSystem: what stands where Direct3D's top-level object stood. It lists the adapters
// (on Linux: the displays), their display modes per format, their capabilities and which
// formats and sample counts they support, and makes the device. An abstract interface so
// that mode enumeration and device creation can be tested on made-up adapters.
//
// The real systems: a headless one (one virtual display with a fixed list of common
// sizes, devices render offscreen) and an SDL one (one adapter per SDL display with its
// modes; devices take the given SDL window's GL context).

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/types.h"

namespace kelvo::gfx {

class GfxSystem {
 public:
  virtual ~GfxSystem() = default;

  virtual uint32_t GetAdapterCount() const = 0;
  virtual Result GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) const = 0;
  // Modes of a display format (X8R8G8B8 or R5G6B5; other formats have none). Every
  // display size is offered in both formats.
  virtual uint32_t GetAdapterModeCount(uint32_t adapter, Format format) const = 0;
  virtual Result EnumAdapterModes(uint32_t adapter, Format format, uint32_t mode,
                                  DisplayMode* out) const = 0;
  virtual Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const = 0;
  virtual Result GetDeviceCaps(uint32_t adapter, DeviceCaps* out) const = 0;
  // samples: 0 for none, else 2..16.
  virtual Result CheckDeviceMultiSampleType(uint32_t adapter, Format format, bool windowed,
                                            int samples) const = 0;
  virtual Result CheckDeviceFormat(uint32_t adapter, Format adapter_format, uint32_t usage,
                                   ResourceType type, Format format) const = 0;
  virtual Result CheckDepthStencilMatch(uint32_t adapter, Format adapter_format,
                                        Format render_target_format, Format depth_format) const = 0;
  // window: the host's window handle (an SDL_Window* for the SDL system), null headless.
  // software_vertex_processing is accepted and changes nothing here.
  virtual Result CreateDevice(uint32_t adapter, void* window, bool software_vertex_processing,
                              const PresentParams& params, std::unique_ptr<Device>* out) = 0;
};

// One virtual display of the given desktop size; devices are headless.
std::unique_ptr<GfxSystem> CreateHeadlessGfxSystem(int desktop_width = 1024,
                                                   int desktop_height = 768);
// The displays SDL's video subsystem reports (it must be initialised). Null with *error
// when SDL offers no display.
std::unique_ptr<GfxSystem> CreateSdlGfxSystem(std::string* error);

}  // namespace kelvo::gfx
