/*
 * Turns a float canvas into 8-bit RGBA and serialises such images in memory as JPEG, TGA, BMP or a
 * DDS cube map. ToRgba8 does the colour conversion and dithering; the encoders only check, reorder
 * and pack the resulting bytes. Each encoder returns an empty vector when its input is rejected,
 * so callers must test for that. The multi-byte header fields written here go through the
 * little-endian helpers, and their order is the file layout.
 */
#include "writers.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace kelvo::assets {

namespace {

constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The dither is in byte steps and is added before rounding. For v = 0.5 the scaled value is 127.5,
// so a dither of -0.42 gives 127 and +0.42 gives 128.
uint8_t ToByte(float v, float dither) {
  float scaled = std::clamp(v, 0.0f, 1.0f) * 255.0f + dither;
  return static_cast<uint8_t>(std::clamp(std::floor(scaled + 0.5f), 0.0f, 255.0f));
}

void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

// Callback for stb_image_write, which may deliver the file in several pieces; context is the
// destination vector, so each piece must be appended.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// The 0xFFFF limit keeps both sides within TGA's 16-bit size fields. The exact pixel count lets
// the encoders index rows without further bounds checks.
bool Valid(const Rgba8& image) {
  return image.width > 0 && image.height > 0 && image.width <= 0xFFFF && image.height <= 0xFFFF &&
         image.pixels.size() == static_cast<size_t>(image.width) * image.height * 4;
}

const uint8_t* Row(const Rgba8& image, int y) {
  return image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4;
}

}  // namespace

Rgba8 ToRgba8(const Canvas& canvas) {
  Rgba8 out{canvas.width(), canvas.height(), {}};
  out.pixels.reserve(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const Pixel& p = canvas.at(x, y);
      // Maps the 0..15 matrix entry to -0.46875..0.46875, centred on zero so that dithering
      // doesn't shift average brightness. The 0.9 factor below narrows this to about ±0.42, under
      // half a step, so pure black and full white stay exact.
      float dither = (static_cast<float>(kBayer4[y & 3][x & 3]) + 0.5f) / 16.0f - 0.5f;
      // Divides colour by alpha to undo premultiplication: r = 0.25 at a = 0.5 becomes 0.5. Zero
      // alpha yields black instead of a division by zero.
      float inv = p.a > 0.0f ? 1.0f / p.a : 0.0f;
      out.pixels.push_back(ToByte(p.r * inv, dither * 0.9f));
      out.pixels.push_back(ToByte(p.g * inv, dither * 0.9f));
      out.pixels.push_back(ToByte(p.b * inv, dither * 0.9f));
      // Alpha gets no dither, so flat opacity stays free of noise.
      out.pixels.push_back(ToByte(p.a, 0.0f));
    }
  }
  return out;
}

std::vector<uint8_t> EncodeJpg(const Rgba8& image, int quality) {
  std::vector<uint8_t> out;
  if (!Valid(image)) return out;
  std::vector<uint8_t> rgb;
  rgb.reserve(image.pixels.size() / 4 * 3);
  // Drops alpha without blending, so transparent pixels keep their stored colour.
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    rgb.insert(rgb.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i),
               image.pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
  }
  if (!stbi_write_jpg_to_func(AppendBytes, &out, image.width, image.height, 3, rgb.data(),
                              quality)) {
    // Discards bytes already appended before a failure, keeping empty as the only failure result.
    out.clear();
  }
  return out;
}

