// Textures through the fixed-function stages: addressing modes, the half-pixel mapping of
// pre-transformed quads, and the stage setups the saver uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/gfx/device/device_fixture.h"

namespace kelvo::gfx {
namespace {

using testing::DeviceTest;
using testing::Near;
using testing::ScreenVertex;
using testing::ToRgba;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The unnamed namespace gives this internal linkage, so it can share its name with the helper in
// device_state_test.cpp.
uint32_t U(auto e) {
  return static_cast<uint32_t>(e);
}

class DeviceTextureTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (HasFatalFailure()) return;
    device().SetRenderState(RS::ZEnable, 0);
    // One clear per test is enough for the loops below: their draws are unblended and overwrite
    // the sampled pixels in each round.
    device().Clear(0, nullptr, kClearColor, 0xFF000000u, 1.0f, 0);
  }

  // A one-row strip (x0..x1, row 0) with u running u0..u1 and v at 0.5.
  void DrawStrip(float x0, float x1, float u0, float u1, uint32_t color = kWhite) {
    // Two triangles share the diagonal from (x1, 0) to (x0, 1), both clockwise on screen so that
    // counter-clockwise culling keeps them. An rhw of 1 makes u run linearly, and the default
    // white leaves the texel unchanged when a stage multiplies it by the vertex colour.
    DrawScreenTriangles({{x0, 0, 0.5f, 1, color, u0, 0.5f},
                         {x1, 0, 0.5f, 1, color, u1, 0.5f},
                         {x0, 1, 0.5f, 1, color, u0, 0.5f},
                         {x1, 0, 0.5f, 1, color, u1, 0.5f},
                         {x1, 1, 0.5f, 1, color, u1, 0.5f},
                         {x0, 1, 0.5f, 1, color, u0, 0.5f}});
  }
};

// Eight pixels over u = -0.75..3.25 of a two-texel texture: pixel i samples texel
// coordinate i - 1.5, always a texel centre, so each mode's answer is worked out exactly.
TEST_F(DeviceTextureTest, AddressModes) {
  Texture* texture = MakeTexture(2, 1, {kRed, kGreen});
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(device().SetTexture(0, texture), kOk);
  // Blue occurs in neither texel, so a border sample can't be mistaken for a texture one. The
  // other modes ignore this value.
  device().SetSamplerState(0, SS::BorderColor, kBlue);
  const uint32_t R = kRed, G = kGreen, B = kBlue;
  // Pixel i lands on texel i - 2, so pixels 2 and 3 are inside the texture for every mode and the
  // rest show the addressing. Pixel 0 is texel -2: Wrap gives 0 (red), Mirror folds it to 1
  // (green), Clamp stops at 0 (red) and Border gives blue. MirrorOnce folds once about zero, then
  // clamps, so it matches Mirror up to pixel 4 and stays green after that.
  struct Case {
    Address mode;
    uint32_t expected[8];
  } cases[] = {
      {Address::Wrap, {R, G, R, G, R, G, R, G}},       {Address::Mirror, {G, R, R, G, G, R, R, G}},
      {Address::Clamp, {R, R, R, G, G, G, G, G}},      {Address::Border, {B, B, R, G, B, B, B, B}},
      {Address::MirrorOnce, {G, R, R, G, G, G, G, G}},
  };
  for (const Case& c : cases) {
    // Only the u mode changes; v stays at 0.5 inside the single row, so the v mode has no
    // influence.
    device().SetSamplerState(0, SS::AddressU, U(c.mode));
    DrawStrip(0, 8, -0.75f, 3.25f);
    const Image frame = Frame();
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(frame.At(x, 0), ToRgba(c.expected[x])) << "mode " << U(c.mode) << " pixel " << x;
    }
    SaveIfFailed(frame, std::to_string(U(c.mode)));
  }
}

