// The SDL graphics system on a real X server (run_under_xvfb.sh provides one): the
// display list, and what Present puts into a window, read back from the X server.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/pin_gl_driver.h"
#include "platform/gfx/system.h"
#include "x11_capture.h"

namespace kelvo::gfx {
namespace {

using testing::CaptureWindow;
using testing::Rgb;

::testing::AssertionResult Near(Rgb got, int r, int g, int b) {
  if (std::abs(got.r - r) <= 1 && std::abs(got.g - g) <= 1 && std::abs(got.b - b) <= 1) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b
                                       << "), want (" << r << ", " << g << ", " << b << ")";
}

// SDL's video subsystem lives for the whole suite, as in a program: some drivers cannot
// be brought up again after SDL_Quit in the same process.
class SdlWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) init_error_ = SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    ASSERT_TRUE(init_error_.empty()) << "SDL_Init: " << init_error_;
    std::string error;
    system_ = CreateSdlGfxSystem(&error);
    ASSERT_NE(system_, nullptr) << error;
  }
  void TearDown() override {
    device_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    system_.reset();
  }

  // A shown 320x240 window and a device on it with a back buffer of the given size.
  void MakeDevice(int width, int height) {
    window_ = SDL_CreateWindow("kelvo present test", 0, 0, 320, 240,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    PresentParams params;
    params.width = width;
    params.height = height;
    params.windowed = true;
    ASSERT_EQ(system_->CreateDevice(0, window_, false, params, &device_), kOk);
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(device_->context().HasWindow());
    testing::PinGlDriver();
    SDL_PumpEvents();
  }

  std::unique_ptr<GfxSystem> system_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Device> device_;
  static inline std::string init_error_;
};

TEST_F(SdlWindowTest, ListsTheScreenWithItsModes) {
  ASSERT_GE(system_->GetAdapterCount(), 1u);
  DisplayMode desktop;
  ASSERT_EQ(system_->GetAdapterDisplayMode(0, &desktop), kOk);
  EXPECT_EQ(desktop.width, 1024u);
  EXPECT_EQ(desktop.height, 768u);
  AdapterIdentifier id;
  ASSERT_EQ(system_->GetAdapterIdentifier(0, &id), kOk);
  EXPECT_STRNE(id.description, "");

  const uint32_t count = system_->GetAdapterModeCount(0, Format::X8R8G8B8);
  ASSERT_GE(count, 1u);
  EXPECT_EQ(system_->GetAdapterModeCount(0, Format::R5G6B5), count);
  bool has_desktop = false;
  DisplayMode previous;
  for (uint32_t i = 0; i < count; ++i) {
    DisplayMode x8, r5;
    ASSERT_EQ(system_->EnumAdapterModes(0, Format::X8R8G8B8, i, &x8), kOk);
    ASSERT_EQ(system_->EnumAdapterModes(0, Format::R5G6B5, i, &r5), kOk);
    std::printf("mode %u: %ux%u %u Hz\n", i, x8.width, x8.height, x8.refresh_rate);
    EXPECT_EQ(x8.width, r5.width);
    EXPECT_EQ(x8.height, r5.height);
    EXPECT_EQ(r5.format, Format::R5G6B5);
    // Ascending and one entry per size.
    if (i > 0) {
      EXPECT_TRUE(x8.width > previous.width ||
                  (x8.width == previous.width && x8.height > previous.height));
    }
    has_desktop |= x8.width == desktop.width && x8.height == desktop.height;
    previous = x8;
  }
  EXPECT_TRUE(has_desktop);
}

