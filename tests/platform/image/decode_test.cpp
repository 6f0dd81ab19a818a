// Decoding: pictures written by stb_image_write, DDS files put together byte by byte, and
// malformed files that must fail with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/image/image.h"
#include "platform/image/image_files.h"
#include "platform/image/pixels.h"

namespace kelvo::image {
namespace {

using gfx::Format;
using testing::ArgbBytes;
using testing::DdsFourCC;
using testing::DdsShape;
using testing::kCubeAllFaces;
using testing::kDdsArgb;
using testing::kDdsL8;
using testing::kDdsR5G6B5;
using testing::kDdsXrgb;
using testing::MakeDds;
using testing::PictureType;
using testing::WritePicture;

// 4x2: red, green, blue, white over black, grey, yellow, half-transparent cyan.
const std::vector<uint32_t> kPicture = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                        0xFF000000, 0xFF808080, 0xFFFFFF00, 0x8000FFFF};

// Rebuilds the ARGB word of texel i from bytes stored as B, G, R, A: {0xFF, 0, 0, 0xFF} gives
// 0xFF0000FF, blue. The index counts texels, not bytes, and is not checked, so the level must hold
// at least 4 * (i + 1) bytes.
uint32_t Texel(const std::vector<uint8_t>& bgra, size_t i) {
  return static_cast<uint32_t>(bgra[i * 4] | bgra[i * 4 + 1] << 8 | bgra[i * 4 + 2] << 16 |
                               bgra[i * 4 + 3] << 24);
}

// Compares channel by channel, alpha included, because a difference of whole words would weigh red
// far above blue. The tolerance is inclusive: with 12, 0xFFFF0000 matches 0xFFF30C00, but one more
// step in either channel fails.
bool NearArgb(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance)
      return false;
  }
  return true;
}

TEST(DecodeTest, PicturesGiveTheirPixelsTopRowFirst) {
  struct Case {
    PictureType type;
    FileType file_type;
    int channels;
    Format format;
    int tolerance;
  } cases[] = {
      {PictureType::Png, FileType::Png, 4, Format::A8R8G8B8, 0},
      {PictureType::Png, FileType::Png, 3, Format::X8R8G8B8, 0},
      {PictureType::Tga, FileType::Tga, 4, Format::A8R8G8B8, 0},
      {PictureType::Tga, FileType::Tga, 3, Format::X8R8G8B8, 0},
      {PictureType::Bmp, FileType::Bmp, 3, Format::X8R8G8B8, 0},
  };
  for (const Case& c : cases) {
    // The type's position in the enum times ten plus the channels, so a failure traced as 23 is
    // the three-channel Tga.
    SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.channels);
    const auto file = WritePicture(c.type, 4, 2, c.channels, kPicture);
    ImageData image;
    std::string error;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image, &error)) << error;
    EXPECT_EQ(image.info.file_type, c.file_type);
    EXPECT_EQ(image.info.format, c.format);
    EXPECT_EQ(image.info.width, 4);
    EXPECT_EQ(image.info.height, 2);
    EXPECT_EQ(image.info.mip_levels, 1);
    // Asserted rather than expected, as the loop below indexes into the level without a bounds
    // check.
    ASSERT_EQ(image.levels.size(), 1u);
    ASSERT_EQ(image.levels[0].size(), 4u * 2 * 4);
    for (size_t i = 0; i < kPicture.size(); ++i) {
      // Three channels drop the alpha, and the X byte must then read as 0xFF. Only the last texel
      // shows the difference: 0x8000FFFF is expected back as 0xFF00FFFF.
      const uint32_t expected = c.channels == 4 ? kPicture[i] : kPicture[i] | 0xFF000000u;
      EXPECT_EQ(Texel(image.levels[0], i), expected) << i;
    }
  }
}

TEST(DecodeTest, JpgIsCloseAndOpaque) {
  // Flat 8x8 quadrants keep the lossy coding near the colours.
  std::vector<uint32_t> argb(16 * 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x)
      argb[static_cast<size_t>(y * 16 + x)] =
          y < 8 ? (x < 8 ? 0xFFFF0000 : 0xFF00FF00) : (x < 8 ? 0xFF0000FF : 0xFFFFFFFF);
  }
  const auto file = WritePicture(PictureType::Jpg, 16, 16, 3, argb);
  ImageData image;
  ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image, nullptr));
  EXPECT_EQ(image.info.file_type, FileType::Jpg);
  EXPECT_EQ(image.info.format, Format::X8R8G8B8);
  // One texel from each quadrant (51, 60, 195 and 204), kept away from the seams, where lossy
  // coding mixes neighbouring colours.
  for (const int i : {3 * 16 + 3, 3 * 16 + 12, 12 * 16 + 3, 12 * 16 + 12}) {
    const auto at = static_cast<size_t>(i);
    // The alpha is compared too, so a decoder that left the unused byte at zero would fail here.
    EXPECT_TRUE(NearArgb(Texel(image.levels[0], at), argb[at], 12))
        << i << ": " << std::hex << Texel(image.levels[0], at);
  }
}

