// Render states reaching the picture: blending, alpha test, depth, culling, the user clip
// plane, the colour write mask and the texture factor; and the state shadow calling GL only
// for what changed.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/gfx/device/device_fixture.h"

namespace kelvo::gfx {
namespace {

using testing::ColorVertex;
using testing::DeviceTest;
using testing::Near;
using testing::ScreenVertex;
using testing::ToRgba;

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Takes enums of differing types, since render state values are passed as plain uint32_t. The same
// number is streamed into failure messages.
uint32_t U(auto e) {
  return static_cast<uint32_t>(e);
}

class DeviceStateTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // lines below would go on to use a device that may not have been set up.
    if (HasFatalFailure()) return;
    UseDiffuseOnly();
    // Tests that clear only the colour redraw the same pixels, so depth left by an earlier draw
    // must not decide what appears. DepthTestAndWrite turns the test back on for itself.
    device().SetRenderState(RS::ZEnable, 0);
  }
};

// Saturates before narrowing, because additive blending can pass 255: with One and One the alpha
// is 128 + 255 = 383, which must become 255 and not wrap in the cast.
uint8_t Channel(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

TEST_F(DeviceStateTest, BlendsWithTheFactorsAsComputedByHand) {
  constexpr uint32_t kBackground = 0xFF204060u;
  constexpr uint32_t kSource = 0x80C08040u;
  // Source alpha as a blend factor, about 0.502. It repeats the top byte of kSource, so the two
  // must change together.
  const double a = 0x80 / 255.0;
  struct Case {
    Blend src, dst;
    double s_factor, d_factor;
  } cases[] = {
      {Blend::SrcAlpha, Blend::One, a, 1.0},
      {Blend::SrcAlpha, Blend::InvSrcAlpha, a, 1.0 - a},
      {Blend::One, Blend::One, 1.0, 1.0},
  };
  device().SetRenderState(RS::AlphaBlendEnable, 1);
  const Rgba8 src = ToRgba(kSource), dst = ToRgba(kBackground);
  for (const Case& c : cases) {
    device().SetRenderState(RS::SrcBlend, U(c.src));
    device().SetRenderState(RS::DestBlend, U(c.dst));
    device().Clear(0, nullptr, kClearColor, kBackground, 1.0f, 0);
    DrawScreenQuad(100, 100, 200, 200, kSource);
    const Image frame = Frame();
    // The same two factors apply to alpha as to colour. With SrcAlpha and InvSrcAlpha, red is 192
    // * 0.502 + 32 * 0.498 = 112 and alpha is 128 * 0.502 + 255 * 0.498 = 191.
    const auto mix = [&](uint8_t s, uint8_t d) { return Channel(s * c.s_factor + d * c.d_factor); };
    const Rgba8 expected = {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b),
                            mix(src.a, dst.a)};
    EXPECT_TRUE(Near(frame.At(150, 150), expected, 1))
        << "src " << U(c.src) << " dst " << U(c.dst) << ": got " << int(frame.At(150, 150).r) << ","
        << int(frame.At(150, 150).g) << "," << int(frame.At(150, 150).b) << ","
        << int(frame.At(150, 150).a);
    // Column 99 lies just left of the quad, so it must still hold the clear colour exactly:
    // blending may not spill over the edge.
    EXPECT_EQ(frame.At(99, 150), dst);
    SaveIfFailed(frame, std::to_string(U(c.src)) + "-" + std::to_string(U(c.dst)));
  }
}

