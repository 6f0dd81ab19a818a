// Screens of every shape, played by the program: a cube seen head-on keeps the shape it has
// on a 4:3 screen, and a cube at the wide edge of a 21:9 screen is drawn, not culled; the
// sun's corona stays round on wide and tall screens (and is drawn where a wide screen shows
// it further off the axis than a 4:3 one would); the clock keeps its digits' proportions;
// a round loading picture stays round at 21:9.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/procedural.h"
#include "platform/store/scratch_dir.h"
#include "saver_process.h"

namespace kelvo::host {
namespace {

using namespace testing;
namespace fs = std::filesystem;

struct Size {
  int w, h;
  std::string Text() const { return std::to_string(w) + "x" + std::to_string(h); }
  double Aspect() const { return static_cast<double>(w) / h; }
};

// The pixels a predicate picks: their bounding box and count.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  long count = 0;
  int Width() const { return x1 - x0 + 1; }
  int Height() const { return y1 - y0 + 1; }
};

Box Find(const Png& png, const std::function<bool(Rgb)>& wanted) {
  Box b;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      if (!wanted(png.At(x, y))) continue;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
      ++b.count;
    }
  }
  return b;
}

std::string Value(const std::string& key, const std::string& value) {
  return "<" + key + " val=\"" + value + "\"/>";
}

// A static camera at the origin looking along +z (45 degrees), shown by a controller.
std::string CameraScene(const std::string& objects) {
  return "<Scene><SceneObjects>" + objects + "<Node>" + Value("Name", "eye") +
         Value("Type", "StaticCamera") + "<Properties>" + Value("time", "100") +
         "</Properties></Node></SceneObjects><SceneControllers><Node>" +
         Value("Name", "director") + Value("Type", "SaverController") +
         "</Node></SceneControllers></Scene>";
}

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool Write(const fs::path& path, const std::string& text) {
  return Write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

class SaverScreenShapes : public ::testing::Test {
 protected:
  // Plays the data folder at that size until it has presented picture k (1 and 2 are the
  // loading screen), and gives that picture.
  Png Play(const Size& size, int frame, std::vector<std::string> extra = {}) {
    const std::string frames = dir_.File("frames-" + size.Text() + "-" + std::to_string(++runs_));
    std::vector<std::string> args = {"/s", "--headless", "--size", size.Text(), "--data",
                                     dir_.File("data"), "--frames",
                                     std::to_string(std::max(1, frame - 2)),
                                     "--dt", "0.04", "--seed", "1", "--capture", frames};
    args.insert(args.end(), extra.begin(), extra.end());
    auto [status, output] = RunSaver(
        args, {"XDG_CONFIG_HOME=" + dir_.File("config"), "XDG_RUNTIME_DIR=" + dir_.File("run")});
    EXPECT_EQ(status, 0) << output;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
    Png png;
    EXPECT_TRUE(ReadImage(frames + name, &png)) << frames + name;
    return png;
  }

  fs::path Data() const { return dir_.path() / "data" / "Data"; }

  store::testing::ScratchDir dir_;
  int runs_ = 0;
};

bool Orange(Rgb c) {
  return std::abs(c.r - 0xC8) <= 12 && std::abs(c.g - 0x64) <= 12 && std::abs(c.b - 0x32) <= 12;
}
bool Green(Rgb c) {
  return std::abs(c.r - 0x32) <= 12 && std::abs(c.g - 0xC8) <= 12 && std::abs(c.b - 0x64) <= 12;
}

TEST_F(SaverScreenShapes, ACubeHeadOnKeepsItsShapeAndTheWideEdgeIsDrawn) {
  for (const auto& [name, colour] : {std::pair{"orange", 0xC86432u}, std::pair{"green", 0x32C864u}}) {
    meshio::EmdMesh cube = meshio::ToEmd(meshio::Box({2, 2, 2}), name);
    cube.materials[0].textures = {std::string(name) + ".bmp"};
    ASSERT_TRUE(Write(Data() / "Meshes" / (std::string(name) + ".EMD"), meshio::WriteEmd(cube)));
    ASSERT_TRUE(Write(Data() / "Meshes" / (std::string(name) + ".bmp"), SolidBmp(4, 4, colour)));
  }
  auto cube = [](const char* name, const char* x) {
    return "<Node>" + Value("Name", name) + Value("Type", "Model") + "<Properties>" +
           Value("sx", "2") + Value("x", x) + Value("z", "10") +
           Value("FileName", std::string(name) + ".EMD") + "</Properties></Node>";
  };
  // The green cube spans x 5 to 7, 9 to 11 ahead: beyond a 4:3 view, inside a 21:9 one.
  ASSERT_TRUE(Write(Data() / "Scene.xml", CameraScene(cube("orange", "0") + cube("green", "6"))));

  // The camera's lens: 1 / tan of the half angles, w = z + 1. The front face: z = 9.
  const double sx = 1 / std::tan(22.5 * M_PI / 180), sy = 1 / std::tan(16.875 * M_PI / 180);
  const double four_three = (sx * 1024) / (sy * 768);  // its width over height at 4:3
  const Size sizes[] = {{1024, 768}, {800, 600},   {1280, 1024}, {1920, 1080},
                        {2560, 1080}, {3440, 1440}, {1080, 1920}, {768, 1024}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.Text());
    const Png png = Play(size, 4, {"--no-clock"});
    const Box face = Find(png, Orange);
    ASSERT_GT(face.count, 1000);
    const double shape = static_cast<double>(face.Width()) / face.Height();
    EXPECT_NEAR(shape / four_three, 1.0, 0.03) << face.Width() << " x " << face.Height();
    // A wide screen shows as much height as a 4:3 one, a tall one as much width.
    if (size.Aspect() >= 4.0 / 3) {
      EXPECT_NEAR(face.Height(), sy * 2 / 10 / 2 * size.h, 3);
    } else {
      EXPECT_NEAR(face.Width(), sx * 2 / 10 / 2 * size.w, 3);
    }
    const Box edge = Find(png, Green);
    if (size.Aspect() > 2) {
      // Where the widened view puts the middle of its near face (x 6, z 9).
      const double scale_x = sx * (4.0 / 3) / size.Aspect();
      const int x = static_cast<int>((scale_x * 6 / 10 + 1) / 2 * size.w);
      EXPECT_TRUE(Green(png.At(x, size.h / 2))) << "at " << x << ", found " << edge.count;
    } else if (size.Aspect() < 1.4) {
      EXPECT_EQ(edge.count, 0) << "a 4:3 view shows no more than it did";
    }
  }
}