TEST(DecodeTest, DdsMipChainKeepsEveryLevel) {
  // 4x2 A8R8G8B8 with three levels: 4x2, 2x1, 1x1.
  std::vector<uint32_t> texels(8 + 2 + 1);
  // Each texel carries its own position in the file in its blue byte: 0 to 7 belong to level 0, 8
  // and 9 to level 1, 10 to level 2. A level cut at the wrong offset therefore shows up as a wrong
  // number.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i);
  const auto file = MakeDds({.width = 4, .height = 2, .mip_count = 3}, kDdsArgb, ArgbBytes(texels));
  ImageData image;
  std::string error;
  ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image, &error)) << error;
  EXPECT_EQ(image.info.file_type, FileType::Dds);
  EXPECT_EQ(image.info.kind, gfx::TextureKind::Texture2D);
  EXPECT_EQ(image.info.format, Format::A8R8G8B8);
  EXPECT_EQ(image.info.mip_levels, 3);
  ASSERT_EQ(image.levels.size(), 3u);
  // 4 * 2 texels of four bytes; the next level is 2 * 1 * 4 = 8, since each side halves but stops
  // at 1.
  EXPECT_EQ(image.levels[0].size(), 32u);
  EXPECT_EQ(image.levels[1].size(), 8u);
  EXPECT_EQ(Texel(image.levels[1], 1), 0xFF000009u);
  EXPECT_EQ(Texel(image.levels[2], 0), 0xFF00000Au);
}

TEST(DecodeTest, DdsCubeAndVolumeLayouts) {
  // Cube: six 2x2 faces of two levels each (4 + 1 texels), face by face.
  std::vector<uint32_t> cube;
  // Green holds the face and blue the texel within that face, where 0 to 3 are the 2x2 level and 4
  // is the 1x1 level. Reading all the first levels before the second ones would put wrong faces in
  // the checks below.
  for (uint32_t face = 0; face < 6; ++face) {
    for (int i = 0; i < 5; ++i) cube.push_back(0xFF000000u | face << 8 | static_cast<uint32_t>(i));
  }
  const auto cube_file = MakeDds({.width = 2, .height = 2, .mip_count = 2, .caps2 = kCubeAllFaces},
                                 kDdsArgb, ArgbBytes(cube));
  ImageData image;
  std::string error;
  ASSERT_TRUE(DecodeImage(cube_file.data(), cube_file.size(), &image, &error)) << error;
  EXPECT_EQ(image.info.kind, gfx::TextureKind::Cube);
  // Six faces times two levels, held in one flat list that Level(face, level) indexes.
  ASSERT_EQ(image.levels.size(), 12u);
  EXPECT_EQ(Texel(image.Level(4, 0), 3), 0xFF000403u);
  // The last texel of the whole file: face 5, and index 4 because the 1x1 level follows the four
  // texels of the 2x2 one.
  EXPECT_EQ(Texel(image.Level(5, 1), 0), 0xFF000504u);

  // Volume: 2x2x4 L8, levels 2x2x4 (16 bytes), 1x1x2 (2), 1x1x1 (1).
  std::vector<uint8_t> volume(19);
  for (size_t i = 0; i < volume.size(); ++i) volume[i] = static_cast<uint8_t>(i);
  const auto volume_file =
      MakeDds({.width = 2, .height = 2, .depth = 4, .mip_count = 3}, kDdsL8, volume);
  // Decodes into the image that still holds the cube, so the count of three levels below also
  // proves that the twelve old ones were replaced.
  ASSERT_TRUE(DecodeImage(volume_file.data(), volume_file.size(), &image, &error)) << error;
  EXPECT_EQ(image.info.kind, gfx::TextureKind::Volume);
  EXPECT_EQ(image.info.format, Format::L8);
  EXPECT_EQ(image.info.depth, 4);
  ASSERT_EQ(image.levels.size(), 3u);
  // Level 0 takes bytes 0 to 15, so the two slices of level 1 are 16 and 17. L8 stays at one byte
  // per texel, which is why the bytes are compared directly and not through Texel.
  EXPECT_EQ(image.levels[1], (std::vector<uint8_t>{16, 17}));
  EXPECT_EQ(image.levels[2], (std::vector<uint8_t>{18}));
}