TEST_F(DeviceStateTest, AlphaTestComparesAlphaAgainstTheReference) {
  // The quad's alpha stays at 128 while the references sit at or next to it, which exposes an
  // off-by-one or swapped operands. Alpha is the left operand: Less with 129 draws since 128 <
  // 129, and Less with 128 does not.
  struct Case {
    Cmp func;
    uint32_t ref;
    bool drawn;
  } cases[] = {
      {Cmp::Less, 129, true},         {Cmp::Less, 128, false},      {Cmp::Equal, 128, true},
      {Cmp::Equal, 127, false},       {Cmp::Greater, 127, true},    {Cmp::Greater, 128, false},
      {Cmp::GreaterEqual, 128, true}, {Cmp::LessEqual, 127, false}, {Cmp::NotEqual, 128, false},
      {Cmp::Never, 0, false},         {Cmp::Always, 255, true},
  };
  device().SetRenderState(RS::AlphaTestEnable, 1);
  for (const Case& c : cases) {
    device().SetRenderState(RS::AlphaFunc, U(c.func));
    device().SetRenderState(RS::AlphaRef, c.ref);
    device().Clear(0, nullptr, kClearColor, kBlack, 1.0f, 0);
    DrawScreenQuad(10, 10, 20, 20, 0x80FFFFFFu);  // alpha 128
    const Image frame = Frame();
    // Comparing two booleans lets one line cover both outcomes. A rejected quad leaves opaque
    // black, which differs from the quad's colour in every channel.
    EXPECT_EQ(frame.At(15, 15) == ToRgba(0x80FFFFFFu), c.drawn)
        << "func " << U(c.func) << " ref " << c.ref;
  }
  // Off, the test passes whatever the function says.
  device().SetRenderState(RS::AlphaTestEnable, 0);
  DrawScreenQuad(10, 10, 20, 20, 0x80FFFFFFu);
  EXPECT_EQ(Frame().At(15, 15), ToRgba(0x80FFFFFFu));
}

TEST_F(DeviceStateTest, DepthTestAndWrite) {
  device().SetRenderState(RS::ZEnable, 1);
  // Depth must be cleared here along with colour, because the first quad at 0.5 has to pass
  // against a known 1.0. The steps below then build on the stored 0.5.
  device().Clear(0, nullptr, kClearColor | kClearDepth, kBlack, 1.0f, 0);
  DrawScreenQuad(0, 0, 100, 100, 0xFFFF0000u, 0.5f);
  DrawScreenQuad(0, 0, 100, 100, 0xFF00FF00u, 0.7f);  // behind: LessEqual rejects it
  EXPECT_EQ(Frame().At(50, 50), ToRgba(0xFFFF0000u));

  // If the 0.3 quad wrote its depth, the 0.4 quad after it would fail LessEqual and the pixel
  // would stay blue. Yellow shows that 0.5 is still stored.
  device().SetRenderState(RS::ZWriteEnable, 0);
  DrawScreenQuad(0, 0, 100, 100, 0xFF0000FFu, 0.3f);  // passes, leaves depth at 0.5
  DrawScreenQuad(0, 0, 100, 100, 0xFFFFFF00u, 0.4f);
  EXPECT_EQ(Frame().At(50, 50), ToRgba(0xFFFFFF00u));

  // Writes are still off, so 0.6 is compared with the 0.5 from the first quad and passes only
  // because the function is now Greater.
  device().SetRenderState(RS::ZFunc, U(Cmp::Greater));
  DrawScreenQuad(0, 0, 100, 100, 0xFF00FFFFu, 0.6f);
  EXPECT_EQ(Frame().At(50, 50), ToRgba(0xFF00FFFFu));

  device().SetRenderState(RS::ZEnable, 0);
  DrawScreenQuad(0, 0, 100, 100, kWhite, 0.9f);
  const Image frame = Frame();
  EXPECT_EQ(frame.At(50, 50), ToRgba(kWhite));
  SaveIfFailed(frame);
}

