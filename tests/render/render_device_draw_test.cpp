// The render device and the vertex-buffer pool on a real headless device: creation (also
// through the safe-mode retry), gamma, shared declarations, screen quads and the marker
// sphere, checked against pixels worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/gfx/render_fixture.h"
#include "render/fake_gfx_system.h"
#include "render/render_device.h"
#include "render/vertex_buffer_pool.h"

namespace kelvo::render {
namespace {

using gfx::Rgba8;
using testing::FakeAdapter;
using testing::FakeGfxSystem;

// Colours passed to draws are packed with alpha in the top byte, then red, green and blue, while
// pixels read back are Rgba8 in red, green, blue, alpha order. So kRed, 0xFFFF0000, comes back as
// {255, 0, 0, 255}.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Alpha takes no part in the comparison, so two pixels that differ just in alpha count as equal.
// The tolerance is per channel and inclusive.
bool Near(Rgba8 a, Rgba8 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Each match adds 1, because the bool from Near converts to int. The default tolerance of 1
// absorbs rounding in the colour conversion; pass 0 where a pixel must match exactly.
int Count(const gfx::Image& image, Rgba8 colour, int tolerance = 1) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += Near(image.At(x, y), colour, tolerance);
  }
  return n;
}

class RenderDeviceDrawTest : public gfx::testing::RenderTest {
 protected:
  // Enumerates a fake adapter and creates the device on the fixture's context, after the
  // given number of failed attempts.
  void MakeDevice(int failures, int* result) {
    // The ASSERT macros return from the enclosing function and so need it to be void, which is why
    // the outcome travels through result. Callers wrap the call in ASSERT_NO_FATAL_FAILURE, or
    // else they would carry on after a failure in here.
    auto system = std::make_unique<FakeGfxSystem>();
    FakeAdapter adapter;
    adapter.x8r8g8b8_modes = FakeGfxSystem::Modes(gfx::Format::X8R8G8B8, {{640, 480}, {800, 600}});
    adapter.r5g6b5_modes = FakeGfxSystem::Modes(gfx::Format::R5G6B5, {{640, 480}});
    adapter.caps.dev_caps = gfx::kDevCapsHwTransformAndLight;
    system->adapters = {adapter};
    system->make_real_device = true;
    system->fail_create_count = failures;
    // The fixture's context is given away here, so a test can build its device this way once.
    system->context = std::move(context_);
    // The raw pointer must be taken before the move below, which leaves system empty.
    fake_ = system.get();
    ASSERT_EQ(device_.CreateAndEnumerate(std::move(system)), gfx::kOk);
    device_.SelectMode(800, 600, 32, 0);
    *result = device_.CreateDevice(nullptr);
  }

  void SetUpDevice() {
    int result = -1;
    // A fatal failure inside MakeDevice ends that function but not this one. The result then still
    // holds -1, and the next check stops the setup before the pool is touched.
    MakeDevice(0, &result);
    ASSERT_EQ(result, 0);
    ASSERT_NE(device_.device(), nullptr);
    pool_.Setup(nullptr);
  }

  void TearDown() override {
    // The pool works through a pointer to the device, so it lets go of its buffers before the
    // device shuts down, and the base fixture goes last. The safe-mode test never calls Setup, so
    // Release also runs on a pool that was not set up.
    pool_.Release();
    device_.Shutdown();
    RenderTest::TearDown();
  }

  void BeginFrame() {
    // With no rectangles given, the clear covers the current viewport and not the whole back
    // buffer. A test that has narrowed the viewport must widen it again before calling this.
    device_.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, kBlack, 1.0f, 0);
    device_.BeginScene();
    // Untextured draws take the vertex colour.
    device_.SetTextureStageState(0, gfx::TSS::ColorOp, static_cast<uint32_t>(gfx::TOP::SelectArg1));
    device_.SetTextureStageState(0, gfx::TSS::ColorArg1, gfx::TA::Diffuse);
    device_.SetTextureStageState(0, gfx::TSS::AlphaOp, static_cast<uint32_t>(gfx::TOP::SelectArg1));
    device_.SetTextureStageState(0, gfx::TSS::AlphaArg1, gfx::TA::Diffuse);
  }

