// The desktop capture without a display, and its BMP encoding read back by stb_image.
#include "platform/window/desktop_capture.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <string>

namespace kelvo::window {
namespace {

// Restores $DISPLAY when the test ends.
class NoDisplay {
 public:
  NoDisplay() {
    // The value is copied before unsetenv, which may invalidate the pointer getenv returned. had_
    // records whether the variable existed, so the destructor does not create one that was never
    // set.
    if (const char* d = std::getenv("DISPLAY")) saved_ = d, had_ = true;
    unsetenv("DISPLAY");
  }
  ~NoDisplay() {
    if (had_) setenv("DISPLAY", saved_.c_str(), 1);
  }

 private:
  std::string saved_;
  bool had_ = false;
};

// An empty bitmap also passes, so the callers check the size or width as well.
bool AllEqual(const DesktopBitmap& b, uint32_t value) {
  for (uint32_t p : b.pixels) {
    if (p != value) return false;
  }
  return true;
}

TEST(DesktopCapture, WithoutDisplayTheScreenSizedPictureIsBlack) {
  // Must come before the capture and stay in scope, because CaptureDesktop is given no display
  // name here.
  NoDisplay no_display;
  const DesktopBitmap captured = CaptureDesktop();
  EXPECT_EQ(captured.width, kFallbackDesktopWidth);
  EXPECT_EQ(captured.height, kFallbackDesktopHeight);
  ASSERT_EQ(captured.pixels.size(), size_t{1024} * 768);
  EXPECT_TRUE(AllEqual(captured, 0xFF000000u));

  for (const char* name : {"", ":4242", "no-such-host:0"}) {
    const DesktopBitmap b = CaptureDesktopOf(name);
    EXPECT_EQ(b.width, 1024) << name;
    EXPECT_TRUE(AllEqual(b, 0xFF000000u)) << name;
  }
}

TEST(DesktopCapture, BmpKeepsRowsAndChannels) {
  // 5 wide so that rows need padding; distinct channels so swaps show.
  DesktopBitmap b = BlackDesktop(5, 3);
  b.pixels[0] = 0xFF102030u;          // top-left
  b.pixels[4] = 0xFFA0B0C0u;          // top-right
  // Index 2 * 5 + 1 is x = 1, y = 2. Marked pixels in the top and bottom rows make a vertical flip
  // visible.
  b.pixels[2 * 5 + 1] = 0xFF0000FFu;  // bottom row
  const std::vector<uint8_t> bmp = EncodeBmp(b);
  ASSERT_FALSE(bmp.empty());
  int w = 0, h = 0, channels = 0;
  // The final 3 makes stb_image deliver RGB whatever the file stores, which is why the lambda
  // below steps three bytes per pixel. The buffer belongs to stb_image and is freed at the end.
  stbi_uc* rgb =
      stbi_load_from_memory(bmp.data(), static_cast<int>(bmp.size()), &w, &h, &channels, 3);
  ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
  ASSERT_EQ(w, 5);
  ASSERT_EQ(h, 3);
  auto at = [&](int x, int y) {
    const stbi_uc* p = rgb + (y * w + x) * 3;
    // Rebuilds 0xFFRRGGBB from the bytes, so the result compares directly with the bitmap's
    // pixels.
    return uint32_t{0xFF000000u} | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) EXPECT_EQ(at(x, y), b.pixels[y * 5 + x]) << x << "," << y;
  }
  stbi_image_free(rgb);
}

TEST(DesktopCapture, InconsistentBitmapsEncodeToNothing) {
  DesktopBitmap b = BlackDesktop(4, 4);
  // Leaves 15 pixels for a 4 x 4 picture; a count that disagrees with the size must give an empty
  // result.
  b.pixels.pop_back();
  EXPECT_TRUE(EncodeBmp(b).empty());
  EXPECT_TRUE(EncodeBmp(DesktopBitmap{}).empty());
  // A negative width selects the fallback size instead of being used.
  EXPECT_EQ(BlackDesktop(-3, 10).width, kFallbackDesktopWidth);
}

}  // namespace
}  // namespace kelvo::window
