// Back2D and Fade drawn headless through the process-wide device and scene: the picture
// or colour covers the screen at the opacity their power gives (a picture of another shape
// cropped, not stretched), Fade adds or covers as UseAlpha says, Back2D shows the desktop
// capture when asked, and nothing is drawn at power 0 or before the scene plays.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvo-mesh/clip_writer.h"
#include "nodes/back2d.h"
#include "nodes/fade.h"
#include "nodes/node_data_fixture.h"
#include "nodes/render_scene.h"
#include "platform/gfx/render_fixture.h"
#include "platform/window/desktop_capture.h"
#include "render/render_device.h"
#include "render/shortcuts.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"

namespace kelvo::scene {
namespace {

namespace fs = std::filesystem;
using gfx::Rgba8;
using testing::NodeText;
using testing::SolidBmp;
using testing::Value;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kBackground = 0xFF284060;  // (40, 64, 96)

// What blending by a byte alpha gives over a channel.
int Over(int top, int bottom, int alpha) {
  const double a = alpha / 255.0;
  return static_cast<int>(std::lround(top * a + bottom * (1 - a)));
}

class ScreenRenderTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() / ("screen_render_test_" + std::to_string(getpid()));
    fs::create_directories(folder_);
    fs::current_path(folder_);
    ASSERT_TRUE(meshio::SaveBytes("orange.bmp", SolidBmp(200, 100, 50)));
    // The desktop as captured at start-up: green on the left, blue on the right.
    window::DesktopBitmap desktop;
    desktop.width = 64;
    desktop.height = 32;
    for (int i = 0; i < 64 * 32; ++i) desktop.pixels.push_back(i % 64 < 32 ? 0xFF00FF00 : 0xFF0000FF);
    render::TTextureLibrary::Instance().SetDesktopCapture(desktop);
    CreateDevice();
    RegisterAllTypes();
  }
  void TearDown() override {
    Scene().Clear();
    render::TTextureLibrary::Instance().ReleaseAll();
    render::TVertexBufferPool::Instance().Release();
    render::TRenderDevice::Instance().Shutdown();
    if (!previous_.empty()) fs::current_path(previous_);
    fs::remove_all(folder_);
    RenderTest::TearDown();
  }

  void CreateDevice() {
    testing::StartHeadlessDevice(std::move(context_), kWidth, kHeight, gfx::ShaderVersion(3, 0),
                                 &window_);
  }

  static TScene& Scene() { return TScene::Instance(); }
  static void Load(const std::string& objects) { testing::LoadSceneObjects(objects); }

  // The middle pixel and one near a corner of a frame drawn after dt seconds.
  std::vector<Rgba8> DrawFrame(float dt = 0) {
    gfx::Image image = testing::DrawSceneFrame(kBackground, dt);
    SaveIfFailed(image);
    EXPECT_EQ(image.width(), kWidth);
    return {image.At(kWidth / 2, kHeight / 2), image.At(5, kHeight - 5), image.At(kWidth - 5, 5)};
  }

  fs::path previous_;
  fs::path folder_;
  int window_ = 0;
};

std::string Describe(Rgba8 p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

bool Near(Rgba8 p, int r, int g, int b) {
  return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
}

TEST_F(ScreenRenderTest, PicturesAndColoursCoverTheScreenAsTheirPowerSays) {
  const std::string orange = Value("Texture_filname", "orange.bmp") + Value("Texture_path", "");
  struct Case {
    std::string name;
    std::string scene;
    bool play;
    int r, g, b;  // everywhere on the screen
  };
  const int half = 127;  // the alpha byte of power 0.5
  const std::vector<Case> cases = {
      {"Back2D at full power, tinted", NodeText("b", "Back2D", orange + Value("Color_G", "0.5")),
       true, 200, 50, 50},
      {"Back2D at power 0", NodeText("b", "Back2D", orange + Value("Power", "0")), true, 40, 64,
       96},
      {"Back2D at half power", NodeText("b", "Back2D", orange + Value("Power", "0.5")), true,
       Over(200, 40, half), Over(100, 64, half), Over(50, 96, half)},
      {"Back2D before the scene plays", NodeText("b", "Back2D", orange), false, 40, 64, 96},
      {"additive black Fade changes nothing",
       NodeText("f", "Fade", Value("Color_R", "0") + Value("Color_G", "0") + Value("Color_B", "0")),
       true, 40, 64, 96},
      {"additive Fade brightens",
       NodeText("f", "Fade", Value("Color_R", "0.5") + Value("Color_G", "0") + Value("Color_B", "0")),
       true, 40 + 127, 64, 96},
      {"covering Fade in plain colour",
       NodeText("f", "Fade", Value("Color_R", "0") + Value("Color_G", "0") + Value("UseAlpha", "1")),
       true, 0, 0, 255},
      {"covering Fade with a picture at half power",
       NodeText("f", "Fade", orange + Value("UseAlpha", "1") + Value("Power", "0.5")), true,
       Over(200, 40, half), Over(100, 64, half), Over(50, 96, half)},
      // A Fade is drawn after the scene's geometry, a Back2D before it.
      {"Fade over Back2D",
       NodeText("b", "Back2D", orange) +
           NodeText("f", "Fade", Value("Color_G", "0") + Value("UseAlpha", "1") +
                                     Value("Power", "0.5")),
       true, Over(255, 200, half), Over(0, 100, half), Over(255, 50, half)},
      // Below one step of opacity a layer changes nothing, drawn or skipped.
      {"covering Fade below one opacity step",
       NodeText("f", "Fade", Value("Color_R", "1") + Value("UseAlpha", "1") +
                                 Value("Power", "0.0035")),
       true, 40, 64, 96},
      {"Back2D below one opacity step",
       NodeText("b", "Back2D", orange + Value("Power", "0.0035")), true, 40, 64, 96},
  };
  // The same pictures whether layers that show nothing are skipped or drawn.
  for (bool skip : {true, false}) {
    render::SetShortcut(render::TShortcut::kPlainPresent, skip);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (skip ? "" : ", every layer drawn"));
      Load(c.scene);
      if (c.play) Scene().StartScene();
      for (const Rgba8& p : DrawFrame()) EXPECT_TRUE(Near(p, c.r, c.g, c.b)) << Describe(p);
    }
  }
  render::SetShortcut(render::TShortcut::kPlainPresent, true);
}

