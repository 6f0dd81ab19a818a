// Conversions' bit layouts, DXT blocks both ways, resizing and mips, and the levels built
// for a texture request.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/image/image.h"
#include "platform/image/image_files.h"
#include "platform/image/pixels.h"
#include "platform/image/texture.h"

namespace kelvo::image {
namespace {

using gfx::Format;

Pixels Flat(int width, int height, uint32_t argb, int depth = 1) {
  return {width, height, depth,
          std::vector<uint32_t>(static_cast<size_t>(width * height * depth), argb)};
}

int ChannelDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                     static_cast<int>((b >> shift) & 0xFF)));
  }
  return worst;
}

TEST(ConvertTest, EncodedBitLayouts) {
  struct Case {
    Format format;
    uint32_t argb;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {Format::A8R8G8B8, 0x80FF4020, {0x20, 0x40, 0xFF, 0x80}},
      {Format::X8R8G8B8, 0x00FF4020, {0x20, 0x40, 0xFF, 0xFF}},
      {Format::A8B8G8R8, 0x80FF4020, {0xFF, 0x40, 0x20, 0x80}},
      {Format::R8G8B8, 0xFFFF4020, {0x20, 0x40, 0xFF}},
      {Format::R5G6B5, 0xFFFF0000, {0x00, 0xF8}},    // 0xF800
      {Format::R5G6B5, 0xFF00FF00, {0xE0, 0x07}},    // 0x07E0
      {Format::R5G6B5, 0xFF0000FF, {0x1F, 0x00}},    // 0x001F
      {Format::A1R5G5B5, 0xFFFF0000, {0x00, 0xFC}},  // 0xFC00
      {Format::A1R5G5B5, 0x7F0000FF, {0x1F, 0x00}},  // alpha below half: bit off
      {Format::X1R5G5B5, 0x0000FF00, {0xE0, 0x83}},  // 0x83E0: the x bit is set
      {Format::A4R4G4B4, 0x80FF0000, {0x00, 0x8F}},  // 0x8F00
      {Format::L8, 0xFFFFFFFF, {0xFF}},
      {Format::L8, 0xFF000000, {0x00}},
      {Format::A8, 0x40123456, {0x40}},
      {Format::A8L8, 0x40FFFFFF, {0xFF, 0x40}},
      {Format::L16, 0xFFFFFFFF, {0xFF, 0xFF}},
      {Format::R16F, 0xFFFF0000, {0x00, 0x3C}},  // 1.0 as a half
      {Format::R32F, 0xFFFF0000, {0x00, 0x00, 0x80, 0x3F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<uint32_t>(c.format) << " " << std::hex << c.argb);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeLevel(c.format, Flat(1, 1, c.argb), &bytes));
    EXPECT_EQ(bytes, c.bytes);
  }
}

// Every format decodes what it encoded, within the precision of its channels.
TEST(ConvertTest, PlainFormatsRoundTrip) {
  const std::vector<uint32_t> colours = {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFFFFFFFF,
                                         0xFF808080};
  struct Case {
    Format format;
    uint32_t mask;  // channels that survive
    int tolerance;
  } cases[] = {
      {Format::A8R8G8B8, 0xFFFFFFFF, 0},      {Format::A8B8G8R8, 0xFFFFFFFF, 0},
      {Format::R5G6B5, 0x00FFFFFF, 4},        {Format::X1R5G5B5, 0x00FFFFFF, 4},
      {Format::A4R4G4B4, 0xFFFFFFFF, 9},      {Format::A16B16G16R16, 0xFFFFFFFF, 0},
      {Format::A16B16G16R16F, 0xFFFFFFFF, 0}, {Format::A32B32G32R32F, 0xFFFFFFFF, 0},
  };
  const Pixels in{5, 1, 1, colours};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.format));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeLevel(c.format, in, &bytes));
    Pixels out;
    ASSERT_TRUE(DecodeLevel(c.format, bytes.data(), bytes.size(), 5, 1, 1, &out));
    for (size_t i = 0; i < colours.size(); ++i) {
      const uint32_t expected = (colours[i] & c.mask) | (~c.mask & 0xFF000000u);
      EXPECT_LE(ChannelDistance(out.argb[i], expected), c.tolerance) << std::hex << out.argb[i];
    }
  }
}

