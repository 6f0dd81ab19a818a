// Textures from image files on a headless device: every level read back from GL and
// compared with the pixels the test put into the file.
#include "platform/image/texture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gfx/device/device_fixture.h"
#include "platform/image/image_files.h"
#include "platform/image/pixels.h"

namespace kelvo::image {
namespace {

using gfx::Format;
using gfx::TextureKind;

// Returns the largest difference over the four channels, so a failed check prints how far off the
// colour is. 0xFF800080 against 0xFF7F0080 gives 1.
int ChannelDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                     static_cast<int>((b >> shift) & 0xFF)));
  }
  return worst;
}

// Creates textures through CreateTextureFromMemory and reads them back with GL. Every texture made
// through Create is released at the end, so the tests can reuse one pointer variable.
class ImageTextureTest : public gfx::testing::DeviceTest {
 protected:
  void TearDown() override {
    // Releasing needs the device, so it comes before the base class tears that down.
    for (gfx::BaseTexture* t : made_) device().Release(t);
    DeviceTest::TearDown();
  }

  // Notes the texture for TearDown whenever the pointer is not null. This relies on a failed call
  // clearing it: an old pointer left in place would be noted, and later released, a second time.
  gfx::Result Create(const std::vector<uint8_t>& file, const TextureRequest& request,
                     gfx::BaseTexture** out, TextureKind* kind = nullptr) {
    std::string error;
    const gfx::Result r =
        CreateTextureFromMemory(device(), file.data(), file.size(), request, out, kind, &error);
    if (*out) made_.push_back(*out);
    return r;
  }

  // A level (a cube face, or all slices of a volume) as ARGB words, converted by GL.
  static std::vector<uint32_t> ReadLevel(const gfx::BaseTexture* t, int level, int face = 0) {
    const int w = t->LevelWidth(level), h = t->LevelHeight(level), d = t->LevelDepth(level);
    std::vector<uint32_t> out(static_cast<size_t>(w * h * d));
    // For a cube the z offset selects the face, while a volume starts at slice 0 and reads all d
    // slices. GL_BGRA with unsigned bytes stores blue first, which on a little-endian machine
    // makes each uint32_t an ARGB word. The buffer size is given in bytes, hence the 4.
    glGetTextureSubImage(t->gl_name(), level, 0, 0, t->kind() == TextureKind::Cube ? face : 0, w, h,
                         d, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(out.size() * 4),
                         out.data());
    return out;
  }

  // Holds each texture once, in the order of creation.
  std::vector<gfx::BaseTexture*> made_;
};

TEST_F(ImageTextureTest, PictureGetsItsOwnFormatAndAFullChain) {
  const std::vector<uint32_t> argb = {0xFFFF0000, 0xFF0000FF, 0x80FFFFFF, 0x80000000,
                                      0xFFFF0000, 0xFF0000FF, 0x80FFFFFF, 0x80000000};
  const auto png = testing::WritePicture(testing::PictureType::Png, 4, 2, 4, argb);
  gfx::BaseTexture* texture = nullptr;
  // Starts with a wrong kind, so the check below passes only if the call writes it.
  TextureKind kind = TextureKind::Cube;
  ASSERT_EQ(Create(png, {}, &texture, &kind), gfx::kOk);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(kind, TextureKind::Texture2D);
  EXPECT_EQ(texture->format(), Format::A8R8G8B8);
  // An empty request builds the full chain although a PNG stores one picture: 4x2, 2x1 and 1x1.
  EXPECT_EQ(texture->levels(), 3);
  EXPECT_EQ(ReadLevel(texture, 0), argb);
  // 2x1: red and blue average to purple, the two half-transparent ones to grey.
  const auto level1 = ReadLevel(texture, 1);
  // The left 2x2 block has two red and two blue texels, so red and blue each average 127.5, or
  // 0x80 when rounded. A distance of 1 allows for rounding either way.
  EXPECT_LE(ChannelDistance(level1[0], 0xFF800080), 1);
  EXPECT_LE(ChannelDistance(level1[1], 0x80808080), 1);
  // Averages the two texels above: alpha (FF + 80) / 2 is about C0, green (00 + 80) / 2 is 40, and
  // red and blue stay at 80.
  EXPECT_LE(ChannelDistance(ReadLevel(texture, 2)[0], 0xC0804080), 1);
}

