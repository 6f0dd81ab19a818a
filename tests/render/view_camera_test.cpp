// The camera owner: the lenses exactly as the saver defines them, a 4:3 screen getting
// them bit for bit, the kept angle on wide and tall screens, a resize re-fitting the lens
// on the device, overlay placement about a corner and the crop of a full-screen picture.
#include "render/view_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "render/render_device.h"

namespace kelvo::render {
namespace {

bool SameBits(const math::Matrix& a, const math::Matrix& b) {
  return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

// Every element other than those listed is zero.
void ExpectOnly(const math::Matrix& m, float e11, float e22, float e33, float e34, float e43,
                float e44) {
  math::Matrix want;
  for (auto& row : want.m) {
    for (float& v : row) v = 0;
  }
  want.m[0][0] = e11;
  want.m[1][1] = e22;
  want.m[2][2] = e33;
  want.m[2][3] = e34;
  want.m[3][2] = e43;
  want.m[3][3] = e44;
  EXPECT_TRUE(SameBits(m, want));
}

TEST(ViewCameraLenses, AreTheSaversOwnValues) {
  const float sx = 1.0f / std::tan(0.35342917f);
  const float sy = 1.0f / std::tan(0.28797933f);
  ExpectOnly(HostDefaultLens(), sx, sy, 1.000166654586792f, 1, -0.05000833421945572f, 0);
  ExpectOnly(ControllerDefaultLens(), sx, sy, 1.0001667f, 1, -0.050007f, 1);
  const math::Matrix wide = CameraLens(65);
  EXPECT_NEAR(wide.m[0][0], 1 / std::tan(32.5 * M_PI / 180), 1e-5);
  EXPECT_NEAR(wide.m[1][1], 1 / std::tan(24.375 * M_PI / 180), 1e-5);
  ExpectOnly(wide, wide.m[0][0], wide.m[1][1], 1.0001667f, 1, -0.050007f, 1);
}

TEST(ViewCameraLenses, FourThreeScreensGetThemBitForBitOthersKeepOneAngle) {
  const math::Matrix lenses[] = {HostDefaultLens(), ControllerDefaultLens(), CameraLens(45),
                                 CameraLens(80)};
  for (const math::Matrix& lens : lenses) {
    for (float four_three : {1024.0f / 768, 800.0f / 600, 1.3333f * 1.004f, 1.3333f * 0.996f}) {
      EXPECT_TRUE(SameBits(FitLens(lens, four_three), lens)) << four_three;
    }
    // A shape that cannot be a screen's is taken as 4:3.
    for (float none : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
      EXPECT_TRUE(SameBits(FitLens(lens, none), lens)) << none;
    }
    struct Shape {
      int w, h;
    };
    for (const Shape s : {Shape{1920, 1080}, {2560, 1080}, {1080, 1920}, {1280, 1024}}) {
      const double a = static_cast<double>(s.w) / s.h;
      const math::Matrix fit = FitLens(lens, static_cast<float>(a));
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
      if (a > 4.0 / 3) {  // the vertical angle stays, the horizontal one widens
        EXPECT_EQ(fit.m[1][1], lens.m[1][1]);
        EXPECT_NEAR(fit.m[0][0], lens.m[0][0] * (4.0 / 3) / a, 1e-5);
      } else {  // the horizontal angle stays, the vertical one grows
        EXPECT_EQ(fit.m[0][0], lens.m[0][0]);
        EXPECT_NEAR(fit.m[1][1], lens.m[1][1] * a / (4.0 / 3), 1e-5);
      }
      for (int r = 0; r < 4; ++r) {
        for (int c = 2; c < 4; ++c) EXPECT_EQ(fit.m[r][c], lens.m[r][c]);
      }
    }
  }
}

// The device's projection (and so its frustum) follows the screen: a new size re-fits the
// lens last applied.
TEST(ViewCamera, AResizeRefitsTheAppliedLens) {
  TViewCamera& camera = TViewCamera::Instance();
  TRenderDevice& device = TRenderDevice::Instance();
  device.SetView(math::MatrixIdentity());
  // Both side planes: positive inside.
  auto across = [&device](math::Vec3 p) {
    return math::PlaneDotCoord(device.FrustumPlanes()[0], p) > 0 &&
           math::PlaneDotCoord(device.FrustumPlanes()[1], p) > 0;
  };
  camera.SetScreenSize(1024, 768);
  camera.Apply(CameraLens(45));
  EXPECT_TRUE(SameBits(device.GetProjection(), CameraLens(45)));
  // Ten ahead, six to either side: beyond a 4:3 view, inside a 21:9 one.
  EXPECT_FALSE(across({6, 0, 10}));
  EXPECT_FALSE(across({-6, 0, 10}));
  camera.SetScreenSize(2560, 1080);
  EXPECT_NEAR(device.GetProjection().m[0][0], CameraLens(45).m[0][0] * (4.0 / 3) * 1080 / 2560,
              1e-5);
  EXPECT_TRUE(across({6, 0, 10}));
  EXPECT_TRUE(across({-6, 0, 10}));
  camera.SetScreenSize(0, 0);
  EXPECT_FLOAT_EQ(camera.aspect(), 4.0f / 3);
  EXPECT_TRUE(SameBits(device.GetProjection(), CameraLens(45)));
}

TEST(ViewCameraLayout, RectsKeepTheirShapeAndTheirCorner) {
  const TScreenRect clock{0.7f, 0.92f, 0.037f, 0.048f};
  // 4:3: exactly as laid out, whatever the pivot.
  const TScreenRect same = PlaceRect(clock, 1, 1, ScreenScaleFor(4.0f / 3));
  EXPECT_TRUE(std::memcmp(&same, &clock, sizeof clock) == 0);

  struct Case {
    int w, h;
  };
  for (const Case c : {Case{1920, 1080}, {2560, 1080}, {1080, 1920}, {1280, 1024}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const float a = static_cast<float>(c.w) / static_cast<float>(c.h);
    const TScreenRect r = PlaceRect(clock, 1, 1, ScreenScaleFor(a));
    // In pixels, the size and the distances from the bottom-right corner are those of a 4:3
    // screen as tall as this one (wide) or as wide (tall).
    const float unit_w = a > 4.0f / 3 ? c.h * 4.0f / 3 : static_cast<float>(c.w);
    const float unit_h = unit_w * 0.75f;
    EXPECT_NEAR(r.w * c.w, 0.037f * unit_w, 0.01f);
    EXPECT_NEAR(r.h * c.h, 0.048f * unit_h, 0.01f);
    EXPECT_NEAR((1 - r.x) * c.w, 0.3f * unit_w, 0.02f);
    EXPECT_NEAR((1 - r.y) * c.h, 0.08f * unit_h, 0.02f);
    // From the top-left corner: the distances from it scale alike.
    const TScreenRect counter = PlaceRect({0.01f, 0.01f, 0.037f, 0.048f}, 0, 0, ScreenScaleFor(a));
    EXPECT_NEAR(counter.x * c.w, 0.01f * unit_w, 0.01f);
    EXPECT_NEAR(counter.y * c.h, 0.01f * unit_h, 0.01f);
  }
}

TEST(ViewCameraLayout, PicturesFillTheScreenCroppedEquallyOnBothSides) {
  struct Case {
    float picture, screen;
    TTexRect want;
  };
  const Case cases[] = {
      {16.0f / 9, 16.0f / 9, {0, 0, 1, 1}},
      {1.0f, 1.0f * 1.004f, {0, 0, 1, 1}},          // within the tolerance: whole
      {16.0f / 9, 4.0f / 3, {0.125f, 0, 0.875f, 1}},  // wider: its middle across
      {1.0f, 2.0f, {0, 0.25f, 1, 0.75f}},             // taller: its middle down
      {16.0f / 9, 9.0f / 16, {0.341796875f, 0, 0.658203125f, 1}},
      {0.0f, 2.0f, {0, 0, 1, 1}},  // no picture
      {std::numeric_limits<float>::quiet_NaN(), 2.0f, {0, 0, 1, 1}},
      {2.0f, 0.0f, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture) + " on " + std::to_string(c.screen));
    const TTexRect got = CoverCrop(c.picture, c.screen);
    EXPECT_NEAR(got.u0, c.want.u0, 1e-6f);
    EXPECT_NEAR(got.v0, c.want.v0, 1e-6f);
    EXPECT_NEAR(got.u1, c.want.u1, 1e-6f);
    EXPECT_NEAR(got.v1, c.want.v1, 1e-6f);
  }
}

}  // namespace
}  // namespace kelvo::render