// A white square corona (flares black, so they add nothing) on a black screen.
TEST_F(SaverScreenShapes, TheSunsCoronaIsRoundOnWideAndTallScreens) {
  const fs::path sun = Data() / "Textures" / "Sun";
  ASSERT_TRUE(Write(sun / "corona.tga", SolidBmp(16, 16, 0xFFFFFF)));
  for (const char* flare : {"coronacircle.tga", "coronaringa.tga"}) {
    ASSERT_TRUE(Write(sun / flare, SolidBmp(16, 16, 0x000000)));
  }
  struct Case {
    Size size;
    double right, up;  // degrees off the axis, at most one of them
  };
  // 40 degrees is beyond the 35 a 4:3 view allows, but well inside a 32:9 screen.
  const Case cases[] = {{{2560, 1080}, 25, 0}, {{3840, 1080}, 40, 0}, {{1080, 1920}, 0, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.Text());
    // The sun's direction is the second row of its rotation.
    const double a = (c.right + c.up) * M_PI / 180;
    const double dx = c.right > 0 ? std::sin(a) : 0, dy = c.up > 0 ? std::sin(a) : 0;
    const std::string node = "<Node>" + Value("Name", "moon") + Value("Type", "Sun") +
                             "<Properties>" + Value("m21", std::to_string(dx)) +
                             Value("m22", std::to_string(dy)) +
                             Value("m23", std::to_string(std::cos(a))) + "</Properties></Node>";
    ASSERT_TRUE(Write(Data() / "Scene.xml", CameraScene(node)));
    const Png png = Play(c.size, 4, {"--no-clock"});
    const Box corona = Find(png, [](Rgb p) { return p.r > 150 && p.g > 100; });
    ASSERT_GT(corona.count, 1000);
    EXPECT_NEAR(static_cast<double>(corona.Width()) / corona.Height(), 1.0, 0.03)
        << corona.Width() << " x " << corona.Height();
    // Its 4:3 size, 0.35 of the height there: of this height (wide), of 3/4 the width (tall).
    const double unit = c.size.Aspect() >= 4.0 / 3 ? c.size.h : c.size.w * 0.75;
    EXPECT_NEAR(corona.Height(), 0.35 * unit, 4);
    EXPECT_GT(corona.x0, 0);  // wholly on the screen: the test sees its true shape
    EXPECT_LT(corona.x1, c.size.w - 1);
    EXPECT_GT(corona.y0, 0);
  }
}

