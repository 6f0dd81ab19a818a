#pragma once
// Image files for the media archive: baseline JPG (through stb_image_write, fixed
// quality), uncompressed 32-bit TGA with alpha and 24-bit bottom-up BMP (our own code).
// Encoders work on 8-bit RGBA rows, top row first; the output depends only on the pixels.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "raster.h"

namespace kelvo::assets {

struct Rgba8 {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // r, g, b, a; straight alpha; row 0 at the top
};

// Unpremultiplies and rounds; an ordered dither of under half a step breaks gradient
// bands without moving flat colours.
Rgba8 ToRgba8(const Canvas& canvas);

inline constexpr int kJpgQuality = 95;

std::vector<uint8_t> EncodeJpg(const Rgba8& image, int quality = kJpgQuality);
std::vector<uint8_t> EncodeTga32(const Rgba8& image);
std::vector<uint8_t> EncodeBmp24(const Rgba8& image);

}  // namespace kelvo::assets