// Direct3D's cull modes name the winding on screen (y down): CW culls triangles whose
// corners run clockwise as the picture shows them.
TEST_F(DeviceStateTest, CullModesNameTheWindingOnScreen) {
  // Left: top-left, top-right, bottom = clockwise on screen. Right: the reverse.
  const std::vector<ScreenVertex> clockwise = {{100, 100, 0.5f, 1, kWhite, 0, 0},
                                               {300, 100, 0.5f, 1, kWhite, 0, 0},
                                               {200, 300, 0.5f, 1, kWhite, 0, 0}};
  // Same shape as the left triangle, 400 columns further right, with the last two corners swapped
  // to reverse the winding.
  const std::vector<ScreenVertex> counter = {{500, 100, 0.5f, 1, kWhite, 0, 0},
                                             {600, 300, 0.5f, 1, kWhite, 0, 0},
                                             {700, 100, 0.5f, 1, kWhite, 0, 0}};
  struct Case {
    Cull mode;
    bool clockwise_drawn, counter_drawn;
  } cases[] = {{Cull::None, true, true}, {Cull::CW, false, true}, {Cull::CCW, true, false}};
  for (const Case& c : cases) {
    device().SetRenderState(RS::CullMode, U(c.mode));
    device().Clear(0, nullptr, kClearColor, kBlack, 1.0f, 0);
    DrawScreenTriangles(clockwise);
    DrawScreenTriangles(counter);
    const Image frame = Frame();
    // Row 150 crosses the left triangle from column 125 to 275 and the right one from 525 to 675,
    // so both sampled pixels lie well inside.
    EXPECT_EQ(frame.At(200, 150) == ToRgba(kWhite), c.clockwise_drawn) << U(c.mode);
    EXPECT_EQ(frame.At(600, 150) == ToRgba(kWhite), c.counter_drawn) << U(c.mode);
    SaveIfFailed(frame, std::to_string(U(c.mode)));
  }
  // The same holds for transformed vertices (y up in clip space, so the order flips).
  device().SetRenderState(RS::CullMode, U(Cull::CW));
  device().Clear(0, nullptr, kClearColor, kBlack, 1.0f, 0);
  // At the middle row this triangle would cover columns 300 to 500, so a black pixel at (400, 300)
  // means it was culled and not merely missed.
  DrawTriangles(
      {{-0.5f, 0.5f, 0.5f, kWhite}, {0.5f, 0.5f, 0.5f, kWhite}, {0, -0.5f, 0.5f, kWhite}});
  EXPECT_EQ(Frame().At(400, 300), ToRgba(kBlack));  // clockwise on screen: culled
}

// The plane is in world space for fixed-function draws: with the view moving everything
// right by a quarter of the screen, world x >= 0 starts at column 600.
TEST_F(DeviceStateTest, ClipPlaneZeroClipsInWorldSpace) {
  device().SetRenderState(RS::CullMode, U(Cull::None));
  // Clip space is 2 units wide over 800 columns, so 0.5 moves the picture by 200 columns. A plane
  // applied after the view transform would cut at column 400 instead.
  device().SetTransform(TransformKind::View, math::MatrixTranslation(0.5f, 0, 0));
  // Coefficients a, b, c, d keep points where a*x + b*y + c*z + d >= 0, here x >= 0.
  const float plane[4] = {1, 0, 0, 0};
  ASSERT_EQ(device().SetClipPlane(0, plane), kOk);
  // World x from -2 to 1 becomes -1.5 to 1.5 after the view, so the quad overfills the screen and
  // any missing pixel is due to the plane.
  const std::vector<ColorVertex> screen = {{-2, 1, 0.5f, kWhite},  {1, 1, 0.5f, kWhite},
                                           {-2, -1, 0.5f, kWhite}, {1, 1, 0.5f, kWhite},
                                           {1, -1, 0.5f, kWhite},  {-2, -1, 0.5f, kWhite}};
  // The state is a bit mask with one bit per plane, so 1 enables plane 0.
  for (uint32_t enable : {0u, 1u}) {
    device().SetRenderState(RS::ClipPlaneEnable, enable);
    device().Clear(0, nullptr, kClearColor, kBlack, 1.0f, 0);
    DrawTriangles(screen);
    const Image frame = Frame();
    EXPECT_EQ(frame.At(599, 300), ToRgba(enable ? kBlack : kWhite)) << enable;
    EXPECT_EQ(frame.At(600, 300), ToRgba(kWhite)) << enable;
    EXPECT_EQ(testing::CountPixels(frame, ToRgba(kWhite), 0), enable ? 200 * 600 : 800 * 600);
    SaveIfFailed(frame, std::to_string(enable));
  }
}

TEST_F(DeviceStateTest, ColorWriteMaskKeepsMaskedChannels) {
  device().Clear(0, nullptr, kClearColor, 0xFF000000u, 1.0f, 0);
  // Set after the clear, so each channel starts from a known value. Red goes from 0 to 255 and
  // alpha from 255 to 0x40, while green and blue keep 0 although the quad carries 255.
  device().SetRenderState(RS::ColorWriteEnable, 1 | 8);  // red and alpha
  DrawScreenQuad(0, 0, 10, 10, 0x40FFFFFFu);
  EXPECT_EQ(Frame().At(5, 5), (Rgba8{255, 0, 0, 0x40}));
}

