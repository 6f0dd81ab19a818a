// Placeholder: textures from image files.
#include "render/render_device.h"

namespace kelvo::render {

gfx::Result TRenderDevice::TextureFromMemory(const void*, uint32_t, int, int, int, uint32_t,
                                             gfx::Format, gfx::Pool, gfx::BaseTexture** out,
                                             int*) {
  if (out) *out = nullptr;
  return gfx::kNotAvailable;
}

gfx::Result TRenderDevice::TextureFromFile(const char*, int, int, int, uint32_t, gfx::Format,
                                           gfx::Pool, gfx::BaseTexture** out, int*) {
  if (out) *out = nullptr;
  return gfx::kNotAvailable;
}

}  // namespace kelvo::render