// Top half red, bottom half blue: a window that shows the picture upside down, or not at
// all, fails. The green ramp brightens, so the gamma lookup shows too.
TEST_F(SdlWindowTest, PresentShowsTheBackBufferUprightThroughTheRamp) {
  ASSERT_NO_FATAL_FAILURE(MakeDevice(320, 240));
  BackBuffer& buffer = device_->back_buffer();
  const Rect top = {0, 0, 320, 120}, bottom = {0, 120, 320, 120};
  buffer.Clear(kClearColor, {200, 40, 30, 255}, 1.0f, 0, &top);
  buffer.Clear(kClearColor, {20, 40, 220, 255}, 1.0f, 0, &bottom);
  GammaRamp ramp = GammaRamp::Linear();
  for (int i = 0; i < 256; ++i) {
    ramp.red[i] = ramp.blue[i] = static_cast<uint16_t>(i * 257);
    ramp.green[i] = static_cast<uint16_t>(i < 128 ? i * 512 : 65535);  // doubles the value
  }
  device_->SetGammaRamp(ramp);
  ASSERT_EQ(device_->Present(), kOk);

  int width = 0, height = 0;
  const std::vector<Rgb> shown = CaptureWindow(window_, &width, &height);
  ASSERT_EQ(shown.size(), static_cast<size_t>(width) * height) << "no picture from the X server";
  ASSERT_EQ(width, 320);
  ASSERT_EQ(height, 240);
  for (int y : {0, 60, 119}) EXPECT_TRUE(Near(shown[y * width + 160], 200, 80, 30)) << y;
  for (int y : {120, 180, 239}) EXPECT_TRUE(Near(shown[y * width + 160], 20, 80, 220)) << y;
}

// A 320x120 picture in the 320x240 window: 60 rows of black above and below.
TEST_F(SdlWindowTest, PresentLetterboxesAWiderPicture) {
  ASSERT_NO_FATAL_FAILURE(MakeDevice(320, 120));
  BackBuffer& buffer = device_->back_buffer();
  const Rect top_row = {0, 0, 320, 1};
  buffer.Clear(kClearColor, {250, 250, 250, 255});
  buffer.Clear(kClearColor, {0, 255, 0, 255}, 1.0f, 0, &top_row);
  GammaRamp identity;
  for (int i = 0; i < 256; ++i) identity.red[i] = identity.green[i] = identity.blue[i] = i * 257;
  device_->SetGammaRamp(identity);
  ASSERT_EQ(device_->Present(), kOk);

  int width = 0, height = 0;
  const std::vector<Rgb> shown = CaptureWindow(window_, &width, &height);
  ASSERT_EQ(shown.size(), static_cast<size_t>(320 * 240)) << "no picture from the X server";
  EXPECT_TRUE(Near(shown[59 * width + 100], 0, 0, 0));
  EXPECT_TRUE(Near(shown[60 * width + 100], 0, 255, 0));  // back-buffer row 0
  EXPECT_TRUE(Near(shown[120 * width + 100], 250, 250, 250));
  EXPECT_TRUE(Near(shown[179 * width + 100], 250, 250, 250));
  EXPECT_TRUE(Near(shown[180 * width + 100], 0, 0, 0));
}

// The window shows the same picture whether the present reads the back buffer in place
// and skips an identity ramp, or copies it and looks every value up: upright, letterboxed
// and scaled alike.
TEST_F(SdlWindowTest, PlainPresentShowsWhatTheLookupShows) {
  for (const auto& [w, h] : {std::pair{320, 240}, {320, 120}, {200, 240}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    ASSERT_NO_FATAL_FAILURE(MakeDevice(w, h));
    BackBuffer& buffer = device_->back_buffer();
    for (int band = 0; band < 8; ++band) {
      const auto v = static_cast<uint8_t>(band * 36);
      const Rect rows = {0, band * h / 8, w, h / 8};
      buffer.Clear(kClearColor, {v, static_cast<uint8_t>(255 - v), 90, v}, 1.0f, 0, &rows);
    }
    const Rect corner = {0, 0, 10, 10};
    buffer.Clear(kClearColor, {255, 255, 0, 0}, 1.0f, 0, &corner);
    device_->SetGammaRamp(GammaRamp::Linear());
    std::vector<Rgb> shown[2];
    for (bool plain : {false, true}) {
      device_->SetPlainPresent(plain);
      ASSERT_EQ(device_->Present(), kOk);
      int width = 0, height = 0;
      shown[plain] = CaptureWindow(window_, &width, &height);
      ASSERT_EQ(shown[plain].size(), static_cast<size_t>(320 * 240)) << "no picture";
    }
    int worst = 0;
    for (size_t i = 0; i < shown[0].size(); ++i) {
      const Rgb a = shown[0][i], b = shown[1][i];
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
    // Scaling filters once either way; only its rounding may differ.
    EXPECT_LE(worst, h == 240 && w == 320 ? 0 : 1);
    device_.reset();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
}

}  // namespace
}  // namespace kelvo::gfx
