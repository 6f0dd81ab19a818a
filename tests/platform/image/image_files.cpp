/*
 * Builds image files in memory, so the tests need no sample pictures on disk. WritePicture
 * reorders ARGB words into red-first bytes and has stb_image_write encode them, with Append
 * gathering the output. MakeDds fills in a header through Put32 and adds the caller's data without
 * checking that the two agree, which lets tests build broken files as well.
 */
#include "platform/image/image_files.h"

#include <stb/stb_image_write.h>

namespace kelvo::image::testing {
namespace {

// stb_image_write may call this many times for one file, so each piece goes at the end. The
// context is the output vector passed as &out.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Writes the low byte first, so 124 becomes 7C 00 00 00. The four bytes must already exist, as
// nothing grows here.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> WritePicture(PictureType type, int width, int height, int channels,
                                  const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> pixels;
  for (uint32_t c : argb) {
    const uint8_t rgba[4] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                             static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 24)};
    // Alpha comes last in rgba, so copying three channels leaves it out.
    pixels.insert(pixels.end(), rgba, rgba + channels);
  }
  std::vector<uint8_t> out;
  switch (type) {
    case PictureType::Png:
      stbi_write_png_to_func(Append, &out, width, height, channels, pixels.data(),
                             width * channels);
      break;
    case PictureType::Bmp:
      stbi_write_bmp_to_func(Append, &out, width, height, channels, pixels.data());
      break;
    case PictureType::Tga:
      stbi_write_tga_to_func(Append, &out, width, height, channels, pixels.data());
      break;
    case PictureType::Jpg:
      stbi_write_jpg_to_func(Append, &out, width, height, channels, pixels.data(), 95);
      break;
  }
  return out;
}

std::vector<uint8_t> MakeDds(const DdsShape& shape, const DdsPixelFormat& pf,
                             const std::vector<uint8_t>& data) {
  // Four signature bytes plus the 124-byte header. Fields not written below stay zero.
  std::vector<uint8_t> out(128, 0);
  out[0] = 'D';
  out[1] = 'D';
  out[2] = 'S';
  out[3] = ' ';
  uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;
  if (shape.mip_count) flags |= 0x20000;
  if (shape.depth) flags |= 0x800000;
  Put32(out, 4, shape.header_size);
  Put32(out, 8, flags);
  Put32(out, 12, shape.height);
  Put32(out, 16, shape.width);
  Put32(out, 24, shape.depth);
  Put32(out, 28, shape.mip_count);
  Put32(out, 76, 32);
  const uint32_t fields[] = {pf.flags, pf.fourcc, pf.bits, pf.r, pf.g, pf.b, pf.a};
  // The seven fields fill bytes 80 to 107, ending where the next field starts at 108.
  for (size_t i = 0; i < 7; ++i) Put32(out, 80 + 4 * i, fields[i]);
  Put32(out, 108, 0x1000 | (shape.mip_count > 1 ? 0x400008u : 0u));
  Put32(out, 112, shape.caps2 | (shape.depth ? 0x200000u : 0u));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> ArgbBytes(const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> out;
  for (uint32_t c : argb) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(c >> (8 * i)));
  }
  return out;
}

}  // namespace kelvo::image::testing
