// The present pass drawn on a headless context and read back: gamma lookup per channel,
// row order for bottom-up targets, letterboxing and linear scaling, MSAA resolve.
#include "platform/gfx/present_pass.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/render_fixture.h"

namespace kelvo::gfx {
namespace {

using testing::RenderTest;

// An offscreen RGBA8 target; Read returns its pixels in framebuffer row order (row 0 first).
class TargetFbo {
 public:
  // Uses the direct state access calls, so building a target leaves the framebuffer and
  // renderbuffer bindings alone and cannot hide a missing bind in the pass.
  TargetFbo(int width, int height) : width_(width), height_(height) {
    glCreateFramebuffers(1, &fbo_);
    glCreateRenderbuffers(1, &color_);
    glNamedRenderbufferStorage(color_, GL_RGBA8, width, height);
    glNamedFramebufferRenderbuffer(fbo_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  }
  ~TargetFbo() {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &color_);
  }
  TargetFbo(const TargetFbo&) = delete;
  TargetFbo& operator=(const TargetFbo&) = delete;

  // The result only carries the framebuffer name and does not own it, so this object has to
  // outlive each draw into it.
  PresentTarget target(bool bottom_up) const { return {fbo_, width_, height_, bottom_up}; }
  // Leaves its framebuffer bound for reading and the pack alignment at 1. The size passed to
  // glReadnPixels bounds the write to the image's own storage.
  Image Read() const {
    Image image(width_, height_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadnPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE,
                  static_cast<GLsizei>(image.size_bytes()), image.data());
    return image;
  }

 private:
  int width_, height_;
  GLuint fbo_ = 0, color_ = 0;
};

// Clears one rectangle of the colour only. The rectangle is a by-value parameter, so its address
// is good just for the duration of the call.
void Fill(const BackBuffer& buffer, Rect rect, Rgba8 color) {
  buffer.Clear(kClearColor, color, 1.0f, 0, &rect);
}

// Matches within one step of 8-bit rounding, alpha ignored.
::testing::AssertionResult Near(Rgba8 got, int r, int g, int b) {
  // The 8-bit channels are promoted to int before subtracting, so a value below the wanted one
  // gives a negative difference and does not wrap.
  if (std::abs(got.r - r) <= 1 && std::abs(got.g - g) <= 1 && std::abs(got.b - b) <= 1) {
    return ::testing::AssertionSuccess();
  }
  // The int conversions make the channels print as numbers; a uint8_t would be streamed as a
  // character.
  return ::testing::AssertionFailure()
         << "got (" << int{got.r} << ", " << int{got.g} << ", " << int{got.b} << "), want (" << r
         << ", " << g << ", " << b << ")";
}

// Adds a present pass to the headless context of the base fixture. The pass is created after the
// context and must go before it.
class PresentPassTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function. Without this check the
    // pass would be created with no context behind it.
    if (HasFatalFailure()) return;
    std::string error;
    pass_ = PresentPass::Create(&error);
    ASSERT_NE(pass_, nullptr) << error;
  }
  void TearDown() override {
    // The pass goes first, while the context its GL objects belong to still exists.
    pass_.reset();
    RenderTest::TearDown();
  }

  // Uses EXPECT because it returns a value, so a failure does not stop the test. Callers therefore
  // assert that the result is not null before using it.
  std::unique_ptr<BackBuffer> MakeBuffer(int width, int height, int samples = 0) {
    std::string error;
    auto buffer = BackBuffer::Create(width, height, samples, &error);
    EXPECT_NE(buffer, nullptr) << error;
    return buffer;
  }

  std::unique_ptr<PresentPass> pass_;
};

// The factor 257 repeats the byte in both halves of the entry: 200 becomes 51400, or 0xC8C8, and
// 255 becomes 65535. The high byte is the input again, so this ramp changes nothing.
std::array<uint16_t, 256> Identity() {
  std::array<uint16_t, 256> ramp{};
  for (int i = 0; i < 256; ++i) ramp[i] = static_cast<uint16_t>(i * 257);
  return ramp;
}

// A strongly brightening ramp.
std::array<uint16_t, 256> Gamma10() {
  std::array<uint16_t, 256> ramp{};
  for (int i = 0; i < 256; ++i) ramp[i] = static_cast<uint16_t>(76 * i);
  return ramp;
}

// Entries near the top of the range with a steep slope; the subtraction stays positive.
std::array<uint16_t, 256> Gamma200() {
  std::array<uint16_t, 256> ramp{};
  // Entry 0 is 65355 - 255 * 106 = 38325 and entry 255 is 65355, so the whole ramp fits in 16
  // bits. The high bytes run from 149 to 255.
  for (int j = 0; j < 256; ++j) ramp[j] = static_cast<uint16_t>(0xFF4B - (255 - j) * 106);
  return ramp;
}

