// DXT (S3TC) blocks: decoding to ARGB and encoding through stb_dxt. DXT2 and DXT4 carry
// premultiplied colour but store it exactly as DXT3 and DXT5 do.

#include <stb/stb_dxt.h>

#include <utility>

#include "platform/gfx/dxt.h"

namespace kelvo::gfx {
namespace {


uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

uint32_t Expand565(uint16_t c) {
  const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return Argb(255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}

uint32_t Channel(uint32_t c, int shift) {
  return (c >> shift) & 0xFF;
}

// Weighted mix of two colours' RGB: (wa * a + wb * b) / (wa + wb), alpha 255.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((wa * Channel(a, shift) + wb * Channel(b, shift)) / (wa + wb)) << shift;
  return out;
}

// The colour half of a block; four_colour forces the 4-colour mode (DXT2-5 always use it).
void DecodeColour(const uint8_t* block, bool four_colour, uint32_t texels[16]) {
  const auto c0 = static_cast<uint16_t>(block[0] | block[1] << 8);
  const auto c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
  uint32_t palette[4] = {Expand565(c0), Expand565(c1), 0, 0};
  if (four_colour || c0 > c1) {
    palette[2] = Mix(palette[0], palette[1], 2, 1);
    palette[3] = Mix(palette[0], palette[1], 1, 2);
  } else {
    palette[2] = Mix(palette[0], palette[1], 1, 1);
    palette[3] = 0;  // transparent black
  }
  for (int i = 0; i < 16; ++i) {
    const int index = (block[4 + i / 4] >> ((i % 4) * 2)) & 3;
    texels[i] = palette[index];
  }
}

void DecodeExplicitAlpha(const uint8_t* block, uint32_t texels[16]) {
  for (int i = 0; i < 16; ++i) {
    const uint32_t a4 = (block[i / 2] >> ((i % 2) * 4)) & 0xF;
    texels[i] = (texels[i] & 0x00FFFFFFu) | (a4 * 17) << 24;
  }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint32_t texels[16]) {
  const uint32_t a0 = block[0], a1 = block[1];
  uint32_t palette[8] = {a0, a1};
  if (a0 > a1) {
    for (uint32_t i = 1; i < 7; ++i) palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (uint32_t i = 1; i < 5; ++i) palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    palette[6] = 0;
    palette[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) {
    const auto index = static_cast<size_t>((bits >> (3 * i)) & 7);
    texels[i] = (texels[i] & 0x00FFFFFFu) | palette[index] << 24;
  }
}

void ToRgbaBytes(const uint32_t texels[16], uint8_t rgba[64]) {
  for (int i = 0; i < 16; ++i) {
    rgba[i * 4 + 0] = static_cast<uint8_t>(Channel(texels[i], 16));
    rgba[i * 4 + 1] = static_cast<uint8_t>(Channel(texels[i], 8));
    rgba[i * 4 + 2] = static_cast<uint8_t>(Channel(texels[i], 0));
    rgba[i * 4 + 3] = static_cast<uint8_t>(Channel(texels[i], 24));
  }
}

void EncodeExplicitAlpha(const uint32_t texels[16], uint8_t* block) {
  for (int i = 0; i < 8; ++i) {
    const uint32_t lo = (Channel(texels[2 * i], 24) * 15 + 127) / 255;
    const uint32_t hi = (Channel(texels[2 * i + 1], 24) * 15 + 127) / 255;
    block[i] = static_cast<uint8_t>(lo | hi << 4);
  }
}

// DXT1 keeps one bit of alpha: a block with texels below half alpha takes the
// three-colour mode (c0 <= c1), whose index 3 is transparent black.
void EncodeDxt1(const uint32_t texels[16], uint8_t* block) {
  int opaque = -1;
  bool transparent = false;
  for (int i = 0; i < 16; ++i) {
    if (Channel(texels[i], 24) < 128)
      transparent = true;
    else if (opaque < 0)
      opaque = i;
  }
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i)  // transparent texels must not pull the end points
    colours[i] = Channel(texels[i], 24) < 128 && opaque >= 0 ? texels[opaque] : texels[i];
  uint8_t rgba[64];
  ToRgbaBytes(colours, rgba);
  stb_compress_dxt_block(block, rgba, 0, STB_DXT_HIGHQUAL);
  if (!transparent) return;
  const int c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
  // Four-colour indices in three-colour order: the end points swap, the two thirds
  // become the midpoint.
  const bool swap = c0 > c1;
  const uint8_t remap[4] = {static_cast<uint8_t>(swap ? 1 : 0), static_cast<uint8_t>(swap ? 0 : 1),
                            2, 2};
  if (swap) {
    std::swap(block[0], block[2]);
    std::swap(block[1], block[3]);
  }
  for (int i = 0; i < 16; ++i) {
    const int shift = (i % 4) * 2;
    const int index = Channel(texels[i], 24) < 128 ? 3 : remap[(block[4 + i / 4] >> shift) & 3];
    block[4 + i / 4] = static_cast<uint8_t>((block[4 + i / 4] & ~(3 << shift)) | (index << shift));
  }
}

}  // namespace

int DxtBlockBytes(Format format) {
  return format == Format::DXT1 ? 8 : 16;
}

void DecodeDxtBlock(Format format, const uint8_t* block, uint32_t texels[16]) {
  switch (format) {
    case Format::DXT2:
    case Format::DXT3:
      DecodeColour(block + 8, true, texels);
      DecodeExplicitAlpha(block, texels);
      return;
    case Format::DXT4:
    case Format::DXT5:
      DecodeColour(block + 8, true, texels);
      DecodeInterpolatedAlpha(block, texels);
      return;
    default:
      DecodeColour(block, false, texels);
      return;
  }
}

void EncodeDxtBlock(Format format, const uint32_t texels[16], uint8_t* block) {
  uint8_t rgba[64];
  ToRgbaBytes(texels, rgba);
  switch (format) {
    case Format::DXT2:
    case Format::DXT3:
      EncodeExplicitAlpha(texels, block);
      stb_compress_dxt_block(block + 8, rgba, 0, STB_DXT_HIGHQUAL);
      return;
    case Format::DXT4:
    case Format::DXT5:
      stb_compress_dxt_block(block, rgba, 1, STB_DXT_HIGHQUAL);
      return;
    default:
      EncodeDxt1(texels, block);
      return;
  }
}

}  // namespace kelvo::gfx