// u = 0 falls on pixel 0's centre: a 2x1 texture over two pixels gives texel 0 then 1, and
// an 8x1 one over four pixels gives texels 0, 2, 4, 6 (GL's own centres would give 1, 3, 5, 7).
TEST_F(DeviceTextureTest, PreTransformedTexelsMapHalfPixelExact) {
  Texture* two = MakeTexture(2, 1, {kRed, kGreen});
  ASSERT_NE(two, nullptr);
  device().SetTexture(0, two);
  DrawStrip(0, 2, 0, 1);
  Image frame = Frame();
  EXPECT_EQ(frame.At(0, 0), ToRgba(kRed));
  EXPECT_EQ(frame.At(1, 0), ToRgba(kGreen));
  // Pixel 2 starts where the strip ends, so it must keep the clear colour: the half-pixel mapping
  // may not widen the strip.
  EXPECT_EQ(frame.At(2, 0), ToRgba(0xFF000000u));

  std::vector<uint32_t> ramp;
  // Each texel gets its own red level, 0, 30, up to 210, so the colour read back identifies the
  // texel that was sampled.
  for (uint32_t i = 0; i < 8; ++i) ramp.push_back(0xFF000000u | (i * 30) << 16);
  Texture* eight = MakeTexture(8, 1, ramp);
  ASSERT_NE(eight, nullptr);
  device().SetTexture(0, eight);
  DrawStrip(0, 4, 0, 1);
  frame = Frame();
  // Pixel x samples u = x / 4, which is texel coordinate 2x: pixel 3 gives 6, red 180. These
  // coordinates fall exactly on texel edges, so a mapping that is slightly too low would return
  // the texel before.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(frame.At(x, 0), ToRgba(ramp[2 * x])) << x;
  SaveIfFailed(frame);
}

// Multiplies two channels as fractions of 255. The operands are promoted to int, so the product
// can't overflow: 128 * 192 / 255 = 96.4 gives 96.
uint8_t Product(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>(std::lround(a * b / 255.0));
}

// The stage setups the saver's fixed-function draws use, each against its colour
// worked out from the texel, the vertex colour and the texture factor.
TEST_F(DeviceTextureTest, StageSetups) {
  // The three alphas are 0x80, 0xC0 and 0x40, so an alpha taken from the wrong source changes the
  // result.
  constexpr uint32_t kTexel = 0x80FF8040u;
  constexpr uint32_t kDiffuse = 0xC0808080u;
  constexpr uint32_t kFactor = 0x40204080u;
  const Rgba8 t = ToRgba(kTexel), d = ToRgba(kDiffuse), f = ToRgba(kFactor);
  Texture* texture = MakeTexture(1, 1, {kTexel});
  ASSERT_NE(texture, nullptr);
  const uint32_t kSelect = U(TOP::SelectArg1), kModulate = U(TOP::Modulate);
  const uint32_t kOff = U(TOP::Disable);
  // Arguments are plain integers because modifier flags can be combined into them. A 0 fills the
  // slots that the chosen operation doesn't read.
  struct Stage {
    uint32_t color_op, color_arg1, color_arg2, alpha_op, alpha_arg1, alpha_arg2;
  };
  // The last case chains both stages. Stage 0 outputs the complemented diffuse colour, 127 per
  // channel, with the factor's alpha 0x40. Stage 1 copies that alpha into the colour and, with its
  // alpha operation off, passes the alpha through, so all four channels are 0x40. Without the
  // replication the colour would stay at 127.
  struct Case {
    std::string name;
    Stage s0, s1;
    int texture_stage;  // -1: none
    Rgba8 expected;
  } cases[] = {
      {"texture x diffuse",
       {kModulate, TA::Texture, TA::Diffuse, kModulate, TA::Texture, TA::Diffuse},
       {kOff, 0, 0, kOff, 0, 0},
       0,
       {Product(t.r, d.r), Product(t.g, d.g), Product(t.b, d.b), Product(t.a, d.a)}},
      {"texture factor",
       {kSelect, TA::TFactor, 0, kSelect, TA::TFactor, 0},
       {kOff, 0, 0, kOff, 0, 0},
       0,
       f},
      {"diffuse, then stage 1 texture x current",
       {kSelect, TA::Diffuse, 0, kSelect, TA::Diffuse, 0},
       {kModulate, TA::Texture, TA::Current, kModulate, TA::Texture, TA::Current},
       1,
       {Product(t.r, d.r), Product(t.g, d.g), Product(t.b, d.b), Product(t.a, d.a)}},
      {"diffuse",
       {kSelect, TA::Diffuse, 0, kSelect, TA::Diffuse, 0},
       {kOff, 0, 0, kOff, 0, 0},
       0,
       d},
      {"no texture reads as white",
       {kModulate, TA::Texture, TA::Diffuse, kModulate, TA::Texture, TA::Diffuse},
       {kOff, 0, 0, kOff, 0, 0},
       -1,
       d},
      {"complement and alpha replicate",
       {kSelect, TA::Diffuse | TA::Complement, 0, kSelect, TA::TFactor, 0},
       {kSelect, TA::Current | TA::AlphaReplicate, 0, kOff, 0, 0},
       -1,
       {f.a, f.a, f.a, f.a}},
  };
  device().SetRenderState(RS::TextureFactor, kFactor);
  // Stage 1 reads coordinate set 1 by default, but ScreenVertex holds a single u, v pair, so the
  // stage is pointed at set 0.
  device().SetTextureStageState(1, TSS::TexCoordIndex, 0);
  for (const Case& c : cases) {
    const Stage* stages[2] = {&c.s0, &c.s1};
    // Both stages are written in full for each case, unused arguments and empty textures included,
    // so nothing from the previous case can leak into this one.
    for (uint32_t i = 0; i < 2; ++i) {
      const Stage& s = *stages[i];
      device().SetTextureStageState(i, TSS::ColorOp, s.color_op);
      device().SetTextureStageState(i, TSS::ColorArg1, s.color_arg1);
      device().SetTextureStageState(i, TSS::ColorArg2, s.color_arg2);
      device().SetTextureStageState(i, TSS::AlphaOp, s.alpha_op);
      device().SetTextureStageState(i, TSS::AlphaArg1, s.alpha_arg1);
      device().SetTextureStageState(i, TSS::AlphaArg2, s.alpha_arg2);
      device().SetTexture(i, static_cast<int>(i) == c.texture_stage ? texture : nullptr);
    }
    DrawScreenQuad(0, 0, 4, 4, kDiffuse);
    const Image frame = Frame();
    const Rgba8 got = frame.At(2, 2);
    // A difference of 1 per channel is accepted, since the GPU may round differently from the
    // arithmetic here, above all over two stages.
    EXPECT_TRUE(Near(got, c.expected, 1)) << c.name << ": got " << int(got.r) << "," << int(got.g)
                                          << "," << int(got.b) << "," << int(got.a);
  }
}

