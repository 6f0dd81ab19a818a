/*
 * Checks the in-memory image and its PNG writer. The first tests fix how Image treats bad sizes
 * and coordinates outside its area; the later ones write files, decode one with stb_image to
 * compare it byte for byte, and check the error text of failed writes.
 */
#include "platform/gfx/image.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace kelvo::gfx {
namespace {

TEST(Image, SizesOutsideTheLimitsGiveAnEmptyImage) {
  const int sizes[][2] = {{0, 4}, {4, 0}, {-1, 4}, {4, -7}, {Image::kMaxDimension + 1, 1}};
  for (const auto& s : sizes) {
    const Image image(s[0], s[1]);
    EXPECT_TRUE(image.empty()) << s[0] << "x" << s[1];
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
  }
}

TEST(Image, PixelsOutsideAreIgnoredAndReadAsTransparentBlack) {
  Image image(3, 2);
  image.Set(2, 1, {1, 2, 3, 4});
  // With a width of 3, an unchecked write to (3, 0) would land on pixel (0, 1), and the byte count
  // below would show it.
  image.Set(3, 0, {9, 9, 9, 9});
  image.Set(-1, 0, {9, 9, 9, 9});
  image.Set(0, 2, {9, 9, 9, 9});
  EXPECT_EQ(image.At(2, 1), (Rgba8{1, 2, 3, 4}));
  // The bytes lie row after row, top row first.
  EXPECT_EQ(image.data()[(1 * 3 + 2) * 4 + 3], 4);
  int nonzero = 0;
  for (size_t i = 0; i < image.size_bytes(); ++i) nonzero += image.data()[i] != 0;
  // Only the four channels of pixel (2, 1) are set, all of them nonzero.
  EXPECT_EQ(nonzero, 4);
  EXPECT_EQ(image.At(3, 0), Rgba8{});
  EXPECT_EQ(image.At(0, -1), Rgba8{});
}

TEST(WritePng, RoundTripsThroughADecoder) {
  Image image(5, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      // Red follows x, green follows y and alpha varies too, so swapped axes or lost alpha would
      // show.
      image.Set(x, y,
                {static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 100), 7,
                 static_cast<uint8_t>(255 - x)});
    }
  }
  const std::filesystem::path dir = std::filesystem::path(KELVO_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "write_png_round_trip.png").string();
  std::string error;
  ASSERT_TRUE(WritePng(path, image, &error)) << error;

  int w = 0, h = 0, channels = 0;
  // The final 4 asks for four channels whatever the file holds, which matches the image's layout
  // for memcmp.
  stbi_uc* decoded = stbi_load(path.c_str(), &w, &h, &channels, 4);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(std::memcmp(decoded, image.data(), image.size_bytes()), 0);
  stbi_image_free(decoded);
}

TEST(WritePng, EmptyImageOrUnwritablePathFailsWithAReason) {
  std::string error;
  EXPECT_FALSE(WritePng("unused.png", Image(), &error));
  EXPECT_NE(error.find("empty"), std::string::npos) << error;

  // Cleared so that the text checked next can come only from the second call.
  error.clear();
  const std::string missing_dir =
      (std::filesystem::path(KELVO_BINARY_DIR) / "no-such-dir" / "x.png").string();
  EXPECT_FALSE(WritePng(missing_dir, Image(2, 2), &error));
  EXPECT_NE(error.find(missing_dir), std::string::npos) << error;
  EXPECT_FALSE(WritePng(missing_dir, Image(2, 2)));  // no error text wanted: still safe
}

}  // namespace
}  // namespace kelvo::gfx