TEST(ConvertTest, DxtFlatColoursRoundTrip) {
  const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF123456, 0xFFFFFFFF, 0xFF000000};
  for (const Format format : {Format::DXT1, Format::DXT3, Format::DXT5}) {
    for (const uint32_t colour : colours) {
      SCOPED_TRACE(::testing::Message()
                   << static_cast<uint32_t>(format) << " " << std::hex << colour);
      // 6x5 pads partial blocks at the right and bottom.
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(EncodeLevel(format, Flat(6, 5, colour), &bytes));
      EXPECT_EQ(bytes.size(), (format == Format::DXT1 ? 8u : 16u) * 4);
      Pixels out;
      ASSERT_TRUE(DecodeLevel(format, bytes.data(), bytes.size(), 6, 5, 1, &out));
      for (uint32_t texel : out.argb) EXPECT_LE(ChannelDistance(texel, colour), 8);
    }
  }
  // DXT1 keeps one bit: a transparent left half reads as transparent black, the rest
  // keeps its colour (and a wholly transparent block stays transparent).
  Pixels half = Flat(4, 4, 0xFF2040E0);
  for (int i = 0; i < 16; i += 4)
    half.argb[static_cast<size_t>(i)] = half.argb[static_cast<size_t>(i + 1)] = 0x10FFFFFF;
  Pixels two = half;  // and with two colours the end points change order
  for (int i = 3; i < 16; i += 4) two.argb[static_cast<size_t>(i)] = 0xFF0000FF;
  for (const Pixels& in : {half, two, Flat(4, 4, 0)}) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeLevel(Format::DXT1, in, &bytes));
    Pixels out;
    ASSERT_TRUE(DecodeLevel(Format::DXT1, bytes.data(), bytes.size(), 4, 4, 1, &out));
    for (size_t i = 0; i < 16; ++i) {
      const uint32_t expected = in.argb[i] >> 24 < 128 ? 0u : in.argb[i];
      EXPECT_LE(ChannelDistance(out.argb[i], expected), 8) << i << " " << std::hex << out.argb[i];
    }
  }
  // Alpha survives DXT3 (4 bits) and DXT5 (interpolated).
  for (const Format format : {Format::DXT3, Format::DXT5}) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeLevel(format, Flat(4, 4, 0x44FF0000), &bytes));
    Pixels out;
    ASSERT_TRUE(DecodeLevel(format, bytes.data(), bytes.size(), 4, 4, 1, &out));
    EXPECT_LE(ChannelDistance(out.argb[5], 0x44FF0000), 9) << std::hex << out.argb[5];
  }
}

TEST(ConvertTest, DxtBlockDecodingByHand) {
  // DXT1, c0 = pure red (0xF800) > c1 = pure blue (0x001F): indices 0, 1, 2, 3 in row 0.
  const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
  uint32_t texels[16];
  DecodeDxtBlock(Format::DXT1, four, texels);
  EXPECT_EQ(texels[0], 0xFFFF0000u);
  EXPECT_EQ(texels[1], 0xFF0000FFu);
  EXPECT_EQ(texels[2], 0xFFAA0055u);  // 2/3 red + 1/3 blue
  EXPECT_EQ(texels[3], 0xFF5500AAu);
  EXPECT_EQ(texels[4], 0xFFFF0000u);
  // c0 <= c1: three colours and transparent black.
  const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  DecodeDxtBlock(Format::DXT1, three, texels);
  EXPECT_EQ(texels[2], 0xFF7F007Fu);
  EXPECT_EQ(texels[3], 0x00000000u);
  // DXT5 alpha: a0 = 255, a1 = 0, texel 0 index 0, texel 1 index 1, texel 2 index 2 (6/7).
  const uint8_t dxt5[16] = {255,  0,    0x08 | 0x80, 0x00, 0, 0, 0, 0,
                            0x00, 0xF8, 0x00,        0xF8, 0, 0, 0, 0};
  DecodeDxtBlock(Format::DXT5, dxt5, texels);
  EXPECT_EQ(texels[0] >> 24, 255u);
  EXPECT_EQ(texels[1] >> 24, 0u);
  EXPECT_EQ(texels[2] >> 24, 218u);  // (6 * 255 + 0) / 7
}