  // One frame of the two-triangle strip in screen-vertex buffer id, read back.
  gfx::Image DrawQuadFrame(int id) {
    // A strip of two triangles uses four vertices, so the buffer behind id must hold at least that
    // many, already filled. A failed draw is reported with EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    BeginFrame();
    pool_.BindVertexBuffer(0, id);
    EXPECT_EQ(device_.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2), gfx::kOk);
    device_.EndScene();
    gfx::Image frame = device_.device()->ReadBackBuffer();
    SaveIfFailed(frame);
    return frame;
  }

  TRenderDevice device_;
  // Declared after device_, whose address it takes, and therefore destroyed before it.
  TVertexBufferPool pool_{&device_};
  // Not owned: the system itself belongs to device_, so the pointer must not be used once the
  // device has released it.
  FakeGfxSystem* fake_ = nullptr;
};

TEST_F(RenderDeviceDrawTest, CreatesTheSelectedModeAndAppliesGamma) {
  ASSERT_NO_FATAL_FAILURE(SetUpDevice());
  EXPECT_EQ(device_.device()->params().width, 800);
  EXPECT_EQ(device_.device()->params().height, 600);
  EXPECT_EQ(device_.device()->GetGammaRamp().red, gfx::GammaRamp::Linear().red);
  EXPECT_EQ(device_.frame_flag(), 0u);
  EXPECT_GT(device_.GetMaxTextureWidth(), 0u);

  // The new value is expected on the device after both calls, SetGamma to choose it and ApplyGamma
  // to send it. The ramp was linear until then, as checked above.
  device_.SetGamma(200);
  device_.ApplyGamma();
  EXPECT_EQ(device_.device()->GetGammaRamp().green, GammaRampFor(200).green);
  // The frame flag starts at 0 and one Present turns it to 1.
  device_.Present();
  EXPECT_EQ(device_.frame_flag(), 1u);
}

TEST_F(RenderDeviceDrawTest, SafeModeRetryGivesTheSmallDevice) {
  int result = -1;
  // One failure makes the first creation attempt fail and lets the second succeed. The result is
  // therefore 0 with two recorded calls, and the device has the 640 x 480 16-bit mode instead of
  // the 800 x 600 selected in MakeDevice.
  ASSERT_NO_FATAL_FAILURE(MakeDevice(1, &result));
  ASSERT_EQ(result, 0);
  ASSERT_NE(device_.device(), nullptr);
  EXPECT_EQ(fake_->calls.size(), 2u);
  EXPECT_EQ(device_.device()->params().width, 640);
  EXPECT_EQ(device_.device()->params().height, 480);
  EXPECT_EQ(device_.device()->params().back_buffer_format, gfx::Format::R5G6B5);
}

TEST_F(RenderDeviceDrawTest, PoolSharesDeclarationsAndReplacesBuffers) {
  ASSERT_NO_FATAL_FAILURE(SetUpDevice());
  // An id of -1 asks for a new buffer, and the pool writes the number it gave back into the
  // variable. Numbers count up from 0 in order of creation.
  int a = -1, b = -1, lit = -1;
  pool_.CreateVertexBuffer(a, pool_.LayoutScreen, 4);
  pool_.CreateVertexBuffer(b, pool_.LayoutScreen, 6);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(pool_.declaration_count(), 1);
  EXPECT_EQ(pool_.declaration_of(a), pool_.declaration_of(b));
  ASSERT_TRUE(pool_.IsCreated(a));
  // A screen vertex takes 28 bytes, so four of them need 112.
  EXPECT_EQ(pool_.vertex_buffer(a)->size(), 4u * 28);

  pool_.CreateVertexBuffer(lit, pool_.LayoutLit, 3);
  EXPECT_EQ(pool_.declaration_count(), 2);
  EXPECT_NE(pool_.declaration_of(lit), pool_.declaration_of(a));

  // The variable a now holds 0 instead of -1, so the pool replaces that buffer and hands out no
  // new id. The size grows from 112 to 336 bytes, while the counts of buffers and declarations
  // stay at 3 and 2.
  pool_.CreateVertexBuffer(a, pool_.LayoutScreen, 12);  // re-created under the same id
  EXPECT_EQ(a, 0);
  EXPECT_EQ(pool_.vertex_buffer_count(), 3);
  EXPECT_EQ(pool_.vertex_buffer(a)->size(), 12u * 28);
  EXPECT_EQ(pool_.declaration_count(), 2);

  for (const TVertexLayout* layout : {&pool_.LayoutLit3, &pool_.LayoutSkinned}) {
    int id = -1;
    pool_.CreateVertexBuffer(id, *layout, 10);
    EXPECT_TRUE(pool_.IsCreated(id)) << layout->fvf;
  }
  int indices = -1;
  pool_.CreateIndexBuffer(indices, 6);
  ASSERT_NE(pool_.LockIndexBuffer(indices), nullptr);
  pool_.UnlockIndexBuffer(indices);
  pool_.BindIndexBuffer(indices);
  EXPECT_EQ(pool_.last_bound_index_buffer(), indices);
}