// Every colour and alpha operation on (texture, diffuse), against the formula worked out
// per channel here.
TEST_F(DeviceTextureTest, StageOperationsFollowTheirFormulas) {
  // Red and blue are swapped between texel and diffuse and green is equal, so Subtract covers each
  // sign: red 96 - 32 = 64, green 0, and blue 32 - 96 clamped to 0.
  constexpr uint32_t kTexel = 0x80604020u, kDiffuse = 0xC0204060u, kFactor = 0x40808080u;
  Texture* texture = MakeTexture(1, 1, {kTexel});
  ASSERT_NE(texture, nullptr);
  device().SetTexture(0, texture);
  device().SetRenderState(RS::TextureFactor, kFactor);
  const Rgba8 t = ToRgba(kTexel), d = ToRgba(kDiffuse);
  const double ta = t.a / 255.0, da = d.a / 255.0, fa = (kFactor >> 24) / 255.0;
  // x and y are the first and second argument of one channel, and the rest are the texture,
  // diffuse and factor alphas. Lambdas without captures convert to a plain function pointer, which
  // is why each one takes all five parameters.
  struct Case {
    TOP op;
    double (*formula)(double x, double y, double ta, double da, double fa);
  } cases[] = {
      {TOP::SelectArg1, [](double x, double, double, double, double) { return x; }},
      {TOP::SelectArg2, [](double, double y, double, double, double) { return y; }},
      {TOP::Modulate, [](double x, double y, double, double, double) { return x * y; }},
      {TOP::Modulate2x, [](double x, double y, double, double, double) { return 2 * x * y; }},
      {TOP::Modulate4x, [](double x, double y, double, double, double) { return 4 * x * y; }},
      {TOP::Add, [](double x, double y, double, double, double) { return x + y; }},
      {TOP::AddSigned, [](double x, double y, double, double, double) { return x + y - 0.5; }},
      {TOP::AddSigned2x,
       [](double x, double y, double, double, double) { return 2 * (x + y - 0.5); }},
      {TOP::Subtract, [](double x, double y, double, double, double) { return x - y; }},
      {TOP::AddSmooth, [](double x, double y, double, double, double) { return x + y - x * y; }},
      {TOP::BlendDiffuseAlpha,
       [](double x, double y, double, double a, double) { return x * a + y * (1 - a); }},
      {TOP::BlendTextureAlpha,
       [](double x, double y, double a, double, double) { return x * a + y * (1 - a); }},
      {TOP::BlendFactorAlpha,
       [](double x, double y, double, double, double a) { return x * a + y * (1 - a); }},
      {TOP::BlendCurrentAlpha,  // the current colour of stage 0 is the diffuse one
       [](double x, double y, double, double a, double) { return x * a + y * (1 - a); }},
      {TOP::BlendTextureAlphaPM,
       [](double x, double y, double a, double, double) { return x + y * (1 - a); }},
  };
  // Round 0 sets the colour arguments and round 1 the alpha ones. Both get texture first and
  // diffuse second, so one formula serves all four channels.
  for (uint32_t i : {0u, 1u}) {
    device().SetTextureStageState(0, i ? TSS::AlphaArg1 : TSS::ColorArg1, TA::Texture);
    device().SetTextureStageState(0, i ? TSS::AlphaArg2 : TSS::ColorArg2, TA::Diffuse);
  }
  for (const Case& c : cases) {
    device().SetTextureStageState(0, TSS::ColorOp, U(c.op));
    device().SetTextureStageState(0, TSS::AlphaOp, U(c.op));
    DrawScreenQuad(0, 0, 4, 4, kDiffuse);
    const Rgba8 got = Frame().At(1, 1);
    // Clamps only the final value, so steps inside a formula may leave the 0 to 1 range.
    // Modulate4x on red is 4 * 96 * 32 / 255 = 48, and Add on alpha is 0.502 + 0.753, clamped to
    // 255.
    const auto channel = [&](uint8_t x, uint8_t y) {
      const double v = c.formula(x / 255.0, y / 255.0, ta, da, fa);
      return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    // Alpha goes through the same formula, with the two alphas as x and y.
    const Rgba8 expected = {channel(t.r, d.r), channel(t.g, d.g), channel(t.b, d.b),
                            channel(t.a, d.a)};
    EXPECT_TRUE(Near(got, expected, 1))
        << "op " << U(c.op) << ": got " << int(got.r) << "," << int(got.g) << "," << int(got.b)
        << "," << int(got.a) << " expected " << int(expected.r) << "," << int(expected.g) << ","
        << int(expected.b) << "," << int(expected.a);
  }
}

// Cube and volume textures sample with three coordinates: a direction picks the face, w
// picks the slice.
TEST_F(DeviceTextureTest, CubeAndVolumeTexturesSampleWithThreeCoordinates) {
  // ScreenVertex has no third coordinate, so this test brings its own layout. It must match the
  // declaration below: four position floats at offset 0, then three coordinates at byte 16.
  struct Vertex {
    float x, y, z, rhw, u, v, w;
  };
  const VertexElement elements[] = {{0, 0, static_cast<uint8_t>(DeclType::Float4), 0,
                                     static_cast<uint8_t>(DeclUsage::PositionT), 0},
                                    {0, 16, static_cast<uint8_t>(DeclType::Float3), 0,
                                     static_cast<uint8_t>(DeclUsage::TexCoord), 0},
                                    kDeclEnd};
  VertexDeclaration* decl = nullptr;
  ASSERT_EQ(device().CreateVertexDeclaration(elements, 0, &decl), kOk);
  device().SetVertexDeclaration(decl);
  // All four corners carry the same coordinate, so nothing varies across the quad and each call
  // samples a single point. The vertices hold no colour, and the results are compared with the
  // bare texels.
  auto draw = [&](float u, float v, float w) {
    const Vertex quad[4] = {{0, 0, 0.5f, 1, u, v, w},
                            {4, 0, 0.5f, 1, u, v, w},
                            {0, 4, 0.5f, 1, u, v, w},
                            {4, 4, 0.5f, 1, u, v, w}};
    // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
    // lambda that returns a colour.
    EXPECT_EQ(device().DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex)), kOk);
    return Frame().At(1, 1);
  };
  const uint32_t faces[6] = {kRed, kGreen, kBlue, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  CubeTexture* cube = nullptr;
  ASSERT_EQ(device().CreateCubeTexture(1, 1, 0, Format::A8R8G8B8, Pool::Managed, &cube), kOk);
  // The loop index is the face number, in Direct3D's order +X, -X, +Y, -Y, +Z, -Z. Each face is
  // one texel, so four bytes fill it.
  for (uint32_t f = 0; f < 6; ++f) {
    LockedRect locked;
    ASSERT_EQ(cube->LockRect(static_cast<CubeFace>(f), 0, &locked), kOk);
    std::memcpy(locked.bits, &faces[f], 4);
    cube->UnlockRect(static_cast<CubeFace>(f), 0);
  }
  device().SetTexture(0, cube);
  // The component with the largest magnitude and its sign pick the face: x = 1 gives face 0, y =
  // -1 gives face 3 and z = -1 gives face 5. The small other components must not matter.
  EXPECT_EQ(draw(1, 0.2f, 0.1f), ToRgba(faces[0]));
  EXPECT_EQ(draw(0.1f, -1, 0.2f), ToRgba(faces[3]));
  EXPECT_EQ(draw(0.1f, 0.2f, -1), ToRgba(faces[5]));

  VolumeTexture* volume = nullptr;
  ASSERT_EQ(device().CreateVolumeTexture(1, 1, 2, 1, 0, Format::A8R8G8B8, Pool::Managed, &volume),
            kOk);
  LockedBox box;
  ASSERT_EQ(volume->LockBox(0, &box), kOk);
  std::memcpy(box.bits, &kRed, 4);
  // The second slice starts slice_pitch bytes after the first. The pitch comes from the lock, so
  // it is used instead of assuming 4 bytes.
  std::memcpy(static_cast<uint8_t*>(box.bits) + box.slice_pitch, &kGreen, 4);
  volume->UnlockBox(0);
  device().SetTexture(0, volume);
  // With two slices, w = 0.25 is the centre of slice 0 and w = 0.75 the centre of slice 1, so
  // neither sample sits on a boundary.
  EXPECT_EQ(draw(0.5f, 0.5f, 0.25f), ToRgba(kRed));
  EXPECT_EQ(draw(0.5f, 0.5f, 0.75f), ToRgba(kGreen));
  // Empties the stage before the volume is released. The cube left it when the volume was set.
  device().SetTexture(0, nullptr);
  device().Release(cube);
  device().Release(volume);
  device().Release(decl);
}