// Uncompressed true-colour TGA, 32 bits, 8 alpha bits, rows stored bottom-up.
std::vector<uint8_t> EncodeTga32(const Rgba8& image) {
  std::vector<uint8_t> out;
  if (!Valid(image)) return out;
  // Type 2 is uncompressed true-colour; the zeros mean no ID field, no colour map and a zero
  // origin.
  out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLe16(out, static_cast<uint32_t>(image.width));
  PutLe16(out, static_cast<uint32_t>(image.height));
  out.push_back(32);
  // The low bits give 8 alpha bits; bit 5 is left clear, which declares a bottom-left origin and
  // so requires the loop to start at the last row.
  out.push_back(0x08);
  for (int y = image.height - 1; y >= 0; --y) {
    const uint8_t* row = Row(image, y);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = row + x * 4;
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  return out;
}

// Windows bitmap: "BM" file header, 40-byte info header, BGR rows bottom-up, each padded
// to a multiple of 4 bytes.
std::vector<uint8_t> EncodeBmp24(const Rgba8& image) {
  std::vector<uint8_t> out;
  if (!Valid(image)) return out;
  // Rounds the row up to 4 bytes: width 5 needs 15 bytes, giving a stride of 16 and one padding
  // byte.
  uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
  uint32_t data_size = stride * static_cast<uint32_t>(image.height);
  out = {'B', 'M'};
  PutLe32(out, 54 + data_size);
  PutLe32(out, 0);
  // Pixel data starts after the 14-byte file header and the 40-byte info header.
  PutLe32(out, 54);
  PutLe32(out, 40);
  PutLe32(out, static_cast<uint32_t>(image.width));
  // A positive height marks the rows as bottom-up, matching the loop below.
  PutLe32(out, static_cast<uint32_t>(image.height));
  PutLe16(out, 1);
  PutLe16(out, 24);
  PutLe32(out, 0);
  PutLe32(out, data_size);
  PutLe32(out, 2835);  // 72 dots per inch
  PutLe32(out, 2835);
  PutLe32(out, 0);
  PutLe32(out, 0);
  for (int y = image.height - 1; y >= 0; --y) {
    const uint8_t* row = Row(image, y);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = row + x * 4;
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
    out.resize(out.size() + (stride - static_cast<uint32_t>(image.width) * 3), 0);
  }
  return out;
}

// DDS: "DDS " and a 124-byte header whose pixel format names the A8R8G8B8 masks, then
// each face's rows in turn, top row first, bytes B, G, R, A.
std::vector<uint8_t> EncodeDdsCube(const std::vector<Rgba8>& faces) {
  std::vector<uint8_t> out;
  if (faces.size() != 6) return out;
  const int edge = faces[0].width;
  for (const Rgba8& face : faces) {
    if (!Valid(face) || face.width != edge || face.height != edge) return out;
  }
  constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8;
  constexpr uint32_t kPixelFormat = 0x1000;
  constexpr uint32_t kAlphaPixels = 0x1, kRgb = 0x40;
  constexpr uint32_t kComplex = 0x8, kTexture = 0x1000;
  constexpr uint32_t kCubeMap = 0x200, kAllFaces = 0xFC00;
  const auto e = static_cast<uint32_t>(edge);
  out = {'D', 'D', 'S', ' '};
  PutLe32(out, 124);
  PutLe32(out, kCaps | kHeight | kWidth | kPitch | kPixelFormat);
  PutLe32(out, e);
  PutLe32(out, e);
  PutLe32(out, e * 4);  // row pitch
  PutLe32(out, 0);      // depth
  PutLe32(out, 0);      // mip count
  // Eleven reserved words; their size matters, since the pixel format must follow at its fixed
  // offset.
  out.resize(out.size() + 11 * 4, 0);
  PutLe32(out, 32);
  PutLe32(out, kRgb | kAlphaPixels);
  PutLe32(out, 0);  // no FourCC
  PutLe32(out, 32);
  // Red, green, blue and alpha masks for a little-endian 32-bit pixel. Blue in the lowest bits is
  // the first byte, hence the p[2], p[1], p[0], p[3] order below.
  PutLe32(out, 0x00FF0000);
  PutLe32(out, 0x0000FF00);
  PutLe32(out, 0x000000FF);
  PutLe32(out, 0xFF000000);
  PutLe32(out, kTexture | kComplex);
  PutLe32(out, kCubeMap | kAllFaces);
  out.resize(out.size() + 3 * 4, 0);  // caps3, caps4, reserved
  out.reserve(out.size() + 6 * static_cast<size_t>(e) * e * 4);
  for (const Rgba8& face : faces) {
    for (size_t i = 0; i < face.pixels.size(); i += 4) {
      const uint8_t* p = face.pixels.data() + i;
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  return out;
}

}  // namespace kelvo::assets