TEST_F(RenderDeviceDrawTest, ScreenQuadFillsExactlyItsQuarter) {
  ASSERT_NO_FATAL_FAILURE(SetUpDevice());
  int id = -1;
  pool_.CreateVertexBuffer(id, pool_.LayoutScreen, 4);
  auto* vertices = static_cast<TScreenVertex*>(pool_.LockVertexBuffer(id));
  ASSERT_NE(vertices, nullptr);
  for (int i = 0; i < 4; ++i) vertices[i].rhw = 1.0f;  // the creator's reciprocal w
  pool_.UnlockVertexBuffer(id);

  // Position and size are fractions of the viewport: 0.5 x 800 = 400 and 0.5 x 600 = 300, which
  // gives the lower right quarter. Vertex 0 is its bottom left corner and vertex 3 its top right,
  // the order a strip needs. The fill leaves rhw alone, so it has to be written beforehand.
  pool_.FillScreenQuad(id, 0.5f, 0.5f, 0.5f, 0.5f, kRed, 0, 0, 1, 1, 0.5f);
  TScreenVertex written[4];
  std::memcpy(written, pool_.vertex_buffer(id)->data(), sizeof written);
  EXPECT_FLOAT_EQ(written[0].x, 400);
  EXPECT_FLOAT_EQ(written[0].y, 600);
  EXPECT_FLOAT_EQ(written[3].x, 800);
  EXPECT_FLOAT_EQ(written[3].y, 300);
  for (const TScreenVertex& v : written) EXPECT_FLOAT_EQ(v.rhw, 1.0f);

  const gfx::Image frame = DrawQuadFrame(id);
  ASSERT_EQ(frame.width(), 800);
  EXPECT_EQ(Count(frame, {255, 0, 0, 255}), 400 * 300);
  // These four pixels pin the edges: the quad starts exactly at column 400 and row 300 and reaches
  // the last column and row. A shift of half a pixel or more would show here or in the count.
  EXPECT_EQ(frame.At(400, 300), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(frame.At(799, 599), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(frame.At(399, 300), (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(frame.At(400, 299), (Rgba8{0, 0, 0, 255}));
}

// A host's window resized: the back buffer takes the new size, the viewport follows it, and
// the same quad fills the new quarter; a size the device cannot make changes nothing.
TEST_F(RenderDeviceDrawTest, ResizedBackBufferTakesTheNewSizeAndViewport) {
  ASSERT_NO_FATAL_FAILURE(SetUpDevice());
  int id = -1;
  // Created before the resize and drawn after it, so the buffer has to survive the change of size.
  pool_.CreateVertexBuffer(id, pool_.LayoutScreen, 4);
  ASSERT_TRUE(device_.ResizeBackBuffer(500, 200));
  EXPECT_EQ(device_.mode().width, 500u);
  EXPECT_EQ(device_.mode().height, 200u);
  EXPECT_EQ(device_.present_params().width, 500);
  EXPECT_EQ(device_.GetViewport().width, 500u);
  EXPECT_EQ(device_.GetViewport().height, 200u);
  // 1 << 20 is a width of 1048576 pixels. The call must return false and leave the mode at the 500
  // set before.
  EXPECT_FALSE(device_.ResizeBackBuffer(1u << 20, 200));
  EXPECT_EQ(device_.mode().width, 500u);

  auto* vertices = static_cast<TScreenVertex*>(pool_.LockVertexBuffer(id));
  ASSERT_NE(vertices, nullptr);
  for (int i = 0; i < 4; ++i) vertices[i].rhw = 1.0f;
  pool_.UnlockVertexBuffer(id);
  // The fractions now apply to the new viewport: 0.5 x 500 = 250 and 0.5 x 200 = 100, so 25000
  // pixels turn blue.
  pool_.FillScreenQuad(id, 0.5f, 0.5f, 0.5f, 0.5f, kBlue, 0, 0, 1, 1, 0.5f);
  const gfx::Image frame = DrawQuadFrame(id);
  ASSERT_EQ(frame.width(), 500);
  ASSERT_EQ(frame.height(), 200);
  EXPECT_EQ(Count(frame, {0, 0, 255, 255}), 250 * 100);
  EXPECT_EQ(frame.At(250, 100), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(frame.At(249, 100), (Rgba8{0, 0, 0, 255}));
}

TEST_F(RenderDeviceDrawTest, QuadBatchDrawsEachQuad) {
  ASSERT_NO_FATAL_FAILURE(SetUpDevice());
  int id = -1;
  // In a triangle list a quad takes six vertices, so twelve make room for exactly two quads.
  pool_.CreateVertexBuffer(id, pool_.LayoutScreen, 12);
  auto* vertices = static_cast<TScreenVertex*>(pool_.LockVertexBuffer(id));
  ASSERT_NE(vertices, nullptr);
  for (int i = 0; i < 12; ++i) vertices[i].rhw = 1.0f;
  pool_.UnlockVertexBuffer(id);

  // The viewport has to be set before the quads are added, because they are placed relative to it,
  // offset included. The first quad ends at 100 + 0.25 x 400 = 200 across and 100 + 0.5 x 200 =
  // 200 down.
  device_.SetViewport(100, 100, 400, 200);
  pool_.BeginQuads(id);
  pool_.AddQuad(0, 0, 0.25f, 0.5f, kRed, 0, 0, 1, 1, 0.5f);        // 100..200 x 100..200
  pool_.AddQuad(0.5f, 0.5f, 0.5f, 0.5f, kBlue, 0, 0, 1, 1, 0.5f);  // 300..500 x 200..300
  pool_.AddQuad(0, 0, 1, 1, kRed, 0, 0, 1, 1, 0.5f);               // no room left: dropped
  pool_.EndQuads();
  EXPECT_EQ(pool_.QuadVertexCount(), 12u);

  // Back to the full target so that the clear in BeginFrame reaches every pixel; the narrow
  // viewport returns for the draw itself.
  device_.SetViewport(0, 0, 800, 600);
  BeginFrame();
  device_.SetViewport(100, 100, 400, 200);
  pool_.BindVertexBuffer(0, id);
  ASSERT_EQ(device_.DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 4), gfx::kOk);
  device_.EndScene();
  const gfx::Image frame = device_.device()->ReadBackBuffer();
  SaveIfFailed(frame);
  // The exact count also shows that the dropped quad did not overwrite the first one, which would
  // have spread red over the 400 x 200 viewport.
  EXPECT_EQ(Count(frame, {255, 0, 0, 255}), 100 * 100);
  EXPECT_EQ(Count(frame, {0, 0, 255, 255}), 200 * 100);
  EXPECT_EQ(frame.At(100, 100), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(frame.At(499, 299), (Rgba8{0, 0, 255, 255}));
}

TEST_F(RenderDeviceDrawTest, SphereCoversTheProjectedDisc) {
  ASSERT_NO_FATAL_FAILURE(SetUpDevice());
  const float fov = 1.5707964f;
  device_.SetProjection(math::MatrixPerspectiveFovLH(fov, 800.0f / 600.0f, 0.1f, 100.0f));
  device_.SetView(math::MatrixIdentity());
  // Deliberately not the identity. If the sphere were drawn through this matrix, it would miss the
  // centre of the screen, where the pixel checks look for it.
  const math::Matrix world = math::MatrixTranslation(7, 8, 9);
  device_.SetWorld(world);
  BeginFrame();
  device_.SetRenderState(gfx::RS::AlphaBlendEnable, 1);
  // Half-transparent grey over black: 0x80 x 0x80 / 255 in each channel.
  device_.DrawSphere({0, 0, 5}, 1.0f, 0x80808080);
  device_.EndScene();
  const gfx::Image frame = device_.device()->ReadBackBuffer();
  SaveIfFailed(frame);

  const Rgba8 grey{64, 64, 64, 255};
  EXPECT_TRUE(Near(frame.At(400, 300), grey, 2));
  // The silhouette of a sphere of radius 1 at distance 5: tan(asin(0.2)) of the half
  // height, which the 90-degree field of view maps to 300 pixels.
  const double radius = std::tan(std::asin(0.2)) * 300.0;
  // The radius comes to about 61.2 pixels and the disc to about 11781, so the bounds below accept
  // roughly 10014 to 11899 covered pixels.
  const double disc = 3.14159265 * radius * radius;
  const int covered = Count(frame, grey, 2);
  EXPECT_GT(covered, 0.85 * disc);  // the tessellation cuts a little off the disc
  EXPECT_LT(covered, 1.01 * disc);
  // Each pixel is either untouched black or blended once. If front and back faces both blended,
  // the grey would rise to about 96 and those pixels would fall out of both counts.
  EXPECT_EQ(Count(frame, {0, 0, 0, 255}, 0) + covered, 800 * 600);
  EXPECT_EQ(frame.At(400 + static_cast<int>(radius) + 3, 300), (Rgba8{0, 0, 0, 255}));
  EXPECT_TRUE(Near(frame.At(400, 300 - static_cast<int>(radius * 0.8)), grey, 2));
  // The caller's world comes back.
  EXPECT_EQ(std::memcmp(device_.GetWorld().Data(), world.Data(), sizeof world.m), 0);
}

TEST_F(RenderDeviceDrawTest, CircleNearHalfAndFarHalfIgnoreDepth) {
  ASSERT_NO_FATAL_FAILURE(SetUpDevice());
  device_.SetProjection(math::MatrixPerspectiveFovLH(1.0f, 800.0f / 600.0f, 0.1f, 100.0f));
  // From above and in front: the half of a level circle nearer the eye is lower on screen.
  device_.SetView(math::MatrixLookAtLH({0, 3, 0}, {0, 0, 5}, {0, 1, 0}));
  BeginFrame();
  // A quad at the nearest depth first: the circle draws over it all the same.
  int id = -1;
  pool_.CreateVertexBuffer(id, pool_.LayoutScreen, 4);
  auto* vertices = static_cast<TScreenVertex*>(pool_.LockVertexBuffer(id));
  ASSERT_NE(vertices, nullptr);
  for (int i = 0; i < 4; ++i) vertices[i].rhw = 1.0f;
  pool_.UnlockVertexBuffer(id);
  // Depth 0 over the whole viewport: with an ordinary depth test nothing behind it would pass.
  pool_.FillScreenQuad(id, 0, 0, 1, 1, kBlue, 0, 0, 1, 1, 0.0f);
  pool_.BindVertexBuffer(0, id);
  device_.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);

  // Read before the circle and again after it, because DrawCircle must leave the depth comparison
  // as the caller had it.
  uint32_t z_func = 0;
  device_.device()->GetRenderState(gfx::RS::ZFunc, &z_func);
  constexpr uint32_t kGreen = 0xFF00FF00;
  device_.DrawCircle({0, 0, 5}, 2.0f, 1, kGreen, kRed, true);
  device_.EndScene();
  uint32_t z_func_after = 0;
  device_.device()->GetRenderState(gfx::RS::ZFunc, &z_func_after);
  EXPECT_EQ(z_func_after, z_func);

  const gfx::Image frame = device_.device()->ReadBackBuffer();
  SaveIfFailed(frame);
  // Sums of the rows of green (near half) and red (far half) pixels, turned into mean rows below.
  // The minimum counts also keep the divisions away from zero.
  double near_y = 0, far_y = 0;
  int near_count = 0, far_count = 0;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      const Rgba8 p = frame.At(x, y);
      if (Near(p, {0, 255, 0, 255}, 1)) near_y += y, ++near_count;
      if (Near(p, {255, 0, 0, 255}, 1)) far_y += y, ++far_count;
    }
  }
  ASSERT_GT(near_count, 50);
  ASSERT_GT(far_count, 50);
  // Rows grow downwards, so the half nearer the eye must have the larger mean, by more than 10
  // rows.
  EXPECT_GT(near_y / near_count, far_y / far_count + 10);
}

}  // namespace
}  // namespace kelvo::render
