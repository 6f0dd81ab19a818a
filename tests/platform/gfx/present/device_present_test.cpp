// A device made by the headless system: what ReadPresentedImage and ReadBackBuffer give,
// and that the device still draws where it should after the present pass used GL.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "platform/gfx/pin_gl_driver.h"
#include "platform/gfx/system.h"

namespace kelvo::gfx {
namespace {

constexpr int kWidth = 64, kHeight = 32;

::testing::AssertionResult Near(Rgba8 got, int r, int g, int b) {
  // Allows one step of rounding per channel and ignores alpha.
  if (std::abs(got.r - r) <= 1 && std::abs(got.g - g) <= 1 && std::abs(got.b - b) <= 1) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got (" << int{got.r} << ", " << int{got.g} << ", " << int{got.b} << "), want (" << r
         << ", " << g << ", " << b << ")";
}

// Ramp entries are 16 bits wide and the image has 8, so the expected byte is the high one: red
// 0xC8 maps to 76 * 200 = 15200, and 15200 >> 8 is 59.
int Through(const std::array<uint16_t, 256>& ramp, int c) {
  return ramp[c] >> 8;
}

// Gives each test a fresh 64 x 32 windowed device from the headless system. A failed ASSERT in
// SetUp skips the test body, so the tests use device_ without checking it.
class DevicePresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = CreateHeadlessGfxSystem();
    ASSERT_NE(system_, nullptr);
    PresentParams params;
    params.width = kWidth;
    params.height = kHeight;
    params.windowed = true;
    ASSERT_EQ(system_->CreateDevice(0, nullptr, false, params, &device_), kOk);
    ASSERT_NE(device_, nullptr);
    // Called after CreateDevice because the driver's libraries must already be loaded by a context
    // before they can be kept.
    testing::PinGlDriver();
  }
  // Releases the device while the system that made it still exists; the member order below gives
  // the same sequence.
  void TearDown() override { device_.reset(); }

  std::unique_ptr<GfxSystem> system_;
  std::unique_ptr<Device> device_;
};

TEST_F(DevicePresentTest, PresentedImageGoesThroughTheRampAndTheBackBufferDoesNot) {
  const Rect left = {0, 0, kWidth / 2, kHeight};
  ASSERT_EQ(device_->Clear(0, nullptr, kClearColor, 0xFF20A0F0u, 1.0f, 0), kOk);
  // Overwrites the left half, x 0 to 31, so (5, 5) reads this colour and (50, 20) keeps the one
  // from the full clear.
  ASSERT_EQ(device_->Clear(1, &left, kClearColor, 0xFFC80A40u, 1.0f, 0), kOk);
  GammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    // Each channel has its own curve, so a skipped ramp or swapped channels would show. Green is
    // the identity, since i * 257 has i as its high byte; red is darkened and blue is raised, with
    // 0x40 becoming 176.
    ramp.red[i] = static_cast<uint16_t>(76 * i);
    ramp.green[i] = static_cast<uint16_t>(i * 257);
    ramp.blue[i] = static_cast<uint16_t>(0xFF4B - (255 - i) * 106);
  }
  device_->SetGammaRamp(ramp);
  EXPECT_EQ(device_->GetGammaRamp().blue, ramp.blue);
  EXPECT_EQ(device_->Present(), kOk);  // headless: resolves only

  const Image presented = device_->ReadPresentedImage();
  ASSERT_EQ(presented.width(), kWidth);
  ASSERT_EQ(presented.height(), kHeight);
  EXPECT_TRUE(Near(presented.At(5, 5), Through(ramp.red, 0xC8), Through(ramp.green, 0x0A),
                   Through(ramp.blue, 0x40)));
  EXPECT_TRUE(Near(presented.At(50, 20), Through(ramp.red, 0x20), Through(ramp.green, 0xA0),
                   Through(ramp.blue, 0xF0)));

  // Reading the same two points from the back buffer gives the cleared colours, so the ramp
  // affects only the presented image.
  const Image drawn = device_->ReadBackBuffer();
  EXPECT_TRUE(Near(drawn.At(5, 5), 0xC8, 0x0A, 0x40));
  EXPECT_TRUE(Near(drawn.At(50, 20), 0x20, 0xA0, 0xF0));
}

// The pass binds its own framebuffer, viewport and program; the device must not keep
// drawing into them.
TEST_F(DevicePresentTest, DeviceDrawsIntoItsBackBufferAfterThePass) {
  ASSERT_EQ(device_->Clear(0, nullptr, kClearColor, 0xFF000000u, 1.0f, 0), kOk);
  // The image is dropped; the call is here to run the present pass between the two clears.
  device_->ReadPresentedImage();
  // Covers x 60 to 63 and y 28 to 31, so (63, 31) must turn green and (59, 27), just outside, must
  // stay black.
  const Rect corner = {kWidth - 4, kHeight - 4, 4, 4};
  ASSERT_EQ(device_->Clear(1, &corner, kClearColor, 0xFF00FF00u, 1.0f, 0), kOk);
  const Image drawn = device_->ReadBackBuffer();
  EXPECT_TRUE(Near(drawn.At(kWidth - 1, kHeight - 1), 0, 255, 0));
  EXPECT_TRUE(Near(drawn.At(kWidth - 5, kHeight - 5), 0, 0, 0));
}

// Both sides use index 0, the one SetUp passes to CreateDevice, and are compared field by field.
TEST_F(DevicePresentTest, DeviceReportsTheCapsTheSystemReported) {
  DeviceCaps listed;
  ASSERT_EQ(system_->GetDeviceCaps(0, &listed), kOk);
  const DeviceCaps& own = device_->caps();
  EXPECT_EQ(own.dev_caps, listed.dev_caps);
  EXPECT_EQ(own.vertex_shader_version, listed.vertex_shader_version);
  EXPECT_EQ(own.pixel_shader_version, listed.pixel_shader_version);
  EXPECT_EQ(own.max_vertex_blend_matrices, listed.max_vertex_blend_matrices);
  EXPECT_EQ(own.max_texture_width, listed.max_texture_width);
  EXPECT_EQ(own.max_texture_height, listed.max_texture_height);
  EXPECT_EQ(own.max_volume_extent, listed.max_volume_extent);
  EXPECT_EQ(own.max_simultaneous_textures, listed.max_simultaneous_textures);
  EXPECT_EQ(own.max_user_clip_planes, listed.max_user_clip_planes);
  EXPECT_EQ(own.max_anisotropy, listed.max_anisotropy);
}

// A null output pointer and an index of 1 are invalid calls, while a zero width gives
// kNotAvailable. The width is changed last so that the first two calls fail for their own reasons.
TEST(HeadlessDeviceCreationTest, FailuresLeaveNoDevice) {
  auto system = CreateHeadlessGfxSystem();
  ASSERT_NE(system, nullptr);
  PresentParams params;
  EXPECT_EQ(system->CreateDevice(0, nullptr, false, params, nullptr), kInvalidCall);
  std::unique_ptr<Device> device;
  EXPECT_EQ(system->CreateDevice(1, nullptr, false, params, &device), kInvalidCall);
  EXPECT_EQ(device, nullptr);
  params.width = 0;
  EXPECT_EQ(system->CreateDevice(0, nullptr, false, params, &device), kNotAvailable);
  EXPECT_EQ(device, nullptr);
}

}  // namespace
}  // namespace kelvo::gfx