TEST_F(ImageTextureTest, MatchingDdsIsUploadedAsStored) {
  // 8x8 DXT1, four levels of different flat colours, kept as blocks by GL.
  device().set_decodes_compressed(false);
  const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  std::vector<std::vector<uint8_t>> levels;
  std::vector<uint8_t> data;
  for (int level = 0; level < 4; ++level) {
    // Edges run 8, 4, 2, 1. The last two are smaller than a DXT block but still take a whole one,
    // so the levels hold 32, 8, 8 and 8 bytes.
    const int edge = 8 >> level;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeLevel(
        Format::DXT1,
        {edge, edge, 1, std::vector<uint32_t>(static_cast<size_t>(edge * edge), colours[level])},
        &bytes));
    // Kept apart from the joined data, so each level can later be compared with what GL holds.
    levels.push_back(bytes);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  const auto dds = testing::MakeDds({.width = 8, .height = 8, .mip_count = 4},
                                    testing::DdsFourCC(Format::DXT1), data);
  gfx::BaseTexture* texture = nullptr;
  ASSERT_EQ(Create(dds, {}, &texture), gfx::kOk);
  EXPECT_EQ(texture->format(), Format::DXT1);
  ASSERT_EQ(texture->levels(), 4);
  for (int level = 0; level < 4; ++level) {
    std::vector<uint8_t> stored(levels[static_cast<size_t>(level)].size());
    // Fetches the compressed blocks without decoding them, so the comparison covers the stored
    // bytes themselves. The colour check after it also catches levels put in the wrong order.
    glGetCompressedTextureImage(texture->gl_name(), level, static_cast<GLsizei>(stored.size()),
                                stored.data());
    EXPECT_EQ(stored, levels[static_cast<size_t>(level)]) << level;
    EXPECT_LE(ChannelDistance(ReadLevel(texture, level)[0], colours[level]), 8) << level;
  }
}

// The 16-bit retry: a DXT5 file asked for at 256x256 in R5G6B5 decodes, grows and converts.
TEST_F(ImageTextureTest, CompressedFileBecomesA16BitTextureOfAnotherSize) {
  std::vector<uint8_t> bytes;
  // One 8x8 level of flat green, four blocks of 16 bytes. A flat colour stays the same under any
  // scaling filter, so only the conversion can shift it.
  ASSERT_TRUE(EncodeLevel(Format::DXT5, {8, 8, 1, std::vector<uint32_t>(64, 0xFF00FF00)}, &bytes));
  const auto dds =
      testing::MakeDds({.width = 8, .height = 8}, testing::DdsFourCC(Format::DXT5), bytes);
  gfx::BaseTexture* texture = nullptr;
  ASSERT_EQ(Create(dds, {.width = 256, .height = 256, .format = Format::R5G6B5}, &texture),
            gfx::kOk);
  EXPECT_EQ(texture->format(), Format::R5G6B5);
  EXPECT_EQ(texture->width(), 256);
  // The chain is built for the requested size and not the file's: 256 is 2 to the 8th, which gives
  // nine levels down to 1x1.
  EXPECT_EQ(texture->levels(), 9);
  // Checks both ends of the chain. The first and last texels are opposite corners at level 0 and
  // the same texel at level 8.
  for (const int level : {0, 8}) {
    const auto texels = ReadLevel(texture, level);
    EXPECT_LE(ChannelDistance(texels.front(), 0xFF00FF00), 8) << level;
    EXPECT_LE(ChannelDistance(texels.back(), 0xFF00FF00), 8) << level;
  }
}