// The 8-bit result is the high byte of the entry, cut off and not rounded. An entry of 152, which
// is 76 * 2, gives 0, where scaling by 255 / 65535 with rounding would give 1.
int Expected(const std::array<uint16_t, 256>& ramp, int c) {
  return ramp[c] >> 8;
}

struct RampCase {
  const char* name;
  std::array<uint16_t, 256> red, green, blue;
};

TEST_F(PresentPassTest, EveryChannelGoesThroughItsOwnRampEntry) {
  // Both ends of the range, their neighbours and the values around the middle, where an off-by-one
  // lookup or a half-texel error is likely to show.
  const std::vector<int> values = {0, 1, 2, 17, 64, 127, 128, 129, 200, 254, 255};
  const int n = static_cast<int>(values.size());
  auto buffer = MakeBuffer(4 * n, 4);
  ASSERT_NE(buffer, nullptr);
  // Stripe i carries different values in each channel, so a swapped channel shows.
  auto channel = [&](int i, int shift) { return values[(i + shift) % n]; };
  for (int i = 0; i < n; ++i) {
    // With eleven values, stripe 0 holds red 0, green 17 and blue 129, and stripe 8 holds red 200,
    // green 0 and blue 64, the index wrapping round.
    Fill(*buffer, {4 * i, 0, 4, 4},
         {static_cast<uint8_t>(channel(i, 0)), static_cast<uint8_t>(channel(i, 3)),
          static_cast<uint8_t>(channel(i, 7)), 255});
  }
  // The mixed case gives each channel a different ramp, which catches a pass that looks all three
  // up in the same table.
  const RampCase cases[] = {
      {"identity", Identity(), Identity(), Identity()},
      {"linear", GammaRamp::Linear().red, GammaRamp::Linear().green, GammaRamp::Linear().blue},
      {"gamma10", Gamma10(), Gamma10(), Gamma10()},
      {"gamma200", Gamma200(), Gamma200(), Gamma200()},
      {"mixed", Identity(), Gamma10(), Gamma200()},
  };
  for (const RampCase& c : cases) {
    SCOPED_TRACE(c.name);
    GammaRamp ramp;
    ramp.red = c.red;
    ramp.green = c.green;
    ramp.blue = c.blue;
    const Image image = pass_->Capture(*buffer, ramp);
    ASSERT_EQ(image.width(), 4 * n);
    // Scaled to twice the size, the middle of a stripe still shows its exact entries.
    TargetFbo doubled(8 * n, 8);
    // The target has the same aspect as the buffer, 88x8 against 44x4, so the picture fills it
    // without bars and stripe i starts at column 8 * i.
    ASSERT_TRUE(pass_->Draw(*buffer, ramp, doubled.target(false)));
    const Image scaled = doubled.Read();
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE("stripe " + std::to_string(i));
      const int r = Expected(c.red, channel(i, 0)), g = Expected(c.green, channel(i, 3)),
                b = Expected(c.blue, channel(i, 7));
      // The lookup is exact: no tolerance.
      EXPECT_EQ(image.At(4 * i + 2, 2), (Rgba8{uint8_t(r), uint8_t(g), uint8_t(b), 255}));
      // Column 8 * i + 4 samples the source at (8 * i + 4.5) / 2 - 0.5 = 4 * i + 1.75. Both texels
      // it mixes lie inside stripe i and are equal, so filtering leaves the value exact.
      EXPECT_EQ(scaled.At(8 * i + 4, 4), (Rgba8{uint8_t(r), uint8_t(g), uint8_t(b), 255}))
          << "scaled";
    }
    SaveIfFailed(image, c.name);
  }
}

// Every pixel of the source distinct, so any mirroring or shift shows.
TEST_F(PresentPassTest, RowZeroShowsAtTheTopOfEitherRowOrder) {
  // The sides differ so that swapped axes show, and they are small enough for the colours to fit a
  // byte: 40 * 4 = 160 and 60 * 3 = 180.
  constexpr int kW = 5, kH = 4;
  auto buffer = MakeBuffer(kW, kH);
  ASSERT_NE(buffer, nullptr);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      Fill(*buffer, {x, y, 1, 1},
           {static_cast<uint8_t>(40 * x), static_cast<uint8_t>(60 * y), 9, 255});
    }
  }
  // Same size as the buffer, so there is no scaling or bar and each pixel can be compared on its
  // own.
  TargetFbo target(kW, kH);
  for (bool bottom_up : {false, true}) {
    SCOPED_TRACE(bottom_up ? "bottom-up" : "top-down");
    ASSERT_TRUE(
        pass_->Draw(*buffer, {Identity(), Identity(), Identity()}, target.target(bottom_up)));
    const Image read = target.Read();  // framebuffer row 0 first
    for (int row = 0; row < kH; ++row) {
      // In a bottom-up target framebuffer row 0 is the lowest line of the picture, so with four
      // rows it holds source row 3, whose green is 180.
      const int source_row = bottom_up ? kH - 1 - row : row;
      for (int x = 0; x < kW; ++x) {
        EXPECT_TRUE(Near(read.At(x, row), 40 * x, 60 * source_row, 9)) << x << "," << row;
      }
    }
  }
}

