#include "writers.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace kelvo::assets {

namespace {

constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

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

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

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
      float dither = (static_cast<float>(kBayer4[y & 3][x & 3]) + 0.5f) / 16.0f - 0.5f;
      float inv = p.a > 0.0f ? 1.0f / p.a : 0.0f;
      out.pixels.push_back(ToByte(p.r * inv, dither * 0.9f));
      out.pixels.push_back(ToByte(p.g * inv, dither * 0.9f));
      out.pixels.push_back(ToByte(p.b * inv, dither * 0.9f));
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
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    rgb.insert(rgb.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i),
               image.pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
  }
  if (!stbi_write_jpg_to_func(AppendBytes, &out, image.width, image.height, 3, rgb.data(),
                              quality)) {
    out.clear();
  }
  return out;
}

// Uncompressed true-colour TGA, 32 bits, 8 alpha bits, rows stored bottom-up.
std::vector<uint8_t> EncodeTga32(const Rgba8& image) {
  std::vector<uint8_t> out;
  if (!Valid(image)) return out;
  out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLe16(out, static_cast<uint32_t>(image.width));
  PutLe16(out, static_cast<uint32_t>(image.height));
  out.push_back(32);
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
  uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
  uint32_t data_size = stride * static_cast<uint32_t>(image.height);
  out = {'B', 'M'};
  PutLe32(out, 54 + data_size);
  PutLe32(out, 0);
  PutLe32(out, 54);
  PutLe32(out, 40);
  PutLe32(out, static_cast<uint32_t>(image.width));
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

}  // namespace kelvo::assets
