#pragma once
// Image files made in the tests: pictures written by stb_image_write, DDS files put
// together byte by byte.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace kelvo::image::testing {

enum class PictureType { Png, Bmp, Tga, Jpg };

// Encodes ARGB words (row 0 at the top) with 3 or 4 channels.
std::vector<uint8_t> WritePicture(PictureType type, int width, int height, int channels,
                                  const std::vector<uint32_t>& argb);

// A DDS pixel format: flags, FourCC, bit count and channel masks.
struct DdsPixelFormat {
  uint32_t flags = 0, fourcc = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
};
inline constexpr DdsPixelFormat kDdsArgb = {0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
inline constexpr DdsPixelFormat kDdsXrgb = {0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
inline constexpr DdsPixelFormat kDdsR5G6B5 = {0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
inline constexpr DdsPixelFormat kDdsL8 = {0x20000, 0, 8, 0xFF, 0, 0, 0};
constexpr DdsPixelFormat DdsFourCC(gfx::Format f) {
  return {0x4, static_cast<uint32_t>(f)};
}

struct DdsShape {
  uint32_t width = 1, height = 1;
  uint32_t depth = 0;      // > 0: a volume
  uint32_t mip_count = 0;  // 0: no mip-count flag
  uint32_t caps2 = 0;      // cube bits (0xFE00 for all six faces)
  uint32_t header_size = 124;
};
inline constexpr uint32_t kCubeAllFaces = 0xFE00;

// The signature, the header and then the data as given.
std::vector<uint8_t> MakeDds(const DdsShape& shape, const DdsPixelFormat& pf,
                             const std::vector<uint8_t>& data);

// Bytes of ARGB words in A8R8G8B8 (B, G, R, A each).
std::vector<uint8_t> ArgbBytes(const std::vector<uint32_t>& argb);

}  // namespace kelvo::image::testing