TEST_F(PresentPassTest, LetterboxesWithBlackBarsAroundThePicture) {
  struct Case {
    int src_w, src_h, dst_w, dst_h;
    Rect picture;  // where the picture lands, top-left origin
  };
  // Bars at the sides, bars above and below, and a picture that is also shrunk: 320x240 in 160x200
  // becomes 160x120, with (200 - 120) / 2 = 40 rows above it.
  const Case cases[] = {
      {800, 600, 1000, 600, {100, 0, 800, 600}},
      {800, 600, 800, 800, {0, 100, 800, 600}},
      {320, 240, 160, 200, {0, 40, 160, 120}},
  };
  const GammaRamp ramp = {Identity(), Identity(), Identity()};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dst_w) + "x" + std::to_string(c.dst_h));
    auto buffer = MakeBuffer(c.src_w, c.src_h);
    ASSERT_NE(buffer, nullptr);
    // None of the three channels is 0, so a bar pixel and a picture pixel cannot be mistaken for
    // each other.
    Fill(*buffer, {0, 0, c.src_w, c.src_h}, {200, 100, 50, 255});
    TargetFbo target(c.dst_w, c.dst_h);
    ASSERT_TRUE(pass_->Draw(*buffer, ramp, target.target(false)));
    const Image read = target.Read();
    const Rect& p = c.picture;
    // Probe just inside and just outside each edge of the picture, and its centre.
    const int mid_x = p.x + p.width / 2, mid_y = p.y + p.height / 2;
    // For the 1000x600 target, columns 100 and 899 must be picture and columns 99 and 900 must be
    // bar. The corner counts as picture only when the picture starts at both zero coordinates.
    const struct {
      int x, y;
      bool inside;
    } probes[] = {{p.x, mid_y, true},          {p.x + p.width - 1, mid_y, true},
                  {mid_x, p.y, true},          {mid_x, p.y + p.height - 1, true},
                  {p.x - 1, mid_y, false},     {p.x + p.width, mid_y, false},
                  {mid_x, p.y - 1, false},     {mid_x, p.y + p.height, false},
                  {0, 0, p.x == 0 && p.y == 0}};
    for (const auto& probe : probes) {
      // Where the picture touches the edge of the target, the outer probe falls outside the image,
      // for example at row -1, and must not be read.
      if (!read.Contains(probe.x, probe.y)) continue;  // no bar on that side
      const Rgba8 got = read.At(probe.x, probe.y);
      if (probe.inside) {
        EXPECT_TRUE(Near(got, 200, 100, 50)) << probe.x << "," << probe.y;
      } else {
        EXPECT_TRUE(Near(got, 0, 0, 0)) << probe.x << "," << probe.y;
      }
    }
    SaveIfFailed(read, std::to_string(c.dst_w) + "x" + std::to_string(c.dst_h));
  }
}

// A 4x1 picture (two dark, two bright columns) doubled: destination column k samples the
// source at (k + 0.5) / 2 - 0.5, so columns 3 and 4 mix the halves 3:1 and 1:3.
TEST_F(PresentPassTest, ScalesWithLinearFiltering) {
  auto buffer = MakeBuffer(4, 1);
  ASSERT_NE(buffer, nullptr);
  Fill(*buffer, {0, 0, 2, 1}, {0, 0, 0, 255});
  Fill(*buffer, {2, 0, 2, 1}, {200, 0, 0, 255});
  // Twice the picture in both directions, so it is filled completely and column numbers need no
  // offset.
  TargetFbo target(8, 2);
  ASSERT_TRUE(pass_->Draw(*buffer, {Identity(), Identity(), Identity()}, target.target(false)));
  const Image read = target.Read();
  // Column 3 samples at 1.25 and gets 50, column 4 at 1.75 and gets 150. Columns 0 and 7 sample at
  // -0.25 and 3.25, past the outer texel centres, so they keep full strength only if the edge
  // texels are repeated.
  const int expected[8] = {0, 0, 0, 50, 150, 200, 200, 200};
  for (int x = 0; x < 8; ++x) EXPECT_TRUE(Near(read.At(x, 0), expected[x], 0, 0)) << x;
}

