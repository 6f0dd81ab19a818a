#pragma once
// Image files for the media archive: baseline JPG (through stb_image_write, fixed
// quality), uncompressed 32-bit TGA with alpha, 24-bit bottom-up BMP and 32-bit DDS cube
// maps (our own code). Encoders work on 8-bit RGBA rows, top row first; the output depends
// only on the pixels.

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
// A cube map of six square faces of one size in the order +X, -X, +Y, -Y, +Z, -Z, each
// laid out as Direct3D samples it; stored as A8R8G8B8 without mip levels (the loader
// builds the chain). Empty for any other set of faces.
std::vector<uint8_t> EncodeDdsCube(const std::vector<Rgba8>& faces);

}  // namespace kelvo::assets