TEST_F(ImageTextureTest, CubeFacesAndVolumeSlicesLandInPlace) {
  const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                              0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  std::vector<uint32_t> faces;
  // Four texels for each 2x2 face, in file order. Six different colours make any swapped face
  // visible.
  for (const uint32_t c : colours) faces.insert(faces.end(), 4, c);
  const auto cube = testing::MakeDds({.width = 2, .height = 2, .caps2 = testing::kCubeAllFaces},
                                     testing::kDdsXrgb, testing::ArgbBytes(faces));
  gfx::BaseTexture* texture = nullptr;
  TextureKind kind = TextureKind::Texture2D;
  ASSERT_EQ(Create(cube, {}, &texture, &kind), gfx::kOk);
  EXPECT_EQ(kind, TextureKind::Cube);
  EXPECT_EQ(texture->kind(), TextureKind::Cube);
  EXPECT_EQ(texture->levels(), 2);
  for (int face = 0; face < 6; ++face) {
    // Texel 3 is the last one of the 2x2 face. Level 1 is not in the file, so its colour shows
    // that each face was reduced from its own texels.
    EXPECT_EQ(ReadLevel(texture, 0, face)[3], colours[face]) << face;
    EXPECT_EQ(ReadLevel(texture, 1, face)[0], colours[face]) << face;
  }

  // The 16-bit retry of a cube: every face grown and converted on its own.
  ASSERT_EQ(Create(cube, {.width = 4, .height = 4, .format = Format::A1R5G5B5}, &texture),
            gfx::kOk);
  EXPECT_EQ(texture->kind(), TextureKind::Cube);
  EXPECT_EQ(texture->width(), 4);
  EXPECT_EQ(texture->levels(), 3);
  for (int face = 0; face < 6; ++face) {
    // Texel 15 is the last one of the grown 4x4 face. Equality can be exact here, because channels
    // of 0x00 and 0xFF survive five bits unchanged: 31 expands back to 255.
    EXPECT_EQ(ReadLevel(texture, 0, face)[15], colours[face]) << face;
    EXPECT_EQ(ReadLevel(texture, 2, face)[0], colours[face]) << face;
  }

  // 2x2x2: slice 0 black, slice 1 white; level 1 (1x1x1) is their average. (L8 is left
  // out: GL reads back its red channel only, whatever the swizzle.)
  std::vector<uint32_t> slices(4, 0xFF000000);
  slices.insert(slices.end(), 4, 0xFFFFFFFF);
  const auto volume = testing::MakeDds({.width = 2, .height = 2, .depth = 2}, testing::kDdsXrgb,
                                       testing::ArgbBytes(slices));
  ASSERT_EQ(Create(volume, {}, &texture, &kind), gfx::kOk);
  EXPECT_EQ(kind, TextureKind::Volume);
  EXPECT_EQ(texture->format(), Format::X8R8G8B8);
  EXPECT_EQ(texture->depth(), 2);
  const auto level0 = ReadLevel(texture, 0);
  EXPECT_EQ(level0[0], 0xFF000000u);
  // A slice has 2 * 2 texels, so index 4 is the first texel of slice 1.
  EXPECT_EQ(level0[4], 0xFFFFFFFFu);
  EXPECT_LE(ChannelDistance(ReadLevel(texture, 1)[0], 0xFF808080), 1);
}

// Each failing call must leave the pointer null, whether the bytes or the request is at fault. The
// PNG is a valid one, so the last two calls can fail only because of what they ask for.
TEST_F(ImageTextureTest, FailuresLeaveNoTexture) {
  const auto png = testing::WritePicture(testing::PictureType::Png, 2, 2, 3,
                                         std::vector<uint32_t>(4, 0xFFFFFFFF));
  const std::vector<uint8_t> garbage(64, 0x5A);
  gfx::BaseTexture* texture = nullptr;
  EXPECT_EQ(Create(garbage, {}, &texture), kInvalidData);
  EXPECT_EQ(texture, nullptr);
  // An empty vector may hand over a null data pointer with size 0, and this must count as bad data
  // like any other.
  EXPECT_EQ(Create({}, {}, &texture), kInvalidData);
  EXPECT_EQ(texture, nullptr);
  // A format images cannot become, and one the device refuses for this use.
  EXPECT_EQ(Create(png, {.format = Format::D16}, &texture), gfx::kInvalidCall);
  EXPECT_EQ(texture, nullptr);
  // Any failing code will do here. DXT1 itself is fine for a texture, as the test above shows, but
  // not as a render target.
  EXPECT_TRUE(gfx::Failed(
      Create(png, {.usage = gfx::Usage::RenderTarget, .format = Format::DXT1}, &texture)));
  EXPECT_EQ(texture, nullptr);
}

}  // namespace
}  // namespace kelvo::image
