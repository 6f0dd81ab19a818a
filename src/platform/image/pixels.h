#pragma once
// Pictures as ARGB words (D3DCOLOR) for conversion, resizing and mip generation, and the
// conversions between them and the device's formats, DXT blocks included.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/dxt.h"
#include "platform/gfx/types.h"

namespace kelvo::image {

struct Pixels {
  int width = 0;
  int height = 0;
  int depth = 1;
  std::vector<uint32_t> argb;  // width x height x depth, row 0 of slice 0 first

  uint32_t At(int x, int y, int z = 0) const {
    return argb[(static_cast<size_t>(z) * static_cast<size_t>(height) + static_cast<size_t>(y)) *
                    static_cast<size_t>(width) +
                static_cast<size_t>(x)];
  }
};

// Formats a level can be read from / written to.
bool CanDecode(gfx::Format format);
bool CanEncode(gfx::Format format);

// One level of stored bytes (tight rows at gfx::RowPitch, slice after slice) to ARGB.
// False for a format it cannot read or data shorter than the level.
bool DecodeLevel(gfx::Format format, const uint8_t* data, size_t size, int width, int height,
                 int depth, Pixels* out);
// ARGB to one level of the format, in the same layout. False for a format it cannot write.
bool EncodeLevel(gfx::Format format, const Pixels& in, std::vector<uint8_t>* out);

using gfx::DecodeDxtBlock;
using gfx::DxtBlockBytes;
using gfx::EncodeDxtBlock;

// Area-averaging where a dimension shrinks, bilinear where it grows.
Pixels Resize(const Pixels& in, int width, int height, int depth);
// The next level of a mip chain: each dimension halved (not below 1), box filtered.
Pixels NextMip(const Pixels& in);

}  // namespace kelvo::image
