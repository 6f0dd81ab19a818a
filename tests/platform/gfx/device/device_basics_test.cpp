// Creation, Direct3D's default states, argument checks, scenes, viewport, clears and the
// pixel-centre convention of pre-transformed vertices.
#include <gtest/gtest.h>

#include "platform/gfx/device/device_fixture.h"

namespace kelvo::gfx {
namespace {

using testing::DeviceTest;
using testing::ToRgba;

// Adds nothing to DeviceTest; it gives these tests a suite name of their own.
class DeviceBasicsTest : public DeviceTest {};

TEST_F(DeviceBasicsTest, CapsDescribeTheDevice) {
  const DeviceCaps& caps = device().caps();
  EXPECT_EQ(caps.vertex_shader_version, ShaderVersion(3, 0));
  EXPECT_EQ(caps.pixel_shader_version, ShaderVersion(3, 0));
  EXPECT_NE(caps.dev_caps & kDevCapsHwTransformAndLight, 0u);
  EXPECT_EQ(caps.max_vertex_blend_matrices, 4u);
  // Limits tested with "at least" may be higher on a given GL, while those tested for equality
  // must match exactly.
  EXPECT_GE(caps.max_texture_width, 2048u);
  EXPECT_EQ(caps.max_texture_width, caps.max_texture_height);
  EXPECT_GE(caps.max_volume_extent, 256u);
  EXPECT_EQ(caps.max_simultaneous_textures, 8u);
  // One plane means that index 0 is the only valid one, which is why SetClipPlane(1, ...) is
  // refused in StatesOutsideTheirRangesFail.
  EXPECT_EQ(caps.max_user_clip_planes, 1u);
  EXPECT_GE(caps.max_anisotropy, 1u);
}

TEST_F(DeviceBasicsTest, StartsWithDirect3DDefaults) {
  // States travel as 32-bit integers. Those that hold a float, such as FogEnd, are compared by the
  // float's bits and not by its converted value.
  const std::pair<RS, uint32_t> render[] = {
      {RS::ZEnable, 1},
      {RS::ZWriteEnable, 1},
      {RS::ZFunc, static_cast<uint32_t>(Cmp::LessEqual)},
      {RS::AlphaTestEnable, 0},
      {RS::AlphaFunc, static_cast<uint32_t>(Cmp::Always)},
      {RS::AlphaBlendEnable, 0},
      {RS::SrcBlend, static_cast<uint32_t>(Blend::One)},
      {RS::DestBlend, static_cast<uint32_t>(Blend::Zero)},
      {RS::BlendOp, static_cast<uint32_t>(BlendOp::Add)},
      {RS::CullMode, static_cast<uint32_t>(Cull::CCW)},
      {RS::ColorWriteEnable, 0xF},
      {RS::TextureFactor, 0xFFFFFFFFu},
      {RS::FillMode, static_cast<uint32_t>(Fill::Solid)},
      {RS::Lighting, 1},
      {RS::ShadeMode, 2},
      {RS::FogEnd, FloatBits(1.0f)},
      {RS::FogDensity, FloatBits(1.0f)},
  };
  for (const auto& [state, value] : render) {
    uint32_t got = 0;
    ASSERT_EQ(device().GetRenderState(state, &got), kOk);
    EXPECT_EQ(got, value) << "render state " << static_cast<int>(state);
  }
  uint32_t v = 0;
  // Stage 0 starts with Modulate while stage 1 starts disabled, so by default only the first stage
  // takes part in texturing.
  device().GetTextureStageState(0, TSS::ColorOp, &v);
  EXPECT_EQ(v, static_cast<uint32_t>(TOP::Modulate));
  device().GetTextureStageState(1, TSS::ColorOp, &v);
  EXPECT_EQ(v, static_cast<uint32_t>(TOP::Disable));
  // Stage 3 starts with coordinate set 3, so the default index follows the stage number and is not
  // 0 throughout.
  device().GetTextureStageState(3, TSS::TexCoordIndex, &v);
  EXPECT_EQ(v, 3u);
  device().GetSamplerState(15, SS::AddressV, &v);
  EXPECT_EQ(v, static_cast<uint32_t>(Address::Wrap));
  device().GetSamplerState(2, SS::MipFilter, &v);
  EXPECT_EQ(v, static_cast<uint32_t>(Filter::None));
  Viewport vp;
  ASSERT_EQ(device().GetViewport(&vp), kOk);
  EXPECT_EQ(vp.width, 800u);
  EXPECT_EQ(vp.height, 600u);
}

TEST_F(DeviceBasicsTest, StatesOutsideTheirRangesFail) {
  uint32_t v = 0;
  // The kCount values and the kMax limits are one past the last valid index, so these calls test
  // the first value that must be refused.
  EXPECT_EQ(device().SetRenderState(RS::kCount, 1), kInvalidCall);
  EXPECT_EQ(device().GetRenderState(RS::kCount, &v), kInvalidCall);
  EXPECT_EQ(device().SetSamplerState(kMaxSamplers, SS::AddressU, 1), kInvalidCall);
  EXPECT_EQ(device().SetSamplerState(0, SS::kCount, 1), kInvalidCall);
  EXPECT_EQ(device().SetTextureStageState(kMaxTextureStages, TSS::ColorOp, 1), kInvalidCall);
  EXPECT_EQ(device().GetTextureStageState(0, TSS::kCount, &v), kInvalidCall);
  EXPECT_EQ(device().SetTexture(kMaxSamplers, nullptr), kInvalidCall);
  EXPECT_EQ(device().SetStreamSource(8, nullptr, 0, 0), kInvalidCall);
  const float plane[4] = {0, 0, 1, 0};
  EXPECT_EQ(device().SetClipPlane(1, plane), kInvalidCall);
  EXPECT_EQ(device().SetTransform(static_cast<TransformKind>(7), math::Matrix{}), kInvalidCall);
  // Set and read back round-trips through the shadow.
  EXPECT_EQ(device().SetSamplerState(3, SS::BorderColor, 0x12345678u), kOk);
  EXPECT_EQ(device().GetSamplerState(3, SS::BorderColor, &v), kOk);
  EXPECT_EQ(v, 0x12345678u);
}

TEST_F(DeviceBasicsTest, ScenesDoNotNest) {
  EXPECT_EQ(device().EndScene(), kInvalidCall);
  EXPECT_EQ(device().BeginScene(), kOk);
  // The refused second BeginScene must leave the open scene as it was, because the EndScene after
  // it still has to succeed.
  EXPECT_EQ(device().BeginScene(), kInvalidCall);
  EXPECT_EQ(device().EndScene(), kOk);
  EXPECT_EQ(device().EndScene(), kInvalidCall);
}

// An edge may touch the target's border but not pass it: 700 + 100 = 800 fits and 701 + 100 = 801
// does not. The wrapping case adds up to 0xFFFFFFFF + 2 = 1 in 32 bits, which would look like a
// fit. The last case has its minimum depth above its maximum.
TEST_F(DeviceBasicsTest, ViewportMustLieInsideTheTarget) {
  struct Case {
    Viewport vp;
    Result expected;
  } cases[] = {
      {{0, 0, 800, 600, 0, 1}, kOk},
      {{700, 500, 100, 100, 0.25f, 0.5f}, kOk},
      {{701, 0, 100, 600, 0, 1}, kInvalidCall},
      {{0, 1, 800, 600, 0, 1}, kInvalidCall},
      {{0, 0, 0, 600, 0, 1}, kInvalidCall},
      {{0xFFFFFFFFu, 0, 2, 2, 0, 1}, kInvalidCall},  // wraps in 32 bits
      {{0, 0, 10, 10, 0.6f, 0.5f}, kInvalidCall},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device().SetViewport(c.vp), c.expected) << c.vp.x << "," << c.vp.y;
  }
  // The second case is the last one accepted, so its values must still be in force here. A refused
  // call changes nothing.
  Viewport got;
  device().GetViewport(&got);
  EXPECT_EQ(got.x, 700u);
  EXPECT_EQ(got.max_z, 0.5f);
}

TEST_F(DeviceBasicsTest, ClearFillsTheViewportAndRectsOnly) {
  // This clear runs under the default viewport and so reaches the whole target. Once the smaller
  // viewport is set, later clears are cut to it and could not blacken the surroundings.
  ASSERT_EQ(device().Clear(0, nullptr, kClearColor | kClearDepth, 0xFF000000u, 1.0f, 0), kOk);
  // The viewport covers columns 100..299 and rows 100..199.
  ASSERT_EQ(device().SetViewport({100, 100, 200, 100, 0, 1}), kOk);
  ASSERT_EQ(device().Clear(0, nullptr, kClearColor, 0x80FF0000u, 1.0f, 0), kOk);
  // Cut by the viewport, the first rectangle leaves pixels 100..149 both ways, and the second
  // leaves columns 250..299 of rows 150..199.
  const Rect rects[2] = {{0, 0, 150, 150}, {250, 150, 1000, 1000}};
  ASSERT_EQ(device().Clear(2, rects, kClearColor, 0xFF00FF00u, 1.0f, 0), kOk);
  // A count above zero with no rectangles is an error and does not fall back to clearing the whole
  // viewport.
  EXPECT_EQ(device().Clear(1, nullptr, kClearColor, 0, 1.0f, 0), kInvalidCall);
  // The probes sit on both sides of the edges. Pixel (150,150) is just outside rectangle 0 and
  // left of rectangle 1, so it keeps the red of the viewport clear along with its alpha of 0x80.
  const Image frame = Frame();
  EXPECT_EQ(frame.At(99, 99), ToRgba(0xFF000000u));
  EXPECT_EQ(frame.At(100, 100), ToRgba(0xFF00FF00u));  // rect 0 inside the viewport
  EXPECT_EQ(frame.At(149, 149), ToRgba(0xFF00FF00u));
  EXPECT_EQ(frame.At(150, 150), ToRgba(0x80FF0000u));
  EXPECT_EQ(frame.At(299, 199), ToRgba(0xFF00FF00u));  // rect 1 cut by the viewport
  EXPECT_EQ(frame.At(300, 199), ToRgba(0xFF000000u));
  EXPECT_EQ(frame.At(299, 200), ToRgba(0xFF000000u));
  SaveIfFailed(frame);
}

TEST_F(DeviceBasicsTest, ClearIgnoresButKeepsTheWriteMasks) {
  device().SetRenderState(RS::ColorWriteEnable, 0);
  // With the depth test off, a quad missing from the picture is due to the write mask and not to
  // old depth values.
  device().SetRenderState(RS::ZEnable, 0);
  ASSERT_EQ(device().Clear(0, nullptr, kClearColor, 0xFF0000FFu, 1.0f, 0), kOk);
  DrawScreenQuad(0, 0, 800, 600, 0xFFFFFFFFu);  // masked out entirely
  // Starts at 1 so that reading 0 proves that GetRenderState wrote the value.
  uint32_t mask = 1;
  device().GetRenderState(RS::ColorWriteEnable, &mask);
  EXPECT_EQ(mask, 0u);
  const Image frame = Frame();
  EXPECT_EQ(testing::CountPixels(frame, ToRgba(0xFF0000FFu), 0), 800 * 600);
  SaveIfFailed(frame);
}

// Direct3D puts pixel centres on integers: a quad from (0,0) to (800,600) covers the target
// exactly, and one with edges on half pixels covers the pixels whose centres it holds.
TEST_F(DeviceBasicsTest, PreTransformedQuadsCoverPixelsAsDirect3DDoes) {
  // The clears in this test touch colour only, so the depth test is turned off to keep the
  // contents of the depth buffer from mattering.
  device().SetRenderState(RS::ZEnable, 0);
  device().SetTextureStageState(0, TSS::ColorOp, static_cast<uint32_t>(TOP::SelectArg1));
  device().SetTextureStageState(0, TSS::ColorArg1, TA::Diffuse);
  device().SetTextureStageState(0, TSS::AlphaArg1, TA::Diffuse);
  device().Clear(0, nullptr, kClearColor, 0xFF000000u, 1.0f, 0);
  DrawScreenQuad(0, 0, 800, 600, 0xFFFFFFFFu);
  Image frame = Frame();
  EXPECT_EQ(testing::CountPixels(frame, ToRgba(0xFFFFFFFFu), 0), 800 * 600);
  SaveIfFailed(frame, "full");

  // Wipes the white of the first quad; otherwise the count below would include it.
  device().Clear(0, nullptr, kClearColor, 0xFF000000u, 1.0f, 0);
  // Centres 10..19 and 20..24 lie inside; 9 and 20 / 25 lie outside.
  DrawScreenQuad(9.5f, 19.5f, 19.5f, 24.5f, 0xFFFFFFFFu);
  frame = Frame();
  EXPECT_EQ(testing::CountPixels(frame, ToRgba(0xFFFFFFFFu), 0), 10 * 5);
  // The first two probes are opposite corners of the 10x5 block. The next two lie one pixel
  // outside it, to the left and below.
  EXPECT_EQ(frame.At(10, 20), ToRgba(0xFFFFFFFFu));
  EXPECT_EQ(frame.At(19, 24), ToRgba(0xFFFFFFFFu));
  EXPECT_EQ(frame.At(9, 20), ToRgba(0xFF000000u));
  EXPECT_EQ(frame.At(10, 25), ToRgba(0xFF000000u));
  SaveIfFailed(frame, "half");
}

// Transformed vertices follow the same convention: a rectangle from Direct3D screen
// position 0.25 to 10.25 (both ways) holds the centres of pixels 1..10. Without the
// half-pixel shift, or with it the wrong way, GL would fill pixels 0..9.
TEST_F(DeviceBasicsTest, TransformedVerticesCoverPixelsAsDirect3DDoes) {
  UseDiffuseOnly();
  device().SetRenderState(RS::ZEnable, 0);
  // Without culling the winding of the two triangles does not matter, so the count depends on
  // coverage alone.
  device().SetRenderState(RS::CullMode, static_cast<uint32_t>(Cull::None));
  device().Clear(0, nullptr, kClearColor, 0xFF000000u, 1.0f, 0);
  // These undo the viewport mapping for an 800x600 target: x of 0, 400 and 800 gives -1, 0 and 1,
  // while y of 0 and 600 gives 1 and -1 because clip space points up.
  const auto nx = [](float x) { return x / 400.0f - 1.0f; };
  const auto ny = [](float y) { return 1.0f - y / 300.0f; };
  // The edges lie a quarter pixel from the nearest centres, so small rounding errors in the
  // division cannot add or drop a row or column.
  const float x0 = nx(0.25f), x1 = nx(10.25f), y0 = ny(0.25f), y1 = ny(10.25f);
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  DrawTriangles({{x0, y0, 0.5f, kWhite},
                 {x1, y0, 0.5f, kWhite},
                 {x0, y1, 0.5f, kWhite},
                 {x1, y0, 0.5f, kWhite},
                 {x1, y1, 0.5f, kWhite},
                 {x0, y1, 0.5f, kWhite}});
  const Image frame = Frame();
  EXPECT_EQ(testing::CountPixels(frame, ToRgba(kWhite), 0), 100);
  EXPECT_EQ(frame.At(1, 1), ToRgba(kWhite));
  EXPECT_EQ(frame.At(10, 10), ToRgba(kWhite));
  EXPECT_EQ(frame.At(0, 5), ToRgba(0xFF000000u));
  EXPECT_EQ(frame.At(5, 0), ToRgba(0xFF000000u));
  SaveIfFailed(frame);
}

// Draws stay inside the viewport. Pre-transformed positions are pixels of the target,
// not of the viewport, as Direct3D takes them.
TEST_F(DeviceBasicsTest, DrawsStayInsideTheViewport) {
  UseDiffuseOnly();
  device().SetRenderState(RS::ZEnable, 0);
  device().SetRenderState(RS::CullMode, static_cast<uint32_t>(Cull::None));
  device().Clear(0, nullptr, kClearColor, 0xFF000000u, 1.0f, 0);
  // Set after the clear, so that the whole target is black first. The viewport takes columns
  // 100..299 and rows 200..299.
  ASSERT_EQ(device().SetViewport({100, 200, 200, 100, 0, 1}), kOk);
  constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u;
  // With identity matrices the square from -1 to 1 fills the viewport exactly and not the target,
  // which gives 200 * 100 white pixels.
  DrawTriangles({{-1, 1, 0.5f, kWhite},
                 {1, 1, 0.5f, kWhite},
                 {-1, -1, 0.5f, kWhite},
                 {1, 1, 0.5f, kWhite},
                 {1, -1, 0.5f, kWhite},
                 {-1, -1, 0.5f, kWhite}});
  Image frame = Frame();
  EXPECT_EQ(testing::CountPixels(frame, ToRgba(kWhite), 0), 200 * 100);
  EXPECT_EQ(frame.At(100, 200), ToRgba(kWhite));
  EXPECT_EQ(frame.At(299, 299), ToRgba(kWhite));
  // Were these positions relative to the viewport, the quad would start at (250, 420), below the
  // viewport, and no red would appear.
  DrawScreenQuad(150, 220, 160, 230, kRed);
  DrawScreenQuad(0, 0, 800, 150, kRed);  // above the viewport: clipped away
  frame = Frame();
  // Only the 10x10 quad counts. The second one ends at row 149, above the viewport's first row
  // 200, and would add thousands of pixels if it were not clipped.
  EXPECT_EQ(testing::CountPixels(frame, ToRgba(kRed), 0), 100);
  EXPECT_EQ(frame.At(150, 220), ToRgba(kRed));
  SaveIfFailed(frame);
}

}  // namespace
}  // namespace kelvo::gfx