TEST_F(DeviceStateTest, TextureFactorFeedsTheStage) {
  device().SetTextureStageState(0, TSS::ColorArg1, TA::TFactor);
  device().SetTextureStageState(0, TSS::AlphaArg1, TA::TFactor);
  // Four different bytes, unlike the white vertex colour, so a swapped channel or a stage still
  // reading diffuse would show.
  device().SetRenderState(RS::TextureFactor, 0x80402010u);
  DrawScreenQuad(0, 0, 10, 10, kWhite);
  EXPECT_EQ(Frame().At(5, 5), ToRgba(0x80402010u));
}

// The shadow only calls GL for values that differ from what GL holds.
TEST_F(DeviceStateTest, RedundantStateMakesNoGlCall) {
  auto set_all = [&](uint32_t blend) {
    device().SetRenderState(RS::AlphaBlendEnable, blend);
    device().SetRenderState(RS::SrcBlend, U(Blend::SrcAlpha));
    device().SetRenderState(RS::DestBlend, U(Blend::InvSrcAlpha));
    device().SetTransform(TransformKind::World, math::MatrixTranslation(0, 0, 0));
    device().SetSamplerState(0, SS::MagFilter, U(Filter::Linear));
    device().SetTexture(0, nullptr);
  };
  // The first round and its draw bring GL in line with these values. The counters are reset only
  // afterwards, so that setup cost isn't counted.
  set_all(1);
  DrawScreenQuad(0, 0, 10, 10, kWhite);
  device().stats().Reset();
  set_all(1);
  // The net change is nil by the time of the draw, so the zero count below requires comparing
  // values when drawing, not when they are set.
  device().SetRenderState(RS::AlphaBlendEnable, 0);  // changed and changed back
  device().SetRenderState(RS::AlphaBlendEnable, 1);
  DrawScreenQuad(0, 0, 10, 10, kWhite);
  EXPECT_EQ(device().stats().gl_state_calls, 0u);
  EXPECT_EQ(device().stats().program_switches, 0u);
  EXPECT_EQ(device().stats().draws, 1u);

  // The counters were not reset, but the state count stood at 0, so the 1 below belongs to this
  // round alone.
  set_all(0);  // one enable
  DrawScreenQuad(0, 0, 10, 10, kWhite);
  EXPECT_EQ(device().stats().gl_state_calls, 1u);

  device().stats().Reset();
  // Nothing has changed since the last draw, so the calls counted below come from forcing alone,
  // including one program switch to the program already in use.
  device().SetForceFullState(true);
  DrawScreenQuad(0, 0, 10, 10, kWhite);
  EXPECT_GT(device().stats().gl_state_calls, 20u);
  EXPECT_EQ(device().stats().program_switches, 1u);
}

// After GL was driven directly (as the present pass does), InvalidateGlState makes the
// next draw apply the shadow again, whatever GL was left with.
TEST_F(DeviceStateTest, InvalidatedStateIsAppliedAgain) {
  device().SetRenderState(RS::AlphaBlendEnable, 1);
  device().SetRenderState(RS::SrcBlend, U(Blend::One));
  device().SetRenderState(RS::DestBlend, U(Blend::One));
  device().Clear(0, nullptr, kClearColor, 0xFF400000u, 1.0f, 0);
  // This draw puts the blend state into GL, so the shadow and GL agree before GL is altered behind
  // its back.
  DrawScreenQuad(0, 0, 10, 10, 0xFF004000u);
  glDisable(GL_BLEND);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glUseProgram(0);
  glBindVertexArray(0);
  // Without this the shadow would still match the requested state and issue no calls. Blending
  // left off would give 0xFF000040, and the closed colour mask would leave 0xFF404000. Reapplied,
  // the three additions give 0x40 in each colour channel, with alpha saturated at 255.
  device().InvalidateGlState();
  DrawScreenQuad(0, 0, 10, 10, 0xFF000040u);
  EXPECT_EQ(Frame().At(5, 5), ToRgba(0xFF404040u));
}

}  // namespace
}  // namespace kelvo::gfx
