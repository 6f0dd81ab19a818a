#pragma once
// Textures made from image files: decode, pick the kind from the image (volume, cube or
// 2D), convert, resize and build the mip chain as asked, then create the texture on the
// device and fill every level of every face or slice.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/image/image.h"

namespace kelvo::image {

struct TextureRequest {
  int width = 0;       // 0: the file's (a cube uses width for its edge)
  int height = 0;      // 0: the file's
  int mip_levels = 0;  // 0 (or less): the full chain
  uint32_t usage = 0;
  gfx::Format format = gfx::Format::Unknown;  // Unknown: the file's own format
  gfx::Pool pool = gfx::Pool::Managed;
};

// What will be created: the resolved request and every level's bytes in the device's
// lock layout, indexed face * levels + level.
struct TextureLevels {
  gfx::TextureKind kind = gfx::TextureKind::Texture2D;
  gfx::Format format = gfx::Format::Unknown;
  int width = 0, height = 0, depth = 1, levels = 1;
  std::vector<std::vector<uint8_t>> data;
};

// The levels for a request whose format, size and level count are already final (no
// zeros, no Unknown). Stored levels are used as they are when format and size match.
bool BuildLevels(const ImageData& image, gfx::Format format, int width, int height, int levels,
                 TextureLevels* out, std::string* error);

// kInvalidData for bytes that are no usable image; the device's own failure (e.g.
// kOutOfVideoMemory) when it cannot make the texture. kind may be null; error may be null.
gfx::Result CreateTextureFromImage(gfx::Device& device, const ImageData& image,
                                   const TextureRequest& request, gfx::BaseTexture** out,
                                   std::string* error);
gfx::Result CreateTextureFromMemory(gfx::Device& device, const void* data, size_t size,
                                    const TextureRequest& request, gfx::BaseTexture** out,
                                    gfx::TextureKind* kind, std::string* error);

}  // namespace kelvo::image