TEST(ConvertTest, CheckerAveragesWhenHalvedAndResized) {
  // 4x4 one-texel checker of black and white.
  Pixels checker{4, 4, 1, {}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) checker.argb.push_back((x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
  }
  const Pixels mip = NextMip(checker);
  ASSERT_EQ(mip.width, 2);
  ASSERT_EQ(mip.height, 2);
  for (uint32_t texel : mip.argb) EXPECT_LE(ChannelDistance(texel, 0xFF808080), 1);
  const Pixels one = Resize(checker, 1, 1, 1);
  EXPECT_LE(ChannelDistance(one.argb[0], 0xFF808080), 1);
  // A 3-wide row averages by covered area: 3 -> 2 gives (a + b/2) / 1.5.
  const Pixels row{3, 1, 1, {0xFF000000, 0xFFFFFFFF, 0xFF000000}};
  const Pixels two = Resize(row, 2, 1, 1);
  EXPECT_LE(ChannelDistance(two.argb[0], 0xFF555555), 1);
  // Growing interpolates between texel centres: 2 -> 4 gives 0, 1/4, 3/4, 1.
  const Pixels grown = Resize(Pixels{2, 1, 1, {0xFF000000, 0xFFFFFFFF}}, 4, 1, 1);
  EXPECT_EQ(grown.argb, (std::vector<uint32_t>{0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF}));
  // An odd size halves by area too: 3 -> 1 is the mean of all three.
  EXPECT_LE(ChannelDistance(NextMip(row).argb[0], 0xFF555555), 1);
  // A volume halves in depth too.
  Pixels slices{1, 1, 2, {0xFF000000, 0xFFFFFFFF}};
  EXPECT_LE(ChannelDistance(NextMip(slices).argb[0], 0xFF808080), 1);
}

// Every texel of an even picture's next level is the rounded mean of its 2x2 (or 2x1, 1x2)
// block, channel by channel, whatever the shape.
TEST(ConvertTest, EvenPicturesHalveToTheRoundedMeanOfEachBlock) {
  uint32_t state = 12345;
  const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  const int sizes[][2] = {{8, 8}, {16, 2}, {2, 16}, {1, 8}, {8, 1}, {2, 2}, {64, 4}};
  for (const auto& size : sizes) {
    Pixels in{size[0], size[1], 1, {}};
    for (int i = 0; i < size[0] * size[1]; ++i) in.argb.push_back(next());
    const Pixels out = NextMip(in);
    const int sx = in.width > 1 ? 2 : 1, sy = in.height > 1 ? 2 : 1;
    ASSERT_EQ(out.width, in.width / sx);
    ASSERT_EQ(out.height, in.height / sy);
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
          uint32_t sum = 0;
          for (int dy = 0; dy < sy; ++dy) {
            for (int dx = 0; dx < sx; ++dx) sum += (in.At(x * sx + dx, y * sy + dy) >> (8 * ch)) & 0xFF;
          }
          const uint32_t n = static_cast<uint32_t>(sx * sy);
          ASSERT_EQ((out.At(x, y) >> (8 * ch)) & 0xFF, (sum + n / 2) / n)
              << size[0] << "x" << size[1] << " at " << x << "," << y << " channel " << ch;
        }
      }
    }
  }
}

TEST(ConvertTest, LevelsForARequest) {
  // 4x4 DDS with two stored levels: red level 0, blue level 1.
  std::vector<uint32_t> texels(16, 0xFFFF0000);
  texels.insert(texels.end(), 4, 0xFF0000FF);
  const auto file = testing::MakeDds({.width = 4, .height = 4, .mip_count = 2}, testing::kDdsArgb,
                                     testing::ArgbBytes(texels));
  ImageData image;
  ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image, nullptr));

  TextureLevels t;
  std::string error;
  // Same format and size: stored levels as they are, the missing 1x1 made from level 1.
  ASSERT_TRUE(BuildLevels(image, Format::A8R8G8B8, 4, 4, 3, &t, &error)) << error;
  ASSERT_EQ(t.data.size(), 3u);
  EXPECT_EQ(t.data[0], image.levels[0]);
  EXPECT_EQ(t.data[1], image.levels[1]);
  EXPECT_EQ(t.data[2], (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));

  // Another format: stored levels converted (R5G6B5 blue = 0x001F at level 1).
  ASSERT_TRUE(BuildLevels(image, Format::R5G6B5, 4, 4, 2, &t, &error)) << error;
  EXPECT_EQ(t.data[0].size(), 32u);
  EXPECT_EQ(t.data[1][0], 0x1F);

  // Another size: level 0 resized, the rest generated from it (all red), clamped to the chain.
  ASSERT_TRUE(BuildLevels(image, Format::R5G6B5, 2, 2, 9, &t, &error)) << error;
  EXPECT_EQ(t.levels, 2);
  EXPECT_EQ(t.data[1], (std::vector<uint8_t>{0x00, 0xF8}));

  EXPECT_FALSE(BuildLevels(image, Format::D16, 4, 4, 1, &t, &error));
}

}  // namespace
}  // namespace kelvo::image