TEST_F(PresentPassTest, ResolvesAMultisampledBufferBeforeEveryDraw) {
  const std::vector<int> counts = SupportedSampleCounts();
  ASSERT_FALSE(counts.empty()) << "the GL offers no multisampling";
  auto buffer = MakeBuffer(16, 8, counts.front());
  ASSERT_NE(buffer, nullptr);
  const GammaRamp ramp = {Identity(), Identity(), Identity()};
  // The second colour is what tests the repeated resolve: a pass that resolved only once would
  // still show the first colour here.
  for (Rgba8 color : {Rgba8{10, 220, 30, 255}, Rgba8{250, 5, 128, 255}}) {
    Fill(*buffer, {0, 0, 16, 8}, color);
    const Image image = pass_->Capture(*buffer, ramp);
    EXPECT_TRUE(Near(image.At(8, 4), color.r, color.g, color.b));
  }
}

TEST_F(PresentPassTest, TargetWithoutPixelsDrawsNothing) {
  auto buffer = MakeBuffer(4, 4);
  ASSERT_NE(buffer, nullptr);
  const GammaRamp ramp = GammaRamp::Linear();
  EXPECT_FALSE(pass_->Draw(*buffer, ramp, {0, 0, 0, true}));
  EXPECT_FALSE(pass_->Draw(*buffer, ramp, {0, -5, 10, true}));
}
// Reading the back buffer in place (and skipping the lookup of a ramp that changes
// nothing) shows what the copy and the lookup show: same size, letterboxed and scaled,
// either row order, multisampled; the picture's alpha never reaches the target.
TEST_F(PresentPassTest, PlainDrawShowsWhatTheLookupShows) {
  const RampCase ramps[] = {{"identity", Identity(), Identity(), Identity()},
                            {"linear", GammaRamp::Linear().red, GammaRamp::Linear().green,
                             GammaRamp::Linear().blue},
                            {"brightening", Gamma10(), Gamma200(), Identity()}};
  const struct {
    int src_w, src_h, dst_w, dst_h, samples;
    bool bottom_up;
  } shapes[] = {{64, 36, 64, 36, 0, false}, {64, 36, 64, 36, 0, true},
                {64, 36, 100, 80, 0, true}, {64, 36, 32, 18, 0, false},
                {64, 36, 64, 36, 4, true}};
  for (const RampCase& r : ramps) {
    for (const auto& shape : shapes) {
      SCOPED_TRACE(std::string(r.name) + " " + std::to_string(shape.dst_w) + "x" +
                   std::to_string(shape.dst_h) + " samples " + std::to_string(shape.samples) +
                   (shape.bottom_up ? " bottom-up" : ""));
      auto buffer = MakeBuffer(shape.src_w, shape.src_h, shape.samples);
      ASSERT_NE(buffer, nullptr);
      // Bands of several colours and alphas, so rows, columns and filtering all show.
      for (int band = 0; band < 8; ++band) {
        const auto v = static_cast<uint8_t>(band * 36);
        Fill(*buffer, {band * 8, 0, 8, 20}, {v, static_cast<uint8_t>(255 - v), 90, v});
        Fill(*buffer, {0, 20 + band * 2, 64, 2}, {static_cast<uint8_t>(v / 2), 40, v, 0});
      }
      const GammaRamp ramp = {r.red, r.green, r.blue};
      TargetFbo looked_up(shape.dst_w, shape.dst_h), plain(shape.dst_w, shape.dst_h);
      ASSERT_TRUE(pass_->Draw(*buffer, ramp, looked_up.target(shape.bottom_up), false));
      ASSERT_TRUE(pass_->Draw(*buffer, ramp, plain.target(shape.bottom_up), true));
      const Image want = looked_up.Read(), got = plain.Read();
      int worst = 0;
      for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
          const Rgba8 a = want.At(x, y), b = got.At(x, y);
          worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
          ASSERT_EQ(b.a, 255) << x << "," << y;
        }
      }
      // Scaling filters the picture once either way; only rounding may differ.
      const bool scaled = shape.dst_w != shape.src_w || shape.dst_h != shape.src_h;
      EXPECT_LE(worst, scaled ? 1 : 0);
    }
  }
}

TEST(PresentRamp, IdentityMeansEveryEntryGivesBackItsOwnByte) {
  GammaRamp ramp = GammaRamp::Linear();
  EXPECT_TRUE(PresentPass::RampIsIdentity(ramp));
  ramp.blue[200] = static_cast<uint16_t>(199 << 8);
  EXPECT_FALSE(PresentPass::RampIsIdentity(ramp));
  ramp = GammaRamp::Linear();
  ramp.green[17] = static_cast<uint16_t>((17 << 8) | 0xFF);  // the low byte does not show
  EXPECT_TRUE(PresentPass::RampIsIdentity(ramp));
}
}  // namespace
}  // namespace kelvo::gfx