TEST(DecodeTest, DdsFormatsFromMasksAndFourCC) {
  struct Case {
    testing::DdsPixelFormat pf;
    Format format;
  } cases[] = {
      {kDdsArgb, Format::A8R8G8B8},
      {kDdsXrgb, Format::X8R8G8B8},
      {{0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, Format::R8G8B8},
      {kDdsR5G6B5, Format::R5G6B5},
      {{0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}, Format::A1R5G5B5},
      {{0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0}, Format::X1R5G5B5},
      {{0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}, Format::A4R4G4B4},
      {kDdsL8, Format::L8},
      {{0x2, 0, 8, 0, 0, 0, 0xFF}, Format::A8},
      {{0x20001, 0, 16, 0xFF, 0, 0, 0xFF00}, Format::A8L8},
      {{0x20000, 0, 16, 0xFFFF, 0, 0, 0}, Format::L16},
      {DdsFourCC(Format::DXT1), Format::DXT1},
      {DdsFourCC(Format::DXT3), Format::DXT3},
      {DdsFourCC(Format::DXT5), Format::DXT5},
      {{0x4, 36}, Format::A16B16G16R16},
      {{0x4, 111}, Format::R16F},
      {{0x4, 113}, Format::A16B16G16R16F},
      {{0x4, 114}, Format::R32F},
      {{0x4, 116}, Format::A32B32G32R32F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.format));
    // The exact size of one 4x4 level, for example 64 bytes for A8R8G8B8 and 8 for the single DXT1
    // block. With nothing to spare, the file one byte shorter further down has to be refused.
    const auto bytes = static_cast<size_t>(LevelBytes(c.format, 4, 4, 1));
    const auto file = MakeDds({.width = 4, .height = 4}, c.pf, std::vector<uint8_t>(bytes, 0));
    ImageData image;
    std::string error;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image, &error)) << error;
    EXPECT_EQ(image.info.format, c.format);
    // One byte short of the level fails.
    EXPECT_FALSE(DecodeImage(file.data(), file.size() - 1, &image, &error));
  }
}

TEST(DecodeTest, MalformedFilesFailWithAReason) {
  // A valid 4x4 file, 16 texels of four bytes, that the damaged copies start from, so that each
  // differs from a readable file in one respect.
  const auto good = MakeDds({.width = 4, .height = 4}, kDdsArgb, std::vector<uint8_t>(64, 0));
  auto wrong_header = good;
  // Byte 4 is the low byte of the header size, right after the four-byte signature; it turns 124
  // into 100.
  wrong_header[4] = 100;
  auto wrong_pf_size = good;
  // The pixel format starts 72 bytes into the header, so its own size field is at 4 + 72 = 76.
  wrong_pf_size[76] = 16;
  // Enough for six 4x4 faces of four-byte texels. The cube cases below need less (five faces take
  // 320 bytes, six of 4x2 take 192), so they must fail on what the header says and not for lack of
  // data. A 64x64 picture needs 16384 bytes and does run short.
  std::vector<uint8_t> cube_data(6 * 64, 0);
  const auto png = WritePicture(PictureType::Png, 4, 2, 4, kPicture);
  // Half of the file still begins with the PNG signature, so it looks like a PNG whose remainder
  // is gone.
  std::vector<uint8_t> cut_png(png.begin(),
                               png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"unknown bytes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {"signature only", {'D', 'D', 'S', ' '}},
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
      {"header size", wrong_header},
      {"pixel format size", wrong_pf_size},
      {"zero width", MakeDds({.width = 0, .height = 4}, kDdsArgb, std::vector<uint8_t>(64, 0))},
      {"absurd size", MakeDds({.width = 100000, .height = 100000}, kDdsArgb, {})},
      {"size beyond the data", MakeDds({.width = 64, .height = 64}, kDdsArgb, cube_data)},
      {"too many levels",
       MakeDds({.width = 4, .height = 4, .mip_count = 4}, kDdsArgb, std::vector<uint8_t>(200, 0))},
      {"cube missing a face",
       MakeDds({.width = 4, .height = 4, .caps2 = 0x7E00}, kDdsArgb, cube_data)},
      {"cube not square",
       MakeDds({.width = 4, .height = 2, .caps2 = kCubeAllFaces}, kDdsArgb, cube_data)},
      {"unknown masks",
       MakeDds({.width = 4, .height = 4}, {0x40, 0, 32, 1, 2, 4, 0}, std::vector<uint8_t>(64, 0))},
      {"unknown FourCC",
       MakeDds({.width = 4, .height = 4}, {0x4, 0x31495441}, std::vector<uint8_t>(64, 0))},
      {"truncated PNG", cut_png},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ImageData image;
    // Fresh for each case, so a reason found afterwards cannot be left over from an earlier
    // failure.
    std::string error;
    EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), &image, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // A zero depth on a volume header reads as zero size, not as a 2D image.
  auto volume =
      MakeDds({.width = 4, .height = 4, .depth = 1}, kDdsArgb, std::vector<uint8_t>(64, 0));
  // The depth field lies 20 bytes into the header, at 4 + 20 = 24. It is patched afterwards
  // because a DdsShape with depth 0 does not describe a volume at all.
  volume[24] = 0;
  ImageData image;
  EXPECT_FALSE(DecodeImage(volume.data(), volume.size(), &image, nullptr));
}