// Solid digit pictures, the 24-hour clock at 01:23:45: each of the digits 1 to 5 once.
TEST_F(SaverScreenShapes, TheClockKeepsItsDigitsProportions) {
  for (const auto& [name, bytes] : SolidDigitPictures()) {
    std::string file = name.substr(name.rfind('\\') + 1);
    ASSERT_TRUE(Write(Data() / "Digits" / file, bytes));
  }
  ASSERT_TRUE(Write(Data() / "cfg" / "settings.txt",
                    "[settings]\r\nShowTime=true\r\nDigClock_24H=true\r\nShowFPS=false\r\n"));
  ASSERT_TRUE(Write(Data() / "Scene.xml", "<Scene/>"));
  auto shape = [&](const Size& size, double* height, double* right, double* bottom) {
    const Png png = Play(size, 3, {"--clock", "01:23:45"});
    const Box three = Find(png, [](Rgb p) { return Near(p, GlyphColour(3)); });
    const Box five = Find(png, [](Rgb p) { return Near(p, GlyphColour(5)); });
    EXPECT_GT(three.count, 100);
    *height = three.Height();
    *right = size.w - 1 - five.x1;  // from the last glyph to the screen's edges
    *bottom = size.h - 1 - five.y1;
    return static_cast<double>(three.Width()) / three.Height();
  };
  double h43 = 0, r43 = 0, b43 = 0;
  const double four_three = shape({1024, 768}, &h43, &r43, &b43);
  EXPECT_NEAR(four_three, (0.037 * 1024) / (0.048 * 768), 0.06);
  for (const Size& size : {Size{1920, 1080}, Size{2560, 1080}, Size{1080, 1920}}) {
    SCOPED_TRACE(size.Text());
    double h = 0, r = 0, b = 0;
    EXPECT_NEAR(shape(size, &h, &r, &b) / four_three, 1.0, 0.03);
    // The same layout as a 4:3 screen as tall as this one (wide) or as wide (tall).
    const double scale = size.Aspect() >= 4.0 / 3 ? size.h / 768.0 : size.w / 1024.0;
    EXPECT_NEAR(h, h43 * scale, 2);
    EXPECT_NEAR(r, r43 * scale, 3);
    EXPECT_NEAR(b, b43 * scale, 3);
  }
}

// A white disc in the middle of a black 4:3 loading picture, played at 21:9: the picture
// fills the width, so the disc is as wide as the width says and just as tall.
TEST_F(SaverScreenShapes, TheLoadingPictureIsNotStretched) {
  constexpr int kW = 400, kH = 300, kR = 40;
  std::vector<uint8_t> picture = SolidBmp(kW, kH, 0x000000);
  // Rows bottom-up, three bytes a pixel, rows padded to four bytes (1200 already is).
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double d = std::hypot(x + 0.5 - kW / 2.0, y + 0.5 - kH / 2.0);
      if (d > kR) continue;
      uint8_t* p = &picture[54 + static_cast<size_t>(y) * kW * 3 + static_cast<size_t>(x) * 3];
      p[0] = p[1] = p[2] = 255;
    }
  }
  const fs::path folder = Data() / "Notification";
  ASSERT_TRUE(Write(folder / "Loader.jpg", picture));
  for (const char* corner : {"loader_lu.tga", "loader_ld.tga", "loader_ru.tga", "loader_rd.tga"}) {
    ASSERT_TRUE(Write(folder / corner, SolidBmp(8, 4, 0x000000)));
  }
  ASSERT_TRUE(Write(Data() / "Scene.xml", "<Scene/>"));
  const Size size{2560, 1080};
  const Png png = Play(size, 1, {"--no-clock"});
  const Box disc = Find(png, [](Rgb p) { return p.r > 128; });
  ASSERT_GT(disc.count, 1000);
  const double scale = static_cast<double>(size.w) / kW;  // covering: the width decides
  // Within a texel of the picture either way.
  EXPECT_NEAR(disc.Width(), 2 * kR * scale, 1.5 * scale);
  EXPECT_NEAR(static_cast<double>(disc.Width()) / disc.Height(), 1.0, 0.03);
  EXPECT_NEAR((disc.x0 + disc.x1) / 2.0, size.w / 2.0, 3);
  EXPECT_NEAR((disc.y0 + disc.y1) / 2.0, size.h / 2.0, 3);
}

}  // namespace
}  // namespace kelvo::host