// rhw makes texture coordinates of pre-transformed vertices interpolate with perspective:
// at a fraction t across, u = t * r1 / ((1 - t) * r0 + t * r1) for rhw r0 and r1 at the ends.
TEST_F(DeviceTextureTest, PreTransformedCoordinatesInterpolateWithRhw) {
  std::vector<uint32_t> ramp;
  for (uint32_t i = 0; i < 8; ++i) ramp.push_back(0xFF000000u | (i * 30) << 8);
  Texture* texture = MakeTexture(8, 1, ramp);
  ASSERT_NE(texture, nullptr);
  device().SetTexture(0, texture);
  const float r0 = 1.0f, r1 = 0.25f;
  // Written out because DrawStrip fixes rhw at 1. Both left corners use r0 and both right corners
  // r1, so u depends on the column alone and the two triangles agree along their shared edge.
  DrawScreenTriangles({{0, 0, 0.5f, r0, kWhite, 0, 0.5f},
                       {8, 0, 0.5f, r1, kWhite, 1, 0.5f},
                       {0, 1, 0.5f, r0, kWhite, 0, 0.5f},
                       {8, 0, 0.5f, r1, kWhite, 1, 0.5f},
                       {8, 1, 0.5f, r1, kWhite, 1, 0.5f},
                       {0, 1, 0.5f, r0, kWhite, 0, 0.5f}});
  const Image frame = Frame();
  for (int x = 0; x < 8; ++x) {
    // Pixel x is sampled at x itself, not x + 0.5, following the half-pixel mapping. Pixel 4 has t
    // = 0.5 and u = 0.125 / 0.625 = 0.2, which is texel 1, where linear interpolation would give
    // texel 4.
    const double t = x / 8.0;
    const double u = t * r1 / ((1 - t) * r0 + t * r1);
    // The cast truncates to the texel that contains u. As x stops at 7, u stays below 1 and the
    // index within the ramp; the last pixel has u = 0.636 and reads texel 5.
    EXPECT_EQ(frame.At(x, 0), ToRgba(ramp[static_cast<size_t>(u * 8)])) << x;
  }
  SaveIfFailed(frame);
}

}  // namespace
}  // namespace kelvo::gfx
