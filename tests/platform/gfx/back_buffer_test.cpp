// Render tests of the headless context and the back buffer: every picture is read back
// and compared with values worked out here from the inputs, never with a stored image.
#include "platform/gfx/back_buffer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/gfx/render_fixture.h"

namespace kelvo::gfx {
namespace {

using testing::RenderTest;

// Within each colour the four channels differ, and the alpha of kOrange is 77, so swapped channels
// or an alpha forced to 255 change the pixel and fail an exact comparison.
constexpr Rgba8 kBlue{10, 20, 230, 255};
constexpr Rgba8 kOrange{250, 128, 3, 77};

// Pixels of the image that differ from expected, with the first one described.
int CountDifferent(const Image& image, Rgba8 expected, std::string* first) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const Rgba8 p = image.At(x, y);
      if (p == expected) continue;
      // The post-increment makes this true only for the first mismatch. When the whole image
      // matches, *first is left as the caller passed it.
      if (count++ == 0) {
        *first = "(" + std::to_string(x) + "," + std::to_string(y) + ") = " + std::to_string(p.r) +
                 "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
      }
    }
  }
  return count;
}

TEST_F(RenderTest, ContextIsOpenGl45CoreWithDirect3DClipConventions) {
  EXPECT_FALSE(context_->HasWindow());
  const GlInfo& info = context_->info();
  // Folds the version into one number, so 4.5 gives 45 and 4.6 gives 46. This works while minor
  // stays below 10.
  EXPECT_GE(info.major * 10 + info.minor, 45) << info.version;
  EXPECT_FALSE(info.renderer.empty());
  GLint profile = 0, origin = 0, depth_mode = 0;
  // GL starts with a lower-left origin and a depth range of -1 to 1, so the two clip values below
  // hold only if the context has changed them.
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  glGetIntegerv(GL_CLIP_ORIGIN, &origin);
  glGetIntegerv(GL_CLIP_DEPTH_MODE, &depth_mode);
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
  EXPECT_EQ(origin, GL_UPPER_LEFT);
  EXPECT_EQ(depth_mode, GL_ZERO_TO_ONE);
  EXPECT_TRUE(context_->MakeCurrent());
}

TEST_F(RenderTest, ClearReadsBackExactly) {
  std::string error;
  auto buffer = BackBuffer::Create(37, 21, 0, &error);  // odd sizes catch row padding
  ASSERT_NE(buffer, nullptr) << error;
  buffer->Clear(kClearColor | kClearDepth | kClearStencil, kOrange);
  const Image image = buffer->ReadPixels();
  // The size is checked before the pixels because CountDifferent walks the image's own size. An
  // empty image would otherwise report 0 differences and pass.
  ASSERT_EQ(image.width(), 37);
  ASSERT_EQ(image.height(), 21);
  std::string first;
  EXPECT_EQ(CountDifferent(image, kOrange, &first), 0) << first;
  SaveIfFailed(image);
}

TEST_F(RenderTest, RectClearLandsAtTheTopLeftAndLeavesStateAlone) {
  std::string error;
  auto buffer = BackBuffer::Create(40, 30, 0, &error);
  ASSERT_NE(buffer, nullptr) << error;
  buffer->Clear(kClearColor, kBlue);
  // Red and blue are masked off here. A clear that obeyed the mask would leave the quarter with
  // kBlue's red of 10 and blue of 230 instead of kOrange's 250 and 3.
  glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);  // a clear ignores the write mask
  const Rect quarter{0, 0, 20, 15};
  buffer->Clear(kClearColor, kOrange, 1.0f, 0, &quarter);
  // The state is read from GL itself after the clear: the mask must still be the one set above,
  // and the scissor test must not stay on after a clear limited to a rectangle.
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_FALSE(mask[0]);
  EXPECT_TRUE(mask[1]);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  const Image image = buffer->ReadPixels();
  int wrong = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      // Row 0 is the top row, so the orange quarter is columns 0..19 of rows 0..14. A clear
      // measured from the bottom would fill rows 15..29 and be counted as wrong.
      const Rgba8 want = (x < 20 && y < 15) ? kOrange : kBlue;
      wrong += image.At(x, y) != want;
    }
  }
  EXPECT_EQ(wrong, 0);
  SaveIfFailed(image);
}