// A width x height 24-bit BMP, white inside a centred circle of that radius, black outside.
std::vector<uint8_t> DiscBmp(int width, int height, int radius) {
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> f(54 + stride * static_cast<size_t>(height), 0);
  const auto put32 = [&f](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  f[26] = 1;
  f[28] = 24;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (std::hypot(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0) > radius) continue;
      uint8_t* p = &f[54 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
      p[0] = p[1] = p[2] = 255;
    }
  }
  return f;
}

// A 2:1 picture on the 4:3 screen is scaled to the screen's height and cut equally at both
// sides, not stretched: its disc stays round, in the middle. Back2D and Fade alike.
TEST_F(ScreenRenderTest, APictureOfAnotherShapeFillsTheScreenWithoutStretching) {
  ASSERT_TRUE(meshio::SaveBytes("disc.bmp", DiscBmp(200, 100, 30)));
  const std::string disc = Value("Texture_filname", "disc.bmp") + Value("Texture_path", "");
  for (const std::string& scene :
       {NodeText("b", "Back2D", disc), NodeText("f", "Fade", disc + Value("UseAlpha", "1"))}) {
    SCOPED_TRACE(scene);
    Load(scene);
    Scene().StartScene();
    const gfx::Image image = testing::DrawSceneFrame(0xFF000000u);
    SaveIfFailed(image);
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (image.At(x, y).r < 128) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
    const double scale = static_cast<double>(kHeight) / 100;  // the height decides
    EXPECT_NEAR(x1 - x0 + 1, 60 * scale, 1.5 * scale);
    EXPECT_NEAR(y1 - y0 + 1, 60 * scale, 1.5 * scale);
    EXPECT_NEAR((x0 + x1) / 2.0, kWidth / 2.0, 2);
    EXPECT_NEAR((y0 + y1) / 2.0, kHeight / 2.0, 2);
  }
}

TEST_F(ScreenRenderTest, Back2DShowsTheDesktopWhenAsked) {
  Load(NodeText("b", "Back2D",
                Value("Texture_filname", "orange.bmp") + Value("UseDesktop", "1")));
  Scene().StartScene();
  const std::vector<Rgba8> p = DrawFrame();
  EXPECT_TRUE(Near(p[1], 0, 255, 0)) << Describe(p[1]);  // bottom left
  EXPECT_TRUE(Near(p[2], 0, 0, 255)) << Describe(p[2]);  // top right
}

// "appear" with "2" from power 0: half way after one second, fully there after two.
TEST_F(ScreenRenderTest, AppearBringsBack2DToFullOpacityInItsTime) {
  Load(NodeText("b", "Back2D",
                Value("Texture_filname", "orange.bmp") + Value("Power", "0")));
  Scene().StartScene();
  TCommandParams params = {};
  CopyText(params[0], kCommandTextCapacity, "2");
  SendCommand(Scene(), "b", "appear", 1, params);
  EXPECT_TRUE(Near(DrawFrame()[0], 40, 64, 96));
  const Rgba8 middle = DrawFrame(1.0f)[0];
  EXPECT_TRUE(Near(middle, Over(200, 40, 127), Over(100, 64, 127), Over(50, 96, 127)))
      << Describe(middle);
  EXPECT_TRUE(Near(DrawFrame(1.0f)[0], 200, 100, 50));
  EXPECT_TRUE(Near(DrawFrame(1.0f)[0], 200, 100, 50));
}

}  // namespace
}  // namespace kelvo::scene