TEST(DecodeTest, LimitsRefuseLargeClaimsBeforeDecoding) {
  const auto png = WritePicture(PictureType::Png, 64, 64, 3, std::vector<uint32_t>(64 * 64, 0));
  const auto dds = MakeDds({.width = 64, .height = 64}, kDdsL8, std::vector<uint8_t>(64 * 64, 0));
  ImageData image;
  // The 64-texel sides exceed the 32. The second limit, 1048576, is above even the 16384 bytes the
  // picture takes at four bytes per texel, so it plays no part in the refusals.
  const DecodeLimits small{32, 1u << 20};
  EXPECT_FALSE(DecodeImage(png.data(), png.size(), &image, nullptr, small));
  EXPECT_FALSE(DecodeImage(dds.data(), dds.size(), &image, nullptr, small));
  // The same file passes under the default limits, which shows that the limits caused the refusal
  // and not the file.
  EXPECT_TRUE(DecodeImage(dds.data(), dds.size(), &image, nullptr));
}

// The header alone tells the size, kind and format: files cut short after it still give
// them, so a caller can refuse an image before decoding any of it.
TEST(DecodeTest, HeadersAloneTellTheSizeOfWhatWouldBeDecoded) {
  struct Case {
    PictureType type;
    int channels;
    Format format;
  };
  for (const Case& c : {Case{PictureType::Png, 4, Format::A8R8G8B8},
                        Case{PictureType::Jpg, 3, Format::X8R8G8B8},
                        Case{PictureType::Tga, 3, Format::X8R8G8B8}}) {
    auto file = WritePicture(c.type, 640, 96, c.channels, std::vector<uint32_t>(640 * 96, ~0u));
    // The min matters because resize would pad a shorter file with zeros. The cut still has to
    // leave room for a JPG's frame header, which holds the size and comes after other segments.
    file.resize(std::min<size_t>(file.size(), 600));
    ImageInfo info;
    std::string error;
    ASSERT_TRUE(ReadImageInfo(file.data(), file.size(), &info, &error)) << error;
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 96);
    EXPECT_EQ(info.format, c.format);
  }
  // Six faces of 8192 x 8192 in a file of a few bytes: beyond every decode limit, known
  // all the same.
  const auto cube = MakeDds({.width = 8192, .height = 8192, .caps2 = kCubeAllFaces}, kDdsArgb, {});
  ImageInfo info;
  // Success here means that the missing texels are not held against the file, unlike in
  // DecodeImage, which fails when even one byte is short.
  ASSERT_TRUE(ReadImageInfo(cube.data(), cube.size(), &info, nullptr));
  EXPECT_EQ(info.width, 8192);
  EXPECT_EQ(info.kind, gfx::TextureKind::Cube);
  EXPECT_EQ(info.format, Format::A8R8G8B8);
  // TGA has no signature at its start, so plain text has to be turned down by what its header
  // fields would say.
  const std::vector<uint8_t> text(100, 'x');
  EXPECT_FALSE(ReadImageInfo(text.data(), text.size(), &info, nullptr));
}

}  // namespace
}  // namespace kelvo::image