TEST_F(RenderTest, RectsOutsideTheBufferAreClippedOrIgnored) {
  std::string error;
  auto buffer = BackBuffer::Create(8, 8, 0, &error);
  ASSERT_NE(buffer, nullptr) << error;
  buffer->Clear(kClearColor, kBlue);
  // In order: a rectangle starting at column 8, just past the last column 7; one whose rows end at
  // -5 + 5 = 0, above the first row; an empty one; and one of negative width.
  const Rect outside[] = {{8, 0, 4, 4}, {0, -5, 3, 5}, {2, 2, 0, 3}, {2, 2, -4, 3}};
  for (const Rect& r : outside) buffer->Clear(kClearColor, kOrange, 1.0f, 0, &r);
  std::string first;
  EXPECT_EQ(CountDifferent(buffer->ReadPixels(), kBlue, &first), 0) << first;

  // Hangs over the bottom-right corner, with a width that would overflow when added.
  const Rect corner{6, 5, 2147483647, 2147483647};
  buffer->Clear(kClearColor, kOrange, 1.0f, 0, &corner);
  const Image image = buffer->ReadPixels();
  int orange = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Columns 6..7 and rows 5..7 are what remains of the rectangle inside the 8x8 buffer, so 2 *
      // 3 = 6 pixels turn orange.
      const bool inside = x >= 6 && y >= 5;
      EXPECT_EQ(image.At(x, y), inside ? kOrange : kBlue) << x << "," << y;
      orange += inside;
    }
  }
  EXPECT_EQ(orange, 6);
  SaveIfFailed(image);
}

TEST_F(RenderTest, BadSizesAndSampleCountsAreRefusedWithAReason) {
  struct Case {
    int width, height, samples;
  };
  const Case cases[] = {{0, 10, 0},      {10, 0, 0},   {-3, 10, 0}, {10, -3, 0},   {1 << 20, 4, 0},
                        {4, 1 << 20, 0}, {16, 16, -1}, {16, 16, 3}, {16, 16, 1000}};
  for (const Case& c : cases) {
    // The string is new for each case, so a message left by an earlier refusal cannot satisfy the
    // check for this one.
    std::string error;
    EXPECT_EQ(BackBuffer::Create(c.width, c.height, c.samples, &error), nullptr)
        << c.width << "x" << c.height << " samples " << c.samples;
    EXPECT_FALSE(error.empty());
  }
  // A request of one sample is a plain buffer.
  std::string error;
  auto one = BackBuffer::Create(4, 4, 1, &error);
  ASSERT_NE(one, nullptr) << error;
  EXPECT_EQ(one->samples(), 0);
}

TEST_F(RenderTest, MultisampledBufferResolvesToTheClearColour) {
  const std::vector<int> counts = SupportedSampleCounts();
  ASSERT_NE(std::find(counts.begin(), counts.end(), 4), counts.end())
      << "4x multisampling is expected from every supported GL";
  // The list holds true multisample counts in rising order; neither 0 nor 1 appears in it.
  for (int n : counts) EXPECT_GT(n, 1);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));

  std::string error;
  auto buffer = BackBuffer::Create(33, 17, 4, &error);
  ASSERT_NE(buffer, nullptr) << error;
  EXPECT_EQ(buffer->samples(), 4);
  buffer->Clear(kClearColor | kClearDepth | kClearStencil, kBlue);
  // The clear gives the samples of a pixel the same colour, so resolving them must return exactly
  // that colour and the comparison needs no tolerance.
  const Image image = buffer->ReadPixels();
  std::string first;
  EXPECT_EQ(CountDifferent(image, kBlue, &first), 0) << first;
  SaveIfFailed(image);
}

}  // namespace
}  // namespace kelvo::gfx
